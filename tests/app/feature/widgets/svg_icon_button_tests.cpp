/*
 * Drives icon buttons with synthetic pointer events and compares both the look they report and
 * single pixels of the picture they draw. The fixture owns a shown window; make() puts a button
 * into it, and active() supplies settings whose action counts into presses. A test alters those
 * settings first, because make() passes them to the constructor, then sends events and renders
 * again once the look has changed.
 */
#include "feature/widgets/svg_icon_button.h"
#include "hover_events.h"
#include "pixel_check.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using pixel_check::pixelNear;
using pixel_check::render;

namespace {

// Points of the 28 x 28 plus icon: its centre (the stroke) and a point that
// only the background covers.
constexpr QPoint iconAt{14, 14};
constexpr QPoint backgroundAt{4, 22};

class SvgIconButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        window->show();
    }
    SvgIconButton *make(SvgIconButtonSettings s)
    {
        // The window is the parent and deletes the button with itself, so a test deletes a button
        // only when it must be gone earlier.
        auto *b = new SvgIconButton(std::move(s), window.get());
        b->move(10, 10);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        b->show();
        return b;
    }
    SvgIconButtonSettings active(bool selected = false)
    {
        SvgIconButtonSettings s;
        s.file = SvgFile::plusIcon;
        s.onPressed = [this] { ++presses; };
        s.selected = selected;
        return s;
    }

    std::unique_ptr<QWidget> window;
    int presses = 0;
};

TEST_F(SvgIconButtonTest, WithoutActionIgnoresThePointerAndDrawsAtFortyPercentEvenWhenSelected)
{
    for (bool withActionButDisabled : {false, true}) {
        SCOPED_TRACE(withActionButDisabled ? "disabled with action" : "no action");
        SvgIconButtonSettings s = active(true);
        if (withActionButDisabled)
            s.enabled = false;
        else
            s.onPressed = {};
        SvgIconButton *b = make(s);
        EXPECT_FALSE(b->isActive());
        EXPECT_EQ(b->look(), SvgState::iconTransparent);
        // The event is handed straight to the button, past the search for the widget under the
        // pointer, so the button itself has to refuse the hover.
        sendEnter(b);
        EXPECT_FALSE(b->isHovered());
        QTest::mouseClick(b, Qt::LeftButton, {}, iconAt);
        EXPECT_EQ(presses, 0);
        EXPECT_TRUE(b->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QImage img = render(b);
        EXPECT_EQ(qAlpha(img.pixel(backgroundAt)), 0);
        // The alpha 0x66 is 102, and 102 / 255 is 40 percent; the colour itself stays white.
        EXPECT_TRUE(pixelNear(img, iconAt, 0x66FFFFFF, 10));
        // Both rounds place their button at the same spot, so the first has to go before the
        // second is made.
        delete b;
    }
}

TEST_F(SvgIconButtonTest, SelectedLightBlueAndHover)
{
    SvgIconButtonSettings s = active(true);
    s.lightBlue = true;
    SvgIconButton *b = make(s);
    EXPECT_EQ(b->look(), SvgState::selected);
    QImage img = render(b);
    EXPECT_TRUE(pixelNear(img, iconAt, 0xFF05D3FF));
    EXPECT_TRUE(pixelNear(img, backgroundAt, 0xFF323232));
    sendEnter(b);
    EXPECT_EQ(b->look(), SvgState::hovered);
    img = render(b);
    // The hovered fill here is 2D2D2D, while SvgIconTextButton is expected to hover with 474747.
    EXPECT_TRUE(pixelNear(img, backgroundAt, 0xFF2D2D2D));
    EXPECT_TRUE(pixelNear(img, iconAt, 0xFFFFFFFF));
    sendLeave(b);
    EXPECT_EQ(b->look(), SvgState::selected);
}

TEST_F(SvgIconButtonTest, SelectedWithoutLightBlueIsWhiteAndClearBackgroundIsTransparent)
{
    SvgIconButtonSettings s = active(true);
    s.clearBackground = true;
    SvgIconButton *b = make(s);
    const QImage img = render(b);
    EXPECT_TRUE(pixelNear(img, iconAt, 0xFFFFFFFF));
    EXPECT_EQ(qAlpha(img.pixel(backgroundAt)), 0);
}

TEST_F(SvgIconButtonTest, GreyOptionColoursTheUnselectedSide)
{
    SvgIconButtonSettings s = active(false);
    s.file = SvgFile::monoLeftIcon;
    s.grey = true;
    SvgIconButton *b = make(s);
    // The left circle's accent fill.
    EXPECT_TRUE(pixelNear(render(b), QPoint(9, 14), 0xFFAAAAAA));
    b->setSelected(true);
    EXPECT_EQ(b->look(), SvgState::selected);
    EXPECT_TRUE(pixelNear(render(b), QPoint(9, 14), 0xFFFFFFFF));
}

TEST_F(SvgIconButtonTest, UnselectedKeepsTheAccentAndPressDimsTheIcon)
{
    SvgIconButtonSettings s = active(false);
    s.file = SvgFile::monoLeftIcon;
    SvgIconButton *b = make(s);
    EXPECT_TRUE(pixelNear(render(b), QPoint(9, 14), 0xFFFF6161));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(9, 14));
    EXPECT_EQ(b->look(), SvgState::pressed);
    EXPECT_TRUE(pixelNear(render(b), QPoint(9, 14), 0xFFFF6161));  // accent stays
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(9, 14));
    // An unselected button with an action rests at the same look as a button without one, so
    // look() alone does not tell whether it reacts.
    EXPECT_EQ(b->look(), SvgState::iconTransparent);
    EXPECT_EQ(presses, 1);
}

