/*
 * Shows a blurred still picture of what lies behind a widget, with the child on top. Showing the
 * widget, or resizing it while visible, runs refresh, which maps its rectangle into the window,
 * grabs what is stacked below, blurs it and stores the result; paintEvent only stretches that
 * stored image. The blur shrinks the image, averages along rows, transposes, averages along rows
 * again for the other direction and transposes back. Changes below the widget do not show until
 * refresh runs again.
 */
#include "presentation_2/blur_helper.h"

#include "presentation_2/theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass along rows: out[x] = mean of in[x - r .. x + r], edges clamped.
// Pixels are premultiplied ARGB, so the four channels average independently.
void boxPassRows(const quint32 *in, quint32 *out, int width, int height, int r)
{
    const int n = 2 * r + 1;
    for (int y = 0; y < height; ++y) {
        const quint32 *row = in + std::size_t(y) * width;
        quint32 *dst = out + std::size_t(y) * width;
        // The sums are unsigned, so subtracting wraps modulo 2^32. The result is still right
        // because the pixel taken out was added before.
        quint32 s[4] = {0, 0, 0, 0};
        auto add = [&](quint32 px, int sign) {
            s[0] += sign * int(px >> 24);
            s[1] += sign * int((px >> 16) & 0xFF);
            s[2] += sign * int((px >> 8) & 0xFF);
            s[3] += sign * int(px & 0xFF);
        };
        // Fills the window for x = 0; positions left of the row repeat its first pixel. With r = 1
        // and a channel of 10, 20, 30 the sum starts at 10 + 10 + 20 = 40, so the first output is
        // 40 / 3 = 13.
        for (int i = -r; i <= r; ++i)
            add(row[std::clamp(i, 0, width - 1)], 1);
        for (int x = 0; x < width; ++x) {
            dst[x] = ((s[0] / n) << 24) | ((s[1] / n) << 16) | ((s[2] / n) << 8) | (s[3] / n);
            // Slides the window one pixel, so the cost per pixel does not grow with r. In the same
            // example 30 comes in and 10 goes out: 40 + 30 - 10 = 60, and the second output is 20.
            add(row[std::min(x + r + 1, width - 1)], 1);
            add(row[std::max(x - r, 0)], -1);
        }
    }
}

// Averages factor x factor blocks (premultiplied, so channels average alike).
void downscale(const QImage &src, int factor, quint32 *out, int width, int height)
{
    if (factor == 1) {
        for (int y = 0; y < height; ++y)
            std::copy_n(reinterpret_cast<const quint32 *>(src.constScanLine(y)), width, out + std::size_t(y) * width);
        return;
    }
    const int n = factor * factor;
    // Four channel sums for each output column. The source is read line by line in memory order,
    // and the sums are divided once all lines of a block row are in.
    std::vector<quint32> sums(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const quint32 *line = reinterpret_cast<const quint32 *>(src.constScanLine(y * factor + dy));
            for (int x = 0; x < width; ++x) {
                quint32 *acc = &sums[std::size_t(x) * 4];
                for (int dx = 0; dx < factor; ++dx) {
                    const quint32 px = line[x * factor + dx];
                    acc[0] += px >> 24;
                    acc[1] += (px >> 16) & 0xFF;
                    acc[2] += (px >> 8) & 0xFF;
                    acc[3] += px & 0xFF;
                }
            }
        }
        quint32 *dst = out + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const quint32 *acc = &sums[std::size_t(x) * 4];
            dst[x] = ((acc[0] / n) << 24) | ((acc[1] / n) << 16) | ((acc[2] / n) << 8) | (acc[3] / n);
        }
    }
}

// Turns rows into columns so that boxPassRows can serve both directions; out has rows of `height`
// pixels. In a 4 x 3 image the pixel at x = 2, y = 1 moves from index 6 to 2 * 3 + 1 = 7. Working
// in tiles keeps reads and writes close together in memory, which spares the cache on large
// images.
void transpose(const quint32 *in, quint32 *out, int width, int height)
{
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile)
        for (int x0 = 0; x0 < width; x0 += tile)
            for (int y = y0; y < std::min(y0 + tile, height); ++y)
                for (int x = x0; x < std::min(x0 + tile, width); ++x)
                    out[std::size_t(x) * height + y] = in[std::size_t(y) * width + x];
}

}  // namespace

