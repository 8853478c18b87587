/*
 * Builds small .riv files in memory, draws them into a QImage and compares chosen pixels with
 * colours worked out by hand from the geometry. A Builder writes the objects and hands back
 * component ids, File::decode reads the bytes, and an ArtboardInstance made from the file draws
 * itself through a QPainter. Component 0 is the artboard, so b.fill(0) paints its backdrop and
 * b.shape(0, x, y) hangs a shape directly from it. Later tests draw sample files, feed in extreme
 * animated values, and redraw only the area reported as changed.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "riv/riv_animation.h"
#include "riv/riv_artboard.h"
#include "riv/riv_scene.h"
#include "riv/riv_writer.h"
#include "riv_test_support.h"

using namespace morvi::riv;

namespace {

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kGreen = 0xff00ff00;

// The box handed to draw is the whole image, so probe coordinates are image pixels and the
// background shows wherever the artboard does not reach. A decoding failure is reported with
// EXPECT, because the ASSERT macros return without a value and cannot be used in a function that
// returns an image; the caller then gets the plain background.
QImage render(const QByteArray &bytes, QSize size, Fit fit = Fit::Contain, Alignment alignment = {}, QRgb background = kBlack)
{
    auto file = File::decode(bytes);
    EXPECT_TRUE(file);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    if (!file)
        return image;
    auto artboard = ArtboardInstance::create(file);
    QPainter p(&image);
    artboard->draw(p, QRectF(QPointF(0, 0), QSizeF(size)), fit, alignment);
    return image;
}

// A 100 x 50 white artboard with a red 50 x 25 rectangle in its middle.
QByteArray redRectangle()
{
    Builder b;
    b.artboard("Rect", 100, 50);
    b.solidColor(b.fill(0), kWhite);
    // The shape's position is the rectangle's centre, so the red covers x 25..75 and y 12.5..37.5
    // of the artboard.
    const int s = b.shape(0, 50, 25);
    b.rectangle(s, 50, 25);
    b.solidColor(b.fill(s), kRed);
    return b.bytes();
}

struct Probe {
    int x, y;
    QRgb colour;
};

// The checks are non-fatal, so one wrong pixel does not hide the others. std::hex is sent after
// the coordinates, which therefore print in decimal while the colours print in hex.
void expectPixels(const QImage &image, const std::vector<Probe> &probes, const char *what)
{
    for (const Probe &p : probes)
        EXPECT_TRUE(near(image.pixel(p.x, p.y), p.colour))
            << what << " at " << p.x << "," << p.y << ": got " << std::hex << image.pixel(p.x, p.y) << " want " << p.colour;
}

}  // namespace

// Contain takes the smaller of 200/100 and 200/50, so 2, and Cover the larger, 4. For this wide
// artboard FitWidth matches Contain and FitHeight matches Cover. ScaleDown matches None because
// the contained scale of 2 would enlarge the artboard, so it stays at 1.
TEST(RivDraw, EachFitPlacesTheArtboardInTheBox)
{
    struct Case {
        Fit fit;
        const char *name;
        std::vector<Probe> probes;
    };
    // Box 200 x 200; the artboard is 100 x 50 with the red rectangle at its centre.
    const std::vector<Case> cases = {
        // scale 2: 200 x 100 at y 50..150, red at x 50..150, y 75..125
        {Fit::Contain, "contain", {{100, 100, kRed}, {5, 5, kBlack}, {5, 195, kBlack}, {20, 60, kWhite}, {160, 100, kWhite}}},
        {Fit::FitWidth, "fitWidth", {{100, 100, kRed}, {5, 5, kBlack}, {20, 60, kWhite}}},
        // 2 x 4: the artboard fills the box, red at x 50..150, y 50..150
        {Fit::Fill, "fill", {{100, 100, kRed}, {5, 5, kWhite}, {100, 55, kRed}, {100, 45, kWhite}}},
        // scale 4: 400 x 200 centred, red at x 0..200, y 50..150
        {Fit::Cover, "cover", {{100, 100, kRed}, {5, 5, kWhite}, {5, 100, kRed}}},
        {Fit::FitHeight, "fitHeight", {{100, 100, kRed}, {5, 5, kWhite}, {5, 100, kRed}}},
        // scale 1: artboard at 50..150 x 75..125, red at 75..125 x 87..112
        {Fit::None, "none", {{100, 100, kRed}, {20, 20, kBlack}, {60, 80, kWhite}, {100, 130, kBlack}}},
        {Fit::ScaleDown, "scaleDown", {{100, 100, kRed}, {20, 20, kBlack}, {60, 80, kWhite}}},
    };
    const QByteArray bytes = redRectangle();
    for (const Case &c : cases)
        expectPixels(render(bytes, QSize(200, 200), c.fit), c.probes, c.name);
}

// Alignment shares out the space left over, from -1 to 1 on each axis. Contained, the artboard is
// 100 high in a box of 200: -1 puts the spare 100 pixels below it and 1 puts them above, which
// moves the centre of the red from y 50 to y 150.
TEST(RivDraw, AlignmentMovesTheArtboardInsideTheBox)
{
    const QByteArray bytes = redRectangle();
    // Contained at the top: the artboard takes y 0..100.
    expectPixels(render(bytes, QSize(200, 200), Fit::Contain, Alignment{0, -1}), {{100, 50, kRed}, {100, 150, kBlack}, {5, 5, kWhite}},
                 "top");
    expectPixels(render(bytes, QSize(200, 200), Fit::Contain, Alignment{0, 1}), {{100, 150, kRed}, {100, 50, kBlack}}, "bottom");
    // Scaled down to nothing bigger than itself, at the left.
    expectPixels(render(bytes, QSize(200, 200), Fit::None, Alignment{-1, 0}), {{50, 100, kRed}, {5, 100, kWhite}, {150, 100, kBlack}},
                 "left");
}

// An origin of 0.5, 0.5 puts content coordinate (0, 0) at pixel (50, 50), so the square covers
// 40..60. The backdrop must still start at the artboard's corner: a fill shifted along with the
// content would leave (5, 5) black.
TEST(RivDraw, OriginOfTheArtboardShiftsItsContent)
{
    Builder b;
    b.artboard("Centred", 100, 100, 0.5, 0.5);
    b.solidColor(b.fill(0), kWhite);
    const int s = b.shape(0, 0, 0);  // at the content origin: the artboard's centre
    b.rectangle(s, 20, 20);
    b.solidColor(b.fill(s), kRed);
    expectPixels(render(b.bytes(), QSize(100, 100)), {{50, 50, kRed}, {30, 50, kWhite}, {5, 5, kWhite}}, "origin");
}

TEST(RivDraw, ShapesPathsAndFillRules)
{
    Builder b;
    b.artboard("Shapes", 300, 100);
    b.solidColor(b.fill(0), kWhite);
    // Ellipse at (50,50), 80 wide: corners of its box stay white.
    const int e = b.shape(0, 50, 50);
    // The radius is 40. (50, 12) is 38 from the centre and red, while (15, 15) is over 49 away and
    // white although it lies inside the 80 x 80 box.
    b.ellipse(e, 80, 80);
    b.solidColor(b.fill(e), kRed);
    // Triangle of straight vertices.
    const int t = b.shape(0, 100, 0);
    const int tp = b.pointsPath(t, true);
    b.straightVertex(tp, 10, 90);
    b.straightVertex(tp, 90, 90);
    b.straightVertex(tp, 50, 10);
    b.solidColor(b.fill(t), kBlue);
    // Two nested squares filled even-odd: a hole in the middle.
    const int sq = b.shape(0, 250, 50);
    b.rectangle(sq, 80, 80);
    b.rectangle(sq, 40, 40);
    // Rule 1 is even-odd: a point in the inner square, x 230..270, lies within two outlines and
    // stays unfilled.
    b.solidColor(b.fill(sq, 1), kGreen);
    // Image and artboard are both 300 x 100, so Fill scales by 1 and the probes read as artboard
    // coordinates.
    const QImage img = render(b.bytes(), QSize(300, 100), Fit::Fill);
    expectPixels(img,
                 {{50, 50, kRed},
                  {15, 15, kWhite},
                  {85, 85, kWhite},
                  {50, 12, kRed},
                  {150, 80, kBlue},
                  {115, 20, kWhite},
                  {185, 20, kWhite},
                  {215, 15, kGreen},
                  {250, 50, kWhite},
                  {205, 50, kWhite}},
                 "shapes");
}

// With rule 0 the two outlines add up in the middle instead of cancelling. This artboard has no
// fill, so (5, 5), outside the outer square's 10..90, keeps the black that render put there.
TEST(RivDraw, NonZeroFillsNestedSquaresWhole)
{
    Builder b;
    b.artboard("NZ", 100, 100);
    const int sq = b.shape(0, 50, 50);
    b.rectangle(sq, 80, 80);
    b.rectangle(sq, 40, 40);
    b.solidColor(b.fill(sq, 0), kGreen);
    expectPixels(render(b.bytes(), QSize(100, 100)), {{50, 50, kGreen}, {20, 20, kGreen}, {5, 5, kBlack}}, "nonzero");
}

// A vertex radius rounds the corners of a closed path only; the ends of an
// open path stay where they are.
TEST(RivDraw, VertexRadiusRoundsClosedCorners)
{
    Builder b;
    b.artboard("Radius", 200, 100);
    b.solidColor(b.fill(0), kWhite);
    // The first pass adds a closed path on the left, the second the same four vertices as an open
    // path 100 to the right. Filling joins the open path's ends with a straight line, so both
    // cover the same square apart from their corners.
    for (int open = 0; open < 2; ++open) {
        const int s = b.shape(0, 100.0 * open, 0);
        const int p = b.pointsPath(s, open == 0);
        // A corner of radius 30 at (10, 10) curves round (40, 40). (13, 13) is about 38 from
        // there, so it is cut off on the closed path, yet (113, 13), beside the open path's first
        // vertex, must be red. The middle vertices of the open path are still rounded, as (187,
        // 87) shows.
        b.straightVertex(p, 10, 10, 30);
        b.straightVertex(p, 90, 10, 30);
        b.straightVertex(p, 90, 90, 30);
        b.straightVertex(p, 10, 90, 30);
        b.solidColor(b.fill(s), kRed);
    }
    expectPixels(render(b.bytes(), QSize(200, 100)),
                 {{50, 50, kRed},
                  {13, 13, kWhite},
                  {50, 12, kRed},
                  {87, 87, kWhite},
                  {150, 50, kRed},
                  {113, 13, kRed},
                  {113, 87, kRed},
                  {187, 87, kWhite}},
                 "radius");
}

TEST(RivDraw, RoundedCornersAndCubicVertices)
{
    Builder b;
    b.artboard("Round", 200, 100);
    b.solidColor(b.fill(0), kWhite);
    const int r = b.shape(0, 50, 50);
    b.rectangle(r, 80, 80, 30);
    b.solidColor(b.fill(r), kRed);
    // A lens of two cubic vertices bulging well beyond their straight line.
    const int c = b.shape(0, 100, 0);
    const int cp = b.pointsPath(c, true);
    // The control points lie at y 10 and y 90. Halfway along, the upper curve is at (50 + 3 x 10 +
    // 3 x 10 + 50) / 8 = 20, so the lens spans y 20..80 there: (150, 30) is blue and (150, 5)
    // white.
    b.cubicVertex(cp, QPointF(10, 50), QPointF(10, 90), QPointF(10, 10));
    b.cubicVertex(cp, QPointF(90, 50), QPointF(90, 10), QPointF(90, 90));
    b.solidColor(b.fill(c), kBlue);
    expectPixels(render(b.bytes(), QSize(200, 100)),
                 {{50, 50, kRed}, {13, 13, kWhite}, {50, 12, kRed}, {150, 50, kBlue}, {150, 30, kBlue}, {150, 5, kWhite}}, "round");
}

TEST(RivDraw, StrokesTrimPathsAndDrawOrder)
{
    Builder b;
    b.artboard("Strokes", 200, 100);
    b.solidColor(b.fill(0), kWhite);
    // A ring: stroke only, centre stays white.
    const int ring = b.shape(0, 50, 50);
    b.ellipse(ring, 60, 60);
    // A stroke is centred on its outline: radius 30 with thickness 10 paints from 25 to 35, and
    // (20, 50) is in the middle of that band.
    b.solidColor(b.stroke(ring, 10), kBlue);
    // A horizontal line trimmed to its first half.
    const int line = b.shape(0, 100, 50);
    const int lp = b.pointsPath(line, false);
    b.straightVertex(lp, 10, 0);
    b.straightVertex(lp, 90, 0);
    const int st = b.stroke(line, 10);
    b.solidColor(st, kRed);
    // The trim hangs from the stroke, not from the path. The line runs x 110..190, and keeping 0
    // to 0.5 leaves 110..150, hence red at 120 and white at 170.
    b.trimPath(st, 0, 0.5);
    // Overlap: the earlier shape in the stream is drawn on top.
    const int top = b.shape(0, 150, 20);
    b.rectangle(top, 20, 20);
    b.solidColor(b.fill(top), kGreen);
    // This square covers x 135..165 and the green one 140..160. Painting in stream order would
    // bury the green completely; (138, 20) lies in the strip that only the larger square reaches.
    const int under = b.shape(0, 150, 20);
    b.rectangle(under, 30, 30);
    b.solidColor(b.fill(under), kRed);
    expectPixels(
        render(b.bytes(), QSize(200, 100)),
        {{50, 50, kWhite}, {20, 50, kBlue}, {50, 20, kBlue}, {120, 50, kRed}, {170, 50, kWhite}, {150, 20, kGreen}, {138, 20, kRed}},
        "strokes");
}

TEST(RivDraw, GradientsOpacityHiddenAndClipping)
{
    Builder b;
    b.artboard("Paint", 400, 100);
    b.solidColor(b.fill(0), kWhite);
    const int lin = b.shape(0, 50, 50);
    b.rectangle(lin, 100, 100);
    // Gradient points are in the shape's own space, so -50..50 becomes x 0..100 on the artboard.
    // Pixel 99 is a trace short of pure blue, so an exact comparison would fail.
    const int lg = b.linearGradient(b.fill(lin), QPointF(-50, 0), QPointF(50, 0));
    b.gradientStop(lg, kRed, 0);
    b.gradientStop(lg, kBlue, 1);
    const int rad = b.shape(0, 150, 50);
    b.rectangle(rad, 100, 100);
    // The distance between the two points is the radius, 50. (199, 2) is over 68 from the centre
    // and takes the colour of the stop at 1. The stops have to be put in offset order before use,
    // since the centre must come out green though blue is written first.
    const int rg = b.radialGradient(b.fill(rad), QPointF(0, 0), QPointF(50, 0));
    b.gradientStop(rg, kBlue, 1);  // stops given out of order
    b.gradientStop(rg, kGreen, 0);
    // Half-transparent node: black over white gives mid grey.
    const int faint = b.node(0, 250, 50);
    // last() is the object just written, so this has to come before the next shape is added. The
    // opacity sits on the node, and the shape below it must inherit it.
    b.last().set(Key::Opacity, 0.5);
    const int fs = b.shape(faint);
    b.rectangle(fs, 40, 40);
    b.solidColor(b.fill(fs), kBlack);
    // A hidden shape draws nothing.
    const int hidden = b.shape(0, 250, 90);
    // Flag value 1 hides the drawable. It covers x 240..260 and y 80..100, so (250, 95) would be
    // red if the flag were ignored.
    b.last().set(Key::DrawableFlags, 1);
    b.rectangle(hidden, 20, 20);
    b.solidColor(b.fill(hidden), kRed);
    // A big red square clipped to a small circle.
    const int holder = b.node(0, 350, 50);
    const int clipSource = b.shape(0, 350, 50);
    b.ellipse(clipSource, 40, 40);
    // The clip hangs from the holder and limits what is drawn beneath it. Its source circle,
    // radius 20, lives outside the holder and has no paint of its own. The red square covers x
    // 300..400, so white at (320, 20), 42 from the centre, shows that it was cut.
    b.clippingShape(holder, clipSource);
    const int big = b.shape(holder);
    b.rectangle(big, 100, 100);
    b.solidColor(b.fill(big), kRed);
    const QImage img = render(b.bytes(), QSize(400, 100), Fit::Fill, {}, kBlack);
    expectPixels(img,
                 {{0, 50, kRed},
                  {99, 50, kBlue},
                  {150, 50, kGreen},
                  {199, 2, kBlue},
                  {250, 50, 0xff808080},
                  {250, 95, kWhite},
                  {350, 50, kRed},
                  {320, 20, kWhite}},
                 "paint");
}

TEST(RivDraw, RotationAndScaleOfNodes)
{
    Builder b;
    b.artboard("Turn", 100, 100);
    b.solidColor(b.fill(0), kWhite);
    // A bar pointing up from the centre, turned a quarter clockwise: it points right.
    const int n = b.node(0, 50, 50, std::numbers::pi / 2);
    const int s = b.shape(n);
    // The last two arguments put the rectangle's origin at the middle of its bottom edge, so
    // unturned it spans x -5..5 and y -40..0. The turn maps (0, -40) to (40, 0), and the bar
    // covers x 50..90. (50, 20) catches a missing turn and (20, 50) a turn the wrong way.
    b.rectangle(s, 10, 40, 0, 0.5, 1.0);
    b.solidColor(b.fill(s), kRed);
    expectPixels(render(b.bytes(), QSize(100, 100)), {{80, 50, kRed}, {50, 20, kWhite}, {20, 50, kWhite}}, "turned");
}

TEST(RivDraw, SamplesDrawSomething)
{
    for (const char *name : {"volume_bars.riv", "radio_button_example.riv", "stroke_name_test.riv"}) {
        const QByteArray bytes = readRivSample(QString::fromLatin1(name));
        // GTEST_SKIP returns from the whole test, so the first absent sample also leaves out those
        // after it.
        if (bytes.isEmpty()) {
            GTEST_SKIP() << "sample files not present";
        }
        auto file = File::decode(bytes);
        ASSERT_TRUE(file) << name;
        auto scene = createScene(file);
        ASSERT_TRUE(scene) << name;
        QImage img(256, 256, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            scene->draw(p, QRectF(0, 0, 256, 256), Fit::Contain);
        }
        // Every fourth pixel each way gives 64 x 64 = 4096 samples. On a transparent start, any
        // alpha above 0 means that something was drawn.
        int painted = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4)
                painted += qAlpha(img.pixel(x, y)) > 0;
        EXPECT_GT(painted, 50) << name;
    }
}

TEST(RivDraw, StrokeSampleShowsItsGreyFillAndWhiteStroke)
{
    const QByteArray bytes = readRivSample("stroke_name_test.riv");
    if (bytes.isEmpty()) {
        GTEST_SKIP() << "sample files not present";
    }
    QImage img = render(bytes, QSize(500, 500), Fit::Contain, {}, kBlack);
    // Every fifth pixel each way gives 10000 samples. The bounds are loose: enough of each colour
    // to show that both paints were drawn, without fixing where.
    int grey = 0, white = 0;
    for (int y = 0; y < 500; y += 5)
        for (int x = 0; x < 500; x += 5) {
            grey += near(img.pixel(x, y), 0xff747474, 2);
            white += near(img.pixel(x, y), kWhite, 2);
        }
    EXPECT_GT(grey, 100);
    EXPECT_GT(white, 100);
}

TEST(RivDraw, AnimatedNonsenseValuesDrawSafely)
{
    // Keyframes may set any property to any float, including NaN and huge values.
    Builder b;
    b.artboard("Wild", 100, 100);
    b.solidColor(b.fill(0), kWhite);
    const int holder = b.node(0, 50, 50);
    const int s = b.shape(holder);
    b.rectangle(s, 40, 40);
    const int fill = b.fill(s);
    const int colour = b.solidColor(fill, kRed);
    const int st = b.stroke(s, 4);
    b.solidColor(st, kBlue);
    const int trim = b.trimPath(st, 0, 1);
    const int clip = b.clippingShape(holder, s);
    // The animation has to be the last thing in the shared builder, because the keyed property and
    // keyframe added to each copy go into the animation written before them.
    b.animation("wild", 60, 60);
    const double nan = std::nan("");
    const std::vector<std::pair<int, std::uint16_t>> targets = {
        {s, Key::DrawableFlags}, {s, Key::BlendMode},     {fill, Key::PaintBlendMode}, {fill, Key::FillRule},
        {trim, Key::TrimMode},   {clip, Key::ClipSource}, {colour, Key::ColorValue},   {holder, Key::X},
        {holder, Key::ScaleX},   {st, Key::Thickness},    {1, Key::PathFlags}};
    for (const auto &target : targets) {
        // None of these fits a 32-bit integer: 4294967296 is 2 to the 32nd, one above the largest
        // unsigned value. In C++ converting such a double directly is undefined, which matters for
        // flags, modes, ids and colours.
        for (double v : {nan, 1e30, -1e30, 4294967296.0}) {
            auto file = File::decode([&] {
                // A copy for each case keeps keyframes from piling up: every file holds one keyed
                // property with one keyframe.
                Builder copy = b;
                copy.keyed(target.first, target.second);
                copy.keyFrame(0, v);
                return copy.bytes();
            }());
            ASSERT_TRUE(file);
            ArtboardInstance ab(file, file->artboards()[0]);
            applyAnimation(ab, ab.def().animations[0], 0, 1);
            QImage img(100, 100, QImage::Format_ARGB32);
            img.fill(kBlack);
            QPainter p(&img);
            ab.draw(p, QRectF(0, 0, 100, 100), Fit::Contain);
            p.end();
            // Only a corner of the backdrop is checked. How the shape looks is left open, but
            // drawing must finish without spoiling the rest.
            EXPECT_TRUE(near(img.pixel(2, 2), kWhite)) << "key " << target.second << " value " << v;
        }
    }
}

TEST(RivDraw, TheChangedAreaHoldsEveryChangeAndRedrawingOnlyItGivesTheNewPicture)
{
    Builder b;
    b.artboard("Parts", 400, 100);
    b.solidColor(b.fill(0), kWhite);
    // A stroked bar that grows from its foot.
    const int level = b.node(0, 50, 90);
    // The foot is at y 90 and the bar is 80 tall, so at 0.25 it reaches up to y 70 and at 0.75 to
    // y 30. The first case's inside point, (50, 40), lies in the part gained.
    b.last().set(Key::ScaleY, 0.25);
    const int bar = b.shape(level);
    b.rectangle(bar, 20, 80, 0, 0.5, 1.0);
    b.solidColor(b.fill(bar), kGreen);
    // The stroke reaches 3 beyond the bar's x 40..60, and 7 once its thickness is 14, so (65, 80)
    // is outside the old stroke and inside the new one.
    const int outline = b.stroke(bar, 6);
    b.solidColor(outline, kBlack);
    // A square that changes colour.
    const int square = b.shape(0, 150, 50);
    b.rectangle(square, 40, 40);
    const int colour = b.solidColor(b.fill(square), kRed);
    // A big square clipped to a circle that moves.
    const int holder = b.node(0, 250, 50);
    const int clipSource = b.shape(0, 240, 50);
    // Moving the centre from 240 to 265 shifts this circle from x 220..260 to 245..285. The strip
    // it leaves and the strip it gains both change, though the blue square itself stays put.
    b.ellipse(clipSource, 40, 40);
    b.clippingShape(holder, clipSource);
    const int big = b.shape(holder);
    b.rectangle(big, 100, 100);
    b.solidColor(b.fill(big), kBlue);
    // Never changed but by the last case.
    const int far = b.shape(0, 370, 50);
    b.rectangle(far, 20, 20);
    b.solidColor(b.fill(far), kBlack);
    const auto file = File::decode(b.bytes());
    ASSERT_TRUE(file);

    struct Case {
        const char *name;
        int component;
        std::uint16_t key;
        double value;
        // The reported area must hold the first point and must not hold the second, which rules
        // out an area that is simply the whole artboard.
        QPoint inside, outside;
    };
    const Case cases[] = {
        {"a bar grows", level, Key::ScaleY, 0.75, {50, 40}, {150, 50}},
        {"its stroke thickens", outline, Key::Thickness, 14, {65, 80}, {370, 50}},
        {"a colour changes", colour, Key::ColorValue, double(kGreen), {150, 50}, {50, 50}},
        {"the clip moves", clipSource, Key::X, 265, {280, 50}, {150, 50}},
        {"a shape hides", far, Key::DrawableFlags, 1, {370, 50}, {250, 50}},
    };
    // Box and artboard have the same size, so drawing scales by 1 and an area in artboard units
    // can serve as a pixel rectangle.
    const QRectF box(0, 0, 400, 100);
    const auto draw = [&](ArtboardInstance &a, QImage &image, const QRect *clip) {
        QPainter p(&image);
        if (clip)
            p.setClipRect(*clip);
        a.draw(p, box, Fit::Fill);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto artboard = ArtboardInstance::create(file);
        QRectF area;
        // Taking the area also clears it. This call has to come before the edits, or the first
        // frame, new everywhere, would swallow what they change.
        ASSERT_TRUE(artboard->takeChanged(&area));
        EXPECT_EQ(area, box) << "the first frame is new everywhere";
        QImage shown(400, 100, QImage::Format_ARGB32_Premultiplied);
        shown.fill(0);
        draw(*artboard, shown, nullptr);

        artboard->setValue(c.component, c.key, artboard->value(c.component, c.key));
        EXPECT_FALSE(artboard->takeChanged(&area)) << "the same value again";

        artboard->setValue(c.component, c.key, c.value);
        ASSERT_TRUE(artboard->takeChanged(&area));
        EXPECT_TRUE(area.contains(c.inside)) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
        EXPECT_FALSE(area.contains(c.outside)) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();

        // Drawn again inside the area only, over the old picture: the new one.
        const QRect part = area.toAlignedRect().adjusted(-1, -1, 1, 1);
        // The old picture is not cleared first. The opaque white backdrop covers it inside the
        // clip; outside, the old pixels must already be right, so an area that is too small shows
        // up as differing pixels.
        draw(*artboard, shown, &part);
        auto fresh = ArtboardInstance::create(file);
        fresh->setValue(c.component, c.key, c.value);
        QImage whole(400, 100, QImage::Format_ARGB32_Premultiplied);
        whole.fill(0);
        draw(*fresh, whole, nullptr);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 400; ++x)
                differing += near(shown.pixel(x, y), whole.pixel(x, y), 1) ? 0 : 1;
        EXPECT_EQ(differing, 0);
    }
}
