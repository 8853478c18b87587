// Targets (Release): the blur of a 1920 x 1080 grab under 16 ms (one frame);
// an SvgIconButton repaint from the pixmap cache at least ten times faster
// than its first draw.
#include "bench_main.h"
#include "feature/widgets/svg_icon_button.h"
#include "feature/widgets/svg_picture.h"
#include "presentation_2/blur_helper.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// A full-HD window with something to blur: coloured panels and text.
std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(1920, 1080);
    // Four columns by three rows: panel 5 lands in column 1, row 1, at (480, 360). Each is 10
    // pixels smaller than its cell both ways, and the hues run from 0 to 330 in steps of 30.
    for (int i = 0; i < 12; ++i) {
        auto *panel = new QLabel(QStringLiteral("Panel %1").arg(i), window.get());
        panel->setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, QColor::fromHsv(i * 30, 160, 200));
        panel->setPalette(pal);
        panel->setGeometry((i % 4) * 480, (i / 4) * 360, 470, 350);
    }
    window->show();
    return window;
}

void BM_BlurOfAFullHdGrab(benchmark::State &state)
{
    auto window = makeWindow();
    // The window owns this child and deletes it. As the window is already shown, the child stays
    // hidden unless show() is called on it.
    auto *top = new QWidget(window.get());
    top->setGeometry(window->rect());
    // Grabbed once before the loop, so that only the blur is timed.
    const QImage grab = BlurHelper::grabBehind(top, window->rect());
    for (auto _ : state)
        benchmark::DoNotOptimize(BlurHelper::blur(grab, 7.0));
    state.counters["width"] = grab.width();
    state.counters["height"] = grab.height();
}
BENCHMARK(BM_BlurOfAFullHdGrab)->Unit(benchmark::kMillisecond);

// Here the grab is inside the timed loop; the difference from BM_BlurOfAFullHdGrab is what
// grabbing costs.
void BM_GrabAndBlurFullHd(benchmark::State &state)
{
    auto window = makeWindow();
    auto *top = new QWidget(window.get());
    top->setGeometry(window->rect());
    for (auto _ : state)
        benchmark::DoNotOptimize(BlurHelper::blur(BlurHelper::grabBehind(top, window->rect()), 7.0));
}
BENCHMARK(BM_GrabAndBlurFullHd)->Unit(benchmark::kMillisecond);

// What a paint of the blurred barrier costs: the blur scaled into the window.
void BM_DrawBlurredFullHd(benchmark::State &state)
{
    QImage grab(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    grab.fill(Qt::darkCyan);
    // Blurred ahead of the loop, which times just the painter's set-up, the smooth scaling to the
    // target's size and the painter's end.
    const QImage blurred = BlurHelper::blur(grab, 7.0);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target.rect(), blurred);
    }
}
BENCHMARK(BM_DrawBlurredFullHd)->Unit(benchmark::kMillisecond);

// The fill keeps translucent pixels from piling up over repeated paints. DrawChildren without
// DrawWindowBackground leaves the window background out of the figure. Both button benchmarks
// paint through here, so they carry the same overhead.
void paintButton(SvgIconButton &button, QImage &target)
{
    target.fill(Qt::transparent);
    button.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
}

void BM_SvgIconButtonFirstDraw(benchmark::State &state)
{
    SvgIconButtonSettings s;
    s.file = SvgFile::panelCompare;
    s.onPressed = [] {};
    SvgIconButton button(s);
    QImage target(button.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared on every pass, or all but the first would find the picture in the cache; the
        // clearing itself is timed too.
        SvgPictureCache::clear();
        paintButton(button, target);
    }
}
BENCHMARK(BM_SvgIconButtonFirstDraw)->Unit(benchmark::kMicrosecond);

void BM_SvgIconButtonRepaintFromCache(benchmark::State &state)
{
    SvgIconButtonSettings s;
    s.file = SvgFile::panelCompare;
    s.onPressed = [] {};
    SvgIconButton button(s);
    QImage target(button.size(), QImage::Format_ARGB32_Premultiplied);
    // Emptied and filled by one untimed paint, so the loop starts with the picture cached whatever
    // ran before.
    SvgPictureCache::clear();
    paintButton(button, target);
    for (auto _ : state)
        paintButton(button, target);
}
BENCHMARK(BM_SvgIconButtonRepaintFromCache)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. An empty
    // value counts as unset and becomes "offscreen"; a value already given is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}
