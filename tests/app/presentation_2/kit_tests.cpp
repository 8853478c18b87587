/*
 * Drives the kit's icons, buttons and spinner with synthetic events and checks them by size, state
 * and rendered pixels. Tests that need a shown parent take KitTest's window, while those that only
 * read hints, colours or tooltips build the widget on the stack. A widget made with new gets
 * window.get() as its parent, so the window deletes it when the test ends. Pixel checks go through
 * render, which leaves out the ancestors' background, so a spot the widget does not paint reads as
 * 0x00000000.
 */
#include "pixel_check.h"
#include "presentation_2/client_button.h"
#include "presentation_2/elevated_text_button.h"
#include "presentation_2/figma_icon.h"
#include "presentation_2/spinner.h"
#include "presentation_2/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using pixel_check::isUniform;
using pixel_check::pixelNear;
using pixel_check::render;

namespace {

// Hover is sent straight to the widget, so the result does not depend on where the real pointer
// stands. sendEvent returns after delivery, which lets the caller check the state on its next
// line.
void sendEnter(QWidget *w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

void sendLeave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Gives each test its own window, already shown, because a child only becomes visible inside a
// visible parent.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        window->show();
    }
    std::unique_ptr<QWidget> window;
};

TEST(FigmaIconWithGestureTooltips, TableAndUnknownNames)
{
    // The texts cannot be derived from the names: "gang" gives "Gangs" and "trash" gives "Delete".
    // The lookup is case-sensitive, so "Trash" does not find the entry of "trash".
    const std::vector<std::pair<const char *, const char *>> cases{
        {"clear", "Clear"},
        {"add", "Add"},
        {"mono", "Mono"},
        {"stereo", "Stereo"},
        {"split", "Split"},
        {"side_chain", "Side Chain"},
        {"gang", "Gangs"},
        {"preset", "Presets"},
        {"trash", "Delete"},
        {"lock", "Lock"},
        {"unlock", "Unlock"},
        {"sync", "Sync from hosts"},
        {"link", "Link"},
        {"unlink", "Unlink"},
        {"zoom_in", ""},
        {"Trash", ""},
        {"", ""},
    };
    for (const auto &[name, tooltip] : cases) {
        SCOPED_TRACE(name);
        FigmaIconWithGesture icon(QString::fromLatin1(name), 16, {});
        EXPECT_EQ(icon.toolTip(), QString::fromLatin1(tooltip));
    }
}

TEST_F(KitTest, FigmaIconWithGestureHighlightsOnHoverAndTaps)
{
    int taps = 0;
    auto *icon = new FigmaIconWithGesture(
        QStringLiteral("trash"), 16, [&] { ++taps; }, window.get());
    icon->show();
    // The widget is the icon plus 8 pixels on each side: 16 + 2 * 8 = 32.
    EXPECT_EQ(icon->size(), QSize(32, 32));
    auto *inner = icon->findChild<FigmaIcon *>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->geometry(), QRect(8, 8, 16, 16));
    // x = 3 lies in the left margin, outside the inner icon that starts at x = 8, so this pixel
    // shows the background alone: transparent now, the hover colour after the enter event.
    EXPECT_TRUE(pixelNear(render(icon), QPoint(3, 16), 0x00000000, 2));
    sendEnter(icon);
    EXPECT_TRUE(icon->isHovered());
    EXPECT_TRUE(pixelNear(render(icon), QPoint(3, 16), theme::colour::iconHover, 4));
    QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(taps, 1);
    // Pressed inside, released outside: no tap.
    QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(16, 16));
    QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(60, 16));
    EXPECT_EQ(taps, 1);
    sendLeave(icon);
    EXPECT_FALSE(icon->isHovered());
}

TEST_F(KitTest, FigmaIconDrawsItsAssetAtTheGivenSize)
{
    // Height comes before width in the constructor: 20, 30 gives QSize(30, 20), whose middle is
    // (15, 10).
    auto *icon = new FigmaIcon(QStringLiteral("add"), 20, 30, window.get());
    EXPECT_EQ(icon->size(), QSize(30, 20));
    EXPECT_FALSE(FigmaIcon::image(QStringLiteral("add")).isNull());
    EXPECT_TRUE(FigmaIcon::image(QStringLiteral("no_such_icon")).isNull());
    // The plus crosses the middle in white.
    EXPECT_TRUE(pixelNear(render(icon), QPoint(15, 10), 0xFFFFFFFF, 16));
}

