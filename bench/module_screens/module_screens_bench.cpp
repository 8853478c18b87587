// One faceplate frame at the module dialog's size: advance the scene, write
// a knob value and paint the board into an offscreen image.
#include "riv/riv_file.h"
#include "riv/riv_scene.h"
#include "riv/riv_writer.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
std::shared_ptr<const morvi::riv::File> faceplate()
{
    using morvi::riv::ControlSpec;
    morvi::riv::FaceplateSpec main{QStringLiteral("Main"), QSizeF(400, 250), 0xFF202020, {}};
    for (int i = 0; i < 6; ++i)
        main.controls.push_back({ControlSpec::Kind::Knob, QStringLiteral("k%1").arg(i), QRectF(10 + i * 64, 40, 56, 56), 0, 100, 50});
    for (int i = 0; i < 4; ++i)
        main.controls.push_back({ControlSpec::Kind::Meter, QStringLiteral("m%1").arg(i), QRectF(20 + i * 30, 120, 20, 120), 0, 1, 0});
    return morvi::riv::File::decode(morvi::riv::writeFaceplates({main}));
}

void BM_BoardFrame843x526(benchmark::State &state)
{
    auto scene = morvi::riv::createScene(faceplate());
    QImage target(843, 526, QImage::Format_ARGB32_Premultiplied);
    double v = 0;
    for (auto _ : state) {
        v = v >= 100 ? 0 : v + 1;
        scene->setNumber(QStringLiteral("k0"), v);
        scene->setNumber(QStringLiteral("m0"), v / 100);
        scene->advance(1.0 / 60);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        scene->draw(p, QRectF(target.rect()), morvi::riv::Fit::Contain);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_BoardFrame843x526)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
