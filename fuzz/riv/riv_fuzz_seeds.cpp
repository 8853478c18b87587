// Writes the seed corpus: our own fixture files, one per feature of the subset.

#include <QDir>
#include <QFile>

#include <cstdio>

#include "riv/riv_writer.h"

using namespace morvi::riv;

namespace {

// WriteOnly truncates, so running the tool again replaces the earlier seeds.
void save(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Two artboards with the same three controls, differing only in name: the second is copied from
// the first once that is complete, then renamed.
QByteArray controls()
{
    FaceplateLayout face;
    face.artboard = QStringLiteral("Face");
    face.size = QSizeF(200, 100);
    ControlLayout knob{ControlLayout::Kind::Knob, QStringLiteral("Gain"), QRectF(10, 10, 50, 50), 0, 10, 5, 100};
    ControlLayout sw{ControlLayout::Kind::Switch, QStringLiteral("Phase"), QRectF(70, 10, 40, 20)};
    ControlLayout meter{ControlLayout::Kind::Meter, QStringLiteral("Level"), QRectF(150, 10, 10, 80)};
    face.controls = {knob, sw, meter};
    FaceplateLayout second = face;
    second.artboard = QStringLiteral("Second");
    return writeFaceplates({face, second}, 7);
}

// The numbers returned by earlier calls are handed to later ones, so the order matters: node n is
// given to the shape, to the clipping and to the keyed rotation.
QByteArray drawing()
{
    Builder b;
    b.artboard("Paint", 120, 80, 0.5, 0.5);
    b.solidColor(b.fill(0), 0xffffffff);
    const int n = b.node(0, 0, 0, 0.3);
    const int s = b.shape(n);
    b.rectangle(s, 40, 30, 6);
    b.ellipse(s, 20, 20);
    const int path = b.pointsPath(s, true);
    b.straightVertex(path, -30, -20, 4);
    b.cubicVertex(path, QPointF(30, -20), QPointF(20, -30), QPointF(40, -10));
    b.straightVertex(path, 0, 30);
    const int g = b.linearGradient(b.fill(s, 2), QPointF(-20, 0), QPointF(20, 0));
    b.gradientStop(g, 0xffff0000, 0);
    b.gradientStop(g, 0xff0000ff, 1);
    const int st = b.stroke(s, 4, 1, 1);
    const int r = b.radialGradient(st, QPointF(0, 0), QPointF(10, 0));
    b.gradientStop(r, 0xff00ff00, 0.5);
    b.trimPath(st, 0.2, 0.8, 0.1, 2);
    const int clip = b.shape(0);
    b.ellipse(clip, 50, 50);
    b.clippingShape(n, clip);
    // Made before the animation because the first key frame takes its number; the second key frame
    // is given none. The rotation goes from 0 to 6.28, just under 2 pi.
    const int ease = b.cubicEase(0.2, 0.8, 0.4, 1);
    b.animation("spin", 30, 30, LoopMode::PingPong);
    b.keyed(n, Key::Rotation);
    b.keyFrame(0, 0, 2, ease);
    b.keyFrame(30, 6.28);
    b.stateMachine("sm");
    // Kept until the end, where the condition added after the last transition refers to it.
    const int t = b.triggerInput("go");
    b.layer("l");
    b.entryState();
    b.transition(3);
    b.exitState();
    b.anyState();
    b.animationState(0);
    b.transition(1, 50, TransitionFlag::EnableExitTime, 200);
    b.triggerCondition(t);
    return b.bytes();
}

}  // namespace

int main(int argc, char **argv)
{
    // Exactly one argument is needed; otherwise nothing is written and the exit code is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: riv_fuzz_seeds DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Must precede the saves, since QFile does not create directories. It makes missing parents
    // too and accepts a directory that exists.
    QDir().mkpath(dir);
    save(dir, QStringLiteral("controls.riv"), controls());
    save(dir, QStringLiteral("drawing.riv"), drawing());
    return 0;
}
