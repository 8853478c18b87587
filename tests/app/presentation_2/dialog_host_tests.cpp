/*
 * Opens a dialog host over an 800 x 600 window and checks its geometry, the ways it closes, its
 * result and the keyboard focus. openDialog() makes a content widget whose button calls close()
 * with a value; tests read the outcome from host->result() or await it in a coroutine. Closing
 * deletes the host later, and destroying the window deletes it at once, so a test that needs the
 * result afterwards takes it first.
 */
#include "presentation_2/dialog_host.h"

#include "async/detached.h"
#include "support/run_task.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

class DialogHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    // A 200 x 100 content with one "choose" button that closes with `value`.
    DialogHost *openDialog(QVariant value = 7, DialogOptions options = {})
    {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("test_dialog"));
        content->setFixedSize(200, 100);
        auto *choose = new QPushButton(QStringLiteral("Choose"), content);
        choose->setObjectName(QStringLiteral("choose"));
        choose->setGeometry(10, 10, 80, 30);
        DialogHost *host = DialogHost::open(window.get(), content, options);
        // The host is the context object, so the connection ends with it and the captured pointer
        // is not used after its deletion.
        QObject::connect(choose, &QPushButton::clicked, host, [host, value] { host->close(value); });
        return host;
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(DialogHostTest, CoversTheWindowAndCentresTheContent)
{
    DialogHost *host = openDialog();
    EXPECT_EQ(host->geometry(), window->rect());
    // Centred: (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
    EXPECT_EQ(host->content()->geometry(), QRect(300, 250, 200, 100));
    EXPECT_EQ(DialogHost::find(window.get(), QStringLiteral("test_dialog")), host);
    // No event loop turn follows, so the host has to follow the resize at once.
    window->resize(1000, 700);
    EXPECT_EQ(host->geometry(), QRect(0, 0, 1000, 700));
    EXPECT_EQ(host->content()->pos(), QPoint(400, 300));
}

TEST_F(DialogHostTest, BarrierClickClosesWithoutAChoiceAndDeletesTheDialog)
{
    DialogHost *host = openDialog();
    QPointer<QWidget> content = host->content();
    auto result = host->result();
    // (20, 20) lies outside the content, which starts at (300, 250), so the press lands on the
    // barrier.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(20, 20));
    // Gone from the window at once, deleted on the next turn.
    EXPECT_EQ(DialogHost::find(window.get(), QStringLiteral("test_dialog")), nullptr);
    EXPECT_TRUE(window->findChildren<DialogHost *>().isEmpty());
    // Deferred deletes wait for the event loop, which does not run here; sending them by hand
    // makes the deletion happen before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());
    // The result is completed, but without a value: a dismissal is not a failure.
    auto choice = testing_support::runTask(awaitChoice<int>(result));
    EXPECT_FALSE(choice.has_value());
}

TEST_F(DialogHostTest, ClickOnTheContentIsNoBarrierClick)
{
    DialogHost *host = openDialog();
    // The point misses the button, which ends before (90, 40). A plain QWidget ignores the press,
    // so Qt can pass it on to the host, which must not take it for a barrier click.
    QTest::mouseClick(host->content(), Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_FALSE(host->result().isCompleted());
    EXPECT_EQ(DialogHost::find(window.get(), QStringLiteral("test_dialog")), host);
}

TEST_F(DialogHostTest, NotDismissibleBarrierKeepsTheDialog)
{
    DialogOptions options;
    options.dismissible = false;
    DialogHost *host = openDialog(7, options);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(host->result().isCompleted());
}

TEST_F(DialogHostTest, TheChoiceArrivesOnce)
{
    DialogHost *host = openDialog(7);
    auto result = host->result();
    int resumed = 0;
    std::optional<int> got;
    // The coroutine takes its data as parameters, which are copied into its frame; captures would
    // stay in the lambda object and could die before it resumes.
    auto waiter = [](morvi::Completer<DialogHost::Choice> r, int *count, std::optional<int> *out) -> QCoro::Task<> {
        *out = co_await awaitChoice<int>(r);
        ++*count;
    };
    morvi::spawn(waiter(result, &resumed, &got), "waiter");
    QTest::mouseClick(host->content()->findChild<QPushButton *>(QStringLiteral("choose")), Qt::LeftButton);
    // The host is still valid here because closing only schedules its deletion.
    host->close(9);  // a second close changes nothing
    ASSERT_TRUE(waitUntil([&] { return resumed > 0; }));
    // Leaves time for a wrong second resumption to show up in the count.
    testing_support::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(got, 7);
}

TEST_F(DialogHostTest, ClosingTheWindowResumesNothingIntoItsWidgets)
{
    DialogHost *host = openDialog();
    bool continued = false;
    auto waiter = [](morvi::Completer<DialogHost::Choice> r, bool *after) -> QCoro::Task<> {
        co_await r;
        *after = true;  // would touch the deleted window's widgets
    };
    morvi::spawn(waiter(host->result(), &continued), "waiter");
    auto result = host->result();
    // Deleting the window takes the host with it, and the pending result fails. That ends the
    // waiter at its co_await.
    window.reset();
    // Zero running tasks shows that the waiter ended; without this, a waiter that hung would also
    // leave continued false.
    ASSERT_TRUE(waitUntil([] { return morvi::runningSpawned() == 0; }));
    EXPECT_FALSE(continued);
    EXPECT_TRUE(result.hasFailed());
}

TEST_F(DialogHostTest, KeyboardFocusMovesIntoTheDialog)
{
    auto *field = new QPushButton(QStringLiteral("below"), window.get());
    field->show();
    // Focus starts on a widget below the dialog, so the check proves that opening it moved the
    // focus.
    field->setFocus();
    DialogHost *host = openDialog();
    // focusWidget() is the window's own record, so this holds even when the window is not active.
    EXPECT_TRUE(host->content()->isAncestorOf(window->focusWidget()));
}

TEST_F(DialogHostTest, OfFindsTheHostAboveAWidget)
{
    DialogHost *host = openDialog();
    EXPECT_EQ(DialogHost::of(host->content()->findChild<QPushButton *>()), host);
    EXPECT_EQ(DialogHost::of(window.get()), nullptr);
}

}  // namespace
