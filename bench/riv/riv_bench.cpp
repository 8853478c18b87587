// Figures to watch for the faceplate runtime: decode time of a faceplate-sized
// file, draw time of one artboard at dashboard size, and frames per second of
// advancing and drawing a faceplate whose knob is moving.

#include "bench_main.h"
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "riv/riv_scene.h"
#include "riv/riv_writer.h"

using namespace morvi::riv;

namespace {

// The same 8:5 shape as the 640 x 400 artboard below, so Contain scales by 0.625 both ways and
// leaves no empty border.
constexpr int kDashboardWidth = 400;
constexpr int kDashboardHeight = 250;

// A module-like faceplate: a row of knobs, a few switches and two meters.
QByteArray faceplate()
{
    FaceplateLayout face;
    face.artboard = QStringLiteral("Channel");
    face.size = QSizeF(640, 400);
    for (int i = 0; i < 8; ++i) {
        ControlLayout knob;
        knob.kind = ControlLayout::Kind::Knob;
        knob.input = QStringLiteral("Knob %1").arg(i);
        knob.box = QRectF(20 + i * 75, 40, 60, 60);
        // At 1/60 s a step, 100 ms is six steps, so in the moving-knob benchmark a transition is
        // still under way when the next value arrives.
        knob.transitionMs = 100;
        face.controls.push_back(knob);
    }
    for (int i = 0; i < 4; ++i) {
        ControlLayout sw;
        sw.kind = ControlLayout::Kind::Switch;
        sw.input = QStringLiteral("Switch %1").arg(i);
        sw.box = QRectF(20 + i * 75, 160, 50, 25);
        face.controls.push_back(sw);
    }
    for (int i = 0; i < 2; ++i) {
        ControlLayout meter;
        meter.kind = ControlLayout::Kind::Meter;
        meter.input = QStringLiteral("Meter %1").arg(i);
        meter.box = QRectF(560 + i * 30, 160, 20, 200);
        face.controls.push_back(meter);
    }
    return writeFaceplates({face});
}

// The bytes are written once outside the loop, so only decoding is timed; iterations times file
// size then gives the throughput.
void BM_DecodeFaceplate(benchmark::State &state)
{
    const QByteArray bytes = faceplate();
    for (auto _ : state) {
        auto file = File::decode(bytes);
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeFaceplate);

// The scene is never advanced or changed here, so the figure is the cost of drawing alone.
void BM_DrawFaceplate(benchmark::State &state)
{
    auto scene = createScene(File::decode(faceplate()));
    QImage image(kDashboardWidth, kDashboardHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The image is reused, so it is cleared first; otherwise translucent edges would build up
        // from frame to frame.
        image.fill(Qt::transparent);
        QPainter p(&image);
        scene->draw(p, QRectF(0, 0, kDashboardWidth, kDashboardHeight), Fit::Contain);
    }
}
BENCHMARK(BM_DrawFaceplate)->Unit(benchmark::kMicrosecond);

// Compare with BM_DrawFaceplate: the difference is the cost of setting one input and advancing,
// plus whatever the moving knob adds to the drawing.
void BM_AdvanceAndDrawMovingKnob(benchmark::State &state)
{
    auto scene = createScene(File::decode(faceplate()));
    QImage image(kDashboardWidth, kDashboardHeight, QImage::Format_ARGB32_Premultiplied);
    double value = 0;
    for (auto _ : state) {
        // Cycles through 101 values, 0 to 100, so the knob gets a new target in every frame.
        value = value >= 100 ? 0 : value + 1;
        scene->setNumber(QStringLiteral("Knob 0"), value);
        // Scene time moves by a fixed 1/60 s however long the frame really took, so the animation
        // work does not depend on the machine's speed.
        scene->advance(1.0 / 60);
        image.fill(Qt::transparent);
        QPainter p(&image);
        scene->draw(p, QRectF(0, 0, kDashboardWidth, kDashboardHeight), Fit::Contain);
    }
    // kIsRate divides the count by the measured seconds: 6000 iterations in 2 s are reported as
    // 3000 frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdvanceAndDrawMovingKnob)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    return morvi::bench::runMain(argc, argv);
}
