/*
 * Exercises the remaining small widgets inside a shown window: the blinking host button, the
 * simulated scrollbar with its cubit, the dropdown, the labelled container and the panel texts,
 * and then the changelog view with its bloc. Blinking, fading, resizing and loading go on in the
 * event loop, so the tests wait for a condition with a time limit instead of sleeping. Pointer
 * input is sent directly to a widget, and pictures are compared at chosen pixels.
 */
#include "feature/widgets/labeled_container.h"
#include "hover_events.h"
#include "feature/widgets/morvi_dropdown.h"
#include "feature/widgets/simulated_scrollbar.h"
#include "feature/widgets/svg_picture.h"
#include "feature/widgets/update_host_button.h"
#include "pixel_check.h"
#include "presentation_2/custom_scroll_bar.h"
#include "support/paint_counter.h"
#include "support/run_task.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using pixel_check::pixelNear;
using pixel_check::render;
using testing_support::waitUntil;
using Image = UpdateHostButton::Image;

namespace {

class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 300);
        window->show();
    }
    std::unique_ptr<QWidget> window;
};

// The first value sets how soon the image switches, the second how long the new image fades in;
// both are short so that several blinks fit into a test.
constexpr UpdateHostButtonSettings fastBlink{20, 5};

TEST_F(WidgetsTest, UpdateHostButtonBlinksBetweenEnabledAndDisabled)
{
    int taps = 0;
    auto *b = new UpdateHostButton([&] { ++taps; }, fastBlink, window.get());
    b->move(200, 100);  // away from the pointer
    EXPECT_EQ(b->size(), QSize(122, 28));
    EXPECT_EQ(b->currentImage(), Image::enabled);
    EXPECT_EQ(b->blinkSwitches(), 0);  // not before it is shown
    b->show();
    // Holds the images in the order seen, adding one only when it differs from the last. A poll
    // that comes two switches late finds the same image and adds nothing, so the list still
    // alternates.
    std::vector<Image> seen{b->currentImage()};
    ASSERT_TRUE(waitUntil(
        [&] {
            if (seen.back() != b->currentImage())
                seen.push_back(b->currentImage());
            return seen.size() >= 4;
        },
        std::chrono::seconds(5)))
        << seen.size() << " switches " << b->blinkSwitches();
    EXPECT_EQ(seen, (std::vector<Image>{Image::enabled, Image::disabled, Image::enabled, Image::disabled}));
    // After each switch the image fades back in.
    ASSERT_TRUE(waitUntil([&] { return b->imageOpacity() < 0.5; }, std::chrono::seconds(5)));
    // The wait for an opacity below 0.5 comes first; otherwise the full opacity left from an
    // earlier fade would already satisfy this one.
    ASSERT_TRUE(waitUntil([&] { return b->imageOpacity() == 1.0; }, std::chrono::seconds(5)));
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
}

// While the new image fades in, the one it replaces stays drawn under it:
// the button blinks between lit and grey and is never missing.
TEST_F(WidgetsTest, UpdateHostButtonIsDrawnWholeWhileTheNextImageFadesIn)
{
    // A fade that outlasts the test: the first switch stays at its start.
    auto *b = new UpdateHostButton([] {}, UpdateHostButtonSettings{5, 3600 * 1000}, window.get());
    b->move(200, 100);
    // The reference button has the long time in the other place: it does not switch during the
    // test and keeps the enabled image. It is rendered without being shown.
    auto *lit = new UpdateHostButton([] {}, UpdateHostButtonSettings{3600 * 1000, 5}, window.get());
    lit->move(200, 200);
    ASSERT_EQ(lit->currentImage(), Image::enabled);
    const QImage litPicture = render(lit);
    b->show();
    ASSERT_TRUE(waitUntil([&] { return b->blinkSwitches() == 1; }, std::chrono::seconds(5)));
    ASSERT_EQ(b->currentImage(), Image::disabled);
    // At an opacity below 0.05 the grey image can move a colour channel by at most 0.05 * 255,
    // about 13, which stays within the 16 allowed in the comparison below.
    ASSERT_LT(b->imageOpacity(), 0.05);
    const QImage shown = render(b);
    int drawn = 0, same = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            drawn += qAlpha(litPicture.pixel(x, y)) > 0;
            // Counts just the pixels that the lit image covers; transparent ones would match
            // anyway and raise the share.
            same += qAlpha(litPicture.pixel(x, y)) > 0 && pixel_check::near(shown.pixel(x, y), litPicture.pixel(x, y), 16);
        }
    // With nothing drawn, the next check would compare 0 with 0 and pass.
    ASSERT_GT(drawn, 0);
    // The product is taken before the division, so integer arithmetic loses less than one pixel:
    // 3000 drawn pixels require 2850 matching ones.
    EXPECT_GE(same, drawn * 95 / 100) << "the lit image still shows under the grey one fading in";
}

