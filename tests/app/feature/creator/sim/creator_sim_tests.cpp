// The creator on a real device manager with host repositories connected to
// simulated hosts over loopback.
#include "../support/creator_fixture.h"
#include "../support/memory_chain_order.h"
#include "support/sim_crosspoints.h"
#include "support/sim_timings.h"

#include "feature/host/application/repository/host_repository_online.h"
#include "feature/module/application/module_repository_online.h"
#include "core/services/key_service/key_groups.h"
#include "feature/creator/application/creator_app_bar_bloc.h"
#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/creator/presentation/app_bar/clear_menu.h"
#include "feature/creator/presentation/app_bar/creator_app_bar_widgets.h"
#include "feature/creator/presentation/grid/creator_dnd.h"
#include "feature/creator/presentation/grid/creator_grid.h"
#include "feature/creator/presentation/grid/creator_grid_content.h"
#include "feature/creator/presentation/grid/grid_item.h"
#include "feature/creator/presentation/view/creator_view.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/platform_services.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/dashboard/application/dashboard_zoom_cubit.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"
#include "feature/dashboard/presentation/dashboard_module_control.h"
#include "feature/dashboard/presentation/dashboard_path_widget.h"
#include "feature/dashboard/presentation/dashboard_view.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "feature/host/application/repository/host_repository_settings.h"
#include "feature/widgets/svg_icon_button.h"
#include "feature/widgets/update_host_button.h"
#include "feature/creator/presentation/io_buttons/io_button.h"
#include "feature/creator/presentation/io_buttons/phantom_button.h"
#include "feature/creator/presentation/path_dialog/path_dialog.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "presentation_2/dialog_host.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include "sim/sim_host.h"

#include <unistd.h>

using testing_support::crosspointMutes;
using testing_support::waitUntil;

namespace {
morvi::sim::ModuleConfig simModule(const QString &kind, const QString &serial)
{
    auto m = *morvi::sim::modulePreset(kind);
    m.serialNumber = serial;
    return m;
}

// Awaits the task, then notes that it ended.
QCoro::Task<void> noteEnd(QCoro::Task<void> task, bool &ended)
{
    co_await std::move(task);
    ended = true;
}

// A host edit: channels in slots 1 and 2, serials prefix + slot.
std::function<void(morvi::sim::HostConfig &)> withSlots12(const QString &prefix)
{
    return [prefix](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), prefix + QStringLiteral("1")));
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), prefix + QStringLiteral("2")));
    };
}

// Per column, the slots in its cells ("-" for empty), "|" between columns.
QString columnsText(const QList<Path> &paths)
{
    QStringList cols;
    for (const auto &p : paths) {
        QStringList cells;
        for (const auto &m : p.moduleRepositories)
            cells << (m ? QString::number(m->slotNumber()) : QStringLiteral("-"));
        cols << cells.join(QLatin1Char(' '));
    }
    return cols.join(QStringLiteral(" | "));
}
}  // namespace

class CreatorSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceManager::_hostInitList().clear();
        morvi::setBlocObserver(recorder);
        m_timings.emplace(true);
        DeviceManagerSettings settings;
        settings.firstHostListDelay = 1ms;
        manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
        bloc = std::make_unique<CreatorBloc>(*manager);
    }
    void TearDown() override
    {
        bloc->close();
        settle();
        bloc.reset();
        for (const auto &h : QList(manager->hosts()))
            testing_support::runTask(h->close(), 10s);
        manager.reset();
        sims.clear();
        testing_support::spin(30ms);
        m_timings.reset();
        morvi::setBlocObserver(nullptr);
    }

    // Host n on 127.x.n.2, joined through the device manager.
    morvi::sim::SimHost *startHost(int n, std::function<void(morvi::sim::HostConfig &)> edit)
    {
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(QStringLiteral("127.%1.%2.2").arg(60 + ::getpid() % 40).arg(n));
        cfg.port = quint16(31000 + (::getpid() % 900) * 30);
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("CREATOR-SIM-%1").arg(n);
        cfg.modules.clear();
        edit(cfg);
        auto sim = std::make_unique<morvi::sim::SimHost>(cfg);
        EXPECT_TRUE(sim->start()) << sim->errorString().toStdString();
        const qsizetype before = manager->hosts().size();
        manager->addHost(cfg.address.toString(), cfg.port);
        EXPECT_TRUE(waitUntil([&] { return manager->hosts().size() == before + 1; }, 20s));
        sims.push_back(std::move(sim));
        settle();
        return sims.back().get();
    }
    HostRepositoryPtr hostOf(const morvi::sim::SimHost *sim) const
    {
        for (const auto &h : manager->hosts())
            if (h->address() == sim->config().address.toString())
                return h;
        return nullptr;
    }
    // Host n with the default modules, each routed into a path of its own;
    // its host once the editor shows the four columns.
    HostRepositoryPtr startRoutedHost(int n, morvi::sim::SimHost *&sim)
    {
        sim = startHost(n, [](morvi::sim::HostConfig &cfg) {
            cfg.modules = morvi::sim::defaultModules();
            cfg.crosspoints = morvi::sim::oneModulePerPathRouting(cfg);
        });
        const auto h = hostOf(sim);
        if (!h || !waitUntil([&] { return data().paths.size() == 4; }, 5s)) {
            ADD_FAILURE() << "no four columns: " << columnsText(data().paths).toStdString();
            return nullptr;
        }
        return h;
    }
    // The live module of a slot (a stand-in keeps the place of one that is not there).
    static ModuleRepositoryPtr inSlot(const HostRepository &h, int slot)
    {
        for (const auto &m : h.moduleRepositories())
            if (m->slotNumber() == slot && m->isLive())
                return m;
        return nullptr;
    }
    void settle()
    {
        EXPECT_TRUE(waitUntil(
            [&] { return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0 && CreatorLookups::runningHostCalls() == 0; }, 15s));
    }
    void drop(ModuleRepositoryPtr m, bool placeholder, std::optional<int> fromPath, std::optional<int> fromRow, int toPath, int toRow)
    {
        bloc->add(CreatorModuleDragAccepted(std::move(m), placeholder, fromPath, fromRow, toPath, toRow, false));
        settle();
    }
    const CreatorData &data() const { return bloc->state().data; }
    // "Kick" and "Snare" as the first two columns' titles; their inputs.
    std::pair<int, int> nameFirstTwoColumns()
    {
        bloc->add(CreatorPathTitleChanged(QStringLiteral("Kick"), 0));
        bloc->add(CreatorPathTitleChanged(QStringLiteral("Snare"), 1));
        settle();
        return {data().paths.value(0).input.toInt(), data().paths.value(1).input.toInt()};
    }
    static int commandsTo(const morvi::sim::SimDevice &sim, std::function<bool(quint32)> target)
    {
        int n = 0;
        for (const auto &c : sim.commands())
            n += target(c.target) ? 1 : 0;
        return n;
    }

    std::shared_ptr<CreatorRecorder> recorder = std::make_shared<CreatorRecorder>();
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> bloc;

private:
    std::optional<testing_support::SimTimings> m_timings;
};

TEST_F(CreatorSimTest, DragBetweenHostPathsWritesOnlyThatHostAndThePushRoutesTheInputThroughTheModule)
{
    auto *sim1 = startHost(1, [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("A1")));
        cfg.modules.insert(5, simModule(QStringLiteral("channel"), QStringLiteral("A5")));
    });
    auto *sim2 = startHost(
        2, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("B2"))); });
    const auto h1 = hostOf(sim1);
    const auto h2 = hostOf(sim2);
    ASSERT_TRUE(h1 && h2);
    const auto a1 = inSlot(*h1, 1);
    const auto a5 = inSlot(*h1, 5);
    const auto b2 = inSlot(*h2, 2);
    ASSERT_TRUE(a1 && a5 && b2);
    drop(a1, true, std::nullopt, std::nullopt, 0, 0);
    drop(a5, true, std::nullopt, std::nullopt, 1, 0);
    drop(b2, true, std::nullopt, std::nullopt, 2, 0);
    ASSERT_EQ(data().paths.size(), 3);
    ASSERT_EQ(data().paths[1].hostPathIndex, h1->index());
    ASSERT_EQ(data().paths[2].hostPathIndex, h2->index());

    QList<HostCreatorDataInvoker> h1Data;
    auto l1 = h1->hostCreatorDataStream().listen([&](const HostCreatorData &d) { h1Data << d.invoker; });
    auto placed = [](const HostRepository &h) {
        QList<QList<ModuleRepositoryPtr>> out;
        for (const auto &p : h.hostCreatorData().paths)
            out << ModuleRepositoryWithNullListExtension::noNullsToList(p.moduleRepositories);
        return out;
    };
    const auto h2Before = placed(*h2);
    // a1 moves below a5 (column 1, row 1).
    drop(a1, false, 0, 0, 1, 1);
    ASSERT_FALSE(h1Data.isEmpty());
    EXPECT_EQ(h1Data.first(), HostCreatorDataInvoker::moduleDrag);
    // Host 2 keeps its modules where they were (its columns only grow a row).
    EXPECT_EQ(placed(*h2), h2Before);
    const Path column = data().paths.value(data().paths.size() == 3 ? 1 : 0);
    ASSERT_TRUE(column.moduleRepositories.contains(a1));

    sim1->clearRecords();
    testing_support::runTask(h1->pushCurrentStateIntoHost(), 20s);
    EXPECT_GT(commandsTo(*sim1, [](quint32 t) { return t >= 10101 && t < 20000; }), 0);
    const int inputRow = 2 * 6 + (column.input.toInt() - 1);
    EXPECT_TRUE(sim1->crosspoint(inputRow, 2 * 5 - 2));  // input into a5
    EXPECT_TRUE(sim1->crosspoint(2 * 5 - 2, 0));  // a5 into a1

    // a1 dropped into host 2's column never reaches host 2's matrix.
    drop(a1, false, std::nullopt, std::nullopt, 2, 1);
    testing_support::runTask(h2->pushCurrentStateIntoHost(), 20s);
    for (int r = 0; r < sim2->rows(); ++r)
        EXPECT_FALSE(sim2->crosspoint(r, 0)) << r;
}

TEST_F(CreatorSimTest, UnloadedSlotTwoModuleOnTheDigitalPlaceholderEndsInTheColumnOfInputTen)
{
    auto *sim = startHost(3, [](morvi::sim::HostConfig &cfg) {
        cfg.modelGuid = QByteArray::fromHex("0000001D00000101");
        cfg.inputs = 16;
        cfg.restrictedInputs = {};
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("D2")));
    });
    const auto h = hostOf(sim);
    ASSERT_TRUE(h && h->isDigitalHost());
    const auto m = inSlot(*h, 2);
    ASSERT_TRUE(m);
    drop(m, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    EXPECT_EQ(data().paths[0].input, QStringLiteral("10"));
    EXPECT_TRUE(data().paths[0].moduleRepositories.contains(m));
}