TEST_F(SvgIconButtonTest, TapRunsTheActionOnlyWhenReleasedInside)
{
    SvgIconButton *b = make(active());
    QTest::mousePress(b, Qt::LeftButton, {}, iconAt);
    EXPECT_TRUE(pixelNear(render(b), iconAt, 0xFFB2B2B2));
    // The button is 28 wide here, so x = 100 lies outside it and the press ends without running
    // the action.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 14));
    EXPECT_EQ(presses, 0);
    QTest::mouseClick(b, Qt::LeftButton, {}, iconAt);
    EXPECT_EQ(presses, 1);
    b->setOnPressed({});
    EXPECT_FALSE(b->isActive());
    QTest::mouseClick(b, Qt::LeftButton, {}, iconAt);
    EXPECT_EQ(presses, 1);
}

TEST_F(SvgIconButtonTest, BorderTooltipAndCursor)
{
    SvgIconButtonSettings s = active();
    s.border = true;
    s.tooltip = QStringLiteral("Zoom In");
    s.width = 40;
    s.height = 30;
    SvgIconButton *b = make(s);
    EXPECT_EQ(b->size(), QSize(40, 30));
    EXPECT_EQ(b->toolTip(), QStringLiteral("Zoom In"));
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(pixelNear(render(b), QPoint(0, 15), 0xFF3FDFFF, 40));
}

TEST_F(SvgIconButtonTest, EnabledFlagChangeRecomputesTheRestingLook)
{
    SvgIconButton *b = make(active(true));
    EXPECT_EQ(b->look(), SvgState::selected);
    // The flag changes while the button stays selected: the resting look drops to iconTransparent
    // and must come back as selected, not as the plain unselected look.
    b->setButtonEnabled(false);
    EXPECT_EQ(b->look(), SvgState::iconTransparent);
    b->setButtonEnabled(true);
    EXPECT_EQ(b->look(), SvgState::selected);
}

TEST_F(SvgIconButtonTest, IconTextButtonMapsFillAndTextToTheLook)
{
    int taps = 0;
    auto *b = new SvgIconTextButton(
        SvgFile::creator, [&] { ++taps; }, 97, 30, true, window.get());
    b->show();
    EXPECT_EQ(b->look(), SvgState::selected);
    // The picture's dark fill takes the look's background.
    EXPECT_TRUE(pixelNear(render(b), QPoint(90, 4), 0xFF323232));
    sendEnter(b);
    EXPECT_EQ(b->look(), SvgState::hovered);
    EXPECT_TRUE(pixelNear(render(b), QPoint(90, 4), 0xFF474747));
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(taps, 1);
    // The look is back at selected although no leave event followed the enter: the click ends the
    // hovered look.
    EXPECT_EQ(b->look(), SvgState::selected);
    b->setSelected(false);
    // Unselected, this button rests at enabled, whereas SvgIconButton rests at iconTransparent.
    EXPECT_EQ(b->look(), SvgState::enabled);
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
