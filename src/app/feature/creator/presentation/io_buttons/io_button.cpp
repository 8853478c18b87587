/*
 * Draws one input or output button of a creator path and opens the path dialog when it is tapped.
 * IOButton holds the data, background, hover fade and tap handling; its content widget picks one
 * of three parts (prompt, input, output) and fills it with small labels. New data runs from the
 * button to the content, which relabels the current part in place while the set of pieces stays
 * the same and swaps in a new part when it changes. The labels are found again by object name, so
 * those keys tie building and updating together.
 */
#include "feature/creator/presentation/io_buttons/io_button.h"

#include "feature/creator/presentation/io_buttons/phantom_button.h"
#include "feature/creator/presentation/path_dialog/path_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace creator_io {
QString hostTagText(int hostNumber)
{
    return QStringLiteral("H") + QString::number(hostNumber);
}
QString busText(int number)
{
    return QStringLiteral("BUS ") + QString::number(number);
}
}  // namespace creator_io

namespace {

// The colour goes through getTextStyle first, so the comparison is with the colour that is really
// shown. An unchanged colour leaves the palette alone and costs no style update.
void setColour(QLabel *label, QColor colour)
{
    const QColor shown = IOButtonUtils::getTextStyle(colour).colour;
    if (label->palette().color(QPalette::WindowText) == shown)
        return;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, shown);
    label->setPalette(pal);
}

// The key becomes the object name by which IOButtonContent::setData later finds the label. Mouse
// events pass through to what lies beneath, so a press on the text still reaches the button.
QLabel *styledLabel(const QString &text, QColor colour, const char *key, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(key));
    label->setFont(IOButtonUtils::getTextStyle(colour).font);
    setColour(label, colour);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Keeps the low 32 bits as ARGB, alpha included: 0xFF336699 gives an opaque colour with red 0x33,
// green 0x66 and blue 0x99.
QColor busColour(const Bus &bus)
{
    return QColor::fromRgba(static_cast<QRgb>(bus.colorValue & 0xFFFFFFFF));
}

// The white text of a part: the port, or what the button asks for.
QString mainText(const IOButtonData &data)
{
    // Text "3" on an input with a host gives "IN:3"; without a host number it is plain "INPUT",
    // and with empty text "SELECT INPUT".
    if (data.text.isEmpty())
        return QStringLiteral("SELECT ") + (data.isInput ? QStringLiteral("IN") : QStringLiteral("OUT")) + QStringLiteral("PUT");
    if (data.isInput)
        return data.hostNumber ? QStringLiteral("IN:") + data.text : QStringLiteral("INPUT");
    return data.hostNumber ? QStringLiteral("OUT:") + data.text : QStringLiteral("OUTPUT");
}

void setText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

QHBoxLayout *row(QWidget *w)
{
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(10, 0, 6, 0);
    layout->setSpacing(6);
    return layout;
}

// Tests that a host number is present, not its value; without one the row simply starts with the
// next piece.
void addHostTag(QHBoxLayout *layout, const IOButtonData &data, QWidget *parent)
{
    if (data.hostNumber)
        layout->addWidget(
            styledLabel(creator_io::hostTagText(*data.hostNumber), QColor::fromRgba(creator_io::hostTag), creator_io::hostTagKey, parent));
}

void addBus(QHBoxLayout *layout, const Bus &bus, QWidget *parent)
{
    layout->addWidget(styledLabel(creator_io::busText(bus.number), busColour(bus), creator_io::busKey, parent));
}

}  // namespace

IOButtonEmptyState::IOButtonEmptyState(const IOButtonData &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("io_button_empty_state"));
    auto *layout = row(this);
    // An output with a bus but no port shows the bus in place of the prompt. An input in this
    // state still gets the prompt, and the prompt stands without a host tag even when a host
    // number is set.
    if (!data.isInput && data.bus) {
        addHostTag(layout, data, this);
        addBus(layout, *data.bus, this);
        layout->addStretch();
        return;
    }
    auto *label = styledLabel(mainText(data), QColor::fromRgba(creator_io::text), creator_io::textKey, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
}

IOButtonInputDisplay::IOButtonInputDisplay(const IOButtonData &data, CreatorBloc &bloc, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("io_button_input_display"));
    auto *layout = row(this);
    addHostTag(layout, data, this);
    // A bus takes the place of both the port text and the phantom button, so phantomButton() has
    // to be checked for null before use.
    if (data.bus) {
        addBus(layout, *data.bus, this);
        layout->addStretch();
        return;
    }
    layout->addWidget(styledLabel(mainText(data), QColor::fromRgba(creator_io::text), creator_io::textKey, this));
    layout->addStretch();
    m_phantom = new PhantomButton(data.column, bloc, this);
    layout->addWidget(m_phantom);
}

IOButtonOutputDisplay::IOButtonOutputDisplay(const IOButtonData &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("io_button_output_display"));
    auto *layout = row(this);
    addHostTag(layout, data, this);
    layout->addWidget(styledLabel(mainText(data), QColor::fromRgba(creator_io::text), creator_io::textKey, this));
    layout->addStretch();
    if (data.bus)
        addBus(layout, *data.bus, this);
}

