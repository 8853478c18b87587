/*
 * Shows one animated board, feeds it control and meter values and turns mouse, touch and Alt input
 * into bloc events. Values from the bloc go into the controller's scene, and requestFrame asks for
 * a frame; onFrame then advances the scene and marks the changed part for paintEvent. Pointers
 * take the other way: a press finds the control under it, moves drag a knob or scroll the
 * dashboard, and a release operates switches and buttons. m_state is the last state taken over
 * from the bloc, and m_pointers ties each pointer to the control it pressed.
 */
#include "feature/module/presentation/rive/module_rive_board.h"

#include "async/detached.h"
#include "core/log/log.h"
#include "feature/widgets/can_be_seen.h"
#include "presentation_2/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

#include <cmath>
#include <stdexcept>

namespace {
QString what(const std::exception &e)
{
    return QString::fromStdString(e.what());
}

bool isAltKey(int key)
{
    return key == Qt::Key_Alt || key == Qt::Key_AltGr;
}
}  // namespace

// Every board's key handler behind one application filter. A filter per
// board put every event of the app through each board, and the first board
// to consume an Alt press kept it from all the others.
class ModuleRiveBoardKeys : public QObject {
public:
    static ModuleRiveBoardKeys &instance()
    {
        static ModuleRiveBoardKeys keys;
        return keys;
    }
    void add(ModuleRiveBoard *board)
    {
        // A board is listed once at most, so the single remove in its destructor is enough.
        if (m_boards.contains(board))
            return;
        // The filter is on the application only while at least one board is listed. qApp is null
        // once the application object is gone, which this static object can outlive.
        if (m_boards.isEmpty() && qApp)
            qApp->installEventFilter(this);
        m_boards.append(board);
    }
    void remove(ModuleRiveBoard *board)
    {
        m_boards.removeOne(board);
        if (m_boards.isEmpty() && qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, e);
        bool consumed = false;
        // handleKey stands left of the || so that it runs for every board; the other way round,
        // the first board to consume the key would end the calls.
        for (ModuleRiveBoard *board : std::as_const(m_boards))
            consumed = board->handleKey(*static_cast<QKeyEvent *>(e)) || consumed;
        return consumed;
    }

private:
    QList<ModuleRiveBoard *> m_boards;
};

// Returned by reference, so the interval between knob updates can be changed for all boards at
// once.
std::chrono::milliseconds &ModuleRiveBoard::moveTick()
{
    static std::chrono::milliseconds t{15};
    return t;
}

ModuleRiveBoard::ModuleRiveBoard(ModuleRiveBloc &bloc, RiveDatum key, ModuleRiveBoardOptions options, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_key(std::move(key)), m_options(std::move(options)),
      m_frame([this](double seconds) { onFrame(seconds); }, [this] { return canBeSeen(this); }),
      m_takesInput(bloc.repository()->isLive())
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    // In a dashboard column the page's fill, which is its background too,
    // is all that lies under it: filling it itself, a meter's change
    // repaints the board alone, not the column and page around it.
    setAutoFillBackground(m_options.isInDashboard);
    // Single shot: pointerMove starts it when there is a move to handle, so it does not run while
    // nothing is dragged.
    m_moveTimer.setSingleShot(true);
    m_moveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_moveTimer, &QTimer::timeout, this, &ModuleRiveBoard::onMoveTick);
    setUp();
}

ModuleRiveBoard::~ModuleRiveBoard()
{
    // The key filter holds a plain pointer to this board and would call a dead object.
    // Subscriptions, timer and frames end before the controller is disposed, so none of them can
    // reach it afterwards.
    ModuleRiveBoardKeys::instance().remove(this);
    m_stateSubscription.cancel();
    m_meteringSubscription.cancel();
    m_moveTimer.stop();
    m_frame.cancel();
    if (m_controller)
        m_controller->dispose();
    m_pointers.dispose();
}

