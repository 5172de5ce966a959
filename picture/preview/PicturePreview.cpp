/*
 * Picks a picture's kind from its leading bytes, checks that the kind's decoder can be loaded,
 * then dispatches to that kind's decoder, which fills a PictureCanvas that is shown in the box
 * only when decoding succeeded. A file is opened as a regular file without blocking, sniffed from
 * a short head read, and rewound. A PNG is then streamed from the descriptor through modPNG, while
 * every other kind is first read whole, up to MaxPictureFileBytes. ReadPictureFacts dispatches the
 * same way to header readers without decoding any pixels.
 */
#include "PicturePreview.h"

#include "AvifDecoder.h"
#include "BmpDecoder.h"
#include "GifDecoder.h"
#include "IcoDecoder.h"
#include "JpegDecoder.h"
#include "PictureBox.h"
#include "PictureSniff.h"
#include "SvgDecoder.h"
#include "WebpDecoder.h"
#include "PngFacts.h"
#include "modPNG.h"

#include <algorithm>
#include <unistd.h>
#include <new>
#include <vector>

namespace {

using Bytes = std::span<const unsigned char>;

// The whole data is at hand, so the span's own length is the size the sniffer is told.
std::optional<PictureKind> KindOf(Bytes bytes) { return PictureKindOf(bytes, bytes.size()); }

// The file's bytes, at most limit of them; no value when it cannot be read
// or is larger.
std::optional<std::vector<unsigned char>> ReadWhole(platform::UniqueFd fd, std::uint64_t size, std::uint64_t limit)
{
    // Checked before allocating, so an oversized file costs no memory.
    if (size > limit)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // A short count fails too, for example when the file shrank after it was measured.
    if (platform::ReadFull(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    // A file that grew since it was measured is not the file that was measured.
    unsigned char more = 0;
    // At end of file this must return 0; a read error (-1) or an extra byte both fail.
    if (platform::ReadFull(fd.get(), &more, 1) != 0)
        return std::nullopt;
    return bytes;
}

// The kind of the picture that starts with start, when its decoder can be
// loaded; otherwise no value, and *why names the package to install where it
// is a picture whose decoder is missing.
std::optional<PictureKind> DecodableKind(Bytes start, std::uint64_t size, std::string* why)
{
    // size is the whole file's size, which may exceed start's length when only a head was read.
    const auto kind = PictureKindOf(start, size);
    if (!kind || !PictureDecoderLoaded(*kind, why))
        return std::nullopt;
    return kind;
}

} // namespace

std::optional<std::vector<unsigned char>> ReadPictureFile(const std::string& path, platform::LinkPolicy links)
{
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    std::uint64_t size = 0;
    platform::UniqueFd fd = platform::OpenRegularFileNonBlocking(path, links, nullptr, &size);
    if (!fd)
        return std::nullopt;
    return ReadWhole(std::move(fd), size, MaxPictureFileBytes);
}

bool PictureDecoderLoaded(PictureKind kind, std::string* why)
{
    switch (kind) {
    case PictureKind::Png: return modPNG::PngDecoderLoaded(why);
    case PictureKind::Jpeg: return JpegDecoderLoaded(why);
    case PictureKind::Gif: return GifDecoderLoaded(why);
    case PictureKind::Webp: return WebpDecoderLoaded(why);
    case PictureKind::Avif: return AvifDecoderLoaded(why);
    case PictureKind::Svg: return SvgDecoderLoaded(why);
    case PictureKind::Ico:  // read by code of our own; an icon's PNG image fails alone without libpng
    case PictureKind::Bmp:
        return true;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

bool DecodePicture(PictureKind kind, Bytes bytes, PictureCanvas& canvas)
{
    switch (kind) {
    case PictureKind::Png: return modPNG::DecodePng(bytes, canvas);
    case PictureKind::Jpeg: return DecodeJpeg(bytes, canvas);
    case PictureKind::Gif: return DecodeGif(bytes, canvas);
    case PictureKind::Webp: return DecodeWebp(bytes, canvas);
    case PictureKind::Avif: return DecodeAvif(bytes, canvas);
    case PictureKind::Svg: return DecodeSvg(bytes, canvas);
    case PictureKind::Ico: return DecodeIco(bytes, canvas);
    case PictureKind::Bmp: return DecodeBmp(bytes, canvas);
    }
    return false;
}

bool LoadPicturePreviewFromMemory(Bytes bytes, platform::PictureBox& box, std::string* why)
{
    if (why)
        why->clear();
    // Here the sniffer is told the span's length, as in KindOf.
    const auto kind = DecodableKind(bytes, bytes.size(), why);
    if (!kind)
        return false;
    PictureCanvas canvas;
    return DecodePicture(*kind, bytes, canvas) && canvas.ShowIn(box);
}

bool LoadPicturePreview(const std::string& path, platform::PictureBox& box, platform::LinkPolicy links,
                        std::string* why)
{
    // Emptied first, so any failure that is not a missing decoder leaves *why empty.
    if (why)
        why->clear();
    if (path.find('\0') != std::string::npos)
        return false;
    std::uint64_t size = 0;
    platform::UniqueFd fd = platform::OpenRegularFileNonBlocking(path, links, nullptr, &size);
    if (!fd)
        return false;
    unsigned char head[PictureSniffBytes];
    // At most PictureSniffBytes, fewer for a shorter file, so got may be below sizeof head.
    const ssize_t got = platform::ReadFull(fd.get(), head, std::min<std::uint64_t>(size, sizeof head));
    if (got < 0)
        return false;
    const auto kind = DecodableKind(Bytes(head, static_cast<std::size_t>(got)), size, why);
    if (!kind)
        return false;
    // lseek returns the new offset, so anything but 0 means the rewind failed; both the PNG stream
    // and ReadWhole start at byte 0.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        return false;
    // A PNG is streamed, as the preview has always read one.
    if (*kind == PictureKind::Png)
        return modPNG::LoadPngPreviewFromFile(std::move(fd), box);
    // size is the size measured at open, so a file that grew since then fails in ReadWhole.
    const auto bytes = ReadWhole(std::move(fd), size, MaxPictureFileBytes);
    if (!bytes)
        return false;
    PictureCanvas canvas;
    // ShowIn runs only after a successful decode, so a failed decode leaves the box untouched.
    return DecodePicture(*kind, *bytes, canvas) && canvas.ShowIn(box);
}

std::optional<PictureFacts> ReadPictureFacts(Bytes bytes)
{
    const auto kind = KindOf(bytes);
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    // Each reader is given the whole span; kinds are told apart by KindOf, exactly as the preview
    // tells them apart.
    case PictureKind::Png: return ReadPngFacts(bytes);
    case PictureKind::Jpeg: return ReadJpegFacts(bytes);
    case PictureKind::Gif: return ReadGifFacts(bytes);
    case PictureKind::Webp: return ReadWebpFacts(bytes);
    case PictureKind::Avif: return ReadAvifFacts(bytes);
    case PictureKind::Svg: return ReadSvgFacts(bytes);
    case PictureKind::Ico: return ReadIcoFacts(bytes);
    case PictureKind::Bmp: return ReadBmpFacts(bytes);
    }
    return std::nullopt;
}

std::string PreviewErrorText(const std::string& why)
{
    std::string text = "There is error loading the Preview file";
    // The reason goes after a carriage return, under the fixed text; an empty why leaves the text
    // alone.
    if (!why.empty())
        text += "\r" + why;
    return text;
}
