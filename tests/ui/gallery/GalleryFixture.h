#pragma once
// A main window over a Firefox cache of pictures of several sizes and times,
// one of them damaged, searched for every kind.

#include "CheckListBox.h"
#include "FirefoxCacheFixture.h"
#include "FirefoxHomeFixture.h"
#include "GalleryWindow.h"
#include "MAinModule.h"
#include "MainForm.h"
#include "PngFixture.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uitest {

// What the cache holds, in the order the search lists it.
struct GalleryPicture {
    const char* address;
    std::int32_t width;   // 0: a damaged PNG
    std::int32_t height;
    std::uint32_t lastFetched;
};

inline const std::vector<GalleryPicture>& GalleryPictures()
{
    static const std::vector<GalleryPicture> pictures = {
        {"http://pics.test/pixel.png", 1, 1, 1797129100},
        {"http://pics.test/banner.png", 200, 100, 1797129300},
        {"http://pics.test/icon.png", 16, 16, 1797129500},
        {"http://pics.test/broken.png", 0, 0, 1797129400},
        {"http://pics.test/portrait.png", 40, 60, 1797129200},
    };
    return pictures;
}

class GalleryFixture : public FirefoxHomeFixture {
protected:
    void SetUp() override
    {
        FirefoxHomeFixture::SetUp();
        std::vector<firefoxfixture::Entry> entries;
        std::uint32_t seed = 1;
        for (const GalleryPicture& picture : GalleryPictures()) {
            firefoxfixture::Entry entry;
            entry.key = firefoxfixture::Key(picture.address);
            entry.lastFetched = picture.lastFetched;
            if (picture.width == 0) {
                // A PNG cut inside its header: found by its signature, but
                // neither drawn nor measured.
                entry.body = pngfixture::Encode({.width = 30, .height = 30, .seed = 9});
                entry.body.resize(20);
            } else {
                entry.body = pngfixture::Encode({.width = picture.width, .height = picture.height, .seed = seed++});
            }
            entries.push_back(std::move(entry));
        }
        ASSERT_TRUE(firefoxfixture::WriteCache(firefox, entries));
    }

    // Searches, and waits until every cell of the gallery has its outcome.
    void SearchAndWait(MainForm& form)
    {
        Child<QAction>(form, "AllKinds").trigger();
        Child<QPushButton>(form, "SearchButton").click();
        ASSERT_EQ(List(form).count(), static_cast<int>(GalleryPictures().size()));
    }

    static bool AllDrawn(const GalleryWindow& gallery)
    {
        const GalleryModel& model = gallery.Model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row).data(GalleryModel::StateRole).toInt() ==
                static_cast<int>(GalleryModel::CellState::Waiting))
                return false;
        return true;
    }

    static GalleryWindow& OpenGallery(MainForm& form)
    {
        Child<QAction>(form, "GalleryAction").trigger();
        GalleryWindow& gallery = form.Gallery();
        EXPECT_TRUE(QTest::qWaitFor([&] { return AllDrawn(gallery); }, 10000));
        return gallery;
    }

    static CheckListBox& List(MainForm& form) { return Child<CheckListBox>(form, "ImageList"); }

    // The list positions in the order the gallery shows them.
    static std::vector<int> Shown(const GalleryWindow& gallery)
    {
        std::vector<int> positions;
        const GalleryFilter& filter = gallery.Filter();
        for (int row = 0; row < filter.rowCount(); ++row)
            positions.push_back(filter.index(row, 0).data(GalleryModel::PositionRole).toInt());
        return positions;
    }

    // The list position of the entry the list names name; -1 when none.
    static int Row(CheckListBox& list, const QString& name)
    {
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->text() == name)
                return row;
        return -1;
    }
};

} // namespace uitest
