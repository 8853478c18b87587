// The module screens end to end: a device manager joined to a simulated host
// over loopback, the editor on top, module tiles that open the dialog the way
// the root wires them, and the user's input reaching the simulated devices.
#include "support/sim_crosspoints.h"
#include "device_manager_fixture.h"
#include "support/sim_timings.h"

#include "core/services/artboard_tab/artboard_tab_service.h"
#include "feature/base/presentation/creator_module_dialog_adapter.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/module/presentation/dialog/side_chain_selection_dialog.h"
#include "core/services/key_service/key_groups.h"
#include "feature/module/presentation/rive/art_board_selection.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/widgets/svg_icon_button.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "presentation_2/dialog_host.h"
#include "sim/sim_host.h"
#include "sim/sim_module.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <unistd.h>

using testing_support::crosspointMutes;

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

void mouse(QWidget *w, QEvent::Type type, QPointF pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // A move is caused by no button but still reports the left one as held, which makes it a drag.
    // The position is local to the widget, and the global one is derived from it.
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// SetSetting (5.2) commands one simulated module received for an object.
int setSettings(const morvi::sim::SimModule &sim, quint32 oNo)
{
    int n = 0;
    for (const auto &c : sim.commands(oNo))
        n += c.method.level == 5 && c.method.index == 2 ? 1 : 0;
    return n;
}

// Whether each of the module's `connections` connections subscribed to the object.
bool subscribedOnAll(const morvi::sim::SimModule &sim, quint32 oNo, int connections)
{
    const auto all = sim.connections();
    // The count must match exactly. This also keeps an empty connection list from passing, since
    // the loop below would then find nothing to object to.
    if (all.size() != connections)
        return false;
    for (int c : all) {
        const auto subs = sim.subscriptions(c);
        if (std::none_of(subs.begin(), subs.end(), [&](const morvi::sim::Subscription &s) { return s.emitter == oNo; }))
            return false;
    }
    return true;
}

// Builds the whole chain for each test: simulated host, device manager, editor, and the adapter
// through which the dialog sees both. The helpers act as the user does, by tapping tiles, dragging
// knobs and placing modules, and the tests then read the result from the simulated devices.
class ModuleDialogSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These lists are static and would otherwise carry over from an earlier test in the same
        // process.
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().clear();
        // With a fake discovery service, the host is joined by its address further down.
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
        // In place before the simulator and the manager are created, and dropped in TearDown only
        // after both are gone.
        m_timings.emplace(true);
        // The tile opener is global to the process. It is saved here because installTileOpener
        // replaces it.
        m_savedOpener = ModuleWidget::dialogOpener();

        cfg.address = QHostAddress(QStringLiteral("127.%1.22.4").arg(150 + ::getpid() % 50));
        // Address, port and serial numbers depend on the process id, so that test processes
        // running side by side keep apart. Process 1234 gets 37000 + 334 x 30 = 47020. The highest
        // result is 63970, which still fits a port number with room for the step of 30.
        cfg.port = quint16(37000 + (::getpid() % 900) * 30);
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("SIM-MODULE-DIALOG-%1").arg(::getpid());
        cfg.modules = morvi::sim::defaultModules();  // channel 1, stereo 3-4, two boards 5
        for (auto m = cfg.modules.begin(); m != cfg.modules.end(); ++m)
            m->serialNumber = QStringLiteral("MD-%1-%2").arg(::getpid()).arg(m.key());
        cfg.modules[1].metering = true;
        cfg.modules[1].meteringIntervalMs = 40;
        // The names go in input and output pairs, so index 2 is the input of slot 1's second
        // channel. The side chain test looks for it in matrix column 1.
        cfg.modules[1].portNames[2] = QStringLiteral("auxiliary");  // slot 1 takes a side chain
        sim = std::make_unique<morvi::sim::SimHost>(cfg);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();

        manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
        runInit(*manager);
        creator = std::make_unique<CreatorBloc>(*manager);
        adapter = std::make_unique<CreatorModuleDialogAdapter>(*manager, *creator);
        ModuleDialogV2::installTileOpener(*adapter);

        manager->addHost(cfg.address.toString(), cfg.port);
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 15s)) << log.messages().join("\n").toStdString();
        host = manager->hosts()[0];
        // Tests tap tiles at once, so the boards and faceplate files of all three modules must
        // have arrived.
        ASSERT_TRUE(waitUntil([&] { return ready(1) && ready(3) && ready(5); }, 15s));

        window.resize(1000, 720);
        window.show();
    }
    // Takes things down in reverse order of use: dialogs, tile opener, editor, adapter, hosts,
    // manager, simulator. The null checks matter because TearDown also runs when an assertion
    // ended SetUp early.
    void TearDown() override
    {
        // The dialogs go first, as they were opened with the adapter. Only direct children are
        // deleted here, because a nested one is deleted along with its parent.
        qDeleteAll(window.findChildren<DialogHost *>(QString(), Qt::FindDirectChildrenOnly));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Put back before the adapter is destroyed, since the installed opener was given that
        // adapter.
        ModuleWidget::dialogOpener() = m_savedOpener;
        if (creator)
            creator->close();
        spin(30ms);
        adapter.reset();
        creator.reset();
        // The loop runs over a copy of the list, so a change to the manager's own list during a
        // close cannot disturb it. The simulator is still running at this point and can answer.
        if (manager)
            for (const auto &h : QList(manager->hosts()))
                testing_support::runTask(h->close(), 10s);
        manager.reset();
        sim.reset();
        spin(30ms);
        m_timings.reset();
        PlatformServices::instance().clear();
    }

    ModuleRepositoryPtr inSlot(int slot) const
    {
        for (const auto &m : host->moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        // Null is a normal answer: a linked stereo module fills slots 3 and 4 but is listed under
        // 3 alone.
        return nullptr;
    }
    bool ready(int slot) const
    {
        const auto m = inSlot(slot);
        // The board list and the faceplate file are separate conditions, and the dialog's scene
        // needs both.
        return m && m->riveData() && !m->riveData()->isEmpty() && m->boardRiveFile();
    }
    // The open module dialog, or nullptr.
    ModuleDialogV2 *openDialog() const
    {
        auto *h = DialogHost::find(const_cast<QWidget *>(&window), QStringLiteral("module_dialog"));
        // A dialog that is closing counts as gone, so a wait for nullptr can end before the widget
        // itself is deleted. The cast is there because find takes a non-const widget.
        return h && !h->isClosing() ? static_cast<ModuleDialogV2 *>(h->content()) : nullptr;
    }
    void closeDialog()
    {
        if (auto *h = DialogHost::find(&window, QStringLiteral("module_dialog")))
            h->close();
        spin(40ms);
    }
    // A tap on the library tile of the slot's module.
    ModuleDialogV2 *tapTile(int slot)
    {
        auto m = inSlot(slot);
        EXPECT_TRUE(m);
        if (!m)
            return nullptr;
        // The tile and its bloc exist for the tap alone. The bloc is created first and closed last
        // because the tile refers to it, and both are finished with before the dialog is used.
        auto bloc = std::make_unique<ModuleBloc>(m);
        ModuleWidgetOptions o;
        o.slotNumber = slot;
        o.hostNumber = host->index() + 1;
        auto *tile = new ModuleWidget(*bloc, o, &window);
        tile->move(10, 650);
        tile->show();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
        delete tile;
        bloc->close();
        EXPECT_TRUE(waitUntil([&] { return openDialog() != nullptr; }, 3s));
        return openDialog();
    }
    // The faceplate of the open dialog once its scene is drawn.
    ModuleRiveBoard *shownBoard(const QString &artboard) const
    {
        ModuleRiveBoard *found = nullptr;
        waitUntil(
            [&] {
                // The dialog and board are looked up afresh on each attempt, since a tab click can
                // change what is shown. After three seconds without a match the result is null, so
                // callers assert it.
                auto *d = openDialog();
                auto *b = d && d->boardArea() ? d->boardArea()->dialogBoard()->board() : nullptr;
                found = b && b->scene() && b->scene()->artboardName() == artboard ? b : nullptr;
                return found != nullptr;
            },
            3s);
        return found;
    }
    static QPointF controlCentre(const ModuleRiveBoard &board, const RiveDatum &datum, const char *name)
    {
        const QRectF art = board.artboardRect();
        for (const auto &c : datum.riveControls)
            if (c.name == QLatin1String(name) && c.minMaxWidth.size() == 2 && c.minMaxHeight.size() == 2)
                return {art.left() + art.width() * (c.minMaxWidth[0] + c.minMaxWidth[1]) / 200,
                        art.top() + art.height() * (c.minMaxHeight[0] + c.minMaxHeight[1]) / 200};
        return {-1, -1};
    }
    // Four 4-unit moves up, a tick apart: +2 each, unless a busy loop folds
    // two into one tick (only the latest move of a tick counts).
    static void dragUp(ModuleRiveBoard *board, QPointF at)
    {
        mouse(board, QEvent::MouseButtonPress, at);
        for (int i = 0; i < 4; ++i) {
            at += QPointF(0, -4);
            mouse(board, QEvent::MouseMove, at);
            spin(25ms);
        }
        // The release follows the last wait, which gives the final move a tick of its own to be
        // applied.
        mouse(board, QEvent::MouseButtonRelease, at);
    }
    // Places the slot's module in a new column of the editor; its column.
    int place(int slot)
    {
        // The current number of columns is the index just past the last one, which asks the editor
        // for a new column. The result is then searched for instead of assumed, and -1 comes with
        // a recorded failure.
        const int column = int(creator->state().data.paths.size());
        creator->add(CreatorModuleDragAccepted(inSlot(slot), true, std::nullopt, std::nullopt, column, 0, false));
        settleCreator();
        for (int i = 0; i < creator->state().data.paths.size(); ++i)
            if (creator->state().data.paths[i].moduleRepositories.contains(inSlot(slot)))
                return i;
        ADD_FAILURE() << "slot " << slot << " was not placed";
        return -1;
    }
    // The dialog of a placed column, as a tap on its grid tile opens it.
    ModuleDialogV2 *openFromCreator(int column)
    {
        const Path placed = creator->state().data.paths.value(column);
        ModuleDialogConfig config;
        config.module = placed.moduleRepositories.value(0);
        config.openedFromCreator = true;
        config.creatorPathIndex = column;
        // The names shift here: the path's pathIndex fills hostPathIndex, and its hostPathIndex
        // fills hostIndex. The position in the editor is kept apart in creatorPathIndex, because
        // columns of several hosts share the editor.
        config.hostPathIndex = placed.pathIndex;
        config.hostIndex = placed.hostPathIndex;
        config.row = 0;
        ModuleDialogV2::open(&window, config, *adapter);
        EXPECT_TRUE(waitUntil([&] { return openDialog() != nullptr; }, 3s));
        return openDialog();
    }
    // The rows that feed a matrix column on the simulated host.
    QList<int> rowsInto(int column) const
    {
        // Rows are collected in ascending order, so two results can be compared directly as lists.
        QList<int> rows;
        for (int r = 0; r < cfg.rows(); ++r)
            if (sim->crosspoint(r, column))
                rows << r;
        return rows;
    }
    void settleCreator()
    {
        // All three counts must be zero at the same moment. A handler may post work or start a
        // host call, so a single idle count does not show that the editor has finished.
        EXPECT_TRUE(waitUntil(
            [&] { return creator->runningHandlers() == 0 && morvi::pendingPosts() == 0 && CreatorLookups::runningHostCalls() == 0; }, 15s));
    }

    // As the first member it is constructed before the others and destroyed after them, so it
    // covers their whole lifetime.
    LogCapture log;
    morvi::sim::HostConfig cfg;
    std::unique_ptr<morvi::sim::SimHost> sim;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> creator;
    std::unique_ptr<CreatorModuleDialogAdapter> adapter;
    HostRepositoryPtr host;
    QWidget window;

private:
    std::optional<testing_support::SimTimings> m_timings;
    std::function<void(QWidget *, ModuleBloc &)> m_savedOpener;
};

