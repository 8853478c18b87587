/*
 * Shows the 48V switch of one column and sends its taps to the creator bloc. PhantomButton listens
 * to the bloc's states; each one runs rebuild, which compares the path's 48V flags with the child
 * widgets it has and makes or deletes only what differs. A tap does not change the face: it adds
 * an event to the bloc, and the face turns when a later state carries the other flag.
 */
#include "feature/creator/presentation/io_buttons/phantom_button.h"

#include "core/services/key_service/key_groups.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/io_buttons/io_button_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr QRgb red = 0xFFE53834;
constexpr QRgb white = 0xFFFFFFFF;
constexpr int radius = 4;
constexpr int sheenFrameMs = 30;
constexpr double sheenStep = 0.04;

void drawFace(QPainter &p, const QRect &r, QColor text, QColor border)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel border line inside the widget; drawn on the bare
    // rectangle, half of its width would be cut off.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const auto style = IOButtonUtils::getTextStyle(text);
    p.setFont(style.font);
    p.setPen(style.colour);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("48V"));
}
}  // namespace

QColor PhantomButtonStyles::textColour(bool isOn)
{
    return QColor::fromRgba(isOn ? red : white);
}
QColor PhantomButtonStyles::borderColour(bool isOn)
{
    return QColor::fromRgba(isOn ? red : white);
}

PhantomButtonMain::PhantomButtonMain(bool isEnabled, bool isOn, std::function<void()> onTap, QString key, QWidget *parent)
    : QWidget(parent), m_isEnabled(isEnabled), m_isOn(isOn), m_onTap(std::move(onTap))
{
    setObjectName(key);
    setFixedSize(PhantomButton::fixedSize);
    setCursor(isEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PhantomButtonMain::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFace(p, rect(), PhantomButtonStyles::textColour(m_isOn), PhantomButtonStyles::borderColour(m_isOn));
}

void PhantomButtonMain::mousePressEvent(QMouseEvent *event)
{
    // Accepted either way, so the tap never reaches the IO button below.
    event->accept();
    // A press with another button clears the flag, so a left release after it is not taken for a
    // tap.
    m_pressed = event->button() == Qt::LeftButton;
}

void PhantomButtonMain::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_isEnabled && m_onTap)
        m_onTap();
}

PhantomButtonLoading::PhantomButtonLoading(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QString::fromLatin1(objectKey));
    setFixedSize(PhantomButton::fixedSize);
    m_timer->setInterval(sheenFrameMs);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        // A sweep takes about 25 frames of 30 ms, some three quarters of a second, and then starts
        // again at 0, which keeps the phase within 0 and 1.
        m_phase += sheenStep;
        if (m_phase > 1)
            m_phase = 0;
        update();
    });
}

void PhantomButtonLoading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheen: grey at 40 % with a band of grey at 80 % moving across.
    QLinearGradient g(rect().topLeft(), rect().topRight());
    QColor low(0x9E, 0x9E, 0x9E, 102);
    QColor high(0x9E, 0x9E, 0x9E, 204);
    const double c = m_phase;
    g.setColorAt(0, low);
    // Gradient stops must lie within 0 and 1, so the band is cut at the ends: with the phase at
    // 0.1 it runs from 0 to 0.3 instead of from -0.1.
    g.setColorAt(std::max(0.0, c - 0.2), low);
    g.setColorAt(c, high);
    g.setColorAt(std::min(1.0, c + 0.2), low);
    g.setColorAt(1, low);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    drawFace(p, rect(), QColor(white), QColor(white));
}

void PhantomButtonLoading::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
void PhantomButtonLoading::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void PhantomButtonLoading::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden sheen causes no wakeups.
    m_timer->start();
}

void PhantomButtonLoading::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

PhantomButton::PhantomButton(int column, CreatorBloc &bloc, QWidget *parent) : QWidget(parent), m_column(column), m_bloc(bloc)
{
    setFixedSize(fixedSize);
    // The guarded pointer turns a state delivered after the button is gone into a no-op.
    QPointer<PhantomButton> self(this);
    m_stateSub = m_bloc.stream().listen([self](const CreatorState &) {
        if (self)
            self->rebuild();
    });
    // Takes the state as it stands now, without waiting for the next one from the stream.
    rebuild();
}

void PhantomButton::setColumn(int column)
{
    if (column == m_column)
        return;
    m_column = column;
    // The face holds the column in its action and its key.
    if (m_main)
        m_main->setAction(muteAction(m_main->isOn()), CreatorGridContentKeyGroup::phantom48vButton(column).toString());
    // The new column's flags can differ from the old one's; rebuild then replaces or removes the
    // face that was just given its new action.
    rebuild();
}

std::function<void()> PhantomButton::muteAction(bool on) const
{
    // The mute state is the path's is48VOn as it was when the face was built.
    CreatorBloc *bloc = &m_bloc;
    const int column = m_column;
    // The action holds copies and the bloc's address, not the button. It does not follow a later
    // column change by itself, which is why setColumn hands the face a new one.
    return [bloc, column, on] { bloc->add(Creator48VMuteChanged(on, column)); };
}

void PhantomButton::rebuild()
{
    const auto &paths = m_bloc.state().data.paths;
    // A column outside the path list gives no path, which makes all three flags false and hides
    // the switch.
    const Path *path = m_column >= 0 && m_column < paths.size() ? &paths.at(m_column) : nullptr;
    const bool enabled = path && path->is48VEnabled;
    const bool on = path && path->is48VOn;
    const bool loading = enabled && path->is48VLoading;
    // The face is made again only when what it shows changes.
    if (!enabled) {
        delete m_main;
        m_main = nullptr;
    } else if (!m_main || m_main->isOn() != on) {
        // A face keeps the on flag it was made with, so a flip needs a new face; an unchanged flag
        // keeps the widget and any press in progress.
        delete m_main;
        m_main = new PhantomButtonMain(true, on, muteAction(on), CreatorGridContentKeyGroup::phantom48vButton(m_column).toString(), this);
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        m_main->show();
    }
    if (loading && !m_loading) {
        m_loading = new PhantomButtonLoading(this);
        m_loading->show();
        m_loading->raise();
    } else if (!loading && m_loading) {
        delete m_loading;
        m_loading = nullptr;
    }
    setVisible(enabled);
}
