/*
 * Follows a prompt from the manager's stream through the bloc that exposes it and to the snack bar
 * that shows errors. Delivery is queued, so a test adds a prompt and then lets the event loop run
 * before it looks. The snack bar tests give the bar timer and the removal timer times of hours and
 * run them out by hand in the order a scenario needs. The last test keeps the default time and
 * checks place, colours and disappearance in a shown window.
 */
#include "async/dispatcher.h"
#include "feature/prompt/prompt_bloc.h"
#include "feature/prompt/prompt_manager.h"
#include "feature/prompt/prompt_snackbar.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {
// The two errors differ only in their text, which is enough to make them different prompts.
const Prompt errorA{QStringLiteral("Host 1 could not be reached"), PromptType::error};
const Prompt errorB{QStringLiteral("Failed to update host"), PromptType::error};
const Prompt success{QStringLiteral("Snapshots loaded successfully!"), PromptType::success};
}  // namespace

TEST(Prompt, ValueAndTextForms)
{
    EXPECT_EQ(errorA, (Prompt{errorA.message, PromptType::error}));
    EXPECT_NE(errorA, (Prompt{errorA.message, PromptType::success}));
    EXPECT_NE(errorA, errorB);
    EXPECT_EQ(toString(PromptType::error), QStringLiteral("PromptType.error"));
    EXPECT_EQ(toString(PromptType::success), QStringLiteral("PromptType.success"));
    EXPECT_EQ(static_cast<int>(PromptType::success), 1);
}

// The stream keeps nothing for later listeners. That the first prompt received is B shows A was
// not delivered late, since A was added earlier.
TEST(PromptManager, LateListenersMissEarlierPrompts)
{
    PromptManager manager;
    manager.addPrompt(errorA);
    std::vector<Prompt> got;
    auto sub = manager.promptStream().listen([&](const Prompt &p) { got.push_back(p); });
    manager.addPrompt(errorB);
    EXPECT_TRUE(got.empty()) << "delivery is never inside addPrompt";
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }, 2s));
    EXPECT_EQ(got[0], errorB);
}

TEST(PromptBloc, ExposesEveryPromptAndStopsAfterClose)
{
    PromptManager manager;
    PromptBloc bloc(manager);
    EXPECT_EQ(bloc.policy(), morvi::EventPolicy::sequential);
    EXPECT_FALSE(bloc.state().isExposed());
    std::vector<PromptState> states;
    auto sub = bloc.listen([&](const PromptState &s) { states.push_back(s); });
    manager.addPrompt(errorA);
    manager.addPrompt(errorA);  // the same prompt again is a new exposure
    manager.addPrompt(errorB);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }, 2s));
    EXPECT_EQ(*states[0].prompt(), errorA);
    EXPECT_EQ(*states[1].prompt(), errorA);
    EXPECT_EQ(*states[2].prompt(), errorB);
    EXPECT_TRUE(bloc.state().toString().startsWith(QStringLiteral("PromptExposed(")));

    bloc.close();
    EXPECT_EQ(manager.promptStream().listenerCount(), 0);
    manager.addPrompt(errorA);
    // The queue has to be empty before the count is checked; otherwise a fourth state might merely
    // be still on its way.
    ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }, 10s));
    EXPECT_EQ(states.size(), 3u);
}

