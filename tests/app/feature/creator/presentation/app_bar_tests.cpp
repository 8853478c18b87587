/*
 * Clicks through the creator's app bar in a real window and checks what follows in three places:
 * the state of the widgets, counters on scripted hosts, and the events sent to the two state
 * holders. The fixture's make() builds the creator's holder, then a container that receives a
 * factory for its own app bar holder; both holders work on the fixture's one host manager. Effects
 * arrive through the event loop, so a click is followed by spin() or waitUntil() before its result
 * is checked. Teardown takes the widgets down before the creator's holder they refer to.
 */
#include "feature/creator/application/creator_app_bar_bloc.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/app_bar/clear_menu.h"
#include "feature/creator/presentation/app_bar/creator_app_bar_widgets.h"
#include "feature/creator/presentation/creator_app_bar_container.h"
#include "feature/widgets/svg_icon_button.h"
#include "feature/widgets/update_host_button.h"
#include "presentation_2/dialog_host.h"
#include "scripted_host_manager.h"
#include "state/bloc_base.h"
#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

HostMatrix matrix(BoolMatrix m)
{
    return std::make_shared<const BoolMatrix>(std::move(m));
}

// The events of both state holders, in the order they arrived.
class Recorder : public morvi::BlocObserver {
public:
    // Holds the event's text, or its type name where the text is empty, so prefixes can match on
    // the event name and on its arguments.
    QStringList events;
    void onEvent(const morvi::BlocBase &bloc, const morvi::EventInfo &info) override
    {
        // The observer is global and may hear from other state holders too; the casts let just
        // these two through.
        if (dynamic_cast<const CreatorBloc *>(&bloc) || dynamic_cast<const CreatorAppBarBloc *>(&bloc))
            events << QString::fromStdString(info.text.empty() ? info.typeName : info.text);
    }
    // Matches keep their order of arrival, so last() on the result is the newest one.
    QStringList starting(const QString &prefix) const
    {
        QStringList out;
        for (const auto &e : events)
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
};

class AppBarWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before a state holder exists, so events sent during construction are recorded
        // as well.
        morvi::setBlocObserver(recorder);
        window = std::make_unique<QWidget>();
        // The width matters: the menu's expected position is worked out from 1200.
        window->resize(1200, 800);
        window->show();
    }
    void TearDown() override
    {
        // The container is a child of the window and holds a reference to the creator's holder, so
        // it has to go while that holder is still alive.
        window.reset();
        if (creator)
            creator->close();
        // Gives the event loop a turn between close() and destruction.
        spin(10ms);
        creator.reset();
        morvi::setBlocObserver(nullptr);
    }
    // The window owns the returned container. A second call replaces the creator's holder, so the
    // earlier container must be deleted first, or it would keep a reference to a destroyed object.
    CreatorAppBarContainer *make()
    {
        creator = std::make_unique<CreatorBloc>(*hosts.manager);
        auto *c = new CreatorAppBarContainer(
            QSize(), ClientTab::creator, false, false,
            [this] {
                CreatorAppBarSettings s;
                // Kept short because the undo test waits for the handler to finish.
                s.undoProcessingTime = 20ms;
                // A coroutine that completes at once, so the rebuild step adds no wait and no
                // effect of its own.
                s.rebuildFromLastPushedMatrix = [](HostRepositoryPtr) -> QCoro::Task<void> { co_return; };
                return std::make_unique<CreatorAppBarBloc>(*hosts.manager, s);
            },
            *creator, window.get());
        c->move(600, 10);
        c->show();
        spin(20ms);
        return c;
    }
    // Looks up by object name and type below the window; null when nothing fits, so check the
    // result before using it.
    template<typename W = QWidget>
    W *byKey(const char *key) const
    {
        return window->findChild<W *>(QString::fromLatin1(key));
    }
    // Sends the press straight to the widget, even if something lies over it; use clickThrough()
    // where the covering matters. The assertion leaves this helper, not the calling test.
    static void click(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Clicks at a widget's centre as the window would deliver it: to
    // whatever is on top there.
    void clickThrough(QWidget *w)
    {
        const QPoint at = w->mapTo(window.get(), w->rect().center());
        // childAt() gives the topmost visible child at that point, so a covering layer receives
        // the press in place of the widget below.
        QWidget *top = window->childAt(at);
        ASSERT_NE(top, nullptr);
        QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(window.get(), at));
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Declared before the creator's holder, which uses its manager, and so destroyed after it.
    ScriptedHostManager hosts;
    std::unique_ptr<CreatorBloc> creator;
    std::unique_ptr<QWidget> window;
};