// makePart hands m_bloc to the input part, and members are initialised in the order they are
// declared, so m_bloc must stay declared ahead of m_part.
IOButtonContent::IOButtonContent(const IOButtonData &data, CreatorBloc &bloc, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_pieces(IOButton::piecesOf(data)), m_part(makePart(data))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_part);
}

QWidget *IOButtonContent::makePart(const IOButtonData &data)
{
    // Empty text is tested first, so it wins over the direction: the input and output displays are
    // built only for data that has text.
    if (data.text.isEmpty())
        return new IOButtonEmptyState(data, this);
    if (data.isInput)
        return new IOButtonInputDisplay(data, m_bloc, this);
    return new IOButtonOutputDisplay(data, this);
}

void IOButtonContent::setData(const IOButtonData &data)
{
    const int pieces = IOButton::piecesOf(data);
    if (pieces != m_pieces) {
        QWidget *part = makePart(data);
        // replaceWidget hands back the old layout item, which the caller owns, but does not delete
        // the old widget; that stays a child of this one until it is deleted below.
        delete layout()->replaceWidget(m_part, part);
        // Shown now, not a pass of the loop later as the layout would.
        part->setVisible(!m_part->isHidden());
        delete m_part;
        m_part = part;
        m_pieces = pieces;
        // The new part was built from this data, column included, so nothing is left to update.
        return;
    }
    // Alike pieces: the same labels, only what they read differs.
    if (auto *tag = m_part->findChild<QLabel *>(QString::fromLatin1(creator_io::hostTagKey)); tag && data.hostNumber)
        setText(tag, creator_io::hostTagText(*data.hostNumber));
    // Each lookup may find nothing even when the data has a value: a bus input has no text label,
    // and a prompt has no host tag.
    if (auto *text = m_part->findChild<QLabel *>(QString::fromLatin1(creator_io::textKey)))
        setText(text, mainText(data));
    if (auto *bus = m_part->findChild<QLabel *>(QString::fromLatin1(creator_io::busKey)); bus && data.bus) {
        setText(bus, creator_io::busText(data.bus->number));
        setColour(bus, busColour(*data.bus));
    }
    // The column is not one of the pieces, so a kept phantom button has to be told of it here.
    setColumn(data.column);
}

IOButton::IOButton(IOButtonData data, CreatorBloc &bloc, QWidget *parent) : QWidget(parent), m_data(std::move(data)), m_bloc(bloc)
{
    setObjectName(m_data.key.toString());
    setFixedSize(creator_io::buttonSize);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Built from m_data, since the data parameter has already been moved from.
    m_content = new IOButtonContent(m_data, bloc, this);
    layout->addWidget(m_content);
}

// Only an input part without a bus holds something that depends on the column; for any other part
// this does nothing.
void IOButtonContent::setColumn(int column)
{
    if (auto *input = qobject_cast<IOButtonInputDisplay *>(m_part); input && input->phantomButton())
        input->phantomButton()->setColumn(column);
}

// For a button that only changes position: labels and part stay as they are. The stored column is
// the one the next tap opens the dialog with.
void IOButton::setColumn(int column, const UiKey &key)
{
    m_data.column = column;
    m_data.key = key;
    setObjectName(key.toString());
    m_content->setColumn(column);
}

void IOButton::setData(const IOButtonData &data)
{
    m_data = data;
    setObjectName(m_data.key.toString());
    m_content->setData(m_data);
}

// Packs the four conditions into one bit each, so equal numbers mean the same part class with the
// same labels. An input with text, a host and no bus gives 1 + 8 = 9; adding a bus gives 13 and
// forces a new part, while a host going from 2 to 5 stays at 9 and only changes the tag. A new
// piece that depends on something else needs its own bit here.
int IOButton::piecesOf(const IOButtonData &data)
{
    // Every piece a part may hold hangs on these four.
    return (data.isInput ? 1 : 0) | (data.text.isEmpty() ? 2 : 0) | (data.bus ? 4 : 0) | (data.hostNumber ? 8 : 0);
}

void IOButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(creator_io::background));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

// The effect fades the button together with its child widgets. The widget owns it, so setting null
// on leaving also deletes it, and no effect remains while the pointer is elsewhere.
void IOButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (hovered) {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(creator_io::hoveredOpacity);
        setGraphicsEffect(effect);
    } else {
        setGraphicsEffect(nullptr);
    }
}

void IOButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void IOButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void IOButton::mousePressEvent(QMouseEvent *event)
{
    // Set on every press, so pressing another button while the left one is held cancels the tap.
    // The base handler is not called, as it would ignore the event and the release might then go
    // elsewhere.
    m_pressed = event->button() == Qt::LeftButton;
}

void IOButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs the left button both pressed and released here; dragging off before letting go
    // cancels it.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the dialog opens, so no old press is left over while it does.
    m_pressed = false;
    if (tapped)
        openPathDialog(this, m_bloc, m_data.column);
}