TEST_F(CreatorSimTest, ClearWithLabelsBlanksTheInputNamesOnEveryHostClearWithoutKeepsThem)
{
    auto edit = [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("L1"))); };
    auto *sim1 = startHost(4, edit);
    auto *sim2 = startHost(5, edit);
    for (auto *s : {sim1, sim2}) {
        const auto h = hostOf(s);
        drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
    }
    ASSERT_EQ(data().paths.size(), 2);
    const auto [input1, input2] = nameFirstTwoColumns();
    ASSERT_EQ(sim1->inputName(input1), QStringLiteral("Kick"));
    ASSERT_EQ(sim2->inputName(input2), QStringLiteral("Snare"));

    bloc->add(CreatorCleared(CreatorClearType::system));
    settle();
    EXPECT_TRUE(data().paths.isEmpty());
    EXPECT_EQ(sim1->inputName(input1), QStringLiteral("Kick"));
    EXPECT_EQ(sim2->inputName(input2), QStringLiteral("Snare"));

    bloc->add(CreatorCleared(CreatorClearType::systemLabel));
    settle();
    EXPECT_EQ(sim1->inputName(input1), QString());
    EXPECT_EQ(sim2->inputName(input2), QString());
}

// A push started on a host while "Clear System and Labels" still runs on it
// waits for the clear: it writes the cleared labels, not those from before.
TEST_F(CreatorSimTest, APushStartedDuringAClearWithLabelsWaitsForItAndKeepsTheLabelsBlank)
{
    auto *sim = startHost(49, withSlots12(QStringLiteral("C")));
    const auto h = hostOf(sim);
    ASSERT_TRUE(h);
    drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, 0, 0);
    drop(inSlot(*h, 2), true, std::nullopt, std::nullopt, 1, 0);
    ASSERT_EQ(data().paths.size(), 2);
    const auto [input1, input2] = nameFirstTwoColumns();
    ASSERT_EQ(sim->inputName(input1), QStringLiteral("Kick"));
    ASSERT_EQ(sim->inputName(input2), QStringLiteral("Snare"));

    // The push starts while the clear awaits its first label write.
    bool cleared = false;
    bool pushed = false;
    morvi::spawn(noteEnd(h->clearGrid(true), cleared), "test clear");
    morvi::spawn(noteEnd(h->pushCurrentStateIntoHost(), pushed), "test push");
    ASSERT_TRUE(waitUntil([&] { return cleared && pushed && !h->isLoading(); }, 20s));
    settle();
    for (const auto &p : h->hostCreatorData().paths)
        EXPECT_EQ(p.label, QString()) << p.input.toStdString();
    EXPECT_EQ(sim->inputName(input1), QString());
    EXPECT_EQ(sim->inputName(input2), QString());
}

TEST_F(CreatorSimTest, TitleAndPhantomOfAHostColumnReachTheDeviceAndAFreeColumnSendsNothing)
{
    auto *sim = startHost(6, [](morvi::sim::HostConfig &cfg) {
        cfg.restrictedInputs = {};
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("T1")));
    });
    const auto h = hostOf(sim);
    drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, 0, 0);
    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 2);
    const int input = data().paths[0].input.toInt();
    ASSERT_FALSE(sim->phantom(input));

    bloc->add(CreatorPathTitleChanged(QStringLiteral("Bass"), 0));
    bloc->add(Creator48VMuteChanged(false, 0));  // off now: switched on
    settle();
    EXPECT_EQ(sim->inputName(input), QStringLiteral("Bass"));
    EXPECT_TRUE(waitUntil([&] { return sim->phantom(input); }, 5s));

    sim->clearRecords();
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Free"), 1));
    bloc->add(Creator48VMuteChanged(false, 1));
    settle();
    testing_support::spin(50ms);
    EXPECT_TRUE(sim->commands().isEmpty());
    EXPECT_EQ(data().paths[1].label, QStringLiteral("Free"));
}

TEST_F(CreatorSimTest, SplittingTheStereoModuleGivesItsSecondInstanceTheNextColumnAndJoiningRestoresTheSlot)
{
    auto *sim = startHost(
        7, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("S3"))); });
    const auto h = hostOf(sim);
    const auto s = inSlot(*h, 3);
    ASSERT_TRUE(s && s->isStereo());
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 2);
    const int c = 0;

    QList<CreatorState> states;
    auto listener = bloc->listen([&](const CreatorState &st) { states << st; });
    testing_support::runTask(s->setIsStereo(false), 20s);
    settle();
    bool stereoState = false;
    for (const auto &st : states)
        stereoState = stereoState || st.kind == CreatorStateKind::moduleIsStereoUpdatedData;
    EXPECT_TRUE(stereoState);
    const auto second = inSlot(*h, 4);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), s.get());
    EXPECT_EQ(second->id(), s->id());
    ASSERT_GT(data().paths.size(), c + 1);
    EXPECT_TRUE(data().paths[c + 1].moduleRepositories.contains(second));
    EXPECT_TRUE(data().paths[c].moduleRepositories.contains(s));

    testing_support::runTask(s->setIsStereo(true), 20s);
    settle();
    EXPECT_EQ(s->slotNumber(), 3);
    EXPECT_TRUE(s->isStereo());
}

// Unlinking and linking again leaves the right channel on the path it was
// routed through: the next push keeps its crosspoints.
TEST_F(CreatorSimTest, LinkingAnUnlinkedPairKeepsTheRightChannelsRouting)
{
    auto *sim = startHost(
        13, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("S3"))); });
    const auto h = hostOf(sim);
    const auto s = inSlot(*h, 3);
    ASSERT_TRUE(s && s->isStereo());
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 2);
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    const auto routed = sim->matrix();
    // The right channel (slot 4) is routed from and to the second path.
    ASSERT_TRUE(std::any_of(routed.begin(), routed.end(), [](const QList<bool> &row) { return row.value(6); }));

    testing_support::runTask(s->setIsStereo(false), 20s);
    settle();
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_EQ(sim->matrix(), routed);
    testing_support::runTask(s->setIsStereo(true), 20s);
    settle();
    ASSERT_TRUE(s->isStereo());
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_EQ(sim->matrix(), routed);
    EXPECT_EQ(h->hostCreatorData().paths[data().paths[1].pathIndex].moduleRepositories.value(0), s);
}

TEST_F(CreatorSimTest, WithSlowAnswersATitleChangeAndAnImmediateDropOnThatHostBothHold)
{
    auto *sim = startHost(8, [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("W1")));
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("W2")));
    });
    const auto h = hostOf(sim);
    const auto m1 = inSlot(*h, 1);
    const auto m2 = inSlot(*h, 2);
    drop(m1, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    sim->faults().responseDelayMs = 150;
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Lead"), 0));
    bloc->add(CreatorModuleDragAccepted(m2, false, std::nullopt, std::nullopt, 0, 1, false));
    settle();
    EXPECT_TRUE(waitUntil([&] { return sim->inputName(data().paths[0].input.toInt()) == QStringLiteral("Lead"); }, 5s));
    settle();
    EXPECT_EQ(data().paths[0].label, QStringLiteral("Lead"));
    EXPECT_TRUE(data().paths[0].moduleRepositories.contains(m2));
    EXPECT_TRUE(h->hostCreatorData().paths[data().paths[0].pathIndex].moduleRepositories.contains(m2));
}

// The creator's own buttons against a simulated host: 48V, a typed label
// and the clear menu reach the device.
TEST_F(CreatorSimTest, ButtonsDialogAndClearMenuReachTheDevice)
{
    auto *sim = startHost(7, [](morvi::sim::HostConfig &cfg) {
        cfg.restrictedInputs = {};
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("W1")));
    });
    const auto h = hostOf(sim);
    drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    const int input = data().paths[0].input.toInt();
    ASSERT_FALSE(sim->phantom(input));

    QWidget window;
    window.resize(1200, 800);
    window.show();
    auto *button = new IOButton(IOButtonData::forPath(data(), 0, true), *bloc, &window);
    button->show();
    const QString phantomKey = CreatorGridContentKeyGroup::phantom48vButton(0).toString();
    auto *phantom = window.findChild<PhantomButtonMain *>(phantomKey);
    ASSERT_NE(phantom, nullptr);
    EXPECT_FALSE(phantom->isOn());
    QTest::mouseClick(phantom, Qt::LeftButton, {}, phantom->rect().center());
    ASSERT_TRUE(waitUntil([&] { return sim->phantom(input); }, 5s));
    settle();
    // The host's data comes back and the switch turns red.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *p = window.findChild<PhantomButtonMain *>(phantomKey);
            return p && p->isOn();
        },
        5s));
    EXPECT_EQ(PhantomButtonStyles::textColour(true), QColor::fromRgba(0xFFE53834));

    // A label typed in the path dialog becomes the input's name.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    auto *dialogHost = DialogHost::find(&window, QString::fromLatin1(path_dialog::dialogKey));
    ASSERT_NE(dialogHost, nullptr);
    auto *field = dialogHost->content()->findChild<QLineEdit *>(QString::fromLatin1(path_dialog::labelFieldKey));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QApplication::processEvents();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Bass"));
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(waitUntil([&] { return sim->inputName(input) == QStringLiteral("Bass"); }, 5s));
    settle();

    // "Clear System and Labels" blanks the name on the device.
    ClearMenu::open(&window, *bloc);
    auto *item = window.findChild<ClearMenuItem *>(QString::fromLatin1(ClearMenu::clearSystemLabelKey));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    settle();
    EXPECT_TRUE(waitUntil([&] { return sim->inputName(input).isEmpty(); }, 5s));
    EXPECT_TRUE(data().paths.isEmpty());
    settle();
}

// ---- The app bar's host actions against two simulated hosts -----------------