void ModuleRiveBoard::setUp()
{
    try {
        // 1. Alt key.
        ModuleRiveBoardKeys::instance().add(this);
        // 2. Bloc state and file.
        m_state = m_bloc.state();
        // 3. Controller.
        const ModuleRepositoryPtr repo = m_bloc.repository();
        m_controller = std::make_unique<ModuleRiveBoardRiveControllerHelper>(
            [this] { update(); },
            [weak = std::weak_ptr<ModuleRepository>(repo)](int objectNumber) {
                auto r = weak.lock();
                return r ? r->getUnconfirmedControlValuesCount(objectNumber) : 0;
            });
        m_controller->init(m_bloc.boardRiveFile(), m_state);
        // 4. Metering and later states.
        subscribeMetering();
        m_controller->syncControllerForState(m_state);
        m_stateSubscription = m_bloc.listen([this](const ModuleRiveState &s) { onState(s); });
        // 5. Values.
        m_controller->updateControlValues(m_state);
        m_controller->applyInitialMeters(m_state);
        // Advancing by zero seconds lets the scene take in the values just written without moving
        // its animation on.
        if (auto *scene = m_controller->scene())
            scene->advance(0);
        requestFrame();
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ModuleRiveBoard.initState Error: ") + what(e));
        // A failed board stays as an empty widget: paintEvent draws nothing and meter values are
        // dropped for want of a controller. Its key handler stays listed until the destructor
        // runs.
        m_failed = true;
        m_controller.reset();
        m_meteringSubscription.cancel();
        m_stateSubscription.cancel();
    }
}

void ModuleRiveBoard::subscribeMetering()
{
    // The old subscription and the values kept from it go together, so that meters of the previous
    // board are not written into the next one.
    m_meteringSubscription.cancel();
    m_pendingMeters.clear();
    m_meteringSubscription = m_bloc.meteringIndicatorStream().listen([this](const MeterValues &map) { onMeterValues(map); });
}

void ModuleRiveBoard::onMeterValues(const MeterValues &map)
{
    if (!m_controller)
        return;
    if (m_frame.isBehind()) {
        // Out of sight: only the latest value of each meter is kept, and
        // written when the board is seen again.
        if (m_pendingMeters.isEmpty()) {
            // Values merge by key: with a = 1 and b = 2 waiting, a map with only b = 5 leaves a =
            // 1 and b = 5. onFrame writes the result in one go.
            m_pendingMeters = map;
        } else {
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                m_pendingMeters.insert(it.key(), it.value());
        }
        return;
    }
    if (m_controller->updateMeterValue(map, m_state))
        requestFrame();
}

void ModuleRiveBoard::onState(const ModuleRiveState &next)
{
    try {
        // A copy, because m_state may be replaced by the first step while the second still has to
        // compare with the old data. A state that changes both position and data passes through
        // both steps.
        const ModuleRiveState previous = m_state;
        if (next.selectedRiveDatumIndex != previous.selectedRiveDatumIndex) {
            subscribeMetering();
            const RiveDatum *shown = next.selectedBoard();
            // m_state keeps the old position here, so the next state still counts as a change of
            // position and the artboard is looked for again.
            if (!shown || !m_controller->hasArtboard(shown->riveArtboard)) {
                Log::e(QStringLiteral("ModuleRiveBoard._processListenerUpdate Error: Artboard not found"));
                return;
            }
            m_state = next;
            m_controller->syncControllerForState(m_state);
        }
        if (next.riveData != previous.riveData) {
            m_state = next;
            if (!next.riveData->isEmpty() && m_controller->updateControlValues(m_state))
                requestFrame();
        }
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ModuleRiveBoard._processListenerUpdate Error: ") + what(e));
    }
}

QRectF ModuleRiveBoard::artboardRect() const
{
    auto *s = scene();
    if (!s || s->size().isEmpty())
        return {};
    const QRectF content(QPointF(0, 0), s->size());
    // Contain keeps the proportions: a 400 x 100 artboard in a widget of 200 x 200 is drawn 200 x
    // 50. hitTest and onFrame both rely on this rectangle matching what draw paints.
    return morvi::riv::fitTransform(morvi::riv::Fit::Contain, {}, content, QRectF(rect())).mapRect(content);
}

