#include "../application/module_sim_fixture.h"

#include "core/services/artboard_tab/artboard_tab_service.h"
#include "feature/module/application/module_rive_bloc.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/module/presentation/rive/art_board_selection.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "presentation_2/dialog_host.h"
#include "sim/sim_config.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {
void mouse(QWidget *w, QEvent::Type type, QPointF pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
}  // namespace

// The board over a simulated module on loopback: default mute switch
// (x 60), gain knob (x 160, -20..20) and level meter of a 400 x 200 board.
class ModuleBoardSimTest : public ModuleSimTest {};

TEST_F(ModuleBoardSimTest, DraggingGainSendsOncePerTickAndNeverJumpsBack)
{
    morvi::sim::ModuleConfig config;
    config.echoDelayMs = 120;  // the echo comes well after the next tick
    config.metering = true;
    config.meteringIntervalMs = 40;
    startSim(config);
    initModule();
    ASSERT_TRUE(waitUntil([&] { return !sim->connections().isEmpty() && sim->subscriptions(sim->connections().first()).size() >= 3; }, 5s));

    ModuleRiveBloc bloc(module);
    spin(30ms);
    ModuleRiveBoard board(bloc, *bloc.state().selectedBoard(), {});
    board.resize(400, 200);
    board.show();
    ASSERT_FALSE(board.hasFailed());
    ASSERT_TRUE(board.scene()->number("gain"));

    const QPointF knob(160, 100);
    mouse(&board, QEvent::MouseButtonPress, knob);
    QList<double> shown;
    QPointF at = knob;
    for (int i = 0; i < 6; ++i) {
        at += QPointF(0, -2);
        mouse(&board, QEvent::MouseMove, at);  // three moves within one tick
        at += QPointF(0, -2);
        mouse(&board, QEvent::MouseMove, at);
        spin(25ms);
        shown << *board.scene()->number("gain");
    }
    spin(400ms);  // every echo has arrived
    shown << *board.scene()->number("gain");
    mouse(&board, QEvent::MouseButtonRelease, at);

    const auto sent = commandsTo(1002, 5, 2);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_LE(sent.size(), 6);  // at most one per tick
    for (int i = 1; i < sent.size(); ++i)
        EXPECT_GT(float32Param(sent[i]), float32Param(sent[i - 1]));
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i], shown[i - 1]) << "thrown back at step " << i;
    // Each tick applies the latest move, 2 units up: +1 per tick. A loaded
    // machine may let two steps share a tick, so count the ticks by what
    // was sent.
    EXPECT_DOUBLE_EQ(shown.last(), double(sent.size()));
    EXPECT_DOUBLE_EQ(float32Param(sent.last()), shown.last());

    // "mute" is a switch: a click sends SetState.
    const auto before = commandsTo(1001, 4, 2).size();
    mouse(&board, QEvent::MouseButtonPress, QPointF(60, 100));
    mouse(&board, QEvent::MouseButtonRelease, QPointF(60, 100));
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1001, 4, 2).size() == before + 1; }, 3s));

    // "level" follows the meter.
    const double first = board.scene()->number("level").value_or(0);
    EXPECT_TRUE(waitUntil([&] { return board.scene()->number("level").value_or(first) != first; }, 3s));
    bloc.close();
}