namespace {
using Cell = QPair<int, int>;

// The crosspoints a host's columns route, as the push should write them:
// input into the first module, each module into the next, the last into the
// output. Mono modules only.
QList<Cell> routedCells(const QList<Path> &paths, int hostIndex, int slotCount)
{
    QList<Cell> cells;
    for (const Path &p : paths) {
        if (p.hostPathIndex != hostIndex)
            continue;
        const auto modules = ModuleRepositoryWithNullListExtension::noNullsToList(p.moduleRepositories);
        if (modules.isEmpty())
            continue;
        int row = 2 * slotCount + p.input.toInt() - 1;
        for (const auto &m : modules) {
            cells << Cell(row, 2 * m->slotNumber() - 2);
            row = 2 * m->slotNumber() - 2;
        }
        if (!p.output.isEmpty())
            cells << Cell(row, 2 * slotCount + p.output.toInt() - 1);
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

QList<Cell> connectedCells(const morvi::sim::SimHost &sim)
{
    QList<Cell> cells;
    for (int r = 0; r < sim.rows(); ++r)
        for (int c = 0; c < sim.columns(); ++c)
            if (sim.crosspoint(r, c))
                cells << Cell(r, c);
    return cells;
}

QString cellsText(const QList<Cell> &cells)
{
    QStringList out;
    for (const auto &c : cells)
        out << QStringLiteral("%1>%2").arg(c.first).arg(c.second);
    return out.join(QLatin1Char(' '));
}
}  // namespace

// The creator view and the app bar in one window over two simulated hosts:
// a tile moved through the widgets plus update writes the moved routing, a
// front-panel change frames sync red and sync brings it into the grid, and
// undo writes back the matrix of before the last push.
class CreatorSimAppBarTest : public CreatorSimTest {
protected:
    void SetUp() override
    {
        CreatorSimTest::SetUp();
        m_savedHost = HostRepositorySettings::current();
        HostRepositorySettings::current().switchUpdateDebounce = 30ms;
        m_savedRunner = creator_dnd::dragRunner();
    }
    void TearDown() override
    {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (appBar)
            appBar->close();
        CreatorSimTest::TearDown();
        appBar.reset();
        sizes.close();
        drag.close();
        creator_dnd::dragRunner() = m_savedRunner;
        HostRepositorySettings::current() = m_savedHost;
    }
    void showWindow()
    {
        appBar = std::make_unique<CreatorAppBarBloc>(*manager);
        window = new QWidget;
        window->resize(1280, 800);
        auto *bar = new CreatorAppBarWidgets(*appBar, *bloc, window);
        bar->setGeometry(700, 0, 400, 40);
        view = new CreatorView(*bloc, sizes, drag, {}, window);
        view->setGeometry(0, 48, 1280, 752);
        window->show();
        settleAll();
    }
    void settleAll()
    {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    template<typename T = QWidget>
    T *byKey(const char *key) const
    {
        return window->findChild<T *>(QString::fromLatin1(key));
    }
    SvgIconButton *syncButton() const { return byKey<SvgIconButton>(CreatorAppBarWidgets::syncKey); }
    GridItem *cell(int row, int column) const { return view->content()->grid()->body()->itemAt(row, column); }
    static void click(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    static void mouse(QWidget *w, QEvent::Type type, QPoint pos)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Drags the tile of one cell onto another through the tile's own mouse
    // handlers; the drop runs inside the drag, as QDrag::exec runs it.
    void dragTile(GridItem *from, GridItem *to)
    {
        ASSERT_TRUE(from && from->container() && to);
        QPointer<GridItem> target(to);
        creator_dnd::dragRunner() = [this, target](QDrag *d) {
            if (target) {
                QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, d->mimeData(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                QDragMoveEvent move(QPoint(10, 10), Qt::MoveAction, d->mimeData(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &move);
                QDropEvent drop(QPointF(10, 10), Qt::MoveAction, d->mimeData(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &drop);
            }
            settle();
            d->deleteLater();
            return Qt::MoveAction;
        };
        auto *tile = from->container();
        mouse(tile, QEvent::MouseButtonPress, QPoint(30, 20));
        mouse(tile, QEvent::MouseMove, QPoint(30 + QApplication::startDragDistance() + 10, 20));
        settleAll();
    }
    // Presses update and waits until every host that had changes has
    // reported its push done (its label writes come after the crosspoints).
    void update()
    {
        auto *button = byKey<UpdateHostButton>(CreatorAppBarWidgets::updateKey);
        ASSERT_TRUE(button && button->isButtonEnabled());
        int pushing = 0;
        for (const auto &h : manager->hosts())
            pushing += h->canPushHostUpdate() ? 1 : 0;
        int done = 0;
        auto sub = manager->promptRepository().promptStream().listen(
            [&](const Prompt &p) { done += p.message.endsWith(QStringLiteral(" update is successful!")) ? 1 : 0; });
        click(button);
        ASSERT_TRUE(waitUntil([&] { return done == pushing && !appBar->state().isLoading(); }, 20s));
        settleAll();
    }

    // As the app bar does on Creator -> Dashboard -> Creator: the bar's
    // widgets and state holder go, and a new pair is made.
    void closeBar()
    {
        delete window->findChild<CreatorAppBarWidgets *>();
        appBar->close();
    }
    void remakeBar()
    {
        closeBar();
        appBar = std::make_unique<CreatorAppBarBloc>(*manager);
        auto *bar = new CreatorAppBarWidgets(*appBar, *bloc, window);
        bar->setGeometry(700, 0, 400, 40);
        bar->show();
        QApplication::processEvents();
    }

    std::unique_ptr<CreatorAppBarBloc> appBar;
    CreatorGridSizeCubit sizes;
    CreatorModuleDragBloc drag;
    QWidget *window = nullptr;
    CreatorView *view = nullptr;

private:
    HostRepositorySettings m_savedHost;
    std::function<Qt::DropAction(QDrag *)> m_savedRunner;
};

TEST_F(CreatorSimAppBarTest, MovedTilePlusUpdateFrontPanelChangeSyncAndUndoOnTwoHosts)
{
    auto *sim1 = startHost(9, [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("M1")));
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("M2")));
    });
    auto *sim2 = startHost(10, [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("N1")));
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("N2")));
    });
    const auto h1 = hostOf(sim1);
    const auto h2 = hostOf(sim2);
    ASSERT_TRUE(h1 && h2);
    const auto m1 = inSlot(*h1, 1);
    const auto m2 = inSlot(*h1, 2);
    const auto n1 = inSlot(*h2, 1);
    const auto n2 = inSlot(*h2, 2);
    ASSERT_TRUE(m1 && m2 && n1 && n2);
    showWindow();
    // Columns M1 | M2 | N1, as library drops on the placeholder put them.
    for (const auto &m : {m1, m2, n1})
        drop(m, true, std::nullopt, std::nullopt, int(data().paths.size()), 0);
    ASSERT_EQ(data().paths.size(), 3);
    settleAll();

    update();
    const QList<Cell> first1 = routedCells(data().paths, h1->index(), 6);
    const QList<Cell> first2 = routedCells(data().paths, h2->index(), 6);
    ASSERT_EQ(first1.size(), 4);  // two columns of input, module, output
    EXPECT_EQ(cellsText(connectedCells(*sim1)), cellsText(first1));
    EXPECT_EQ(cellsText(connectedCells(*sim2)), cellsText(first2));
    const auto beforeMove1 = sim1->matrix();

    // M2's tile onto the cell below M1.
    ASSERT_TRUE(cell(0, 1) && cell(0, 1)->module() == m2);
    GridItem *below = cell(1, 0);
    ASSERT_NE(below, nullptr);
    dragTile(cell(0, 1), below);
    ASSERT_TRUE(data().paths[0].moduleRepositories.contains(m2)) << columnsText(data().paths).toStdString();
    EXPECT_TRUE(h1->canPushHostUpdate());
    EXPECT_FALSE(h2->canPushHostUpdate());

    sim2->clearRecords();
    update();
    const QList<Cell> moved = routedCells(data().paths, h1->index(), 6);
    EXPECT_TRUE(moved.contains(Cell(0, 2)));  // M1 into M2
    EXPECT_EQ(cellsText(connectedCells(*sim1)), cellsText(moved));
    EXPECT_EQ(commandsTo(*sim2, [](quint32 t) { return t >= 10101 && t < 20000; }), 0);  // nothing to push there
    EXPECT_EQ(cellsText(connectedCells(*sim2)), cellsText(first2));

    // Front panel of host 2: N1 now runs into N2, which takes N1's output.
    // The app bar hears of the push's end on a later turn.
    ASSERT_TRUE(waitUntil([&] { return !syncButton()->isActive(); }, 10s));
    const int output2 = [&] {
        for (const Path &p : data().paths)
            if (p.hostPathIndex == h2->index())
                return p.output.toInt();
        return 0;
    }();
    ASSERT_GT(output2, 0);
    sim2->setCrosspoint(0, 12 + output2 - 1, false);
    sim2->setCrosspoint(0, 2, true);
    sim2->setCrosspoint(2, 12 + output2 - 1, true);
    ASSERT_TRUE(waitUntil([&] { return syncButton()->isActive(); }, 5s));
    EXPECT_TRUE(syncButton()->settings().border);
    EXPECT_EQ(syncButton()->settings().borderColour, QColor::fromRgba(0xFFE53834));
    const auto afterPanel2 = sim2->matrix();

    click(syncButton());
    ASSERT_TRUE(waitUntil([&] { return !h2->hostUpdateAvailable() && !appBar->state().isLoading(); }, 10s));
    settleAll();
    const auto column2 = std::find_if(data().paths.begin(), data().paths.end(),
                                      [&](const Path &p) { return p.hostPathIndex == h2->index(); });
    ASSERT_NE(column2, data().paths.end());
    EXPECT_EQ(ModuleRepositoryWithNullListExtension::noNullsToList(column2->moduleRepositories), (QList<ModuleRepositoryPtr>{n1, n2}));
    const int c2 = int(column2 - data().paths.begin());
    ASSERT_TRUE(waitUntil([&] { return cell(1, c2) && cell(1, c2)->module() == n2; }, 5s)) << "the grid does not show N2 below N1";
    EXPECT_FALSE(syncButton()->isActive());
    EXPECT_EQ(sim2->matrix(), afterPanel2);  // sync writes nothing to the device

    // Undo: each host goes back to its matrix of before its last push.
    auto *undo = byKey<SvgIconButton>(CreatorAppBarWidgets::undoKey);
    ASSERT_TRUE(undo && undo->isActive());
    const auto initial2 = QList<QList<bool>>(sim2->rows(), QList<bool>(sim2->columns(), false));
    click(undo);
    // Host by host, each writing its matrix point by point: on a loaded
    // machine this takes a while.
    ASSERT_TRUE(waitUntil([&] { return sim1->matrix() == beforeMove1 && sim2->matrix() == initial2; }, 60s))
        << cellsText(connectedCells(*sim1)).toStdString() << " / " << cellsText(connectedCells(*sim2)).toStdString();
    // Done once the undo handler has been through both hosts.
    ASSERT_TRUE(waitUntil([&] { return appBar->runningHandlers() == 0 && !appBar->state().isLoading(); }, 30s));
    settleAll();
    // The creator shows host 1's columns as they were before the move.
    EXPECT_EQ(cellsText(routedCells(data().paths, h1->index(), 6)), cellsText(first1));
    EXPECT_EQ(sim1->matrix(), beforeMove1);
}

// The simulator started routed (as the run script starts it): the creator
// shows each module in a column of its own, the stereo one over two.
TEST_F(CreatorSimTest, ARoutedHostShowsItsModulesInColumnsOnConnect)
{
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(11, sim);
    ASSERT_TRUE(h);
    QList<int> slots;
    for (const Path &p : data().paths) {
        const auto modules = ModuleRepositoryWithNullListExtension::noNullsToList(p.moduleRepositories);
        ASSERT_EQ(modules.size(), 1);
        slots << modules.first()->slotNumber();
        EXPECT_EQ(p.input, p.output);
    }
    EXPECT_EQ(slots, (QList<int>{1, 3, 3, 5}));
    EXPECT_TRUE(inSlot(*h, 3)->isStereo());
    EXPECT_FALSE(h->canPushHostUpdate());
    EXPECT_FALSE(h->hostUpdateAvailable());
}