BlurHelper::BlurHelper(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("blur_helper"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes this widget the child's parent, and so its owner. A null child is allowed
    // and leaves just the blurred picture.
    if (m_child)
        layout->addWidget(m_child);
}

void BlurHelper::refresh()
{
    QWidget *w = window();
    // A widget that is its own window has nothing of that window behind it, so the stored picture
    // stays as it was.
    if (!w || w == this)
        return;
    const QRect area(mapTo(w, QPoint(0, 0)), size());
    m_blurred = blur(grabBehind(this, area), theme::size::blurSigma);
    update();
}

void BlurHelper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void BlurHelper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No picture is taken while hidden, as showEvent takes one anyway.
    if (isVisible())
        refresh();
}

void BlurHelper::paintEvent(QPaintEvent *)
{
    if (m_blurred.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_blurred);
}

QImage BlurHelper::grabBehind(const QWidget *widget, const QRect &area)
{
    QWidget *w = widget->window();
    const qreal dpr = w->devicePixelRatioF();
    // The image is sized in device pixels. Its ratio is set before a painter opens on it, so that
    // the painter works in logical units.
    QImage image((area.size() * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A window without a background of its own shows its palette's.
    image.fill(w->palette().color(QPalette::Window));
    if (area.isEmpty())
        return image;
    // The direct child of the window that holds the widget: everything
    // stacked from it upwards is in front of what we want.
    const QWidget *top = widget;
    while (top->parentWidget() && top->parentWidget() != w)
        top = top->parentWidget();
    QPainter p(&image);
    p.translate(-area.topLeft());
    // Just the window's own background: with DrawChildren the render would also include this
    // widget and whatever is in front of it.
    w->render(&p, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    // Qt keeps child widgets in stacking order, lowest first, so painting in list order layers
    // them as on screen and the loop can stop at `top`.
    for (QObject *o : w->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        if (!c || c->isWindow())
            continue;
        if (c == top)
            break;
        if (!c->isVisible() || !c->geometry().intersects(area))
            continue;
        // The region is the area in the child's own coordinates, cut to its bounds: for an area at
        // (100, 50) and a child at (80, 40) it starts at (20, 10).
        c->render(&p, c->pos(), QRegion(area.translated(-c->pos()).intersected(c->rect())),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}

QImage BlurHelper::blur(const QImage &source, double sigma)
{
    if (source.isNull() || sigma <= 0)
        return source;
    const qreal dpr = source.devicePixelRatio();
    // Sigma comes in logical pixels, while the passes work on device pixels.
    double s = sigma * dpr;
    // A wide blur loses nothing at a lower resolution: work at 1/2 or 1/4
    // size while the remaining sigma stays above 1.5 pixels.
    int factor = 1;
    // With sigma 7 at ratio 1, 7 / 2 = 3.5 and 7 / 4 = 1.75 both pass, so the factor is 4 and a
    // sigma of 1.75 is left for the box passes.
    while (s / (factor * 2) >= 1.5 && factor < 4)
        factor *= 2;
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = std::max(1, src.width() / factor), height = std::max(1, src.height() / factor);
    std::vector<quint32> a(std::size_t(width) * height), b(a.size());
    downscale(src, factor, a.data(), width, height);
    s /= factor;
    // Three box passes approximate the Gaussian.
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * s * s + 1.0) - 1.0) / 2.0)));
    // Each pass reads a and writes b; the swap puts the newest result back in a.
    for (int pass = 0; pass < 3; ++pass) {
        boxPassRows(a.data(), b.data(), width, height, r);
        std::swap(a, b);
    }
    transpose(a.data(), b.data(), width, height);
    // The roles are reversed here: the transposed image is in b, so b is read and is again the
    // newest after each swap. Width and height change places too.
    for (int pass = 0; pass < 3; ++pass) {
        boxPassRows(b.data(), a.data(), height, width, r);
        std::swap(a, b);
    }
    transpose(b.data(), a.data(), height, width);
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::copy_n(a.begin() + std::size_t(y) * width, width, reinterpret_cast<quint32 *>(out.scanLine(y)));
    // Left at the lower resolution: it is drawn scaled (smoothly) into the
    // same logical area, which costs less than scaling it here.
    out.setDevicePixelRatio(dpr * double(width) / double(src.width()));
    // For a source 400 pixels wide at ratio 2 and factor 4, the result is 100 pixels wide at ratio
    // 0.5: still 200 logical pixels.
    return out;
}