// Gives the control's index in riveControls, not its object number. Where areas overlap, the first
// control in the list wins.
std::optional<int> ModuleRiveBoard::hitTest(QPointF point) const
{
    const RiveDatum *shown = shownBoard();
    const QRectF art = artboardRect();
    if (!shown || art.isEmpty())
        return std::nullopt;
    // Percent of the drawn artboard: letterbox bands hit nothing.
    const double x = (point.x() - art.left()) / art.width() * 100.0;
    const double y = (point.y() - art.top()) / art.height() * 100.0;
    const auto &controls = shown->riveControls;
    for (int i = 0; i < controls.size(); ++i) {
        const auto &w = controls[i].minMaxWidth;
        const auto &h = controls[i].minMaxHeight;
        if (w.isEmpty() && h.isEmpty())
            continue;
        // Both ranges need a lower and an upper bound, so a control with only one of them cannot
        // be hit.
        if (w.size() >= 2 && h.size() >= 2 && w[0] <= x && x <= w[1] && h[0] <= y && y <= h[1])
            return i;
    }
    return std::nullopt;
}

void ModuleRiveBoard::pointerDown(int pointer, QPointF position)
{
    // Pointer 0 is ignored. The mouse comes in as 1 and touch points from 2 upwards.
    if (pointer == 0)
        return;
    m_lastPosition.insert(pointer, position);
    try {
        // Without a control in focus a drag scrolls and a release does nothing.
        m_pointers.updateLocation(pointer, m_takesInput ? hitTest(position) : std::nullopt);
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ModuleRiveBoard._updateLocation Error: ") + what(e));
    }
}

void ModuleRiveBoard::pointerMove(int pointer, QPointF position)
{
    try {
        // A pointer without a recorded position is taken to have stood still, which gives a delta
        // of zero rather than a jump.
        const QPointF last = m_lastPosition.value(pointer, position);
        m_lastPosition.insert(pointer, position);
        const BoardPointerMove move{pointer, position, position - last};
        // 1. Scrolling goes on at once.
        m_pointers.queueScrollEvent(move);
        for (const auto &m : m_pointers.drainScrollEvents()) {
            // A pointer that holds a control does not scroll. Of the moves drained here, the first
            // one without a control is passed on and the loop ends.
            if (m_pointers.focusedAssetIndex(m.pointer))
                continue;
            if (m_options.isInDashboard && m_options.onDashboardScroll)
                m_options.onDashboardScroll(m.delta, m_options.dashboardPathLabel);
            break;
        }
        // 2. Knobs once per tick.
        if (move.delta.y() != 0) {
            m_pointers.queueUpdateEvent(move);
            if (!m_moveTimer.isActive())
                m_moveTimer.start(moveTick());
        }
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ModuleRiveBoard._onPointerMove Error: ") + what(e));
    }
}

void ModuleRiveBoard::onMoveTick()
{
    try {
        for (const auto &m : m_pointers.drainUpdateEvents())
            handleDragUpdate(m);
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ModuleRiveBoard._onPointerMove Timer Error: ") + what(e));
    }
}

void ModuleRiveBoard::handleDragUpdate(const BoardPointerMove &move)
{
    try {
        // The tick may come after the pointer was released or another board was selected, so
        // focus, board and index are all checked again.
        const auto focus = m_pointers.focusedAssetIndex(move.pointer);
        const RiveDatum *shown = shownBoard();
        if (!focus || !shown || *focus >= shown->riveControls.size())
            return;
        const RiveControl &c = shown->riveControls[*focus];
        // Reported for any type of control, before knobs are singled out below.
        if (m_options.onControlTouched)
            m_options.onControlTouched(c.objectNumber);
        auto *s = scene();
        if (c.controlType != ControlType::knob || !s)
            return;
        const auto current = s->number(c.name);
        if (!current)
            return;
        // std::clamp is undefined when the lower bound is above the upper one; the throw ends in
        // the log below and the value stays as it was.
        if (c.minValue > c.maxValue)
            throw std::runtime_error("minValue above maxValue for " + c.name.toStdString());
        // Two pixels make one unit, and up is more: from 64, a move of 10 px upwards has a delta
        // of -10 and gives 69. The start is the scene's own number, so quick moves add up without
        // waiting for the bloc.
        const double value = std::clamp(*current - move.delta.y() / 2.0, double(c.minValue), double(c.maxValue));
        m_bloc.add(ModuleRiveControlValueChanged(c.name, value));
        s->setNumber(c.name, value);
        requestFrame();
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ModuleRiveBoard._handleOnDragUpdate Error: ") + what(e));
    }
}