// A tile moved while a push is still writing the labels stays to be pushed:
// the push ends comparing the device with the editor as it is then.
TEST_F(CreatorSimTest, AnEditDuringThePushKeepsUpdateEnabled)
{
    auto *sim = startHost(12, [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("E1")));
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("E2")));
    });
    const auto h = hostOf(sim);
    const auto e1 = inSlot(*h, 1);
    const auto e2 = inSlot(*h, 2);
    ASSERT_TRUE(h && e1 && e2);
    drop(e1, true, std::nullopt, std::nullopt, 0, 0);
    drop(e2, true, std::nullopt, std::nullopt, 1, 0);
    ASSERT_TRUE(h->canPushHostUpdate());
    const int input1 = 12 + data().paths[0].input.toInt() - 1;
    sim->faults().responseDelayMs = 60;
    auto push = std::make_shared<testing_support::TaskOutcome<void>>();
    testing_support::awaitInto(h->pushCurrentStateIntoHost(), push);
    // The crosspoints are written; the label writes follow.
    ASSERT_TRUE(waitUntil([&] { return sim->crosspoint(input1, 0); }, 10s));
    ASSERT_FALSE(push->done);
    drop(e2, false, 1, 0, 0, 1);
    ASSERT_TRUE(waitUntil([&] { return push->done; }, 20s));
    EXPECT_FALSE(push->error);
    EXPECT_TRUE(h->canPushHostUpdate());
    sim->faults().responseDelayMs = 0;
}

// A stereo module split on the device: the instance in its own slot shows the
// left-part icon and the copy in the next slot the right-part one.
TEST_F(CreatorSimAppBarTest, SplitStereoHalvesShowTheLeftAndTheRightIcon)
{
    auto *sim = startHost(
        8, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("S3"))); });
    const auto h = hostOf(sim);
    const auto s = inSlot(*h, 3);
    ASSERT_TRUE(s && s->isStereo());
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    testing_support::runTask(s->setIsStereo(false), 20s);
    settle();
    const auto second = inSlot(*h, 4);
    ASSERT_TRUE(second);
    ASSERT_TRUE(dynamic_cast<ModuleRepositoryOnline *>(s.get()) && dynamic_cast<ModuleRepositoryOnline *>(second.get()));
    ASSERT_TRUE(s->previousIsStereo() && second->previousIsStereo());
    showWindow();
    auto iconOf = [&](const ModuleRepositoryPtr &m) -> QString {
        for (auto *content : view->findChildren<GridItemContent *>())
            if (content->moduleRepository() == m) {
                if (content->findChild<QWidget *>(QStringLiteral("grid_item_mono_left_icon")))
                    return QStringLiteral("left");
                if (content->findChild<QWidget *>(QStringLiteral("grid_item_mono_right_icon")))
                    return QStringLiteral("right");
                return QStringLiteral("none");
            }
        return QStringLiteral("no tile");
    };
    EXPECT_EQ(iconOf(s), QStringLiteral("left"));
    EXPECT_EQ(iconOf(second), QStringLiteral("right"));
}

// "Clear System and Labels" chosen as soon as the bar takes input again after
// update: the push has ended by then, so the device's input names end blank,
// as the editor's labels do.
TEST_F(CreatorSimAppBarTest, ClearWithLabelsChosenAsSoonAsTheBarTakesInputAfterUpdateBlanksTheInputNames)
{
    auto *sim = startHost(
        13, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("K1"))); });
    const auto h = hostOf(sim);
    ASSERT_TRUE(h);
    showWindow();
    drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    const int input = data().paths[0].input.toInt();
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Kick"), 0));
    settleAll();
    ASSERT_EQ(sim->inputName(input), QStringLiteral("Kick"));
    ASSERT_TRUE(h->canPushHostUpdate());

    // What the user reaches at the Clear button: the button, or the layer
    // over the bar while it is busy.
    auto *clear = byKey(CreatorAppBarWidgets::clearKey);
    ASSERT_NE(clear, nullptr);
    const QPoint clearAt = clear->mapTo(window, clear->rect().center());
    auto barTakesInput = [&] { return window->childAt(clearAt) == clear; };
    bool busySeen = false;
    auto busy = appBar->stream().listen([&](const CreatorAppBarState &s) { busySeen = busySeen || s.isLoading(); });
    bool pushed = false;
    auto prompts = manager->promptRepository().promptStream().listen(
        [&](const Prompt &p) { pushed = pushed || p.message.endsWith(QStringLiteral(" update is successful!")); });

    // Each answer takes a while, so the push's label writes do too.
    sim->faults().responseDelayMs = 30;
    click(byKey<UpdateHostButton>(CreatorAppBarWidgets::updateKey));
    bool chosen = false;
    bool chosenDuringPush = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!chosen && busySeen && barTakesInput()) {
                chosen = true;
                chosenDuringPush = !pushed;
                QTest::mouseClick(window->childAt(clearAt), Qt::LeftButton, {}, clear->rect().center());
                auto *item = window->findChild<ClearMenuItem *>(QString::fromLatin1(ClearMenu::clearSystemLabelKey));
                EXPECT_NE(item, nullptr);
                if (item)
                    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
            }
            return chosen && pushed;
        },
        30s));
    settleAll();
    EXPECT_FALSE(chosenDuringPush);
    EXPECT_TRUE(waitUntil([&] { return sim->inputName(input).isEmpty(); }, 10s)) << sim->inputName(input).toStdString();
    sim->faults().responseDelayMs = 0;
    settleAll();
    EXPECT_TRUE(data().paths.isEmpty());
    for (const auto &p : h->hostCreatorData().paths)
        EXPECT_EQ(p.label, QString()) << p.input.toStdString();
    EXPECT_EQ(sim->inputName(input), QString());
}

namespace {


// Where the module stands in the columns: (column, row), or (-1, -1).
std::pair<int, int> placeOf(const QList<Path> &paths, const ModuleRepositoryPtr &m)
{
    for (int i = 0; i < paths.size(); ++i)
        for (int j = 0; j < paths[i].moduleRepositories.size(); ++j)
            if (paths[i].moduleRepositories[j] == m)
                return {i, j};
    return {-1, -1};
}
}  // namespace

// A routed module whose connection ends and that comes back stands where it
// stood: the same column and row in the creator and the same cell of the
// host's paths, with the column's label, its tile on that path, a dashboard
// column, UPDATE HOST off, and a push takes no routing away.
TEST_F(CreatorSimTest, ARoutedModuleThatComesBackStandsInItsOldCellEverywhere)
{
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(14, sim);
    ASSERT_TRUE(h);
    DashboardBloc dashboard(*manager, std::make_shared<MemoryChainOrder>());
    const auto first = inSlot(*h, 1);
    const auto place = placeOf(data().paths, first);
    ASSERT_NE(place.first, -1);
    const QString label = data().paths[place.first].label;
    const int pathIndex = data().paths[place.first].pathIndex;
    ASSERT_FALSE(label.isEmpty());
    auto onDashboard = [&](const ModuleRepositoryPtr &m) {
        for (const auto &p : dashboard.state().orderedPaths)
            if (p.label == label && p.moduleRepositories.contains(m))
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return onDashboard(first) && !dashboard.runningHandlers(); }, 5s));
    ASSERT_FALSE(h->canPushHostUpdate());
    QList<bool> canPush;
    auto canPushSub = h->canPushHostUpdateStream().listen([&](bool v) { canPush << v; });

    // Away (the merge runs meanwhile) until the test lets it come back.
    ASSERT_TRUE(sim->module(1)->setRefusing(true));
    sim->module(1)->closeConnections();
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 1) == nullptr; }, 10s));
    settle();
    EXPECT_FALSE(h->canPushHostUpdate());
    ASSERT_TRUE(sim->module(1)->setRefusing(false));
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 1) != nullptr; }, 15s));
    settle();
    const auto back = inSlot(*h, 1);
    ASSERT_NE(back, first);
    EXPECT_EQ(placeOf(data().paths, back), place) << columnsText(data().paths).toStdString();
    EXPECT_EQ(data().paths[place.first].label, label);
    ASSERT_LT(pathIndex, h->hostCreatorData().paths.size());
    EXPECT_EQ(h->hostCreatorData().paths[pathIndex].moduleRepositories.value(place.second), back);
    // The library tile shows it on its path.
    EXPECT_TRUE(back->stateData().isLoadedInCreator);
    EXPECT_EQ(back->stateData().pathLabel, label);
    EXPECT_TRUE(waitUntil([&] { return onDashboard(back) && !dashboard.runningHandlers(); }, 5s));
    EXPECT_FALSE(h->canPushHostUpdate());
    EXPECT_FALSE(canPush.contains(true));

    const auto routed = sim->matrix();
    sim->clearRecords();
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_EQ(crosspointMutes(*sim), 0);
    EXPECT_EQ(sim->matrix(), routed);
    // The dashboard's own reading of the routing, after the push, shows it too.
    EXPECT_TRUE(waitUntil([&] { return !dashboard.runningHandlers() && morvi::pendingPosts() == 0; }, 5s));
    EXPECT_TRUE(onDashboard(back));
    dashboard.close();
}

// A column the user deletes while its module is away is his: the module
// does not come back into it, UPDATE HOST lights, and the push takes that
// routing off the device.
TEST_F(CreatorSimTest, AColumnDeletedWhileItsModuleIsAwayStaysDeletedAndIsPushed)
{
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(17, sim);
    ASSERT_TRUE(h);
    const auto first = inSlot(*h, 1);
    const auto place = placeOf(data().paths, first);
    ASSERT_NE(place.first, -1);
    const int input = 12 + data().paths[place.first].input.toInt() - 1;
    ASSERT_TRUE(sim->crosspoint(input, 0));

    ASSERT_TRUE(sim->module(1)->setRefusing(true));
    sim->module(1)->closeConnections();
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 1) == nullptr; }, 10s));
    settle();
    bloc->add(CreatorCleared(CreatorClearType::path, place.first));
    settle();
    EXPECT_TRUE(h->canPushHostUpdate());
    ASSERT_TRUE(sim->module(1)->setRefusing(false));
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 1) != nullptr; }, 15s));
    settle();
    const auto back = inSlot(*h, 1);
    EXPECT_EQ(placeOf(data().paths, back).first, -1) << columnsText(data().paths).toStdString();
    EXPECT_FALSE(back->stateData().isLoadedInCreator);
    EXPECT_TRUE(h->canPushHostUpdate());
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_FALSE(sim->crosspoint(input, 0));
    EXPECT_FALSE(h->canPushHostUpdate());
}