TEST_F(AppBarWidgetsTest, WithoutHostsOnlyClearTakesInputAndItsMenuSendsOneClear)
{
    auto *c = make();
    auto *undo = byKey<SvgIconButton>(CreatorAppBarWidgets::undoKey);
    auto *sync = byKey<SvgIconButton>(CreatorAppBarWidgets::syncKey);
    auto *update = byKey<UpdateHostButton>(CreatorAppBarWidgets::updateKey);
    ASSERT_TRUE(undo && sync && update);
    EXPECT_FALSE(undo->isActive());
    EXPECT_FALSE(sync->isActive());
    EXPECT_FALSE(update->isButtonEnabled());
    EXPECT_EQ(undo->size(), QSize(28, 28));
    EXPECT_EQ(undo->settings().tooltip, QStringLiteral("Undo Host Changes"));
    EXPECT_EQ(sync->settings().tooltip, QStringLiteral("Sync Host"));
    EXPECT_EQ(update->size(), QSize(122, 28));
    EXPECT_EQ(byKey(CreatorAppBarWidgets::clearKey)->size(), QSize(80, 28));
    // Gaps of 2, 20 and 10.
    EXPECT_EQ(sync->x() - undo->geometry().right() - 1, 2);
    // QRect::right() is x + width - 1, hence the further - 1: a button at 0 with width 28 ends at
    // 27, and a neighbour at 30 gives 30 - 27 - 1 = 2.
    EXPECT_EQ(update->x() - sync->geometry().right() - 1, 20);
    EXPECT_EQ(byKey(CreatorAppBarWidgets::clearKey)->x() - update->geometry().right() - 1, 10);

    // A tap beside the menu closes it and sends nothing.
    click(byKey(CreatorAppBarWidgets::clearKey));
    DialogHost *menu = DialogHost::find(window.get(), QString::fromLatin1(ClearMenu::objectKey));
    ASSERT_NE(menu, nullptr);
    // The right edge is inclusive: 1200 - 20 - 1 = 1179 leaves 20 px free beside the menu.
    EXPECT_EQ(menu->content()->geometry().topRight(), QPoint(1200 - 20 - 1, 70));
    // The press goes to the dialog host itself, at a point far from its content in the upper
    // right.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(10, 700));
    spin(10ms);
    EXPECT_EQ(DialogHost::find(window.get(), QString::fromLatin1(ClearMenu::objectKey)), nullptr);
    EXPECT_TRUE(recorder->starting(QStringLiteral("CreatorCleared")).isEmpty());

    click(byKey(CreatorAppBarWidgets::clearKey));
    click(byKey(ClearMenu::clearSystemLabelKey));
    spin(20ms);
    EXPECT_EQ(DialogHost::find(window.get(), QString::fromLatin1(ClearMenu::objectKey)), nullptr);
    // Comparing the whole list also proves that one click sends one event and that the dismissed
    // menu left none behind.
    EXPECT_EQ(recorder->starting(QStringLiteral("CreatorCleared")),
              QStringList{QStringLiteral("CreatorCleared(clearType: CreatorClearType.systemLabel, creatorPathIndex: null)")});
    click(byKey(CreatorAppBarWidgets::clearKey));
    click(byKey(ClearMenu::clearSystemKey));
    spin(20ms);
    EXPECT_EQ(recorder->starting(QStringLiteral("CreatorCleared")).last(),
              QStringLiteral("CreatorCleared(clearType: CreatorClearType.system, creatorPathIndex: null)"));
    (void)c;
}