// Opens the three modules one after another from their tiles. For each one a control is moved on
// the faceplate and the value is looked up in the simulated device, which proves the path from the
// pointer to the object number.
TEST_F(ModuleDialogSimTest, TilesOpenTheServedFaceplatesAndTheirControlsReachTheModules)
{
    // Slot 1: one board, no tabs; "gain" and "mute" reach the module, "level" follows its meter.
    auto *dialog = tapTile(1);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->config().openedFromCreator);
    auto *board = shownBoard(QStringLiteral("Main"));
    ASSERT_TRUE(board);
    EXPECT_EQ(window.findChild<QWidget *>("art_board_tab_0"), nullptr);
    const auto &slot1 = *sim->module(1);
    const RiveDatum main = (*inSlot(1)->riveData())[0];
    dragUp(board, controlCentre(*board, main, "gain"));
    ASSERT_TRUE(waitUntil([&] { return setSettings(slot1, 1002) > 0; }, 3s));
    EXPECT_LE(setSettings(slot1, 1002), 4);  // at most one per tick
    // The device ends where the knob shows, which is up from 0 in steps of 2.
    const double shown = board->scene()->number("gain").value_or(0);
    // Four moves of +2 reach 8 when each gets its own tick, and fewer when ticks are shared, so
    // only the range and the step of 2 are fixed. The device is compared with the shown value for
    // the same reason.
    EXPECT_GE(shown, 2.0);
    EXPECT_LE(shown, 8.0);
    EXPECT_EQ(std::fmod(shown, 2.0), 0.0);
    EXPECT_TRUE(waitUntil([&] { return slot1.value(1002).number == shown; }, 3s)) << slot1.value(1002).number << " vs " << shown;
    spin(100ms);  // every echo is in: the knob was not thrown back
    EXPECT_EQ(board->scene()->number("gain").value_or(0), shown);
    const QPointF mute = controlCentre(*board, main, "mute");
    mouse(board, QEvent::MouseButtonPress, mute);
    mouse(board, QEvent::MouseButtonRelease, mute);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &c : slot1.commands(1001))
                if (c.method.level == 4 && c.method.index == 2)
                    return true;
            return false;
        },
        3s));
    // The level is read first and then only has to change, because the simulated meter decides its
    // values. Metering was switched on for slot 1 in SetUp.
    const double level = board->scene()->number("level").value_or(0);
    EXPECT_TRUE(waitUntil([&] { return board->scene()->number("level").value_or(level) != level; }, 3s));
    closeDialog();

    // Slot 5: two boards, so two tabs; the second one drives its own object.
    dialog = tapTile(5);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(shownBoard(QStringLiteral("Main")));
    auto *tab1 = window.findChild<QWidget *>("art_board_tab_1");
    ASSERT_TRUE(tab1);
    ASSERT_TRUE(window.findChild<QWidget *>("art_board_tab_0"));
    QTest::mouseClick(tab1, Qt::LeftButton);
    board = shownBoard(QStringLiteral("Dynamics"));
    ASSERT_TRUE(board);
    // The choice is stored under the module's serial number, not in the dialog.
    EXPECT_EQ(ArtboardTabService::getIndex(inSlot(5)->serialNumber()), 1);
    const RiveDatum dynamics = (*inSlot(5)->riveData())[1];
    dragUp(board, controlCentre(*board, dynamics, "ratio"));
    const auto &slot5 = *sim->module(5);
    const double ratio = board->scene()->number("ratio").value_or(0);
    EXPECT_GT(ratio, 2.0);
    EXPECT_TRUE(waitUntil([&] { return slot5.value(1013).number == ratio; }, 3s)) << slot5.value(1013).number << " vs " << ratio;
    // Object 1002 is what "gain" uses on a main board, so no command there shows that the second
    // board did not drive the first one's control.
    EXPECT_EQ(setSettings(slot5, 1002), 0);
    QTest::mouseClick(window.findChild<QWidget *>("art_board_tab_0"), Qt::LeftButton);
    ASSERT_TRUE(shownBoard(QStringLiteral("Main")));
    closeDialog();

    // Slots 3-4: a drag on the left board moves both halves.
    dialog = tapTile(3);
    ASSERT_TRUE(dialog);
    board = shownBoard(QStringLiteral("Main"));
    ASSERT_TRUE(board);
    const auto &stereo = *sim->module(3);
    dragUp(board, controlCentre(*board, (*inSlot(3)->riveData())[0], "gain"));
    const double left = board->scene()->number("gain").value_or(0);
    EXPECT_GT(left, 0.0);
    // One drag must set two objects, 1002 for the left channel and 1102 for the right, since the
    // module is linked.
    EXPECT_TRUE(waitUntil([&] { return stereo.value(1002).number == left && stereo.value(1102).number == left; }, 3s))
        << stereo.value(1002).number << " " << stereo.value(1102).number << " vs " << left;
    closeDialog();
}