TEST_F(KitTest, ClientButtonWithoutCallbackIsDisabledAndGrey)
{
    // An empty callback is what disables the button; the colour passed in then gives way to the
    // theme's disabled colours.
    auto *button = new ClientButton(QStringLiteral("Save"), {}, QColor(0xFF05D3FF), std::nullopt, std::nullopt, false, window.get());
    button->show();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->textColour(), QColor::fromRgba(theme::colour::buttonDisabledText));
    EXPECT_EQ(button->backgroundColour(), QColor::fromRgba(theme::colour::buttonDisabledBackground));
    ClientButton dark(QStringLiteral("Save"), {}, QColor(0xFF05D3FF), std::nullopt, std::nullopt, true);
    EXPECT_EQ(dark.backgroundColour(), QColor::fromRgba(theme::colour::buttonDisabledBackgroundDark));

    int presses = 0;
    // Setting a callback later enables the button and changes its text colour at once; clearing it
    // makes the next click count for nothing.
    button->setOnPressed([&] { ++presses; });
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->textColour(), QColor::fromRgba(theme::colour::white));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    button->setOnPressed({});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST_F(KitTest, ClientButtonPaddingStyleAndEmptyText)
{
    ClientButton plain(
        QStringLiteral("Go"), [] {}, QColor(0xFF323232));
    const QFontMetrics fm(theme::font::button());
    // The default padding adds 40 to the text width and 18 to the font height.
    EXPECT_EQ(plain.sizeHint(), QSize(fm.horizontalAdvance(QStringLiteral("Go")) + 40, fm.height() + 18));
    ClientButton styled(QStringLiteral("Go"), {}, QColor(0xFF323232), TextStyle{theme::font::make(20), QColor(0xFFFF0000)},
                        QMargins(4, 2, 4, 2));
    // This button has no callback, yet its text does not turn to the disabled colour. Its margins
    // of 4 left and 4 right make the 8 in the width below.
    EXPECT_EQ(styled.textColour(), QColor(0xFFFF0000));  // a given style keeps its colour
    EXPECT_EQ(styled.sizeHint().width(), QFontMetrics(theme::font::make(20)).horizontalAdvance(QStringLiteral("Go")) + 8);

    auto *empty = new ClientButton(
        QString(), [] {}, QColor(0xFF323232), std::nullopt, std::nullopt, false, window.get());
    empty->resize(80, 30);
    const QImage img = render(empty);
    // The area spans x 6 to 73 and y 4 to 25 of the 80 x 30 button, which keeps the edges out of
    // the comparison. The button with text below must fail the same check, which shows that the
    // area would catch glyphs.
    EXPECT_TRUE(isUniform(img, QRect(6, 4, 68, 22), 0xFF323232, 1));
    auto *withText = new ClientButton(
        QStringLiteral("WWWW"), [] {}, QColor(0xFF323232), std::nullopt, std::nullopt, false, window.get());
    withText->resize(80, 30);
    EXPECT_FALSE(isUniform(render(withText), QRect(6, 4, 68, 22), 0xFF323232, 1));
}

TEST_F(KitTest, ShellElevatedTextButtonKeepsItsBackgroundWhenDisabled)
{
    auto *button = new kit::ElevatedTextButton({}, QColor(0xFFFF6161), QStringLiteral("Delete"), window.get());
    button->resize(80, 36);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->textColour(), QColor::fromRgba(theme::colour::buttonLightGreyDisabledText));
    // Sampled near the left edge at half height, before and after the callback is set: only the
    // text colour may change.
    EXPECT_TRUE(pixelNear(render(button), QPoint(4, 18), 0xFFFF6161, 2));
    int presses = 0;
    button->setOnPressed([&] { ++presses; });
    EXPECT_EQ(button->textColour(), QColor::fromRgba(theme::colour::white));
    EXPECT_TRUE(pixelNear(render(button), QPoint(4, 18), 0xFFFF6161, 2));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST_F(KitTest, SpinnerAnimatesOnlyWhileShown)
{
    auto *spinner = new Spinner(window.get());
    spinner->show();
    // Read with no event loop turn in between, so showing and hiding must switch the animation
    // directly.
    EXPECT_TRUE(spinner->isAnimating());
    spinner->hide();
    EXPECT_FALSE(spinner->isAnimating());
}

}  // namespace
