#pragma once

class QKeyEvent;

#include "libmorvi/domain/meter_values.h"
#include "async/frame_clock.h"
#include "feature/module/application/module_rive_bloc.h"
#include "feature/module/presentation/rive/module_rive_board_pointer_handler.h"
#include "feature/module/presentation/rive/module_rive_board_rive_controller_helper.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

// What a board is told by the view that shows it.
struct ModuleRiveBoardOptions {
    std::function<void(int objectNumber)> onControlTouched;
    std::function<void()> onPointerReleased;
    bool isInDashboard = false;
    QString dashboardPathLabel;
    // The dashboard's board-scroll holder: a move delta and the path label.
    std::function<void(QPointF delta, const QString &label)> onDashboardScroll;
};

// One board of a module's faceplate: draws the artboard with its state
// machine and turns pointer input into control changes on the bloc. The
// board of a stand-in shows its module's last values dimmed and changes
// nothing: its pointer input only scrolls.
// The mouse is pointer 1, touch points are their id + 2 (0 stays unused).
class ModuleRiveBoard : public QWidget {
    Q_OBJECT
public:
    // The bloc must outlive the board. `key` is the board shown.
    ModuleRiveBoard(ModuleRiveBloc &bloc, RiveDatum key, ModuleRiveBoardOptions options, QWidget *parent = nullptr);
    ~ModuleRiveBoard() override;

    // Knob moves are batched per this tick (15 ms).
    static std::chrono::milliseconds &moveTick();

    const RiveDatum &key() const { return m_key; }
    bool hasFailed() const { return m_failed; }
    // False for the board of a module that is not there.
    bool takesInput() const { return m_takesInput; }
    bool isAltMode() const { return m_altMode; }
    // A frame is asked for (on the shared frame clock).
    bool isAnimating() const { return m_frame.isPending(); }
    bool isMoveTimerActive() const { return m_moveTimer.isActive(); }
    int paintCount() const { return m_paints; }
    morvi::riv::Scene *scene() const { return m_controller ? m_controller->scene() : nullptr; }
    // The rectangle the artboard is drawn in (contained and centred).
    QRectF artboardRect() const;
    // The position of the control under a point, if any.
    std::optional<int> hitTest(QPointF point) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    friend class ModuleRiveBoardKeys;
    // A key event of the application; true when it is consumed.
    bool handleKey(const QKeyEvent &e);
    void setUp();
    void onState(const ModuleRiveState &next);
    void subscribeMetering();
    void onMeterValues(const MeterValues &map);
    void pointerDown(int pointer, QPointF position);
    void pointerMove(int pointer, QPointF position);
    void pointerUp(int pointer);
    void pointerCancel(int pointer);
    void onMoveTick();
    void handleDragUpdate(const BoardPointerMove &move);
    void requestFrame();
    void onFrame(double seconds);
    const RiveDatum *shownBoard() const { return m_state.selectedBoard(); }

    ModuleRiveBloc &m_bloc;
    RiveDatum m_key;
    ModuleRiveBoardOptions m_options;
    ModuleRiveState m_state;
    std::unique_ptr<ModuleRiveBoardRiveControllerHelper> m_controller;
    ModuleRiveBoardPointerHandler m_pointers;
    QMap<int, QPointF> m_lastPosition;
    morvi::Subscription m_stateSubscription;
    morvi::Subscription m_meteringSubscription;
    QTimer m_moveTimer;
    morvi::FrameRequest m_frame;
    MeterValues m_pendingMeters;  // came while out of sight
    bool m_altMode = false;
    bool m_failed = false;
    bool m_takesInput = true;
    int m_paints = 0;
};