// A module pulled out for good while its column routes it: its stand-in
// keeps the cell and goes nowhere else; taken out, it leaves the host's list
// (the library) and the push takes its routing off; a tile of it dropped
// again routes nothing through the empty slot.
TEST_F(CreatorSimTest, AModulePulledOutForGoodLeavesOnceTakenOutAndCannotBePlaced)
{
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(19, sim);
    ASSERT_TRUE(h);
    const auto first = inSlot(*h, 1);
    const auto place = placeOf(data().paths, first);
    ASSERT_NE(place.first, -1);
    const int input = 12 + data().paths[place.first].input.toInt() - 1;
    ASSERT_TRUE(sim->crosspoint(input, 0));
    const auto listsSlot1 = [&] {
        for (const auto &m : manager->moduleRepositories())
            if (m->hostUrl() == first->hostUrl() && m->slotNumber() == 1)
                return true;
        return false;
    };

    sim->removeModule(1);
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 1) == nullptr; }, 10s));
    settle();
    const ModuleRepositoryPtr standIn = data().paths[place.first].moduleRepositories.value(place.second);
    ASSERT_TRUE(standIn);
    EXPECT_FALSE(standIn->isLive());
    EXPECT_FALSE(h->canPushHostUpdate());

    // Moved into another column: it stays where the device routes it.
    const QString before = columnsText(data().paths);
    const int other = place.first == 0 ? 1 : 0;
    drop(standIn, false, place.first, place.second, other, data().paths[other].moduleRepositories.size() - 1);
    EXPECT_EQ(columnsText(data().paths), before);
    EXPECT_FALSE(h->canPushHostUpdate());

    bloc->add(CreatorModuleRemoved(standIn, data().paths[place.first].pathIndex, h->index(), place.first, place.second));
    settle();
    EXPECT_TRUE(h->canPushHostUpdate());
    EXPECT_TRUE(waitUntil([&] { return !listsSlot1(); }, 5s));
    sim->clearRecords();
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_EQ(crosspointMutes(*sim), 2);
    EXPECT_FALSE(sim->crosspoint(input, 0));
    EXPECT_FALSE(h->canPushHostUpdate());

    // A tile dragged before the library dropped it.
    drop(standIn, true, std::nullopt, std::nullopt, place.first, 0);
    EXPECT_FALSE(h->canPushHostUpdate());
    const auto routed = sim->matrix();
    sim->clearRecords();
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    EXPECT_EQ(sim->matrix(), routed);
    EXPECT_EQ(crosspointMutes(*sim), 0);
}

// A column deleted while another column's module is away moves that module's
// cells like any others: the push takes off the deleted column's routing
// alone, and the module comes back into its (moved) cells.
TEST_F(CreatorSimTest, DeletingAnEarlierColumnWhileAModuleIsAwayMovesItsCellsAlong)
{
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(18, sim);
    ASSERT_TRUE(h);
    const auto first = inSlot(*h, 1);
    const auto stereo = inSlot(*h, 3);
    ASSERT_TRUE(first && stereo && stereo->isStereo());
    const auto firstPlace = placeOf(data().paths, first);
    const auto stereoPlace = placeOf(data().paths, stereo);
    ASSERT_NE(firstPlace.first, -1);
    ASSERT_GT(stereoPlace.first, firstPlace.first);
    const int input = 12 + data().paths[firstPlace.first].input.toInt() - 1;
    QList<QList<bool>> expected = sim->matrix();
    for (int c = 0; c < expected[input].size(); ++c)
        expected[input][c] = false;
    for (int c = 0; c < expected[0].size(); ++c)
        expected[0][c] = false;
    // The name of the away module's input stays on the device.
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Keys"), stereoPlace.first));
    settle();
    const int stereoInput = data().paths[stereoPlace.first].input.toInt();
    ASSERT_EQ(sim->inputName(stereoInput), QStringLiteral("Keys"));

    ASSERT_TRUE(sim->module(3)->setRefusing(true));
    sim->module(3)->closeConnections();
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 3) == nullptr; }, 10s));
    settle();
    EXPECT_FALSE(h->canPushHostUpdate());
    bloc->add(CreatorCleared(CreatorClearType::path, firstPlace.first));
    settle();
    ASSERT_TRUE(h->canPushHostUpdate());
    sim->clearRecords();
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_EQ(sim->matrix(), expected);
    EXPECT_FALSE(h->canPushHostUpdate());
    EXPECT_EQ(sim->inputName(stereoInput), QStringLiteral("Keys"));

    ASSERT_TRUE(sim->module(3)->setRefusing(false));
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 3) != nullptr; }, 15s));
    settle();
    const auto back = inSlot(*h, 3);
    const auto backPlace = placeOf(data().paths, back);
    EXPECT_EQ(backPlace, std::make_pair(stereoPlace.first - 1, stereoPlace.second)) << columnsText(data().paths).toStdString();
    ASSERT_LT(backPlace.first + 1, data().paths.size());
    EXPECT_EQ(data().paths[backPlace.first + 1].moduleRepositories.value(backPlace.second), back);
    EXPECT_FALSE(h->canPushHostUpdate());
    sim->clearRecords();
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_EQ(crosspointMutes(*sim), 0);
    EXPECT_EQ(sim->matrix(), expected);
}

// Both halves of an unlinked stereo module placed in the creator come back
// as they were after an end of either half's connection: unlinked, each half
// in its own cell, and nothing to push.
class CreatorSimPairTest : public CreatorSimTest {
protected:
    void endOneHalfAndComeBack(bool rightHalf)
    {
        auto *sim = startHost(rightHalf ? 16 : 15, [](morvi::sim::HostConfig &cfg) {
            cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("S3")));
        });
        const auto h = hostOf(sim);
        const auto left = inSlot(*h, 3);
        ASSERT_TRUE(left && left->isStereo());
        const int leftConnection = sim->module(3)->connections().value(0, -1);
        drop(left, true, std::nullopt, std::nullopt, 0, 0);
        testing_support::runTask(left->setIsStereo(false), 20s);
        settle();
        const auto right = inSlot(*h, 4);
        ASSERT_TRUE(right);
        testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
        settle();
        ASSERT_FALSE(h->canPushHostUpdate());
        const auto leftPlace = placeOf(data().paths, left);
        const auto rightPlace = placeOf(data().paths, right);
        ASSERT_NE(leftPlace.first, -1);
        ASSERT_NE(rightPlace.first, -1);
        int rightConnection = -1;
        for (int n : sim->module(3)->connections())
            if (n != leftConnection)
                rightConnection = n;
        ASSERT_NE(rightConnection, -1);

        ASSERT_TRUE(sim->module(3)->setRefusing(true));
        sim->module(3)->server()->closeConnection(rightHalf ? rightConnection : leftConnection);
        ASSERT_TRUE(waitUntil([&] { return !inSlot(*h, 3) && !inSlot(*h, 4); }, 10s));
        settle();
        EXPECT_FALSE(h->canPushHostUpdate());
        ASSERT_TRUE(sim->module(3)->setRefusing(false));
        ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 3) && inSlot(*h, 4); }, 15s));
        settle();
        const auto newLeft = inSlot(*h, 3);
        const auto newRight = inSlot(*h, 4);
        EXPECT_TRUE(ModuleRepositoryExtension::isUnlinked(*newLeft));
        EXPECT_TRUE(ModuleRepositoryExtension::isUnlinked(*newRight));
        EXPECT_EQ(placeOf(data().paths, newLeft), leftPlace) << columnsText(data().paths).toStdString();
        EXPECT_EQ(placeOf(data().paths, newRight), rightPlace) << columnsText(data().paths).toStdString();
        EXPECT_FALSE(h->canPushHostUpdate());
        const auto routed = sim->matrix();
        sim->clearRecords();
        testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
        settle();
        EXPECT_EQ(crosspointMutes(*sim), 0);
        EXPECT_EQ(sim->matrix(), routed);
    }
};

TEST_F(CreatorSimPairTest, AnUnlinkedPairWhoseLeftHalfEndedComesBackToItsOldCells)
{
    endOneHalfAndComeBack(false);
}

TEST_F(CreatorSimPairTest, AnUnlinkedPairWhoseRightHalfEndedComesBackToItsOldCells)
{
    endOneHalfAndComeBack(true);
}

namespace {
// Every shown column of every host: (host serial, input, slots of its cells).
QStringList shownColumns(const QList<Path> &paths, const QList<HostRepositoryPtr> &hosts)
{
    QStringList out;
    for (const auto &p : paths) {
        const HostRepositoryPtr h = p.hostPathIndex >= 0 && p.hostPathIndex < hosts.size() ? hosts[p.hostPathIndex] : nullptr;
        QStringList slots;
        for (const auto &m : ModuleRepositoryWithNullListExtension::noNullsToList(p.moduleRepositories))
            slots << QString::number(m->slotNumber());
        out << (h ? h->serialNumber() : QStringLiteral("free")) + QLatin1Char('/') + p.input + QLatin1Char(':') + slots.join(QLatin1Char(','));
    }
    return out;
}
}  // namespace

// Three hosts whose columns stand out of host order (the first host's, the
// third's, then the second's): when the first host leaves, the others keep
// their columns, nothing lights UPDATE HOST, and an edit on the second host
// pushes that edit alone.
TEST_F(CreatorSimTest, AHostLeavingKeepsTheColumnsOfTheHostsAfterIt)
{
    auto *sim1 = startHost(41, withSlots12(QStringLiteral("F")));
    auto *sim2 = startHost(42, withSlots12(QStringLiteral("G")));
    auto *sim3 = startHost(43, withSlots12(QStringLiteral("J")));
    const auto h1 = hostOf(sim1);
    const auto h2 = hostOf(sim2);
    const auto h3 = hostOf(sim3);
    ASSERT_TRUE(h1 && h2 && h3);
    ASSERT_EQ(h1->index(), 0);
    ASSERT_EQ(h2->index(), 1);
    ASSERT_EQ(h3->index(), 2);
    drop(inSlot(*h1, 1), true, std::nullopt, std::nullopt, 0, 0);
    drop(inSlot(*h3, 1), true, std::nullopt, std::nullopt, 1, 0);
    drop(inSlot(*h2, 1), true, std::nullopt, std::nullopt, 2, 0);
    ASSERT_EQ(data().paths.size(), 3) << columnsText(data().paths).toStdString();
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Snare"), 1));
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Kick"), 2));
    settle();
    for (const auto &h : {h1, h2, h3})
        testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    for (const auto &h : {h1, h2, h3})
        ASSERT_FALSE(h->canPushHostUpdate()) << h->serialNumber().toStdString();
    QStringList expected = shownColumns(data().paths, manager->hosts());
    expected.removeFirst();
    const auto routed2 = connectedCells(*sim2);
    const auto routed3 = connectedCells(*sim3);
    const int input2 = data().paths[2].input.toInt();
    const int input3 = data().paths[1].input.toInt();
    ASSERT_EQ(sim2->inputName(input2), QStringLiteral("Kick"));
    ASSERT_EQ(sim3->inputName(input3), QStringLiteral("Snare"));

    testing_support::runTask(h1->close(), 10s);
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 2; }, 10s));
    settle();
    // A change of the host list orders the columns by host.
    QStringList shown = shownColumns(data().paths, manager->hosts());
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown.join(QStringLiteral(" | ")).toStdString(), expected.join(QStringLiteral(" | ")).toStdString());
    EXPECT_FALSE(h2->canPushHostUpdate());
    EXPECT_FALSE(h3->canPushHostUpdate());

    // The user's edit: the second host's other module in a column of its own.
    const auto g2 = inSlot(*h2, 2);
    drop(g2, true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
    const auto g2Column = placeOf(data().paths, g2).first;
    ASSERT_NE(g2Column, -1) << columnsText(data().paths).toStdString();
    const auto edit = routedCells({data().paths[g2Column]}, h2->index(), 6);
    ASSERT_FALSE(edit.isEmpty());
    sim2->clearRecords();
    sim3->clearRecords();
    for (const auto &h : manager->hosts())
        if (h->canPushHostUpdate())
            testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    auto withEdit = routed2 + edit;
    std::sort(withEdit.begin(), withEdit.end());
    withEdit.erase(std::unique(withEdit.begin(), withEdit.end()), withEdit.end());
    EXPECT_EQ(cellsText(connectedCells(*sim2)), cellsText(withEdit));
    EXPECT_EQ(cellsText(connectedCells(*sim3)), cellsText(routed3));
    EXPECT_EQ(crosspointMutes(*sim2), 0);
    EXPECT_EQ(crosspointMutes(*sim3), 0);
    EXPECT_EQ(sim2->inputName(input2), QStringLiteral("Kick"));
    EXPECT_EQ(sim3->inputName(input3), QStringLiteral("Snare"));
    EXPECT_FALSE(h2->canPushHostUpdate());
    EXPECT_FALSE(h3->canPushHostUpdate());
}