// A switch the module refuses (an error status) shows what the device holds,
// and a second click sends again.
TEST_F(ModuleBoardSimTest, ARefusedSwitchShowsTheDevicesValueAndCanBeClickedAgain)
{
    startSim(morvi::sim::ModuleConfig{});
    initModule();
    ASSERT_TRUE(waitUntil([&] { return !sim->connections().isEmpty() && sim->subscriptions(sim->connections().first()).size() >= 3; }, 5s));
    ModuleRiveBloc bloc(module);
    spin(30ms);
    ModuleRiveBoard board(bloc, *bloc.state().selectedBoard(), {});
    board.resize(400, 200);
    board.show();
    ASSERT_TRUE(board.scene()->boolean("mute"));
    const bool shownBefore = *board.scene()->boolean("mute");
    const double held = sim->value(1001).number;
    sim->faults().statusFor.insert(1001, morvi::sim::Status::Locked);
    mouse(&board, QEvent::MouseButtonPress, QPointF(60, 100));
    mouse(&board, QEvent::MouseButtonRelease, QPointF(60, 100));
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1001, 4, 2).size() == 1 && module->getUnconfirmedControlValuesCount(1001) == 0; }, 5s));
    spin(20ms);
    EXPECT_EQ(sim->value(1001).number, held);
    EXPECT_EQ(*board.scene()->boolean("mute"), shownBefore);
    EXPECT_EQ(control(bloc.state().riveData, 0, "mute")->value, held);
    mouse(&board, QEvent::MouseButtonPress, QPointF(60, 100));
    mouse(&board, QEvent::MouseButtonRelease, QPointF(60, 100));
    EXPECT_TRUE(waitUntil([&] { return commandsTo(1001, 4, 2).size() == 2; }, 5s));
    bloc.close();
}

namespace {
// The dialog's view of an editor that holds only the simulated module.
class OneModuleCreator : public ModuleDialogCreator {
public:
    explicit OneModuleCreator(ModuleRepositoryPtr module) : m_module(std::move(module)) {}
    QList<ModuleRepositoryPtr> modules() const override { return {m_module}; }
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleListStream() override { return m_list; }
    QList<HostRepositoryPtr> hosts() const override { return {}; }
    QList<HostRepositoryPtr> editorHosts() const override { return {}; }
    QList<Path> editorPaths() const override { return {}; }
    morvi::Broadcast<bool> &moduleIsStereoUpdatedStream() override { return m_stereo; }
    void moduleRemoved(const ModuleRepositoryPtr &, int, int, int, int) override {}
    void moduleSideChainUpdated(const DeviceUrl &, std::optional<std::pair<int, qint64>>, std::optional<std::pair<int, qint64>>) override {}

private:
    ModuleRepositoryPtr m_module;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_list;
    morvi::Broadcast<bool> m_stereo;
};

// Centre of a control of the shown board, from its hit box in percent.
QPointF centreOf(const ModuleRiveBoard &board, const RiveDatum &datum, const char *name)
{
    const QRectF art = board.artboardRect();
    for (const auto &c : datum.riveControls)
        if (c.name == QLatin1String(name) && c.minMaxWidth.size() == 2 && c.minMaxHeight.size() == 2)
            return {art.left() + art.width() * (c.minMaxWidth[0] + c.minMaxWidth[1]) / 200,
                    art.top() + art.height() * (c.minMaxHeight[0] + c.minMaxHeight[1]) / 200};
    return {-1, -1};
}
}  // namespace

