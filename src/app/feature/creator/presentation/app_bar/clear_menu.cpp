/*
 * Shows a small popup with two entries and turns a tap on either into a clear event for the
 * creator. The static open call returns the menu already up in the window, or builds one and hands
 * it to a DialogHost with its position. Entries track hover and press themselves; a completed tap
 * runs the entry's callback, which adds the event first and then closes the host.
 */
#include "feature/creator/presentation/app_bar/clear_menu.h"

#include "feature/creator/application/creator_bloc.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr QRgb panel = 0xFF2D2D2D;
constexpr QRgb hovered = 0xFF474747;
constexpr int menuPadding = 6;
}  // namespace

ClearMenuItem::ClearMenuItem(QString text, QString key, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_onTap(std::move(onTap))
{
    setObjectName(key);
    setFixedSize(itemWidth, itemHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_text);
}

void ClearMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(hovered));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    p.setFont(theme::font::make(13));
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

void ClearMenuItem::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void ClearMenuItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void ClearMenuItem::mousePressEvent(QMouseEvent *event)
{
    // The base handler is left out because it would ignore the press and pass it on to the parent.
    // A press of another button disarms the tap.
    m_pressed = event->button() == Qt::LeftButton;
}

void ClearMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both be the left button and the release must fall inside, so sliding
    // off the entry cancels the tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_onTap)
        m_onTap();
}

ClearMenu::ClearMenu(CreatorBloc &bloc, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(menuPadding, menuPadding, menuPadding, menuPadding);
    layout->setSpacing(2);
    CreatorBloc *b = &bloc;
    layout->addWidget(new ClearMenuItem(
        QStringLiteral("Clear System"), QString::fromLatin1(clearSystemKey),
        [this, b] {
            b->add(CreatorCleared(CreatorClearType::system));
            close();
        },
        this));
    layout->addWidget(new ClearMenuItem(
        QStringLiteral("Clear System and Labels"), QString::fromLatin1(clearSystemLabelKey),
        [this, b] {
            b->add(CreatorCleared(CreatorClearType::systemLabel));
            close();
        },
        this));
    // Width is 200 + 12 = 212, height 72 + 2 + 12 = 86. The 2 repeats the layout spacing, so
    // another entry or spacing changes this sum as well.
    setFixedSize(ClearMenuItem::itemWidth + 2 * menuPadding, 2 * ClearMenuItem::itemHeight + 2 + 2 * menuPadding);
}

void ClearMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Raised: a soft shadow under the panel.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    // The shadow starts 1 right and 2 down while the panel stops 1 and 2 short, which leaves a
    // thin edge showing at the right and bottom.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, 0, 0), 6, 6);
    p.setBrush(QColor::fromRgba(panel));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, -1, -2), 6, 6);
}

void ClearMenu::close()
{
    if (auto *host = DialogHost::of(this))
        host->close();
}

DialogHost *ClearMenu::open(QWidget *context, CreatorBloc &bloc)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    if (auto *open = DialogHost::find(window, QString::fromLatin1(objectKey)))
        return open;
    auto *menu = new ClearMenu(bloc);
    DialogOptions options;
    options.barrier = Qt::transparent;
    // Uses the size fixed in the constructor: in a window 1280 wide, the left edge is 1280 - 20 -
    // 212 = 1048.
    options.position = QPoint(window->width() - right - menu->width(), top);
    return DialogHost::open(window, menu, options);
}