void ModuleRiveBoard::pointerUp(int pointer)
{
    try {
        m_lastPosition.remove(pointer);
        // Called for each release, whether or not the pointer held a control, so that the owner
        // can drop its selection.
        if (m_options.onPointerReleased)
            m_options.onPointerReleased();
        const auto focus = m_pointers.focusedAssetIndex(pointer);
        const RiveDatum *shown = shownBoard();
        if (focus && shown && *focus < shown->riveControls.size()) {
            const RiveControl &c = shown->riveControls[*focus];
            switch (c.controlType) {
            case ControlType::switchControl:
            case ControlType::fixedValueButton:
            // Two positions, 1 and 2: a value of 2 becomes 1, and anything else becomes 2.
            case ControlType::timedDisable: m_bloc.add(ModuleRiveControlValueChanged(c.name, c.value == 2.0 ? 1.0 : 2.0)); break;
            case ControlType::cycleButton: {
                // Steps by one and wraps around: with a range of 1 to 4, 2 gives 3 and 4 gives 1.
                // A value below the range, such as 0, also starts again at 1.
                const double next = c.value < c.minValue || c.value >= c.maxValue ? double(c.minValue) : c.value + 1;
                m_bloc.add(ModuleRiveControlValueChanged(c.name, next));
                break;
            }
            case ControlType::panelSwitch: {
                const ModuleRepositoryPtr repo = m_bloc.repository();
                // Flips the repository's stereo setting and sends no control value. The call runs
                // on its own, so the release does not wait for it.
                morvi::spawn(repo->setIsStereo(!repo->isStereo()), "ModuleRiveBoard panel switch");
                break;
            }
            default: break;
            }
            // Alt resets the control to its minimum. This holds for every type, knobs included,
            // and is added after the event of the switch above so that the minimum comes last.
            if (m_altMode)
                m_bloc.add(ModuleRiveControlValueChanged(c.name, double(c.minValue)));
        }
        m_pointers.clearFocus(pointer);
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ModuleRiveBoard._onPointerUp Error: ") + what(e));
    }
}

// Ends the touch like pointerUp but sends no value, so an interrupted press does not operate a
// control.
void ModuleRiveBoard::pointerCancel(int pointer)
{
    m_lastPosition.remove(pointer);
    if (m_options.onPointerReleased)
        m_options.onPointerReleased();
    m_pointers.clearFocus(pointer);
}

void ModuleRiveBoard::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        pointerDown(1, e->position());
    e->accept();
}

void ModuleRiveBoard::mouseMoveEvent(QMouseEvent *e)
{
    // Hover moves and drags with other buttons are accepted below but have no effect.
    if (e->buttons() & Qt::LeftButton)
        pointerMove(1, e->position());
    e->accept();
}

void ModuleRiveBoard::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        pointerUp(1);
    e->accept();
}

bool ModuleRiveBoard::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *t = static_cast<QTouchEvent *>(e);
        for (const auto &p : t->points()) {
            // Touch ids start at 0; adding 2 keeps them clear of the ignored pointer 0 and of the
            // mouse.
            const int id = p.id() + 2;
            if (e->type() == QEvent::TouchCancel)
                pointerCancel(id);
            else if (p.state() == QEventPoint::Pressed)
                pointerDown(id, p.position());
            else if (p.state() == QEventPoint::Updated)
                pointerMove(id, p.position());
            else if (p.state() == QEventPoint::Released)
                pointerUp(id);
        }
        // Qt sends the later touch events only to a widget that accepted the begin, and makes
        // mouse events out of touches nobody accepted, which would press the control a second
        // time.
        e->accept();
        return true;
    }
    default: return QWidget::event(e);
    }
}

bool ModuleRiveBoard::handleKey(const QKeyEvent &e)
{
    if (isAltKey(e.key())) {
        // A release ends the mode: a later click without Alt is a plain click.
        m_altMode = e.type() == QEvent::KeyPress;
        return true;
    }
    // Any other key ends the mode too, so a shortcut with Alt does not leave the board waiting for
    // a reset click. The key itself goes on to its receiver.
    m_altMode = false;
    return false;
}