// A drop handled in the turn a host leaves, before the creator has heard of
// it: the columns are written to the hosts they belong to, the leaving one's
// to none, so the drop holds and no other host gets the leaving host's cells.
TEST_F(CreatorSimTest, ADropInTheTurnAHostLeavesWritesOnlyTheHostOfEachColumn)
{
    auto *sim1 = startHost(46, withSlots12(QStringLiteral("X")));
    auto *sim2 = startHost(47, withSlots12(QStringLiteral("Y")));
    const auto h1 = hostOf(sim1);
    const auto h2 = hostOf(sim2);
    ASSERT_TRUE(h1 && h2);
    ASSERT_EQ(h1->index(), 0);
    const auto x1 = inSlot(*h1, 1);
    const auto y1 = inSlot(*h2, 1);
    const auto y2 = inSlot(*h2, 2);
    ASSERT_TRUE(x1 && y1 && y2);
    drop(x1, true, std::nullopt, std::nullopt, 0, 0);
    drop(y1, true, std::nullopt, std::nullopt, 1, 0);
    ASSERT_EQ(data().paths.size(), 2) << columnsText(data().paths).toStdString();
    for (const auto &h : {h1, h2})
        testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    const auto y1Place = placeOf(data().paths, y1);
    ASSERT_NE(y1Place.first, -1);
    ASSERT_FALSE(h2->canPushHostUpdate());

    // One turn: the first host closes (it leaves the device manager's list at
    // once, the list's event comes later) and Y2 is dropped under Y1.
    morvi::spawn(h1->close(), "test close");
    bloc->add(CreatorModuleDragAccepted(y2, false, std::nullopt, std::nullopt, y1Place.first, y1Place.second + 1, false));
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 10s));
    settle();

    auto holds = [](const HostRepository &h, const ModuleRepositoryPtr &m) {
        for (const auto &p : h.hostCreatorData().paths)
            if (p.moduleRepositories.contains(m))
                return true;
        return false;
    };
    EXPECT_FALSE(holds(*h2, x1)) << "the leaving host's module was written into the next host";
    const int y1Path = [&] {
        const auto paths = h2->hostCreatorData().paths;
        for (int i = 0; i < paths.size(); ++i)
            if (paths[i].moduleRepositories.contains(y1))
                return i;
        return -1;
    }();
    ASSERT_NE(y1Path, -1);
    EXPECT_EQ(h2->hostCreatorData().paths[y1Path].moduleRepositories.value(y1Place.second + 1), y2) << "the drop was lost";
    const auto y2Place = placeOf(data().paths, y2);
    ASSERT_NE(y2Place.first, -1) << columnsText(data().paths).toStdString();
    EXPECT_EQ(y2Place, std::make_pair(placeOf(data().paths, y1).first, placeOf(data().paths, y1).second + 1));
}

namespace {
class MemoryZoomStore : public DashboardZoomRepositoryHive {
public:
    QCoro::Task<QStringList> getData() override { co_return QStringList(); }
    QCoro::Task<void> setData(QStringList) override { co_return; }
};
}  // namespace

// The Dashboard follows a stereo module split into two monos and joined
// again, with nothing to push throughout: the right channel's column shows
// the second instance, whose knob turns the right half's object alone; after
// the join it shows the pair again, live, with no closed instance left.
TEST_F(CreatorSimTest, TheDashboardFollowsAStereoModuleSplitAndJoinedAgain)
{
    PlatformServices::instance().add<PreferencesService>(QStringLiteral("preferences"), std::make_shared<MemoryPreferencesService>());
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(48, sim);
    ASSERT_TRUE(h);
    const auto left = inSlot(*h, 3);
    ASSERT_TRUE(left && left->isStereo());
    const auto place = placeOf(data().paths, left);
    ASSERT_NE(place.first, -1);
    ASSERT_LT(place.first + 1, data().paths.size());
    ASSERT_EQ(data().paths[place.first + 1].moduleRepositories.value(place.second), left);
    const QString leftLabel = data().paths[place.first].label;
    const QString rightLabel = data().paths[place.first + 1].label;
    ASSERT_FALSE(h->canPushHostUpdate());

    DashboardBloc dashboard(*manager, std::make_shared<MemoryChainOrder>());
    ChainPanelSizeCubit size;
    DashboardZoomCubit zoom(std::make_unique<MemoryZoomStore>());
    DashboardRiveBoardScrollCubit scroll;
    auto container = std::make_unique<DahsboardScrollContainer>(DashboardHolders{&dashboard, &size, &zoom, &scroll});
    container->resize(1800, 900);
    container->show();
    auto columnOf = [&](const QString &label) -> DashboardPathWidget * {
        for (auto *c : container->row()->columns())
            if (c->label() == label)
                return c;
        return nullptr;
    };
    // The column shows that module alone, built with a board to touch.
    auto shows = [&](const QString &label, const ModuleRepositoryPtr &m) {
        if (dashboard.runningHandlers() || morvi::pendingPosts() != 0)
            return false;
        auto *c = columnOf(label);
        return c && c->path().moduleRepositories == ModuleCells{m} && c->controls().size() == 1 && c->controls()[0]->board()->scene();
    };
    auto *stereoSim = sim->module(3);
    auto setSettings = [&](quint32 object) {
        int n = 0;
        for (const auto &c : stereoSim->commands(object))
            if (c.method.level == 5 && c.method.index == 2)
                ++n;
        return n;
    };
    // A drag up on the gain knob (x 160 of the 400 x 200 board).
    auto turnKnob = [&](const QString &label) {
        auto *board = columnOf(label)->controls()[0]->board();
        const QRectF art = board->artboardRect();
        const QPointF knob(art.left() + art.width() * 160 / 400, art.top() + art.height() / 2);
        ASSERT_TRUE(board->hitTest(knob).has_value());
        auto mouse = [&](QEvent::Type type, QPointF pos) {
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, pos, board->mapToGlobal(pos), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(board, &e);
        };
        mouse(QEvent::MouseButtonPress, knob);
        QPointF at = knob;
        for (int i = 0; i < 4; ++i) {
            at += QPointF(0, -4);
            // The board takes the latest move on its own tick; each step
            // reaches the device before the next.
            const int before = setSettings(1002) + setSettings(1102);
            mouse(QEvent::MouseMove, at);
            waitUntil([&] { return setSettings(1002) + setSettings(1102) > before; }, 1s);
        }
        mouse(QEvent::MouseButtonRelease, at);
    };
    ASSERT_TRUE(waitUntil([&] { return shows(leftLabel, left) && shows(rightLabel, left); }, 5s));

    // Split: the right channel's path holds the second instance.
    testing_support::runTask(left->setIsStereo(false), 20s);
    settle();
    const auto right = inSlot(*h, 4);
    ASSERT_TRUE(right && right != left);
    ASSERT_EQ(placeOf(data().paths, right).first, place.first + 1) << columnsText(data().paths).toStdString();
    ASSERT_FALSE(h->canPushHostUpdate());
    EXPECT_TRUE(waitUntil([&] { return shows(leftLabel, left) && shows(rightLabel, right); }, 5s))
        << "right column: " << (columnOf(rightLabel) ? columnsText({columnOf(rightLabel)->path()}).toStdString() : "none");
    if (shows(rightLabel, right)) {
        const int leftBefore = setSettings(1002), rightBefore = setSettings(1102);
        turnKnob(rightLabel);
        EXPECT_TRUE(waitUntil([&] { return setSettings(1102) > rightBefore; }, 3s)) << "the right half's knob sent nothing";
        EXPECT_EQ(setSettings(1002), leftBefore) << "the right column's knob turned the left half";
    }

    // Joined again: the pair in both columns, no closed instance shown.
    testing_support::runTask(left->setIsStereo(true), 20s);
    settle();
    ASSERT_TRUE(left->isStereo());
    EXPECT_TRUE(waitUntil([&] { return shows(leftLabel, left) && shows(rightLabel, left); }, 5s))
        << "right column: " << (columnOf(rightLabel) ? columnsText({columnOf(rightLabel)->path()}).toStdString() : "none");
    for (const auto &p : dashboard.state().orderedPaths)
        for (const auto &m : p.moduleRepositories)
            EXPECT_TRUE(h->moduleRepositories().contains(m)) << "a module the host no longer has: slot " << m->slotNumber();
    if (shows(rightLabel, left)) {
        const int leftBefore = setSettings(1002), rightBefore = setSettings(1102);
        turnKnob(rightLabel);
        EXPECT_TRUE(waitUntil([&] { return setSettings(1102) > rightBefore; }, 3s)) << "the right column's knob sent nothing";
        EXPECT_GE(setSettings(1002), leftBefore);
    }

    container.reset();
    dashboard.close();
    zoom.close();
    size.close();
    scroll.close();
    PlatformServices::instance().clear();
}

// Undo pressed and the Creator tab left at once: the undo still goes through
// every host, so none keeps the emptied editor with its routing to take away.
TEST_F(CreatorSimAppBarTest, UndoGoesOnOnEveryHostWhenTheBarCloses)
{
    auto edit = [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("U1"))); };
    auto *sim1 = startHost(44, edit);
    auto *sim2 = startHost(45, edit);
    const auto h1 = hostOf(sim1);
    const auto h2 = hostOf(sim2);
    ASSERT_TRUE(h1 && h2);
    showWindow();
    const auto unrouted1 = sim1->matrix();
    const auto unrouted2 = sim2->matrix();
    for (const auto &h : {h1, h2})
        drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
    update();
    ASSERT_NE(sim1->matrix(), unrouted1);
    ASSERT_NE(sim2->matrix(), unrouted2);
    sim1->clearRecords();
    sim2->clearRecords();

    auto *undo = byKey<SvgIconButton>(CreatorAppBarWidgets::undoKey);
    ASSERT_TRUE(undo && undo->isActive());
    click(undo);
    // The Creator tab left while the first host is being undone.
    ASSERT_TRUE(waitUntil([&] { return h1->isProcessingLastPushedMatrix(); }, 10s));
    ASSERT_FALSE(h2->isProcessingLastPushedMatrix());
    closeBar();
    ASSERT_TRUE(waitUntil([&] { return sim1->matrix() == unrouted1 && sim2->matrix() == unrouted2; }, 30s))
        << cellsText(connectedCells(*sim1)).toStdString() << " / " << cellsText(connectedCells(*sim2)).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !h1->isProcessingLastPushedMatrix() && !h2->isProcessingLastPushedMatrix(); }, 10s));
    settleAll();
    EXPECT_FALSE(h1->canPushHostUpdate());
    EXPECT_FALSE(h2->canPushHostUpdate());
    EXPECT_EQ(crosspointMutes(*sim1), 2);
    EXPECT_EQ(crosspointMutes(*sim2), 2);
    EXPECT_TRUE(data().paths.isEmpty()) << columnsText(data().paths).toStdString();
}