// Follows a removal from the dialog's button through the editor to the host's matrix. The route is
// first shown to exist, as otherwise its absence at the end would prove nothing.
TEST_F(ModuleDialogSimTest, RemoveModuleFromThePlacedColumnReachesTheHost)
{
    const auto m = inSlot(1);
    creator->add(CreatorModuleDragAccepted(m, true, std::nullopt, std::nullopt, 0, 0, false));
    settleCreator();
    ASSERT_EQ(creator->state().data.paths.size(), 1);
    const Path placed = creator->state().data.paths[0];
    ASSERT_TRUE(placed.moduleRepositories.contains(m));
    testing_support::runTask(host->pushCurrentStateIntoHost(), 20s);
    // The rows of the matrix start with two per module slot, and the host's inputs come after
    // them. Inputs are numbered from 1, so with six slots input 1 would be row 12.
    const int inputRow = 2 * cfg.slotCount + (placed.input.toInt() - 1);
    ASSERT_TRUE(sim->crosspoint(inputRow, 0)) << "the input does not reach slot 1";

    // As a tap on the grid tile opens it.
    ModuleDialogConfig config;
    config.module = m;
    config.openedFromCreator = true;
    config.creatorPathIndex = 0;
    config.hostPathIndex = placed.pathIndex;
    config.hostIndex = placed.hostPathIndex;
    config.row = 0;
    ModuleDialogV2::open(&window, config, *adapter);
    ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr; }, 3s));
    auto *remove = window.findChild<SvgIconButton *>("module_dialog_remove_button");
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }, 3s));
    settleCreator();
    // The module must be gone from all columns; whether its emptied column stays is left open.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &p : creator->state().data.paths)
                if (p.moduleRepositories.contains(m))
                    return false;
            return true;
        },
        5s));
    EXPECT_FALSE(m->stateData().isLoadedInCreator);
    // The editor holds the change until it is pushed, so the matrix is read only after this.
    testing_support::runTask(host->pushCurrentStateIntoHost(), 20s);
    EXPECT_FALSE(sim->crosspoint(inputRow, 0)) << "slot 1 is still routed";
}