TEST_F(AppBarWidgetsTest, ButtonsFollowTheHostsAndTheBusyLayerTakesEveryPress)
{
    auto a = hosts.connect(QStringLiteral("127.0.0.2"));
    auto b = hosts.connect(QStringLiteral("127.0.0.3"));
    auto *c = make();
    ASSERT_TRUE(waitUntil([&] { return c->bloc().state().kind() == CreatorAppBarState::Kind::loaded; }, 2s));
    // Each host gets a different role, so the counters show which one a button addressed: b takes
    // the push, a the pull.
    b->setCanPush(true);
    a->setAvailable(true);
    auto *update = byKey<UpdateHostButton>(CreatorAppBarWidgets::updateKey);
    ASSERT_TRUE(waitUntil([&] { return update->isButtonEnabled(); }, 2s));
    ASSERT_TRUE(waitUntil([&] { return byKey<SvgIconButton>(CreatorAppBarWidgets::syncKey)->isActive(); }, 2s));
    // Framed in red exactly while a device reports a change.
    EXPECT_TRUE(byKey<SvgIconButton>(CreatorAppBarWidgets::syncKey)->settings().border);
    EXPECT_EQ(byKey<SvgIconButton>(CreatorAppBarWidgets::syncKey)->settings().borderColour, QColor::fromRgba(0xFFE53834));

    click(update);
    ASSERT_TRUE(waitUntil([&] { return b->pushes == 1; }, 2s));
    EXPECT_EQ(a->pushes, 0);
    auto *layer = c->widgets()->loadingLayer();
    ASSERT_TRUE(waitUntil([&] { return layer->isVisible(); }, 2s));
    EXPECT_EQ(layer->geometry(), c->widgets()->rect());
    // Busy: a press on sync reaches the layer, not the button.
    clickThrough(byKey(CreatorAppBarWidgets::syncKey));
    // Leaves time for a pull to arrive if the press had got through; without it the zero below
    // would prove little.
    spin(20ms);
    EXPECT_EQ(a->pulls, 0);
    // The layer stays up until the pushed host reports that it has finished loading.
    b->reportLoading(false);
    ASSERT_TRUE(waitUntil([&] { return !layer->isVisible(); }, 2s));
    clickThrough(byKey(CreatorAppBarWidgets::syncKey));
    ASSERT_TRUE(waitUntil([&] { return a->pulls == 1; }, 2s));
    EXPECT_EQ(b->pulls, 0);

    a->setAvailable(false);
    ASSERT_TRUE(waitUntil([&] { return !byKey<SvgIconButton>(CreatorAppBarWidgets::syncKey)->isActive(); }, 2s));
    EXPECT_FALSE(byKey<SvgIconButton>(CreatorAppBarWidgets::syncKey)->settings().border);
}

TEST_F(AppBarWidgetsTest, UndoClearsTheCreatorFirstThenUndoesTheHosts)
{
    // Set before connect(), so the host already has a last matrix, which undo needs, when the app
    // bar first sees it.
    hosts.prepare = [](ScriptedHost &h) { h.last = matrix({{true}}); };
    auto a = hosts.connect(QStringLiteral("127.0.0.2"));
    auto *c = make();
    auto *undo = byKey<SvgIconButton>(CreatorAppBarWidgets::undoKey);
    ASSERT_TRUE(waitUntil([&] { return undo->isActive(); }, 2s));
    // Drops the events of start-up, so the order checked below comes from the click alone.
    recorder->events.clear();
    click(undo);
    ASSERT_TRUE(waitUntil([&] { return a->undoPushes == 1; }, 2s));
    const QStringList order = recorder->events.filter(
        QRegularExpression(QStringLiteral("^(CreatorCleared|CreatorAppBarLastStateMatrixSent)")));
    // Guards the two at() calls below, which need both entries.
    ASSERT_GE(order.size(), 2);
    EXPECT_TRUE(order.at(0).startsWith(QStringLiteral("CreatorCleared(clearType: CreatorClearType.system")));
    EXPECT_TRUE(order.at(1).startsWith(QStringLiteral("CreatorAppBarLastStateMatrixSent")));
    // The undo ends with its host's processing time.
    EXPECT_TRUE(waitUntil([&] { return c->bloc().runningHandlers() == 0; }, 2s));
    // The flag is raised once and lowered once; the list would also show a repeated write.
    EXPECT_EQ(a->processingLastWrites, (QList<bool>{true, false}));
}

TEST_F(AppBarWidgetsTest, EachContainerMakesAFreshHolderAndClosesItOnLeaving)
{
    hosts.connect(QStringLiteral("127.0.0.2"));
    auto *first = make();
    ASSERT_TRUE(waitUntil([&] { return first->bloc().state().kind() == CreatorAppBarState::Kind::loaded; }, 2s));
    const int counter = first->bloc().state().data().refreshCounter;
    delete first;
    // The container is gone by now, so the creator's holder can be closed and destroyed before
    // make() builds the next one.
    creator->close();
    spin(5ms);
    creator.reset();
    auto *second = make();
    ASSERT_TRUE(waitUntil([&] { return second->bloc().state().kind() == CreatorAppBarState::Kind::loaded; }, 2s));
    // A fresh holder starts over at 1; one carried over would go on from the first holder's count.
    EXPECT_EQ(second->bloc().state().data().refreshCounter, 1);
    EXPECT_GE(counter, 1);
}

}  // namespace
