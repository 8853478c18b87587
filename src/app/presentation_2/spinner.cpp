/*
 * Animates a rotating arc whose length swells and shrinks. A timer requests repaints while the
 * widget is shown, and each paint derives the arc from the elapsed time, so late or dropped frames
 * do not slow the motion.
 */
#include "presentation_2/spinner.h"

#include "presentation_2/theme.h"

#include <QPainter>

#include <cmath>

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(sizeHint());
    m_timer.setInterval(theme::size::spinnerFrameMs);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QSize Spinner::sizeHint() const
{
    return {theme::size::spinnerDiameter, theme::size::spinnerDiameter};
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restarting the clock makes each showing begin with the shortest arc.
    m_clock.start();
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    const double turn = m_clock.isValid() ? double(m_clock.elapsed() % theme::size::spinnerTurnMs) / theme::size::spinnerTurnMs : 0.0;
    // The arc grows and shrinks while it turns.
    const double sweep = 40.0 + 230.0 * (0.5 - 0.5 * std::cos(turn * 2.0 * M_PI));
    // The stroke is centred on the arc, half of it outside, so the diameter shrinks by one stroke
    // width to stay within the widget. The sweep above is 40 degrees at turn 0, 155 at 0.25 and
    // 270 at 0.5.
    const int d = std::min(width(), height()) - theme::size::spinnerStroke;
    const QRectF box((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(theme::colour::spinner), theme::size::spinnerStroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Two whole rotations per cycle, so the arc ends where it began and the loop shows no jump.
    const double start = -turn * 360.0 * 2.0;
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; the negative values turn it
    // clockwise.
    p.drawArc(box, int(start * 16), int(-sweep * 16));
}
