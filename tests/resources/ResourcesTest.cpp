// The embedded pictures: present under :/images/, the sizes the windows are
// laid out for, the icon bit depths and palettes, and backgrounds light enough
// for the dark-blue labels drawn over them.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

struct IconEntry {
    int width;
    int height;
    int bits;
    int paletteEntries;  // 0 for a true-colour image
};

// Reads an icon's directory and checks that every image it points to lies in
// the file and carries a bitmap header that agrees with its entry.
std::vector<IconEntry> iconEntries(const QByteArray& data) {
    const auto u16 = [&](qsizetype at) { return int(qFromLittleEndian<quint16>(data.constData() + at)); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    std::vector<IconEntry> entries;
    if (data.size() < 6 || u16(0) != 0 || u16(2) != 1) {
        ADD_FAILURE() << "not an icon file";
        return entries;
    }
    const int count = u16(4);
    if (data.size() < 6 + 16 * count) {
        ADD_FAILURE() << "icon directory cut short";
        return entries;
    }
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        const int width = std::uint8_t(data[at]) == 0 ? 256 : std::uint8_t(data[at]);
        const int height = std::uint8_t(data[at + 1]) == 0 ? 256 : std::uint8_t(data[at + 1]);
        const int bits = u16(at + 6);
        const quint32 size = u32(at + 8);
        const quint32 offset = u32(at + 12);
        if (offset < quint32(6 + 16 * count) || size < 40 || quint64(offset) + size > quint64(data.size())) {
            ADD_FAILURE() << "image " << i << " lies outside the file";
            continue;
        }
        // The bitmap header: size 40, height twice the image (colour plus mask rows).
        EXPECT_EQ(u32(offset), 40u) << "image " << i;
        EXPECT_EQ(qint32(u32(offset + 4)), width) << "image " << i;
        EXPECT_EQ(qint32(u32(offset + 8)), 2 * height) << "image " << i;
        EXPECT_EQ(u16(offset + 14), bits) << "image " << i << " header and directory disagree";
        const int palette = bits <= 8 ? 1 << bits : 0;
        const qsizetype colourRow = (qsizetype(width) * bits + 31) / 32 * 4;
        const qsizetype maskRow = (qsizetype(width) + 31) / 32 * 4;
        EXPECT_EQ(qsizetype(size), 40 + 4 * palette + (colourRow + maskRow) * height) << "image " << i;
        entries.push_back({width, height, bits, palette});
    }
    return entries;
}

bool operator==(const IconEntry& a, const IconEntry& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.paletteEntries == b.paletteEntries;
}

void PrintTo(const IconEntry& e, std::ostream* os) {
    *os << e.width << "x" << e.height << "@" << e.bits << "bit/" << e.paletteEntries;
}

TEST(Resources, EveryPictureLoadsAtItsLayoutSize) {
    struct Case {
        const char* path;
        QSize size;
    };
    const Case cases[] = {
        {":/images/MainForm.jpg", {370, 220}},  {":/images/DirForm.jpg", {281, 306}},
        {":/images/InfoForm.jpg", {320, 200}},  {":/images/Glintrove.ico", {16, 16}},
        {":/images/Placeholder.bmp", {96, 96}}, {":/images/Logo.ico", {32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QImage image(QString::fromLatin1(c.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
    }
}

TEST(Resources, ProgramIconHoldsSevenImagesAtTheirDepths) {
    const QByteArray data = readResource(":/images/Glintrove.ico");
    const std::vector<IconEntry> expected = {
        {16, 16, 4, 16}, {16, 16, 8, 256}, {16, 16, 32, 0}, {32, 32, 8, 256},
        {32, 32, 32, 0}, {48, 48, 8, 256}, {48, 48, 32, 0},
    };
    EXPECT_EQ(iconEntries(data), expected);
    // The directory's colour count: 16 for the 4-bit image, 0 (meaning 256 or more) otherwise.
    ASSERT_GE(data.size(), 6 + 16 * 7);
    EXPECT_EQ(std::uint8_t(data[6 + 2]), 16);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(std::uint8_t(data[6 + 16 * i + 2]), 0) << "image " << i;

    // Qt, which draws the window icon, reads all seven.
    QImageReader reader(":/images/Glintrove.ico");
    ASSERT_EQ(reader.imageCount(), 7);
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << "image " << i;
        EXPECT_EQ(image.width(), expected[std::size_t(i)].width) << "image " << i;
        // Corners lie outside the frame: the masks must make them transparent.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "image " << i;
    }
}

TEST(Resources, AboutLogoIsOne256ColourIcon) {
    const std::vector<IconEntry> expected = {{32, 32, 8, 256}};
    EXPECT_EQ(iconEntries(readResource(":/images/Logo.ico")), expected);
}

TEST(Resources, PlaceholderIsAnEightBitBitmapWith21Colours) {
    const QByteArray data = readResource(":/images/Placeholder.bmp");
    ASSERT_GE(data.size(), 54);
    EXPECT_EQ(data.left(2), QByteArray("BM"));
    EXPECT_EQ(qFromLittleEndian<quint16>(data.constData() + 28), 8u);   // bits per pixel
    EXPECT_EQ(qFromLittleEndian<quint32>(data.constData() + 46), 21u);  // palette entries
    const QImage image(":/images/Placeholder.bmp");
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.colorCount(), 21);
}

double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

TEST(Resources, BackgroundsKeepDarkBlueTextReadable) {
    // Every pixel must give the window's dark blue (66,77,129) a contrast of
    // at least 4.5 to 1, the usual floor for normal-size text.
    const double text = luminance(qRgb(66, 77, 129));
    for (const char* path : {":/images/MainForm.jpg", ":/images/DirForm.jpg", ":/images/InfoForm.jpg"}) {
        SCOPED_TRACE(path);
        const QImage image = QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        double darkest = 1.0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, luminance(image.pixel(x, y)));
        EXPECT_GE((darkest + 0.05) / (text + 0.05), 4.5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image-format plugins are found through it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
