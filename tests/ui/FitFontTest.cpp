// Captions that do not fit their designed size get a smaller font; the
// others keep the default one.

#include "FitFont.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(FitFont, ShrinksOnlyWhatWouldBeClipped)
{
    QPushButton fits(QStringLiteral("&OK"));
    fits.setGeometry(0, 0, 200, 25);
    ui::FitButtonFont(fits);
    EXPECT_FALSE(fits.testAttribute(Qt::WA_SetFont));

    const QString caption = QStringLiteral("A caption far too long for its button");
    QPushButton tight(caption);
    const int wide = QFontMetrics(tight.font()).horizontalAdvance(caption);
    tight.setGeometry(0, 0, wide * 3 / 4, 25);
    ui::FitButtonFont(tight);
    EXPECT_TRUE(tight.testAttribute(Qt::WA_SetFont));
    EXPECT_LT(tight.font().pointSizeF(), QPushButton().font().pointSizeF());
    EXPECT_GE(tight.font().pointSizeF(), ui::MinimumPointSize);

    // Hopeless: the font stops at the smallest readable size.
    QLabel tiny;
    tiny.setGeometry(0, 0, 10, 5);
    ui::FitLabelFont(tiny, caption + "\n" + caption);
    EXPECT_EQ(tiny.font().pointSizeF(), ui::MinimumPointSize);
}

} // namespace
