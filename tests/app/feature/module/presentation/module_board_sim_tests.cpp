#include "../application/module_sim_fixture.h"

#include "feature/module/application/module_rive_bloc.h"
#include "feature/module/presentation/rive/module_rive_board.h"

#include <QApplication>
#include <QMouseEvent>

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
    EXPECT_DOUBLE_EQ(shown.last(), 6.0);  // 6 ticks of 2 units up: +1 each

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