namespace {
// The snack bar's timers never run out by themselves here: a test runs one
// out when its time has come, so that no step depends on how fast it runs.
constexpr std::chrono::milliseconds kShowFor = 1h, kForgetAfter = 2h;
// Object names by which runOut() finds the snack bar's timers.
const char *const kBarTimer = "prompt_snackbar_bar_timer";
const char *const kRemovalTimer = "prompt_snackbar_removal_timer";

struct SnackbarFixture : ::testing::Test {
    // The snack bar needs the manager and the window, so both are declared before it. It is also
    // destroyed first, which takes it out of the window before the window deletes its children.
    SnackbarFixture() : snackbar(&window, manager, PromptSnackbarSettings{kShowFor, kForgetAfter})
    {
        window.resize(480, 320);
        window.show();
    }
    // Everything queued so far has run: the kit's deliveries, then the
    // zero-time timers set meanwhile.
    static void drain()
    {
        ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }, 10s));
        // The flag is shared with the timer's lambda, so it still exists if the wait gives up and
        // the timer fires later.
        auto ran = std::make_shared<bool>(false);
        QTimer::singleShot(0, qApp, [ran] { *ran = true; });
        ASSERT_TRUE(waitUntil([&] { return *ran; }, 10s));
    }
    void raise(const Prompt &p)
    {
        manager.addPrompt(p);
        drain();
    }
    // The named timer, running with the given time, runs out now.
    void runOut(const char *name, std::chrono::milliseconds interval)
    {
        // Restarting with zero replaces the interval, so the running time is checked before that.
        // The spy is connected last, and Qt calls slots in the order of connection, so slots
        // connected directly before it have run once it counts one.
        SCOPED_TRACE(name);
        auto *timer = snackbar.findChild<QTimer *>(QString::fromLatin1(name));
        ASSERT_TRUE(timer);
        ASSERT_TRUE(timer->isActive());
        EXPECT_EQ(timer->intervalAsDuration(), interval);
        QSignalSpy fired(timer, &QTimer::timeout);
        timer->start(0);
        ASSERT_TRUE(waitUntil([&] { return fired.count() == 1; }, 10s));
    }
    QLabel *message() { return window.findChild<QLabel *>(QStringLiteral("prompt_snackbar_message")); }

    PromptManager manager;
    QMainWindow window;
    PromptSnackbar snackbar;
};
}  // namespace

// A prompt stays in shownPrompts() after its bar is gone, until the removal timer runs out. A
// repeat in that time is dropped and not queued.
TEST_F(SnackbarFixture, RepeatWithinTheWindowShowsOneBar)
{
    raise(errorA);
    raise(errorA);
    EXPECT_EQ(snackbar.barsShown(), 1);
    EXPECT_EQ(snackbar.queuedBars(), 0);
    runOut(kBarTimer, kShowFor);
    runOut(kRemovalTimer, kForgetAfter);
    EXPECT_TRUE(snackbar.shownPrompts().isEmpty()) << "forgotten once the removal timer ran out";
}

TEST_F(SnackbarFixture, RepeatAfterTheRemovalTimerShowsAgain)
{
    raise(errorA);
    runOut(kBarTimer, kShowFor);
    runOut(kRemovalTimer, kForgetAfter);
    raise(errorA);
    EXPECT_EQ(snackbar.barsShown(), 2);
}

// Two prompts were shown, but one run of the removal timer forgets just B. A stays listed, so
// raising it again is dropped and the count stays at 2.
TEST_F(SnackbarFixture, OneRemovalTimerKeepsTheEarlierPrompt)
{
    raise(errorA);
    raise(errorB);
    runOut(kBarTimer, kShowFor);
    runOut(kBarTimer, kShowFor);
    runOut(kRemovalTimer, kForgetAfter);
    EXPECT_EQ(snackbar.shownPrompts(), QList<Prompt>{errorA});
    raise(errorA);
    EXPECT_EQ(snackbar.barsShown(), 2) << "A and B once each, the last A dropped";
}

// The tap forgets A without the removal timer. The three bars are A, B and A again; B's bar has to
// run out before the last A can be shown instead of queued.
TEST_F(SnackbarFixture, TappingForgetsThePrompt)
{
    raise(errorA);
    ASSERT_TRUE(snackbar.isVisible());
    ASSERT_EQ(message()->text(), errorA.message);
    QTest::mouseClick(message(), Qt::LeftButton);
    EXPECT_FALSE(snackbar.isVisible()) << "a tap hides the bar";
    EXPECT_FALSE(snackbar.shownPrompts().contains(errorA));
    raise(errorB);
    runOut(kBarTimer, kShowFor);
    raise(errorA);
    EXPECT_EQ(snackbar.barsShown(), 3);
}