// A bar made while a push writes the labels (the tab left and chosen again)
// knows the host is busy: its Clear and UPDATE HOST take no input until the
// push has ended, so the device keeps what the push wrote.
TEST_F(CreatorSimAppBarTest, ABarMadeDuringAPushTakesNoInputUntilItEnds)
{
    auto *sim = startHost(
        46, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("P1"))); });
    const auto h = hostOf(sim);
    ASSERT_TRUE(h);
    showWindow();
    drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, 0, 0);
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Kick"), 0));
    settleAll();
    const int input = data().paths[0].input.toInt();
    ASSERT_EQ(sim->inputName(input), QStringLiteral("Kick"));
    const auto edit = routedCells(data().paths, h->index(), 6);
    bool pushed = false;
    auto prompts = manager->promptRepository().promptStream().listen(
        [&](const Prompt &p) { pushed = pushed || p.message.endsWith(QStringLiteral(" update is successful!")); });

    sim->faults().responseDelayMs = 30;
    click(byKey<UpdateHostButton>(CreatorAppBarWidgets::updateKey));
    ASSERT_TRUE(waitUntil([&] { return appBar->state().isLoading(); }, 5s));
    remakeBar();
    ASSERT_TRUE(waitUntil([&] { return appBar->state().kind() != CreatorAppBarState::Kind::initial; }, 5s));
    auto *clear = byKey(CreatorAppBarWidgets::clearKey);
    ASSERT_NE(clear, nullptr);
    const QPoint clearAt = clear->mapTo(window, clear->rect().center());
    ASSERT_FALSE(pushed) << "the push ended before the bar was made again";
    EXPECT_TRUE(appBar->state().isLoading());
    EXPECT_TRUE(waitUntil([&] { return pushed || window->childAt(clearAt) != clear; }, 5s));
    ASSERT_FALSE(pushed) << "the push ended before the bar was drawn";
    // What the user's click on Clear reaches meanwhile.
    QTest::mouseClick(window->childAt(clearAt), Qt::LeftButton, {}, window->childAt(clearAt)->mapFrom(window, clearAt));
    if (auto *item = window->findChild<ClearMenuItem *>(QString::fromLatin1(ClearMenu::clearSystemLabelKey)))
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    ASSERT_TRUE(waitUntil([&] { return pushed && !appBar->state().isLoading(); }, 30s));
    sim->faults().responseDelayMs = 0;
    settleAll();
    EXPECT_EQ(window->childAt(clearAt), clear);
    EXPECT_EQ(sim->inputName(input), QStringLiteral("Kick"));
    EXPECT_EQ(cellsText(connectedCells(*sim)), cellsText(edit));
    EXPECT_EQ(data().paths.size(), 1);
    EXPECT_FALSE(h->canPushHostUpdate());
}

namespace {
// Host n with a stereo module in slot 3 unlinked in the creator (its halves
// in columns 0 and 1) and pushed.
struct UnlinkedPair {
    morvi::sim::SimHost *sim = nullptr;
    HostRepositoryPtr host;
    ModuleRepositoryPtr left;
};
}  // namespace

class CreatorSimStandInTest : public CreatorSimTest {
protected:
    UnlinkedPair startUnlinkedPair(int n)
    {
        UnlinkedPair pair;
        pair.sim = startHost(n, [](morvi::sim::HostConfig &cfg) {
            cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("S3")));
            cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("C1")));
        });
        pair.host = hostOf(pair.sim);
        pair.left = pair.host ? inSlot(*pair.host, 3) : nullptr;
        if (!pair.left) {
            ADD_FAILURE() << "no module in slot 3";
            return pair;
        }
        drop(pair.left, true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
        testing_support::runTask(pair.left->setIsStereo(false), 20s);
        settle();
        testing_support::runTask(pair.host->pushCurrentStateIntoHost(), 20s);
        settle();
        EXPECT_TRUE(inSlot(*pair.host, 4)) << "no second instance";
        return pair;
    }
    // The pair's device refuses and its connections end: stand-ins take both halves' places.
    void sendAway(const UnlinkedPair &pair)
    {
        ASSERT_TRUE(pair.sim->module(3)->setRefusing(true));
        pair.sim->module(3)->closeConnections();
        ASSERT_TRUE(waitUntil([&] { return !inSlot(*pair.host, 3) && !inSlot(*pair.host, 4); }, 10s));
        settle();
    }
    // The next case of a table starts with no host and no column.
    void endCase()
    {
        bloc->add(CreatorCleared(CreatorClearType::system));
        settle();
        for (const auto &h : QList(manager->hosts()))
            testing_support::runTask(h->close(), 10s);
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().isEmpty(); }, 10s));
        settle();
    }
    void letBack(const UnlinkedPair &pair)
    {
        ASSERT_TRUE(pair.sim->module(3)->setRefusing(false));
        ASSERT_TRUE(waitUntil([&] { return inSlot(*pair.host, 3) != nullptr; }, 15s));
        settle();
    }
};

// Once an away unlinked pair's columns leave the creator, the merges of
// every host go on: another host's module dropped afterwards gets its column.
TEST_F(CreatorSimStandInTest, ColumnsOfAnAwayUnlinkedPairLeavingStopNoMerge)
{
    struct Case {
        const char *name;
        bool wholeSystem;
    };
    const Case cases[] = {{"Clear System", true}, {"the pair's columns deleted", false}};
    int n = 51;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto pair = startUnlinkedPair(n++);
        ASSERT_TRUE(pair.left);
        auto *other = startHost(n++, [](morvi::sim::HostConfig &cfg) {
            cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("O2")));
        });
        const auto otherHost = hostOf(other);
        ASSERT_TRUE(otherHost);
        sendAway(pair);
        if (c.wholeSystem) {
            bloc->add(CreatorCleared(CreatorClearType::system));
        } else {
            for (int k = 0; k < 2; ++k) {
                int at = -1;
                for (int i = 0; i < data().paths.size() && at < 0; ++i)
                    for (const auto &m : data().paths[i].moduleRepositories)
                        if (m && m->deviceUrl() == pair.left->deviceUrl())
                            at = i;
                ASSERT_NE(at, -1) << columnsText(data().paths).toStdString();
                bloc->add(CreatorCleared(CreatorClearType::path, at));
                settle();
            }
        }
        settle();
        const auto o2 = inSlot(*otherHost, 2);
        ASSERT_TRUE(o2);
        drop(o2, true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
        EXPECT_NE(placeOf(data().paths, o2).first, -1) << columnsText(data().paths).toStdString();

        letBack(pair);
        endCase();
    }
}

// A stand-in the user moved into a free column gives its place to its module
// when that is back: the live module stands there, and no cell of the creator
// keeps a module its host no longer lists.
TEST_F(CreatorSimStandInTest, AStandInMovedIntoAFreeColumnGivesThePlaceToItsModule)
{
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(55, sim);
    ASSERT_TRUE(h);
    ASSERT_TRUE(sim->module(1)->setRefusing(true));
    sim->module(1)->closeConnections();
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 1) == nullptr; }, 10s));
    settle();
    ModuleRepositoryPtr standIn;
    for (const auto &m : h->moduleRepositories())
        if (m->slotNumber() == 1)
            standIn = m;
    ASSERT_TRUE(standIn && !standIn->isLive());
    const auto from = placeOf(data().paths, standIn);
    ASSERT_NE(from.first, -1);
    bloc->add(CreatorEmptyPathAdded());
    settle();
    const int free = static_cast<int>(data().paths.size()) - 1;
    ASSERT_EQ(data().paths[free].hostPathIndex, -1);
    drop(standIn, false, from.first, from.second, free, 0);
    const auto moved = placeOf(data().paths, standIn);
    ASSERT_NE(moved.first, -1);
    ASSERT_EQ(data().paths[moved.first].hostPathIndex, -1) << columnsText(data().paths).toStdString();

    ASSERT_TRUE(sim->module(1)->setRefusing(false));
    ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 1) != nullptr; }, 15s));
    settle();
    const auto back = inSlot(*h, 1);
    EXPECT_EQ(placeOf(data().paths, back), moved) << columnsText(data().paths).toStdString();
    EXPECT_TRUE(back->stateData().isLoadedInCreator);
    for (const auto &p : data().paths)
        for (const auto &m : p.moduleRepositories)
            EXPECT_TRUE(!m || h->moduleRepositories().contains(m)) << "slot " << m->slotNumber() << " in " << p.label.toStdString();
}

// A linked stereo module swapped for a mono one while away: the mono module
// stands in the left half's column alone, the right half's column keeps the
// routing the device holds through the next slot and its label, and a push
// writes only what the user edited meanwhile (with no edit nothing lights).
TEST_F(CreatorSimStandInTest, AMonoModuleInTheSlotOfAnAwayStereoOneTakesTheLeftColumnAlone)
{
    struct Case {
        const char *name;
        bool firstColumnDeleted;  // an edit on another path while away
        bool unlinked = false;  // the stereo module stood as an unlinked pair
    };
    const Case cases[] = {{"no edit", false}, {"another column deleted", true}, {"an unlinked pair, no edit", false, true}};
    int n = 56;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        morvi::sim::SimHost *sim = nullptr;
        const auto h = startRoutedHost(n++, sim);
        ASSERT_TRUE(h);
        const auto stereo = inSlot(*h, 3);
        ASSERT_TRUE(stereo && stereo->isStereo());
        if (c.unlinked) {
            testing_support::runTask(stereo->setIsStereo(false), 20s);
            settle();
            ASSERT_TRUE(inSlot(*h, 4));
            ASSERT_FALSE(h->canPushHostUpdate());
        }
        bloc->add(CreatorPathTitleChanged(QStringLiteral("R"), placeOf(data().paths, stereo).first + 1));
        settle();
        const int rightInput = data().paths[placeOf(data().paths, stereo).first + 1].input.toInt();
        ASSERT_EQ(sim->inputName(rightInput), QStringLiteral("R"));
        auto expected = sim->matrix();
        const int firstInput = 12 + data().paths[placeOf(data().paths, inSlot(*h, 1)).first].input.toInt() - 1;

        ASSERT_TRUE(sim->module(3)->setRefusing(true));
        sim->module(3)->closeConnections();
        ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 3) == nullptr && inSlot(*h, 4) == nullptr; }, 10s));
        settle();
        if (c.firstColumnDeleted) {
            bloc->add(CreatorCleared(CreatorClearType::path, placeOf(data().paths, inSlot(*h, 1)).first));
            settle();
            expected[firstInput][0] = false;
            expected[0][12] = false;
        }
        ASSERT_TRUE(sim->insertModule(3, simModule(QStringLiteral("channel"), QStringLiteral("M3"))));
        ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 3) != nullptr; }, 15s));
        settle();
        const auto mono = inSlot(*h, 3);
        ASSERT_FALSE(mono->isStereo());
        const int right = placeOf(data().paths, mono).first + 1;
        ASSERT_GT(right, 0) << columnsText(data().paths).toStdString();
        EXPECT_EQ(placeOf(data().paths, mono).second, 0);
        ASSERT_LT(right, data().paths.size());
        EXPECT_FALSE(data().paths[right].moduleRepositories.contains(mono)) << columnsText(data().paths).toStdString();
        EXPECT_EQ(data().paths[right].label, QStringLiteral("R"));
        EXPECT_EQ(h->canPushHostUpdate(), c.firstColumnDeleted);

        sim->clearRecords();
        testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
        settle();
        EXPECT_EQ(crosspointMutes(*sim), c.firstColumnDeleted ? 2 : 0);
        EXPECT_EQ(sim->matrix(), expected);
        EXPECT_EQ(sim->inputName(rightInput), QStringLiteral("R"));
        endCase();
    }
}