TEST_F(WidgetsTest, UpdateHostButtonHoverAndPressShowTheirImagesAndTapRunsTheAction)
{
    int taps = 0;
    auto *b = new UpdateHostButton([&] { ++taps; }, fastBlink, window.get());
    b->show();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(60, 14));
    EXPECT_EQ(b->currentImage(), Image::enabledPressed);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 14));
    EXPECT_EQ(taps, 1);
    sendEnter(b);
    const int switches = b->blinkSwitches();
    // At least two more switches have to pass, so both phases of the blink come round while the
    // hovered image stays. The count goes on under the pointer; just the image shown does not
    // follow it.
    ASSERT_TRUE(waitUntil([&] { return b->blinkSwitches() > switches + 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(b->currentImage(), Image::enabledHovered);  // hovering stops the blinking look
    sendLeave(b);
    EXPECT_FALSE(b->isHovered());
    // The blink kept running while hovered, so either phase may be current at the leave.
    EXPECT_TRUE(b->currentImage() == Image::enabled || b->currentImage() == Image::disabled);
    // The drawn picture is the hovered image at full opacity.
    sendEnter(b);
    const QImage drawn = render(b);
    // The expected picture is drawn from the same resource at the same size, with an empty mapper
    // that leaves its colours alone.
    const QImage expected = SvgPictureCache::render(UpdateHostButton::imageResource(Image::enabledHovered), SvgColorMapper(),
                                                    QSize(122, 28), 1.0)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(pixelNear(drawn, QPoint(5, 14), expected.pixel(5, 14), 2));
}

// Without an action the image stays disabledPressed through enter and click alike. Setting an
// action later is enough to make the same button react, with no need to build it again.
TEST_F(WidgetsTest, UpdateHostButtonWithoutActionShowsDisabledPressedAndIgnoresTaps)
{
    auto *b = new UpdateHostButton({}, fastBlink, window.get());
    b->show();
    EXPECT_FALSE(b->isButtonEnabled());
    EXPECT_EQ(b->currentImage(), Image::disabledPressed);
    sendEnter(b);
    EXPECT_EQ(b->currentImage(), Image::disabledPressed);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(60, 14));
    EXPECT_EQ(b->currentImage(), Image::disabledPressed);
    EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
    int taps = 0;
    b->setOnPressed([&] { ++taps; });
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(60, 14));
    EXPECT_EQ(taps, 1);
}