// The simulator's two-board module (slot 5 of the default host): the dialog
// shows one tab per board; a tab switches the faceplate and is kept for the
// next dialog; the second board's knob reaches its own object.
TEST_F(ModuleBoardSimTest, TwoBoardModuleShowsTabsAndTheSecondBoardDrives)
{
    auto config = morvi::sim::defaultModules().value(5);
    config.serialNumber = QStringLiteral("SN-BOARDS-%1").arg(::getpid());
    startSim(config, {}, 5);
    initModule(5);
    ASSERT_TRUE(module->riveData());
    ASSERT_EQ(module->riveData()->size(), 2);
    EXPECT_EQ((*module->riveData())[1].riveArtboard, QStringLiteral("Dynamics"));

    QWidget window;
    window.resize(1000, 720);
    window.show();
    OneModuleCreator creator(module);
    ModuleDialogConfig dialogConfig;
    dialogConfig.module = module;
    QPointer<DialogHost> host = ModuleDialogV2::open(&window, dialogConfig, creator);
    ASSERT_TRUE(host);
    auto *dialog = static_cast<ModuleDialogV2 *>(host->content());
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget *>("art_board_tab_1") != nullptr; }, 3s));
    auto *tabs = dialog->boardArea()->dialogBoard()->tabs();
    ASSERT_EQ(tabs->shownBoards().size(), 2);
    EXPECT_EQ(tabs->shownBoards()[0].label, QStringLiteral("Channel"));
    EXPECT_EQ(tabs->shownBoards()[1].label, QStringLiteral("Dynamics"));
    // The tabs sit inside the board, above its lower edge, side by side.
    auto *tab0 = window.findChild<QWidget *>("art_board_tab_0");
    auto *tab1 = window.findChild<QWidget *>("art_board_tab_1");
    EXPECT_EQ(tab0->size(), QSize(80, 20));
    EXPECT_EQ(tab0->y(), tab1->y());
    EXPECT_EQ(tab1->x() - tab0->x(), 85);
    auto *dialogBoard = dialog->boardArea()->dialogBoard();
    EXPECT_EQ(tabs->mapTo(dialogBoard, QPoint(0, tabs->height())).y(), dialogBoard->height() - 5);
    EXPECT_EQ(dialogBoard->board()->scene()->artboardName(), QStringLiteral("Main"));

    QTest::mouseClick(tab1, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return dialogBoard->board()->scene() && dialogBoard->board()->scene()->artboardName() == QStringLiteral("Dynamics"); }, 3s));
    EXPECT_EQ(module->selectedRiveDatumIndex(), 1);
    EXPECT_EQ(ArtboardTabService::getIndex(config.serialNumber), 1);
    ASSERT_TRUE(dialogBoard->board()->scene()->number("threshold"));
    EXPECT_DOUBLE_EQ(*dialogBoard->board()->scene()->number("threshold"), -20.0);  // read from the device

    // 8 units up on "threshold": +4 at the next tick, sent to 1012 only.
    auto *board = dialogBoard->board();
    const QPointF knob = centreOf(*board, (*module->riveData())[1], "threshold");
    ASSERT_TRUE(board->hitTest(knob).has_value());
    const auto gainBefore = commandsTo(1002, 5, 2).size();
    mouse(board, QEvent::MouseButtonPress, knob);
    mouse(board, QEvent::MouseMove, knob + QPointF(0, -8));
    // Released after the tick: a release before it would drop the move.
    ASSERT_TRUE(waitUntil([&] { return board->scene()->number("threshold") != -20.0; }, 3s));
    mouse(board, QEvent::MouseButtonRelease, knob + QPointF(0, -8));
    ASSERT_TRUE(waitUntil([&] { return !commandsTo(1012, 5, 2).isEmpty(); }, 3s));
    EXPECT_FLOAT_EQ(float32Param(commandsTo(1012, 5, 2).last()), -16.0f);
    EXPECT_EQ(commandsTo(1002, 5, 2).size(), gainBefore);
    ASSERT_TRUE(waitUntil([&] { return sim->value(1012).number == -16.0; }, 3s));

    // The "comp" switch of the second board sends SetState to 1011.
    const QPointF comp = centreOf(*board, (*module->riveData())[1], "comp");
    mouse(board, QEvent::MouseButtonPress, comp);
    mouse(board, QEvent::MouseButtonRelease, comp);
    ASSERT_TRUE(waitUntil([&] { return !commandsTo(1011, 4, 2).isEmpty(); }, 3s));

    // A new dialog opens on the saved tab.
    host->close();
    ASSERT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !host;
        },
        3s));
    module->setSelectedRiveDatumIndex(0);
    host = ModuleDialogV2::open(&window, dialogConfig, creator);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *d = window.findChild<ModuleDialogBoard *>();
            return d && d->board() && d->board()->scene() && d->board()->scene()->artboardName() == QStringLiteral("Dynamics");
        },
        3s));
    host->close();
    spin(50ms);
}