// A host joins ahead of the dialog's host while the dialog is open: Remove
// Module takes the dialog's module out of its column, and the other host's
// cells and routing stay as they were.
TEST_F(ModuleDialogSimTest, RemoveModuleAfterAHostJoinedAheadRemovesTheDialogsOwnModule)
{
    // Two modules are placed so that taking out the wrong one would show. The matrix is copied
    // after the push as the state to compare with.
    const int first = place(1);
    const int fifth = place(5);
    ASSERT_GE(first, 0);
    ASSERT_GE(fifth, 0);
    testing_support::runTask(host->pushCurrentStateIntoHost(), 20s);
    const auto routedHere = sim->matrix();
    const auto m5 = inSlot(5);
    // Opened before the second host joins, so the positions in its config date from when this host
    // was the first.
    auto *dialog = openFromCreator(fifth);
    ASSERT_TRUE(dialog);

    morvi::sim::HostConfig aheadCfg = cfg;
    // The last part of this address is 3 where the first host has 4, which puts the new host
    // ahead: it becomes index 0 and the old one moves to 1, as asserted below.
    aheadCfg.address = QHostAddress(QStringLiteral("127.%1.22.3").arg(150 + ::getpid() % 50));
    aheadCfg.serialNumber = cfg.serialNumber + QStringLiteral("-AHEAD");
    for (auto m = aheadCfg.modules.begin(); m != aheadCfg.modules.end(); ++m)
        m->serialNumber = QStringLiteral("MA-%1-%2").arg(::getpid()).arg(m.key());
    // The joining host brings routing of its own, which gives a misdirected removal something to
    // change.
    aheadCfg.crosspoints = morvi::sim::oneModulePerPathRouting(aheadCfg);
    morvi::sim::SimHost ahead(aheadCfg);
    ASSERT_TRUE(ahead.start()) << ahead.errorString().toStdString();
    manager->addHost(aheadCfg.address.toString(), aheadCfg.port);
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 2; }, 15s));
    const auto aheadHost = manager->hosts()[0];
    ASSERT_EQ(host->index(), 1);
    ASSERT_TRUE(waitUntil([&] { return aheadHost->moduleRepositories().size() >= 3; }, 15s));
    settleCreator();
    // The new host must have nothing to push before the removal, or the same check afterwards
    // would say nothing about it.
    ASSERT_FALSE(aheadHost->canPushHostUpdate());
    const auto aheadPaths = aheadHost->hostCreatorData().paths;
    const auto aheadRouted = ahead.matrix();
    QStringList aheadNames;
    for (int i = 1; i <= 4; ++i)
        aheadNames << ahead.inputName(i);
    // From here on the records hold only what the removal causes, so the mutes can be counted
    // exactly.
    sim->clearRecords();
    ahead.clearRecords();

    auto *remove = window.findChild<SvgIconButton *>("module_dialog_remove_button");
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }, 3s));
    settleCreator();
    for (const auto &p : creator->state().data.paths)
        EXPECT_FALSE(p.moduleRepositories.contains(m5));
    EXPECT_FALSE(m5->stateData().isLoadedInCreator);
    EXPECT_EQ(aheadHost->hostCreatorData().paths, aheadPaths);
    EXPECT_FALSE(aheadHost->canPushHostUpdate());
    ASSERT_TRUE(host->canPushHostUpdate());

    // Pushes whichever host has changes, so a change that wrongly landed on the other host would
    // be written and noticed.
    for (const auto &h : manager->hosts())
        if (h->canPushHostUpdate())
            testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settleCreator();
    // Slot 5's two crosspoints, nothing else.
    EXPECT_EQ(crosspointMutes(*sim), 2);
    EXPECT_TRUE(rowsInto(2 * (5 - 1)).isEmpty());
    // Slot 5 has column 8 for its input and row 8 for its output, both from 2 x (5 - 1). The
    // expected matrix is the earlier copy with that column and that row cleared, so any other
    // difference fails the comparison.
    auto expected = routedHere;
    for (auto &row : expected)
        row[2 * (5 - 1)] = false;
    expected[2 * (5 - 1)].fill(false);
    EXPECT_EQ(sim->matrix(), expected);
    EXPECT_EQ(crosspointMutes(ahead), 0);
    EXPECT_EQ(ahead.matrix(), aheadRouted);
    QStringList namesAfter;
    for (int i = 1; i <= 4; ++i)
        namesAfter << ahead.inputName(i);
    EXPECT_EQ(namesAfter, aheadNames);
    // Closed here because the simulator it talks to is a local object and is gone before TearDown
    // closes the remaining hosts.
    testing_support::runTask(aheadHost->close(), 10s);
}

