/*
 * Checks a dialog box by its size, its content's geometry and painted pixels, and a button by its
 * size, text, text colour and reaction to clicks.
 */
#include "feature/widgets/elevated_text_button.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "pixel_check.h"
#include "presentation_2/theme.h"

#include <QTest>

#include <gtest/gtest.h>

using pixel_check::pixelNear;
using pixel_check::render;

namespace {

TEST(MorviDialogBox, DefaultsTo885By606WithItsBackground)
{
    MorviDialogBox box(new QWidget);
    EXPECT_EQ(box.size(), QSize(885, 606));
    // Height comes before width in this constructor: 200, 300 gives a box 300 wide and 200 high.
    MorviDialogBox small(new QWidget, 200, 300, QMargins(10, 10, 10, 10));
    EXPECT_EQ(small.size(), QSize(300, 200));
    small.show();
    // The 10 pixel margins come off both sides: 300 - 20 = 280 and 200 - 20 = 180.
    EXPECT_EQ(small.child()->geometry(), QRect(10, 10, 280, 180));
    const QImage img = render(&small);
    // Five pixels from the top is still inside the margin, so the content cannot cover the
    // background sampled here.
    EXPECT_TRUE(pixelNear(img, QPoint(150, 5), 0xFF262626, 2));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // rounded corner
}

TEST(GangElevatedTextButton, WhiteWithCallbackGreyWithout)
{
    int presses = 0;
    widgets::ElevatedTextButton button({});
    button.show();
    EXPECT_EQ(button.size(), QSize(156, 28));
    EXPECT_EQ(button.text(), QStringLiteral("Add Modules to Gang"));
    EXPECT_EQ(button.textColour(), QColor::fromRgba(theme::colour::buttonDisabledText));
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setOnPressed([&] { ++presses; });
    EXPECT_EQ(button.textColour(), QColor::fromRgba(theme::colour::white));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

}  // namespace
