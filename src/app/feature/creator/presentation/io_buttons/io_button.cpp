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

QLabel *styledLabel(const QString &text, QColor colour, const char *key, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(key));
    const auto style = IOButtonUtils::getTextStyle(colour);
    label->setFont(style.font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.colour);
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QColor busColour(const Bus &bus)
{
    return QColor::fromRgba(static_cast<QRgb>(bus.colorValue & 0xFFFFFFFF));
}

QHBoxLayout *row(QWidget *w)
{
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(10, 0, 6, 0);
    layout->setSpacing(6);
    return layout;
}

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
    if (!data.isInput && data.bus) {
        addHostTag(layout, data, this);
        addBus(layout, *data.bus, this);
        layout->addStretch();
        return;
    }
    auto *label = styledLabel(QStringLiteral("SELECT ") + (data.isInput ? QStringLiteral("IN") : QStringLiteral("OUT")) +
                                  QStringLiteral("PUT"),
                              QColor::fromRgba(creator_io::text), creator_io::textKey, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
}

IOButtonInputDisplay::IOButtonInputDisplay(const IOButtonData &data, CreatorBloc &bloc, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("io_button_input_display"));
    auto *layout = row(this);
    addHostTag(layout, data, this);
    if (data.bus) {
        addBus(layout, *data.bus, this);
        layout->addStretch();
        return;
    }
    const QString text = data.hostNumber ? QStringLiteral("IN:") + data.text : QStringLiteral("INPUT");
    layout->addWidget(styledLabel(text, QColor::fromRgba(creator_io::text), creator_io::textKey, this));
    layout->addStretch();
    m_phantom = new PhantomButton(data.column, bloc, this);
    layout->addWidget(m_phantom);
}

IOButtonOutputDisplay::IOButtonOutputDisplay(const IOButtonData &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("io_button_output_display"));
    auto *layout = row(this);
    addHostTag(layout, data, this);
    const QString text = data.hostNumber ? QStringLiteral("OUT:") + data.text : QStringLiteral("OUTPUT");
    layout->addWidget(styledLabel(text, QColor::fromRgba(creator_io::text), creator_io::textKey, this));
    layout->addStretch();
    if (data.bus)
        addBus(layout, *data.bus, this);
}

IOButtonContent::IOButtonContent(const IOButtonData &data, CreatorBloc &bloc, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (data.text.isEmpty())
        m_part = new IOButtonEmptyState(data, this);
    else if (data.isInput)
        m_part = new IOButtonInputDisplay(data, bloc, this);
    else
        m_part = new IOButtonOutputDisplay(data, this);
    layout->addWidget(m_part);
}

IOButton::IOButton(IOButtonData data, CreatorBloc &bloc, QWidget *parent) : QWidget(parent), m_data(std::move(data)), m_bloc(bloc)
{
    setObjectName(m_data.key.toString());
    setFixedSize(creator_io::buttonSize);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new IOButtonContent(m_data, bloc, this);
    layout->addWidget(m_content);
}

void IOButtonContent::setColumn(int column)
{
    if (auto *input = qobject_cast<IOButtonInputDisplay *>(m_part); input && input->phantomButton())
        input->phantomButton()->setColumn(column);
}

void IOButton::setColumn(int column, const UiKey &key)
{
    m_data.column = column;
    m_data.key = key;
    setObjectName(key.toString());
    m_content->setColumn(column);
}

void IOButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(creator_io::background));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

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
    m_pressed = event->button() == Qt::LeftButton;
}

void IOButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped)
        openPathDialog(this, m_bloc, m_data.column);
}