// While no blink is seen (no action, hovered, hidden) a button repaints
// nothing; a blinking button beside it is the clock. Hidden, the blink
// waits and goes on once shown.
TEST_F(WidgetsTest, UpdateHostButtonRepaintsOnlyWhileItsBlinkIsSeen)
{
    // The clock uses the same timing as the buttons under test and lies apart from them, so its
    // own repaints do not touch their area.
    auto *clock = new UpdateHostButton([] {}, fastBlink, window.get());
    clock->move(0, 200);
    clock->show();
    struct Case {
        const char *name;
        bool action;
        std::function<void(UpdateHostButton *)> setUp;
        bool blinkWaits;
    };
    // Hovered is the one case where blinkWaits is false: its switches are still counted, but they
    // must not cause a paint.
    const Case cases[] = {
        {"no action", false, [](UpdateHostButton *) {}, true},
        {"hovered", true, [](UpdateHostButton *b) { sendEnter(b); }, false},
        {"hidden", true, [](UpdateHostButton *b) { b->hide(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *b = c.action ? new UpdateHostButton([] {}, fastBlink, window.get()) : new UpdateHostButton({}, fastBlink, window.get());
        b->move(200, 100);
        b->show();
        c.setUp(b);
        // Delivers the paints still pending from showing and setting up, so that the counter
        // starts with none outstanding.
        QCoreApplication::processEvents();
        testing_support::PaintCounter counter(b);
        const int switches = b->blinkSwitches();
        const int clockSwitches = clock->blinkSwitches();
        // Three switches of the clock give a button with the same timing enough time to blink, had
        // it been going to.
        ASSERT_TRUE(waitUntil([&] { return clock->blinkSwitches() >= clockSwitches + 3; }, std::chrono::seconds(10)));
        EXPECT_EQ(counter.paints(), 0);
        if (c.blinkWaits)
            EXPECT_EQ(b->blinkSwitches(), switches);
        // Applies to the hidden case: once shown, the count has to move on from where it stood.
        if (!b->isVisible()) {
            b->show();
            EXPECT_TRUE(waitUntil([&] { return b->blinkSwitches() > switches + 1; }, std::chrono::seconds(10)));
        }
        // The next case puts its button at the same place, so this one must not stay beneath it.
        delete b;
    }
    // A button that gets its action back blinks again.
    auto *b = new UpdateHostButton({}, fastBlink, window.get());
    b->move(200, 100);
    b->show();
    // The action arrives after the button was shown, so setting it has to start the blink; no
    // further show event follows.
    b->setOnPressed([] {});
    ASSERT_TRUE(waitUntil([&] { return b->blinkSwitches() >= 2; }, std::chrono::seconds(5)));
}

TEST(SimulatedScrollbarCubit, EmitsCopiesWithOneMemberReplaced)
{
    SimulatedScrollbarCubit cubit;
    EXPECT_EQ(cubit.state(), (SimulatedScrollbarState{0, 0}));
    cubit.setParentSize(300);
    EXPECT_EQ(cubit.state(), (SimulatedScrollbarState{300, 0}));
    cubit.setChildSize(900);
    EXPECT_EQ(cubit.state(), (SimulatedScrollbarState{300, 900}));
    // Setting one size a second time must leave the other as it was: 900 remains beside the new
    // 250.
    cubit.setParentSize(250);
    EXPECT_EQ(cubit.state(), (SimulatedScrollbarState{250, 900}));
}

TEST_F(WidgetsTest, SimulatedScrollbarStandsForTheWholeContent)
{
    SimulatedScrollbarCubit cubit;
    std::vector<std::pair<double, bool>> calls;
    auto *bar = new SimulatedScrollbar(
        Qt::Horizontal, cubit, [&](double o, bool down) { calls.emplace_back(o, down); }, QMargins(12, 0, 12, 4), window.get());
    bar->show();
    cubit.setParentSize(400);
    cubit.setChildSize(1212);
    // The width is the parent size plus the left and right margins: 400 + 12 + 12 = 424.
    ASSERT_TRUE(waitUntil([&] { return bar->width() == 424; }));
    EXPECT_EQ(bar->height(), 16);
    QCoreApplication::processEvents();
    QScrollBar *c = bar->controller();
    // The content of 1212 counts as 1200 here, so the largest offset is 1200 - 400 = 800.
    EXPECT_EQ(c->maximum(), 1200 - 400);
    c->setValue(100);
    ASSERT_EQ(calls.size(), 1u);
    // The flag is false because the value was set by code, with no pointer down on the bar.
    EXPECT_EQ(calls[0], std::make_pair(100.0, false));
    // Thumb about a third of the bar: 400 of 1200 visible.
    EXPECT_NEAR(bar->bar()->thumbRect().width(), 400.0 * 400 / 1200, 2.0);
    // The widget on top at the thumb receives the pointer, not the bar, so the drag is sent to it
    // and the position is translated into its coordinates.
    QWidget *overlay = bar->bar()->childAt(bar->bar()->thumbRect().center());
    ASSERT_NE(overlay, nullptr);
    const QPoint at = overlay->mapFrom(bar->bar(), bar->bar()->thumbRect().center());
    QTest::mousePress(overlay, Qt::LeftButton, {}, at);
    QTest::mouseMove(overlay, at + QPoint(40, 0));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, at + QPoint(40, 0));
    ASSERT_GE(calls.size(), 2u);
    // This is the last call after the release as well: letting go must not add a report with the
    // flag false.
    EXPECT_TRUE(calls.back().second);  // pointer down on the bar while dragging
    EXPECT_GT(calls.back().first, 100.0);
}

TEST_F(WidgetsTest, MorviDropdownReportsOnlyTheUsersChoice)
{
    std::vector<QVariant> chosen;
    auto *dd = new MorviDropdown(
        {{QStringLiteral("Stereo"), 1}, {QStringLiteral("Dual Mono"), 2}}, 2, [&](const QVariant &v) { chosen.push_back(v); },
        window.get());
    dd->show();
    EXPECT_EQ(dd->selectedValue(), QVariant(2));
    // Changing the value from code must not call back. It also moves the selection to the first
    // entry, so that the Down key has a second one to go to.
    dd->setSelectedValue(1);
    EXPECT_TRUE(chosen.empty());
    QTest::keyClick(dd, Qt::Key_Down);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], QVariant(2));
    EXPECT_TRUE(pixelNear(dd->grab().toImage().convertToFormat(QImage::Format_ARGB32), QPoint(dd->width() / 2, 3), 0xFF161616, 4));
}

