/*
 * Draws a captioned frame around a child widget, and small text widgets for panels. The frame's
 * geometry hangs on the caption font: the constructor's margins, labelRect() and paintEvent() all
 * derive from its height, so a change to one needs the same change in the others. The two text
 * widgets keep no copy of their text but read it back from the label that addLabel() gave them.
 */
#include "feature/widgets/labeled_container.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

LabeledContainer::LabeledContainer(QString label, QWidget *child, QColor borderColour, QColor backgroundColour, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_child(child), m_border(borderColour), m_background(backgroundColour)
{
    auto *layout = new QVBoxLayout(this);
    // The top border runs through the middle of the caption, so the child starts half a caption
    // lower than the other insets ask. With a border of 2, a radius of 8 and a caption 16 high,
    // the top margin is 8 + 10 = 18 and the others are 10.
    const int half = QFontMetrics(theme::font::labeledContainerLabel()).height() / 2;
    const int inset = theme::size::labeledContainerBorder + theme::size::labeledContainerRadius;
    layout->setContentsMargins(inset, half + inset, inset, inset);
    if (m_child)
        layout->addWidget(m_child);
}

void LabeledContainer::setLabel(QString label)
{
    if (label == m_label)
        return;
    m_label = std::move(label);
    // A repaint is enough: the margins depend on the height of the caption's font, not on its
    // text.
    update();
}

QRect LabeledContainer::labelRect() const
{
    const QFontMetrics fm(theme::font::labeledContainerLabel());
    const int pad = theme::size::labeledContainerLabelPadding;
    return QRect(theme::size::labeledContainerLabelLeft, 0, fm.horizontalAdvance(m_label) + 2 * pad, fm.height());
}

void LabeledContainer::paintEvent(QPaintEvent *e)
{
    const QRect caption = labelRect();
    const qreal b = theme::size::labeledContainerBorder;
    // A pen is centred on its path, so the path lies half a border inside the widget, or the outer
    // half would be cut off. With a border of 2 that is 1 pixel at the left, right and bottom.
    const QRectF frame = QRectF(rect()).adjusted(b / 2, caption.height() / 2.0, -b / 2, -b / 2);
    // A repaint well inside the frame (a child's) touches neither the border
    // nor the caption.
    const qreal in = b + theme::size::labeledContainerRadius;
    if (frame.adjusted(in, in, -in, -in).contains(QRectF(e->region().boundingRect())) && !e->region().intersects(caption))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, b));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, theme::size::labeledContainerRadius, theme::size::labeledContainerRadius);
    if (m_label.isEmpty())
        return;
    // Filled after the frame is drawn, since this is what breaks the border behind the caption. An
    // empty caption returns above and leaves the border whole.
    p.fillRect(caption, m_background);
    p.setFont(theme::font::labeledContainerLabel());
    p.setPen(QColor::fromRgba(theme::colour::labeledContainerBorder));
    p.drawText(caption, Qt::AlignCenter, m_label);
}

namespace {

// Gives owner a layout with a single label in it. Plain text format keeps Qt from reading markup
// in the text, and bottom is the space left below the label.
QLabel *addLabel(QWidget *owner, const QString &text, const QFont &font, QRgb colour, int bottom)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, bottom);
    auto *label = new QLabel(text, owner);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    layout->addWidget(label);
    return label;
}

}  // namespace

PanelHeaderText::PanelHeaderText(QString text, QWidget *parent) : QWidget(parent)
{
    addLabel(this, text, theme::font::panelHeader(), theme::colour::panelHeaderText, theme::size::panelHeaderBottom);
}

QString PanelHeaderText::text() const
{
    // Relies on addLabel() having made the one label below this widget; without it findChild()
    // would return null.
    return findChild<QLabel *>()->text();
}

PanelDescriptionText::PanelDescriptionText(QWidget *parent) : QWidget(parent)
{
    addLabel(this, theme::text::noGangs, theme::font::panelDescription(), theme::colour::panelDescriptionText, 0);
}

QString PanelDescriptionText::text() const
{
    return findChild<QLabel *>()->text();
}

BuildInfo::BuildInfo(QWidget *parent) : QWidget(parent)
{
    setFixedSize(0, 0);
}
