// Creator meters: which metering keys move which meter, nothing before the
// animation's "Value" input exists, the glow at the alert point only.
#include "../support/meter_file.h"
#include "fakes/fake_module_repository.h"

#include "core/log/log_capture.h"
#include "feature/creator/presentation/grid/grid_item.h"
#include "feature/creator/presentation/meter/creator_module_meter.h"
#include "riv/riv_file.h"
#include "riv/riv_writer.h"
#include "async/dispatcher.h"
#include "support/paint_counter.h"
#include "support/run_task.h"
#include "support/wait_frames.h"
#include "support/scoped_override.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Lets a test decide when the animation file exists and which levels the module reports as its
// latest, apart from what goes through the stream.
class MeteredModule : public FakeModuleRepository {
public:
    using FakeModuleRepository::FakeModuleRepository;
    // Null until a test sets it, which stands for an animation that has not arrived.
    std::shared_ptr<const morvi::riv::File> file;
    MeterValues latest;
    std::shared_ptr<const morvi::riv::File> meteringRiveFile() const override { return file; }
    MeterValues latestMeterValues() const override { return latest; }
};

// Every metering message sent so far has been delivered.
void settle()
{
    // A timeout is recorded as a failure but returns from this helper only; the calling test goes
    // on.
    ASSERT_TRUE(testing_support::waitUntil([] { return morvi::pendingPosts() == 0; }, std::chrono::seconds(10)));
}

// The level as the accessibility layer reads it.
QString value(CreatorModuleMeter *m)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m);
    // The fallback text makes a missing interface show up as a failed comparison instead of a null
    // dereference.
    return accessible ? accessible->text(QAccessible::Description) : QStringLiteral("<none>");
}