// Picks a bus in the popup, pushes, and looks for the crosspoint; then picks the same bus again
// and looks for its removal. In between, the dialog, the module and the host are checked one by
// one, as the choice passes through them in that order.
TEST_F(ModuleDialogSimTest, SideChainPickedInThePopupReachesTheHost)
{
    // Slot 1 (with an auxiliary input) in one column; slot 5's column feeds bus 1.
    const int chained = place(1);
    const int feeding = place(5);
    ASSERT_GE(chained, 0);
    ASSERT_GE(feeding, 0);
    creator->add(CreatorPathDetailsProccessed(host->url(), std::nullopt, std::nullopt, std::nullopt, 1, feeding, QString()));
    settleCreator();
    const Bus bus1 = host->hostCreatorData().busses.value(0);
    ASSERT_EQ(bus1.number, 1);
    // A bus without a path has no source, and then there would be no row to route into the
    // auxiliary input.
    ASSERT_TRUE(bus1.pathIndex.has_value());
    testing_support::runTask(host->pushCurrentStateIntoHost(), 20s);
    // Slot 1's second input channel (its auxiliary port) is matrix column 1;
    // bus 1's source is slot 5's output row.
    const int auxColumn = 1;
    const int busRow = 2 * (5 - 1);
    ASSERT_TRUE(rowsInto(auxColumn).isEmpty()) << "a side chain before any pick";

    const auto m = inSlot(1);
    auto *dialog = openFromCreator(chained);
    ASSERT_TRUE(dialog);
    auto *button = window.findChild<SvgIconButton *>("module_dialog_sidechain_button");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isActive());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    DialogHost *popupHost = nullptr;
    // The lambda stores the popup in popupHost while it polls, so the pointer is set once the wait
    // succeeds.
    ASSERT_TRUE(waitUntil([&] { return (popupHost = DialogHost::find(&window, "side_chain_selection_dialog")) != nullptr; }, 3s));
    auto *popup = static_cast<SideChainSelectionDialog *>(popupHost->content());
    ASSERT_EQ(popup->busses().size(), 1);
    spin(30ms);
    // The popup hangs under the button, or above it where there is no room
    // below, its pointer at the button.
    const QRect buttonRect(button->mapTo(&window, QPoint(0, 0)), button->size());
    const QRect popupRect(popup->mapTo(&window, QPoint(0, 0)), popup->size());
    if (popup->isAbove())
        EXPECT_LT(popupRect.bottom(), buttonRect.top());
    else
        EXPECT_GT(popupRect.top(), buttonRect.bottom());
    EXPECT_TRUE(window.rect().contains(popupRect));
    // Half the button's width, plus one pixel for rounding, is how far the centres may lie apart.
    EXPECT_NEAR(popupRect.center().x(), buttonRect.center().x(), buttonRect.width() / 2 + 1);

    // A tap on bus 1's cell.
    auto *label = popup->findChild<QWidget *>(ModuleSideChainSelectionKeyGroup::busLabel(1).toString());
    ASSERT_TRUE(label);
    // The key names the label, and the click goes to the cell around it.
    auto *cell = label->parentWidget();
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_TRUE(waitUntil([&] { return DialogHost::find(&window, "side_chain_selection_dialog") == nullptr; }, 3s));
    // The dialog's state holder and, through the editor, the module have it.
    EXPECT_EQ(dialog->moduleBloc()->state().chainedBusNumber, 1);
    EXPECT_EQ(dialog->moduleBloc()->state().chainedBusColorValue, bus1.colorValue);
    // The dialog's own state is checked directly above, but the module gets the bus by way of the
    // editor, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return m->stateData().chainedBusNumber == 1; }, 3s));
    EXPECT_EQ(m->stateData().chainedBusColorValue, bus1.colorValue);
    EXPECT_TRUE(waitUntil([&] { return window.findChild<QWidget *>("module_dialog_sidechain_indicator_primary") != nullptr; }, 3s));
    // "update" writes it: bus 1's source feeds the auxiliary input, and nothing else moved.
    const QList<int> mainRows = rowsInto(0);
    testing_support::runTask(host->pushCurrentStateIntoHost(), 20s);
    EXPECT_EQ(rowsInto(auxColumn), QList<int>{busRow});
    EXPECT_EQ(rowsInto(0), mainRows);

    // The same bus picked again takes the side chain off, on the host too.
    button = window.findChild<SvgIconButton *>("module_dialog_sidechain_button");
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitUntil([&] { return (popupHost = DialogHost::find(&window, "side_chain_selection_dialog")) != nullptr; }, 3s));
    popup = static_cast<SideChainSelectionDialog *>(popupHost->content());
    EXPECT_EQ(popup->selectedBusNumber(), 1);
    cell = popup->findChild<QWidget *>(ModuleSideChainSelectionKeyGroup::busLabel(1).toString())->parentWidget();
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_TRUE(waitUntil([&] { return DialogHost::find(&window, "side_chain_selection_dialog") == nullptr; }, 3s));
    // A bus number of 0 stands for no side chain; real buses start at 1.
    ASSERT_TRUE(waitUntil([&] { return m->stateData().chainedBusNumber == 0; }, 3s));
    EXPECT_TRUE(waitUntil([&] { return dialog->moduleBloc()->state().chainedBusNumber == 0; }, 3s))
        << "the dialog still shows bus " << dialog->moduleBloc()->state().chainedBusNumber;
    EXPECT_TRUE(waitUntil([&] { return window.findChild<QWidget *>("module_dialog_sidechain_indicator_primary") == nullptr; }, 3s))
        << "bloc " << dialog->moduleBloc()->state().chainedBusNumber << " module " << m->stateData().chainedBusNumber;
    testing_support::runTask(host->pushCurrentStateIntoHost(), 20s);
    EXPECT_TRUE(rowsInto(auxColumn).isEmpty());
    closeDialog();
}