TEST_F(WidgetsTest, LabeledContainerSetsTheCaptionIntoTheBorder)
{
    auto *box = new LabeledContainer(QStringLiteral("Host 1"), new QWidget, QColor::fromRgba(0xFF4A515B), QColor::fromRgba(0xFF1E1E1E),
                                     window.get());
    box->resize(300, 120);
    box->show();
    const QRect caption = box->labelRect();
    EXPECT_EQ(caption.left(), 30);
    const QImage img = render(box);
    // The top border runs at half the caption's height, so the caption sits across the line.
    const int borderY = caption.height() / 2;
    // The border runs along the top except behind the caption.
    EXPECT_TRUE(pixelNear(img, QPoint(20, borderY), 0xFF4A515B, 30));
    // Just inside the caption the background colour shows where the border would otherwise pass.
    EXPECT_TRUE(pixelNear(img, QPoint(caption.left() + 1, borderY), 0xFF1E1E1E, 4));
    EXPECT_TRUE(pixelNear(img, QPoint(1, 60), 0xFF4A515B, 30));
    // The child starts below the border line, so it does not cover the border or the caption's
    // upper half.
    EXPECT_TRUE(box->child()->geometry().top() > caption.height() / 2);
}

TEST(PanelTexts, HeaderDescriptionBuildInfoAndWrapper)
{
    PanelHeaderText header(QStringLiteral("Gangs"));
    EXPECT_EQ(header.text(), QStringLiteral("Gangs"));
    EXPECT_EQ(header.layout()->contentsMargins().bottom(), 10);
    PanelDescriptionText description;
    EXPECT_EQ(description.text(), QStringLiteral("No gangs created yet. \nSelect modules below to create one."));
    BuildInfo info;
    // A maximum size of 0 by 0 means the widget takes up no room in a layout.
    EXPECT_EQ(info.maximumSize(), QSize(0, 0));
    QWidget child;
    // The same pointer comes back: no widget is put around the child.
    EXPECT_EQ(MobileExpandedWrapper::wrap(&child), &child);
}

}  // namespace

#include "feature/widgets/changelog_widget.h"
#include "libmorvi/application/changelog/changelog_bloc.h"

#include <QTextBrowser>

namespace {

TEST(ChangelogWidget, ShowsAProgressIndicatorUntilTheTextIsLoaded)
{
    // The reader waits on this completer, so the test decides when loading ends and can look at
    // the widget before that. Sharing it keeps it alive for the bloc's reader and the test alike.
    auto answer = std::make_shared<morvi::Completer<std::optional<QString>>>();
    ChangelogBloc bloc([answer]() -> QCoro::Task<std::optional<QString>> { co_return co_await *answer; });
    int closes = 0;
    // Declared after the bloc and the counter, the widget is destroyed before both of them.
    ChangelogWidget widget(bloc, [&] { ++closes; });
    widget.resize(600, 400);
    widget.show();
    EXPECT_FALSE(widget.isShowingText());
    bloc.read();
    auto *spinner = widget.findChild<QWidget *>(QString::fromLatin1(ChangelogWidget::spinnerName));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    answer->complete(QStringLiteral("# Release\n\nSee [the notes](https://example.invalid/notes).\n"));
    // The text is awaited because it need not be on screen as soon as the completer is completed.
    ASSERT_TRUE(waitUntil([&] { return widget.isShowingText(); }));
    QTextBrowser *text = widget.textView();
    EXPECT_EQ(text->objectName(), QString::fromLatin1(ChangelogWidget::textName));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Release")));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("the notes")));
    // With openLinks off, QTextBrowser does not follow a clicked link itself; it just emits
    // anchorClicked and leaves the decision to the code connected to it.
    EXPECT_FALSE(text->openLinks());
    EXPECT_FALSE(text->openExternalLinks());
    // The heading is heavier than the body.
    QTextCursor c(text->document());
    // A new cursor stands at the start of the document, which is the heading, so its format is
    // that of the heading.
    EXPECT_GT(c.charFormat().fontWeight(), QFont::Normal);
    auto *close = widget.findChild<QWidget *>(QString::fromLatin1(ChangelogWidget::closeButtonName));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(closes, 1);
    bloc.close();
}

}  // namespace