void ModuleRiveBoard::requestFrame()
{
    // The next frame advances the scene and paints it once; painting now
    // would show the scene before its new inputs took effect. A board that
    // cannot be seen waits until it is shown or scrolled into view.
    m_frame.request();
}

void ModuleRiveBoard::onFrame(double seconds)
{
    // Written before the advance, so that this frame already shows the meters held back out of
    // sight. The exchange empties the store in the same step.
    if (m_controller && !m_pendingMeters.isEmpty())
        m_controller->updateMeterValue(std::exchange(m_pendingMeters, {}), m_state);
    auto *s = scene();
    const bool moving = s && s->advance(seconds);
    if (!s) {
        update();
    } else if (const auto area = s->takeChangedArea(QRectF(rect()), morvi::riv::Fit::Contain)) {
        // Only what changed is painted again, and of the views over the
        // board only those it touches. The artboard's edges fall between
        // pixels and blend only when the whole board paints: a part painted
        // alone cuts them to whole pixels.
        const QRect part = area->toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
        const QRectF art = artboardRect();
        // The whole pixels within the artboard. Edges at 10.4 and 189.6 give 11 to 188, as QRect
        // counts its last pixel in. A part that reaches past them repaints the whole board.
        const QRect inside(QPoint(int(std::ceil(art.left())), int(std::ceil(art.top()))),
                           QPoint(int(std::floor(art.right())) - 1, int(std::floor(art.bottom())) - 1));
        update(inside.contains(part) ? part : rect());
    }
    // Frames go on only while the scene reports movement; a still board waits for the next value
    // or drag.
    if (moving)
        requestFrame();
}

void ModuleRiveBoard::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Covers showing the widget; scrolling back into view sends no show event, which is why
    // paintEvent resumes the frames as well.
    m_frame.resume();
}

void ModuleRiveBoard::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    m_frame.suspend();
}

void ModuleRiveBoard::paintEvent(QPaintEvent *e)
{
    ++m_paints;
    auto *s = scene();
    if (m_failed || !s)
        return;
    m_frame.resume();  // what came while out of view shows on the next frame
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rounded corners need a clip path; a part clear of them only its
    // rectangle, which also lets the scene leave out what lies outside it.
    constexpr int radius = 8;
    const QRect exposed = e->rect();
    const QRect all = rect();
    // QRect's right and bottom are the last pixels inside, hence radius - 1: in a board 100 wide,
    // the right corners cover 92 to 99.
    const bool nearCorner = exposed.intersects(QRect(all.topLeft(), QSize(radius, radius)))
        || exposed.intersects(QRect(all.topRight() - QPoint(radius - 1, 0), QSize(radius, radius)))
        || exposed.intersects(QRect(all.bottomLeft() - QPoint(0, radius - 1), QSize(radius, radius)))
        || exposed.intersects(QRect(all.bottomRight() - QPoint(radius - 1, radius - 1), QSize(radius, radius)));
    if (nearCorner) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(all), radius, radius);
        p.setClipPath(clip);
        p.setClipRect(exposed, Qt::IntersectClip);
    } else {
        p.setClipRect(exposed);
    }
    if (m_takesInput) {
        s->draw(p, QRectF(all), morvi::riv::Fit::Contain);
        return;
    }
    // Dimmed as one layer, so that overlapping shapes do not show through
    // each other; a stand-in's board changes only when it is shown.
    const qreal ratio = devicePixelRatioF();
    // Only the exposed part is drawn, at the screen's resolution: 100 x 50 at a ratio of 2 takes
    // 200 x 100 pixels.
    QImage layer((QSizeF(exposed.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is drawn. The translation moves the
        // exposed corner to the layer's origin, so the scene can use the same rectangle as on the
        // widget.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-exposed.topLeft());
        s->draw(lp, QRectF(all), morvi::riv::Fit::Contain);
    }
    p.setOpacity(theme::size::absentModuleOpacity);
    p.drawImage(exposed.topLeft(), layer);
}