// A host that restarts (every connection of the device ends at once) comes
// back with the unlinked pair the user left it with, in the columns the
// device routes and with nothing to push; another module put in that slot
// meanwhile starts as its ports say.
TEST_F(CreatorSimStandInTest, AnUnlinkedPairStaysUnlinkedWhenItsHostRestarts)
{
    struct Case {
        const char *name;
        bool swapped;
    };
    const Case cases[] = {{"the same module", false}, {"another module of the model", true}};
    int n = 60;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto pair = startUnlinkedPair(n++);
        ASSERT_TRUE(pair.left);
        const QString columns = columnsText(data().paths);
        const auto routed = pair.sim->matrix();
        pair.sim->abortConnections();
        for (auto *m : pair.sim->modules())
            m->abortConnections();
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().isEmpty(); }, 10s));
        settle();
        if (c.swapped)
            ASSERT_TRUE(pair.sim->insertModule(3, simModule(QStringLiteral("stereo"), QStringLiteral("S9"))));
        manager->addHost(pair.sim->config().address.toString(), pair.sim->config().port);
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 20s));
        settle();
        const auto h = hostOf(pair.sim);
        ASSERT_TRUE(h);
        const auto left = inSlot(*h, 3);
        ASSERT_TRUE(left);
        EXPECT_EQ(ModuleRepositoryExtension::isUnlinked(*left), !c.swapped);
        EXPECT_EQ(inSlot(*h, 4) != nullptr, !c.swapped);
        if (!c.swapped)
            EXPECT_EQ(columnsText(data().paths), columns);
        EXPECT_FALSE(h->canPushHostUpdate());
        pair.sim->clearRecords();
        testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
        settle();
        EXPECT_EQ(crosspointMutes(*pair.sim), 0);
        EXPECT_EQ(pair.sim->matrix(), routed);
        endCase();
    }
}

// A dual-width module put back where a mono one stood beside the next slot's
// stand-in: the module takes both halves' places, the next slot's stand-in
// leaves, and nothing lights.
TEST_F(CreatorSimStandInTest, ADualWidthModuleTakesTheNextSlotsPlacesBack)
{
    morvi::sim::SimHost *sim = nullptr;
    const auto h = startRoutedHost(59, sim);
    ASSERT_TRUE(h);
    const auto place = placeOf(data().paths, inSlot(*h, 3));
    const auto routed = sim->matrix();
    for (const auto &kind : {QStringLiteral("channel"), QStringLiteral("stereo")}) {
        SCOPED_TRACE(kind.toStdString());
        const auto before = inSlot(*h, 3);
        ASSERT_TRUE(sim->insertModule(3, simModule(kind, QStringLiteral("X") + kind)));
        ASSERT_TRUE(waitUntil([&] { return inSlot(*h, 3) && inSlot(*h, 3) != before; }, 15s));
        settle();
        EXPECT_FALSE(h->canPushHostUpdate());
    }
    const auto stereo = inSlot(*h, 3);
    ASSERT_TRUE(stereo->isStereo());
    EXPECT_EQ(placeOf(data().paths, stereo), place) << columnsText(data().paths).toStdString();
    ASSERT_LT(place.first + 1, data().paths.size());
    EXPECT_EQ(data().paths[place.first + 1].moduleRepositories.value(place.second), stereo) << columnsText(data().paths).toStdString();
    for (const auto &m : h->moduleRepositories())
        EXPECT_TRUE(m->isLive()) << "slot " << m->slotNumber();
    sim->clearRecords();
    testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
    settle();
    EXPECT_EQ(crosspointMutes(*sim), 0);
    EXPECT_EQ(sim->matrix(), routed);
}

// A single-width dual-channel module routed alone in Path 1 beside a stereo
// module in Paths 2-3: an edit of the dual's column keeps the stereo
// module's columns and labels, and the push mutes only what the edit took
// away, leaving the stereo module's routing as the device had it.
TEST_F(CreatorSimTest, EditsOfADualChannelModuleLeaveTheStereoModuleBesideItAndItsRouting)
{
    struct Case {
        const char *name;
        int host;
        std::function<void(const ModuleRepositoryPtr &dual, const ModuleRepositoryPtr &mono)> run;
        QString columns;
        QStringList crosspoints;  // row,column and + for on, - for off
    };
    // Rows and columns 0 and 1 are the dual's channels, 4 to 7 the stereo
    // module's, 8 the mono module's, 12 to 14 inputs and outputs 1 to 3.
    const QList<Case> cases{
        {"a mono module dropped onto it", 51, [&](auto &, auto &mono) { drop(mono, false, std::nullopt, std::nullopt, 0, 0); },
         "5 1 - | - 3 - | - 3 -", {"8,0+", "12,0-", "12,8+"}},
        {"moved down its column", 52, [&](auto &dual, auto &) { drop(dual, false, 0, 0, 0, 1); }, "- 1 - | 3 - - | 3 - -", {}},
        {"moved into the last column", 53, [&](auto &dual, auto &) { drop(dual, false, 0, 0, 2, 1); }, "- - - | 3 - - | 3 1 -",
         {"0,12-", "0,14+", "6,0+", "6,14-", "12,0-"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *sim = startHost(c.host, [](morvi::sim::HostConfig &cfg) {
            cfg.modules.insert(1, simModule(QStringLiteral("dual"), QStringLiteral("D1")));
            cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("S3")));
            cfg.crosspoints = morvi::sim::oneModulePerPathRouting(cfg);
            cfg.modules.insert(5, simModule(QStringLiteral("channel"), QStringLiteral("C5")));
        });
        const auto h = hostOf(sim);
        ASSERT_TRUE(h);
        ASSERT_TRUE(waitUntil([&] { return columnsText(data().paths) == QStringLiteral("1 - | 3 - | 3 -"); }, 5s))
            << columnsText(data().paths).toStdString();
        const auto dual = inSlot(*h, 1);
        const auto stereo = inSlot(*h, 3);
        ASSERT_TRUE(dual && dual->isSingleWidthDualChannel() && stereo);
        const QStringList labels{data().paths[1].label, data().paths[2].label};

        c.run(dual, inSlot(*h, 5));
        EXPECT_EQ(columnsText(data().paths).toStdString(), c.columns.toStdString());
        ASSERT_GE(data().paths.size(), 3);
        EXPECT_EQ((QStringList{data().paths[1].label, data().paths[2].label}), labels);
        EXPECT_EQ(stereo->stateData().pathLabel, labels[0]);
        EXPECT_EQ(stereo->stateData().secondSlotPathLabel, labels[1]);

        const auto before = sim->matrix();
        sim->clearRecords();
        testing_support::runTask(h->pushCurrentStateIntoHost(), 20s);
        settle();
        const auto after = sim->matrix();
        QStringList changed;
        int takenAway = 0;
        for (int r = 0; r < after.size(); ++r)
            for (int col = 0; col < after[r].size(); ++col)
                if (after[r][col] != before[r][col]) {
                    changed << QStringLiteral("%1,%2%3").arg(r).arg(col).arg(after[r][col] ? "+" : "-");
                    takenAway += after[r][col] ? 0 : 1;
                }
        EXPECT_EQ(changed.join(QLatin1Char(' ')).toStdString(), c.crosspoints.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(crosspointMutes(*sim), takenAway);
        EXPECT_FALSE(h->canPushHostUpdate());
        testing_support::runTask(h->close(), 10s);
        settle();
    }
}

// Undo while a stereo module is away, linked or unlinked: the host goes back
// to its matrix of before the last push, the away module's cells keep their
// stand-in and routing, and nothing is left to push.
TEST_F(CreatorSimAppBarTest, UndoWithAStereoModuleAwayRestoresTheMatrixAndKeepsItsCells)
{
    struct Case {
        const char *name;
        bool unlinked;
    };
    const Case cases[] = {{"linked", false}, {"unlinked", true}};
    int n = 70;
    showWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *sim = startHost(n++, [](morvi::sim::HostConfig &cfg) {
            cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("UC1")));
            cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("US3")));
        });
        const auto h = hostOf(sim);
        ASSERT_TRUE(h);
        const auto s3 = inSlot(*h, 3);
        ASSERT_TRUE(s3);
        drop(s3, true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
        if (c.unlinked)
            testing_support::runTask(s3->setIsStereo(false), 20s);
        settleAll();
        update();
        const auto routed = sim->matrix();
        const QString columns = columnsText(data().paths);
        drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
        settleAll();
        update();
        ASSERT_NE(sim->matrix(), routed);

        ASSERT_TRUE(sim->module(3)->setRefusing(true));
        sim->module(3)->closeConnections();
        ASSERT_TRUE(waitUntil([&] { return !inSlot(*h, 3); }, 10s));
        settleAll();
        auto *undo = byKey<SvgIconButton>(CreatorAppBarWidgets::undoKey);
        ASSERT_TRUE(undo && undo->isActive());
        click(undo);
        ASSERT_TRUE(waitUntil([&] { return sim->matrix() == routed; }, 30s)) << cellsText(connectedCells(*sim)).toStdString();
        ASSERT_TRUE(waitUntil([&] { return appBar->runningHandlers() == 0 && !appBar->state().isLoading(); }, 30s));
        settleAll();
        EXPECT_EQ(columnsText(data().paths), columns);
        EXPECT_FALSE(h->canPushHostUpdate());

        ASSERT_TRUE(sim->module(3)->setRefusing(false));
        bloc->add(CreatorCleared(CreatorClearType::system));
        settleAll();
        for (const auto &host : QList(manager->hosts()))
            testing_support::runTask(host->close(), 10s);
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().isEmpty(); }, 10s));
        settleAll();
    }
}