// Unlinked and linked again, from tab A and then from tab B: each time both
// boards of the stereo module follow the device.
TEST_F(ModuleDialogSimTest, RelinkedStereoModuleKeepsFollowingTheDevice)
{
    auto &services = ModuleDialogServices::current();
    // Acts as a scope guard: a shared_ptr runs its custom deleter even for a null pointer. The
    // saved confirm function is therefore restored on each way out, a failed assertion included.
    const std::shared_ptr<void> restore(nullptr, [&services, saved = services.confirm](void *) { services.confirm = saved; });
    // Answers yes at once, so no question is left waiting for a user when the link button is
    // pressed.
    services.confirm = [](QWidget *, QString, QString) -> QCoro::Task<bool> { co_return true; };
    const int column = place(3);
    ASSERT_GE(column, 0);
    auto *dialog = openFromCreator(column);
    ASSERT_TRUE(dialog);
    const auto stereo = inSlot(3);
    const RiveDataList boards = stereo->riveData();
    int left = -1, right = -1;
    for (int i = 0; i < boards->size(); ++i)
        (*boards)[i].monoPart == MonoPart::right ? (right < 0 ? right = i : right) : (left < 0 ? left = i : left);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    auto &device = *sim->module(3);
    auto shownValue = [&](int board, const char *name) {
        auto *d = openDialog();
        if (!d || !d->boardArea())
            return std::nan("");
        const auto &s = d->boardArea()->bloc().state();
        for (const auto &c : s.boards().value(board).riveControls)
            if (c.name == QLatin1String(name))
                return c.value;
        return std::nan("");
    };
    auto press = [&](const char *key) {
        auto *b = window.findChild<SvgIconButton *>(key);
        // ASSERT_TRUE leaves only this lambda. The test is marked as failed but carries on with
        // the next line of the round.
        ASSERT_TRUE(b) << key;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    };

    // Round 0 links again from tab A and round 1 from tab B. The round number is part of the
    // values set on the device, so round 1 expects 21 where round 0 expected 20, and a leftover
    // value cannot satisfy it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        press("module_dialog_stereo_link_button");  // unlink
        ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget *>("module_dialog_mono_tab_B") != nullptr; }, 10s));
        settleCreator();
        // The second slot's instance subscribes in the background.
        ASSERT_TRUE(waitUntil([&] { return subscribedOnAll(device, 1102, 2); }, 5s));
        // Tab B: the second slot's instance, on the right channel.
        auto *tabB = window.findChild<QWidget *>("module_dialog_mono_tab_B");
        QTest::mouseClick(tabB, Qt::LeftButton, {}, QPoint(10, tabB->height() / 2));
        ASSERT_TRUE(
            waitUntil([&] { return openDialog() && openDialog()->activeModule() && openDialog()->activeModule()->slotNumber() == 4; }, 3s));
        // The value changes on the device, not in the dialog, so the board can only show it
        // through the subscription. Object 1102 is the right channel's gain and 1002 the left
        // one's.
        device.setValue(1102, morvi::sim::Value::ofNumber(20 + round));
        EXPECT_TRUE(waitUntil([&] { return shownValue(right, "gain") == 20 + round; }, 3s)) << "tab B " << shownValue(right, "gain");
        auto *tabA = window.findChild<QWidget *>("module_dialog_mono_tab_A");
        QTest::mouseClick(tabA, Qt::LeftButton, {}, QPoint(10, tabA->height() / 2));
        ASSERT_TRUE(
            waitUntil([&] { return openDialog() && openDialog()->activeModule() && openDialog()->activeModule()->slotNumber() == 3; }, 3s));
        device.setValue(1002, morvi::sim::Value::ofNumber(-20 - round));
        EXPECT_TRUE(waitUntil([&] { return shownValue(left, "gain") == -20 - round; }, 3s)) << "tab A " << shownValue(left, "gain");
        if (round == 1) {  // linked again from tab B
            tabB = window.findChild<QWidget *>("module_dialog_mono_tab_B");
            QTest::mouseClick(tabB, Qt::LeftButton, {}, QPoint(10, tabB->height() / 2));
            ASSERT_TRUE(waitUntil(
                [&] { return openDialog() && openDialog()->activeModule() && openDialog()->activeModule()->slotNumber() == 4; }, 3s));
        }
        press("module_dialog_stereo_link_button");  // link again
        ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget *>("module_dialog_mono_tab_B") == nullptr; }, 10s));
        settleCreator();
        ASSERT_TRUE(inSlot(3));
        // The first slot's instance is the stereo module again, whichever tab linked it.
        EXPECT_EQ(inSlot(3), stereo) << "the second slot's instance took its place";
        EXPECT_TRUE(stereo->isStereo());
        EXPECT_FALSE(inSlot(4)) << "a second-slot instance is left";
        // Linking must keep the dialog that is open; a new one would have another address.
        ASSERT_EQ(openDialog(), dialog);
        // These differ from the values set while unlinked, -20 and 20 in round 0, so seeing -10
        // and 10 means that both channels are followed after linking.
        const double l = -10 - round, r = 10 + round;
        device.setValue(1002, morvi::sim::Value::ofNumber(l));
        device.setValue(1102, morvi::sim::Value::ofNumber(r));
        EXPECT_TRUE(waitUntil([&] { return shownValue(left, "gain") == l; }, 3s)) << shownValue(left, "gain");
        EXPECT_TRUE(waitUntil([&] { return shownValue(right, "gain") == r; }, 3s)) << shownValue(right, "gain");
        auto *board = shownBoard(QStringLiteral("Main"));
        ASSERT_TRUE(board);
        // Stereo shows the left channel's board, following the device.
        EXPECT_EQ(openDialog()->boardArea()->bloc().state().selectedRiveDatumIndex, left);
        // The checks above read the bloc's state; this one reads the drawn scene, which has to
        // receive the value as well.
        EXPECT_TRUE(waitUntil([&] { return board->scene()->number("gain").value_or(0) == l; }, 3s))
            << board->scene()->number("gain").value_or(0);
    }
    closeDialog();
}

}  // namespace