// A shown window for meters: a meter out of sight takes no levels.
struct ShownWindow {
    ShownWindow()
    {
        window.resize(400, 200);
        window.show();
        // EXPECT and not ASSERT: the fatal form returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

}  // namespace

TEST(CreatorModuleMeter, LevelKeysMoveTheMetersOfTheirSideAndTheModuleKeyMovesAll)
{
    MeteringStream stream;
    auto file = meterFile();
    // Declared before the meters, which are its children on the stack: they are destroyed first
    // and leave the window, which would otherwise try to delete them.
    ShownWindow shown;
    CreatorModuleMeterContainer left(QStringLiteral("Left"), 180, 90, 3, file, stream, &shown.window);
    CreatorModuleMeterContainer right(QStringLiteral("Right"), 180, 90, 3, file, stream, &shown.window);
    right.move(200, 0);
    left.show();
    right.show();
    EXPECT_EQ(left.meter()->accessibleName(), QStringLiteral("creator_meter_value"));
    EXPECT_EQ(value(left.meter()), QStringLiteral("0.00"));
    // The rows run in order on the same two meters, so the expected texts carry over: after the
    // second row the left meter still shows the 42.00 of the first.
    struct Case {
        int key;
        double v;
        const char *left;
        const char *right;
    };
    // With the number 3 passed to both containers, the left meter answers to 0x1003 and the right
    // one to 0x1004, one higher. The value 0xEEEEEEEE does not fit a signed int, so it needs the
    // cast inside the braces.
    const Case cases[] = {
        {0x1003, 42.0, "42.00", "0.00"},        {0x1004, 17.25, "42.00", "17.25"},
        {int(0xEEEEEEEE), 5.5, "5.50", "5.50"}, {0x1005, 70, "5.50", "5.50"},  // another slot's level
        {0x1103, 0xFF00FF00, "5.50", "5.50"},  // a colour
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        stream.add(MeterValues{{c.key, c.v}});
        settle();
        EXPECT_EQ(value(left.meter()), QString::fromLatin1(c.left));
        EXPECT_EQ(value(right.meter()), QString::fromLatin1(c.right));
    }
    // The meter sits 4 px in from its side.
    EXPECT_EQ(left.meter()->x(), 4);
    // Container width 180, less the margin of 4 and the meter's own width of 5, gives 171.
    EXPECT_EQ(right.meter()->x(), 180 - 4 - 5);
    EXPECT_EQ(left.meter()->size(), QSize(5, 58));
}

TEST(CreatorModuleMeter, WithoutAValueInputLevelsChangeNothingAndAWarningIsLogged)
{
    // Created before the meter, so that warnings from its set-up are captured too.
    LogCapture log;
    MeteringStream stream;
    // The animation is valid but names its input "Level", so the lookup of "Value" finds nothing.
    CreatorModuleMeterContainer meter(QStringLiteral("Right"), 180, 90, 1, meterFile(QStringLiteral("Level")), stream);
    stream.add(MeterValues{{0x1002, 12.0}});
    settle();
    EXPECT_EQ(value(meter.meter()), QStringLiteral("0.00"));
    EXPECT_TRUE(log.contains(QStringLiteral("CreatorModuleMeterRive: \"Value\" NumberInput not found in state machine.")));
    // No animation at all: an error, and nothing drawn.
    LogCapture log2;
    // A null file must not stop the construction: the container still has its meter and bar, and
    // the bar carries the error.
    CreatorModuleMeterContainer broken(QStringLiteral("Right"), 180, 90, 1, nullptr, stream);
    EXPECT_TRUE(broken.meter()->bar()->hasError());
    EXPECT_TRUE(log2.contains(QStringLiteral("CreatorModuleMeterRive._setupController Error: ")));
}

TEST(CreatorModuleMeter, TheGlowShowsExactlyAtTheAlertPointAndPulses)
{
    // tick() returns a reference to a shared setting. 1 ms lets the pulse grow quickly; the end of
    // the test puts 100 ms back for the tests that follow.
    CreatorModuleMeterPulsingShadow::tick() = std::chrono::milliseconds(1);
    MeteringStream stream;
    ShownWindow shown;
    CreatorModuleMeterContainer meter(QStringLiteral("Right"), 180, 90, 1, meterFile(), stream, &shown.window);
    meter.show();
    struct Case {
        double level;
        bool glow;
    };
    // The glow belongs to the point itself, not to everything above it, so 90.5 has none. The last
    // row returns to 90.0, which shows that the glow comes back and leaves one for the checks
    // below.
    for (const Case &c : {Case{90.0, true}, Case{90.5, false}, Case{89.9, false}, Case{90.0, true}}) {
        SCOPED_TRACE(c.level);
        stream.add(MeterValues{{0x1002, c.level}});
        settle();
        EXPECT_EQ(meter.meter()->glow() != nullptr, c.glow);
    }
    // Float32 levels from the device compare equal to the alert point.
    EXPECT_TRUE(CreatorModuleMeter::isAtAlert(double(float(90.0000001)), 90.0));
    // Fetched after the loop because the rows in between took the earlier glow away.
    auto *glow = meter.meter()->glow();
    ASSERT_TRUE(glow);
    EXPECT_TRUE(glow->isRunning());
    // Waits for the blur to grow, since a running animation alone would not show that the radius
    // changes.
    EXPECT_TRUE(testing_support::waitUntil([&] { return glow->blurRadius() >= 8; }, std::chrono::seconds(2)));
    CreatorModuleMeterPulsingShadow::tick() = std::chrono::milliseconds(100);
}

// The glow of a split half's narrow meter box reaches past that box, over
// the tile it lies on; far from the meter nothing is red.
TEST(CreatorModuleMeter, TheGlowIsNotCutOffByTheMeterBox)
{
    // The blur stays 0: only the spread of 3 shows, 2 px out is inside it.
    CreatorModuleMeterPulsingShadow::tick() = std::chrono::hours(1);
    struct Case {
        const char *side;
        // Counted from the bar's left edge. The bar covers 0 to 4, so barWidth + 1 = 6 is the
        // second pixel beyond it on the right, as -2 is on the left.
        int outsideDx;  // from the meter's box, past the 10-wide meter box
    };
    for (const Case &c : {Case{"Right", -2}, Case{"Left", CreatorModuleMeter::barWidth + 1}}) {
        SCOPED_TRACE(c.side);
        MeteringStream stream;
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        // On black, red in the picture has to come from the glow.
        pal.setColor(QPalette::Window, Qt::black);
        page.setPalette(pal);
        page.resize(300, 120);
        QWidget tile(&page);
        tile.setGeometry(60, 27, 180, 66);
        // The box is 10 wide. On the left the bar starts at 4, so the probe is at 4 + 6 = 10, just
        // past the last pixel 9; on the right it starts at 10 - 4 - 5 = 1, so the probe is at -1.
        CreatorModuleMeterContainer meter(QString::fromLatin1(c.side), 10, 90, 1, meterFile(), stream, &tile);
        // The right box goes against the tile's right edge: 180 - 10 = 170.
        meter.move(c.side == std::string("Left") ? 0 : 170, 0);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // This key moves meters of either side, so both rows can use the same message; 90.0 is the
        // alert point given to the container.
        stream.add(MeterValues{{int(0xEEEEEEEE), 90.0}});
        settle();
        ASSERT_TRUE(meter.meter()->glow());
        const QImage shot = page.grab().toImage();
        const QPoint bar = meter.meter()->mapTo(&page, QPoint(0, 0));
        const QPoint outside = bar + QPoint(c.outsideDx, CreatorModuleMeter::barHeight / 2);
        // Checks the premise: a probe inside the box would pass even if the glow were cut off
        // there.
        ASSERT_FALSE(QRect(meter.mapTo(&page, QPoint(0, 0)), meter.size()).contains(outside));
        const QColor spilled = shot.pixelColor(outside);
        EXPECT_GT(spilled.red(), 60) << spilled.name().toStdString();
        // Little green beside much red rules out a grey or white pixel.
        EXPECT_LT(spilled.green(), 30) << spilled.name().toStdString();
        // 20 px out in the same direction the page must still be black, so the glow is local and
        // not a tint over the whole tile.
        const QColor far = shot.pixelColor(bar + QPoint(c.outsideDx < 0 ? -20 : 20, CreatorModuleMeter::barHeight / 2));
        EXPECT_LT(far.red(), 10) << far.name().toStdString();
    }
    CreatorModuleMeterPulsingShadow::tick() = std::chrono::milliseconds(100);
}

TEST(CreatorModuleMeter, ColourMessagesAreKeptAndForgottenAfterTheTimeout)
{
    using namespace std::chrono_literals;
    // Checks the default before the override below replaces it.
    EXPECT_EQ(CreatorModuleMeterStreamHandler::colourTimeout(), 3000ms);
    // Kept: a timeout no run of the test reaches.
    testing_support::ScopedOverride timeout(CreatorModuleMeterStreamHandler::colourTimeout(), std::chrono::milliseconds(1h));
    MeteringStream stream;
    ShownWindow shown;
    CreatorModuleMeterContainer meter(QStringLiteral("Left"), 180, 90, 2, meterFile(), stream, &shown.window);
    meter.show();
    // The colour key is the level key plus 0x100: 0x1002 becomes 0x1102 for the left meter with
    // number 2. A double holds each 32-bit value exactly, so the colour survives the trip.
    stream.add(MeterValues{{0x1102, double(0xFF00FF00u)}});
    settle();
    EXPECT_EQ(meter.meter()->streamHandler().colour(), 0xFF00FF00u);
    // The last message restarts the timer, here with a short one.
    *timeout = 20ms;
    // The colour is the same as before, so the arrival of a message restarts the timer, not a
    // change of colour. The first timer runs for an hour; only the new one can empty the colour
    // within the 10 s.
    stream.add(MeterValues{{0x1102, double(0xFF00FF00u)}});
    EXPECT_TRUE(testing_support::waitUntil([&] { return !meter.meter()->streamHandler().colour(); }, 10s));
}

// A meter hidden or scrolled away asks for no frames, draws nothing and
// stops listening while levels come (another meter of the module takes
// them); back in sight it takes what it missed and shows the latest level
// after at most one frame, as a meter that stayed in sight does.
TEST(CreatorModuleMeter, OutOfSightItDoesNoWorkAndShowsTheLatestLevelWhenBack)
{
    struct Case {
        const char *name;
        bool scrolls;
    };
    for (const Case &c : {Case{"hidden", false}, Case{"scrolled away", true}}) {
        SCOPED_TRACE(c.name);
        MeteringStream stream;
        auto file = meterFile();
        QWidget window;
        window.resize(400, 120);
        auto *scroll = new QScrollArea(&window);
        scroll->setGeometry(0, 0, 200, 100);
        auto *content = new QWidget;
        // Far taller than the 100 px scroll area, so scrolling to the end takes the meter at the
        // top fully out of sight.
        content->resize(180, 1000);
        auto *subject = new CreatorModuleMeterContainer(QStringLiteral("Left"), 180, 90, 1, file, stream, content);
        MeterValues latest;
        // The subject's source for what it missed; the loop below keeps it in step with the
        // stream.
        subject->meter()->setLatest([&latest] { return latest; });
        scroll->setWidget(content);
        // Same side, file and stream, but outside the scroll area, so it stays in sight and its
        // picture serves as the expected one.
        auto *reference = new CreatorModuleMeterContainer(QStringLiteral("Left"), 180, 90, 1, file, stream, &window);
        reference->move(210, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Reads the pixels from the screen. QWidget::grab() would make the widget paint, and so
        // show a picture even where nothing had been drawn.
        const auto shown = [&](CreatorModuleMeterContainer *m) {
            const QRect r(m->meter()->mapTo(&window, QPoint(0, 0)), m->meter()->size());
            return window.screen()->grabWindow(window.winId(), r.x(), r.y(), r.width(), r.height()).toImage();
        };
        stream.add(MeterValues{{0x1001, 20.0}});
        settle();
        ASSERT_TRUE(testing_support::waitFrames(2));
        // Both must look alike before one of them leaves; otherwise the comparison at the end
        // would mean nothing.
        ASSERT_EQ(shown(subject), shown(reference));
        const QImage low = shown(subject);

        if (c.scrolls)
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        else
            subject->hide();
        // Lets the hide or scroll take effect before counting starts, so paints caused by leaving
        // are not counted.
        QCoreApplication::processEvents();
        testing_support::PaintCounter paints(subject->meter()->bar());
        for (const double level : {40.0, 60.0, 80.0}) {
            latest.insert(0x1001, level);
            stream.add(MeterValues{{0x1001, level}});
            settle();
        }
        ASSERT_TRUE(testing_support::waitFrames(2));
        EXPECT_EQ(paints.paints(), 0);
        // The meter in sight has settled after the two frames, so a frame still requested here
        // would be the subject's.
        EXPECT_EQ(morvi::FrameClock::instance().pendingCount(), 0);
        EXPECT_EQ(stream.listenerCount(), 1);  // the meter in sight only
        const QImage high = shown(reference);
        // The pictures must differ, or an unchanged subject would pass the comparison below.
        ASSERT_NE(high, low);

        // Taken before the subject returns, so the difference counts the frames it needs to catch
        // up.
        const long ticks = morvi::FrameClock::instance().ticks();
        if (c.scrolls)
            scroll->verticalScrollBar()->setValue(0);
        else
            subject->show();
        ASSERT_TRUE(testing_support::waitUntil([&] { return shown(subject) == high; }));
        // One frame at most means that the subject goes straight to 80 and does not replay 40 and
        // 60.
        EXPECT_LE(morvi::FrameClock::instance().ticks() - ticks, 1);
        EXPECT_EQ(value(subject->meter()), QStringLiteral("80.00"));
        EXPECT_EQ(stream.listenerCount(), 2);
    }
}

TEST(GridItemMeter, AlertPointFromTheFirstBoardAndNoMeterUntilTheAnimationArrives)
{
    auto m = std::make_shared<MeteredModule>(5, 2, QStringList{QStringLiteral("in"), QStringLiteral("out")},
                                             DeviceUrl(QStringLiteral("127.0.0.1"), 50000));
    // Without boards the alert point falls back to 90.
    EXPECT_EQ(GridItemMeter::alertPointOf(*m), 90);
    {
        GridItemMeter none(m, QStringLiteral("Right"));
        EXPECT_EQ(none.container(), nullptr);
    }
    RiveControl meterControl;
    meterControl.objectNumber = int(0xEEEEEEEE);
    meterControl.alertPoint = 75;
    RiveDatum board;
    board.riveControls = {meterControl};
    m->setBoards({board});
    EXPECT_EQ(GridItemMeter::alertPointOf(*m), 75);
    GridItemMeter waiting(m, QStringLiteral("Right"));
    EXPECT_EQ(waiting.container(), nullptr);  // no animation yet
    m->file = meterFile();
    // The file is set first, then a message on this stream makes the waiting item look again;
    // until then it has no container.
    m->riveDataStream().add(m->riveData());
    settle();
    ASSERT_TRUE(waiting.container());
    waiting.container()->meter();
    // The module was made with 2 as its second number, so its right meter listens to 0x1003, one
    // above the left key 0x1002.
    m->meteringIndicatorStream().add(MeterValues{{0x1003, 75.0}});
    settle();
    EXPECT_EQ(value(waiting.container()->meter()), QStringLiteral("75.00"));
    // 75 is the board's alert point; with the default of 90 this level would give no glow.
    EXPECT_TRUE(waiting.container()->meter()->glow());
}

// A grid meter hidden while its module's levels go to nobody takes the
// module's latest levels when shown again.
TEST(GridItemMeter, ShownAgainItShowsTheModulesLatestLevel)
{
    auto m = std::make_shared<MeteredModule>(5, 2, QStringList{QStringLiteral("in"), QStringLiteral("out")},
                                             DeviceUrl(QStringLiteral("127.0.0.1"), 50000));
    m->file = meterFile();
    RiveDatum board;
    board.riveControls = {RiveControl{}};
    m->setBoards({board});
    ShownWindow shown;
    GridItemMeter item(m, QStringLiteral("Right"), 180, &shown.window);
    item.resize(180, 66);
    item.show();
    ASSERT_TRUE(item.container());
    auto *meter = item.container()->meter();
    m->meteringIndicatorStream().add(MeterValues{{0x1003, 20.0}});
    settle();
    ASSERT_EQ(value(meter), QStringLiteral("20.00"));
    item.hide();
    m->meteringIndicatorStream().add(MeterValues{{0x1003, 30.0}});  // found out of sight: its last
    settle();
    // No other meter follows this module, so once the hidden one has dropped out, levels sent on
    // the stream reach nobody.
    EXPECT_EQ(m->meteringIndicatorStream().listenerCount(), 0);
    // 64 is never sent on the stream, so the meter can get it only by asking the module for its
    // latest values when shown.
    m->latest = MeterValues{{0x1003, 64.0}};
    item.show();
    EXPECT_TRUE(testing_support::waitUntil([&] { return value(meter) == QStringLiteral("64.00"); }, std::chrono::seconds(5)));
}
