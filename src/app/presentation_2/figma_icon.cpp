/*
 * Paints raster icons by name and wraps one in a box that reacts to hover and taps. Images are
 * decoded on first use into one process-wide cache, which has no lock and so belongs to the GUI
 * thread. The inner icon lets the mouse through, so the box itself receives the press and release
 * that make a tap.
 */
#include "presentation_2/figma_icon.h"

#include "presentation_2/theme.h"

#include <QEnterEvent>
#include <QHash>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace {

QHash<QString, QImage> &imageCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

}  // namespace

QString FigmaIcon::assetPath(const QString &name)
{
    return theme::asset::appIconFolder + name + QStringLiteral(".png");
}

QImage FigmaIcon::image(const QString &name)
{
    auto &cache = imageCache();
    auto it = cache.find(name);
    // A failed read is stored too, as a null image: a missing asset is tried once and then paints
    // nothing.
    if (it == cache.end())
        it = cache.insert(name, QImageReader(assetPath(name)).read());
    return *it;
}

FigmaIcon::FigmaIcon(QString name, int height, int width, QWidget *parent) : QWidget(parent), m_name(std::move(name))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(width, height);
}

void FigmaIcon::paintEvent(QPaintEvent *)
{
    const QImage img = image(m_name);
    if (img.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), img);
}

QString FigmaIconWithGesture::tooltipFor(const QString &name)
{
    return theme::text::iconTooltips().value(name);
}

FigmaIconWithGesture::FigmaIconWithGesture(QString name, int size, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    const int box = theme::size::gestureIconBox;
    setFixedSize(box, box);
    // Must come before the name is moved into the icon below.
    setToolTip(tooltipFor(name));
    m_icon = new FigmaIcon(std::move(name), size, size, this);
    // Centres the icon: a 20-unit icon in the 32-unit box sits at (32 - 20) / 2 = 6 on both axes.
    m_icon->move((box - size) / 2, (box - size) / 2);
}

void FigmaIconWithGesture::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(theme::colour::iconHover));
    p.drawRoundedRect(rect(), theme::size::gestureIconRadius, theme::size::gestureIconRadius);
}

void FigmaIconWithGesture::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void FigmaIconWithGesture::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void FigmaIconWithGesture::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void FigmaIconWithGesture::mouseReleaseEvent(QMouseEvent *event)
{
    // The release has to land inside the box, so dragging off before letting go cancels the tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tapped && m_onTap)
        m_onTap();
}