// A success prompt is not even remembered, so it leaves nothing for a removal timer to forget.
TEST_F(SnackbarFixture, SuccessPromptsAreNeverShown)
{
    raise(success);
    EXPECT_EQ(snackbar.barsShown(), 0);
    EXPECT_FALSE(snackbar.isVisible());
    EXPECT_TRUE(snackbar.shownPrompts().isEmpty());
}

// barsShown() counts a bar when it appears, not when it is queued: 1 with B waiting, 2 once A's
// time is over, and still 2 when the bar is hidden.
TEST_F(SnackbarFixture, TwoErrorsShowOneAfterTheOther)
{
    manager.addPrompt(errorA);
    manager.addPrompt(errorB);
    drain();
    EXPECT_EQ(snackbar.barsShown(), 1);
    EXPECT_EQ(message()->text(), errorA.message);
    EXPECT_EQ(snackbar.queuedBars(), 1);
    runOut(kBarTimer, kShowFor);
    EXPECT_EQ(snackbar.barsShown(), 2);
    EXPECT_EQ(message()->text(), errorB.message);
    runOut(kBarTimer, kShowFor);
    EXPECT_FALSE(snackbar.isVisible());
    EXPECT_EQ(snackbar.barsShown(), 2);
}

TEST(PromptSnackbarScreen, ErrorBarAtTheBottomOfTheMainWindow)
{
    PromptManager manager;
    QMainWindow window;
    // The window takes ownership of the body and the snack bar. It is declared after the manager,
    // so both are gone before the manager is.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("body"));
    body->setStyleSheet(QStringLiteral("background-color: white;"));
    window.setCentralWidget(body);
    window.resize(640, 400);
    auto *snackbar = new PromptSnackbar(&window, manager);  // the default 3 s
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }, 2s));

    manager.addPrompt(Prompt{QStringLiteral("Failed to update host 1"), PromptType::error});
    auto *found = window.findChild<QWidget *>(QStringLiteral("prompt_snackbar"));
    ASSERT_EQ(found, snackbar);
    ASSERT_TRUE(waitUntil([&] { return found->isVisible(); }, 2s));
    auto *label = window.findChild<QLabel *>(QStringLiteral("prompt_snackbar_message"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Failed to update host 1"));
    // QRect::bottom() is top plus height minus 1, so the last row of a 400 pixel window is 399.
    EXPECT_EQ(found->geometry().bottom(), window.height() - 1);
    EXPECT_EQ(found->width(), window.width());

    const QImage shot = window.grab().toImage();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("prompt_snackbar.png"));
    EXPECT_TRUE(shot.save(path));
    const QColor bar = shot.pixelColor(4, shot.height() - 4);
    EXPECT_EQ(bar, QColor(0xF4, 0x43, 0x36)) << "red bar at the bottom";
    const QColor top = shot.pixelColor(shot.width() / 2, 10);
    EXPECT_NE(top, QColor(0xF4, 0x43, 0x36)) << "the body above stays uncovered";
    // The body is white too, so only rows from the bar's top downwards are counted. Blended edge
    // pixels of the letters do not match, hence a low limit.
    int white = 0;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = found->geometry().top(); y < shot.height(); ++y)
            white += shot.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, 10) << "the message is drawn in white on the bar";

    auto *barTimer = snackbar->findChild<QTimer *>(QString::fromLatin1(kBarTimer));
    ASSERT_TRUE(barTimer && barTimer->isActive());
    // The exact time is read from the timer; the wait below is generous so that a slow machine
    // does not fail it.
    EXPECT_EQ(barTimer->intervalAsDuration(), 3s);
    EXPECT_TRUE(waitUntil([&] { return !found->isVisible(); }, 20s)) << "gone after 3 seconds";
}
