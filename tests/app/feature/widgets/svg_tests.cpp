/*
 * Checks the path from an SVG file to a cached picture: enum values name resources, looks supply
 * colours, SvgColorMapper rewrites colours in the SVG text, and SvgPictureCache keeps the drawn
 * results. The mapper is tested on bytes alone, without drawing. The cache is shared by the whole
 * process, so its test empties it before counting entries.
 */
#include "feature/widgets/svg_file.h"
#include "feature/widgets/svg_picture.h"
#include "pixel_check.h"

#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

TEST(SvgFile, AssetPathsAreTheSnakeCaseNames)
{
    const std::vector<std::pair<SvgFile, const char *>> cases{
        {SvgFile::zoomOutIcon, "assets/svgs/zoom_out_icon.svg"},
        {SvgFile::monoLeftIcon, "assets/svgs/mono_left_icon.svg"},
        {SvgFile::clearCreator, "assets/svgs/clear_creator.svg"},
        {SvgFile::panelCompare, "assets/svgs/panel_compare.svg"},
        {SvgFile::sidechainIcon, "assets/svgs/sidechain_icon.svg"},
        {SvgFile::dashboard, "assets/svgs/dashboard.svg"},
        {SvgFile::creator, "assets/svgs/creator.svg"},
        {SvgFile::undoIcon, "assets/svgs/undo_icon.svg"},
    };
    for (const auto &[file, path] : cases)
        EXPECT_EQ(svgFileAssetPath(file), QString::fromLatin1(path));
}

TEST(SvgFile, EveryValueHasItsPictureInTheResource)
{
    // Paths met so far; two values that share one path would fail here even if their picture
    // loads.
    QStringList seen;
    for (SvgFile f : allSvgFiles) {
        SCOPED_TRACE(svgFileName(f).toStdString());
        EXPECT_FALSE(seen.contains(svgFileAssetPath(f)));
        seen << svgFileAssetPath(f);
        // The renderer is invalid when the resource is absent or cannot be parsed, so one check
        // covers both.
        EXPECT_TRUE(QSvgRenderer(svgFileResource(f)).isValid());
    }
}

TEST(SvgState, LooksCarryTheirColours)
{
    // Each row is look, background, icon, with colours as 0xAARRGGBB. The background of
    // iconTransparent has alpha 0, so comparing rgba() also checks the transparency.
    const std::vector<std::tuple<SvgState, QRgb, QRgb>> cases{
        {SvgState::enabled, 0xFF323232, 0xFFFFFFFF},  {SvgState::disabled, 0xFF323232, 0xFFB2B2B2},
        {SvgState::pressed, 0xFF323232, 0xFFB2B2B2},  {SvgState::hovered, 0xFF474747, 0xFFFFFFFF},
        {SvgState::selected, 0xFF323232, 0xFF05D3FF}, {SvgState::iconTransparent, 0x00000000, 0xFFFFFFFF},
    };
    for (const auto &[state, bg, icon] : cases) {
        SCOPED_TRACE(svgStateName(state).toStdString());
        EXPECT_EQ(svgStateBackground(state).rgba(), bg);
        EXPECT_EQ(svgStateIcon(state).rgba(), icon);
    }
}

TEST(SvgColorMapper, ReplacesMarkersAsTheSvgIsRead)
{
    SvgColorMapper half;
    // QColor built from a QRgb ignores its alpha and is opaque, which is why the half opacity is
    // set separately.
    QColor halfRed(0xFFFF0000);
    halfRed.setAlphaF(0.5);
    // Two markers are mapped: white to opaque green, and FF6161 to red at half opacity. Cases that
    // expect an opacity use the second one.
    half.map(0xFFFFFFFF, QColor(0xFF00FF00)).map(0xFFFF6161, halfRed);
    struct Case {
        const char *name;
        const char *in;
        const char *expectedPart;
    };
    // An opacity already in the SVG is multiplied by that of the target: 0.5 * 0.5 gives 0.25.
    // Without one, the target's 0.5 is written as a new attribute, while an opaque target adds
    // none.
    const std::vector<Case> cases{
        {"fill attribute", R"(<rect fill="#FFFFFF"/>)", R"(fill="#00FF00")"},
        {"lower case and short form", R"(<rect fill="#fff"/>)", R"(fill="#00FF00")"},
        {"named white", R"(<rect stroke="white"/>)", R"(stroke="#00FF00")"},
        {"style declaration", R"(<rect style="fill:#ffffff;stroke-width:2"/>)", R"(style="fill:#00FF00;stroke-width:2")"},
        {"translucent target adds opacity", R"(<rect stroke="#FF6161"/>)", R"(stroke="#FF0000" stroke-opacity="0.5")"},
        {"existing opacity is multiplied", R"(<rect fill="#FF6161" fill-opacity="0.5"/>)", R"(fill="#FF0000" fill-opacity="0.25")"},
        {"other colours stay", R"(<rect fill="#123456" stroke="none"/>)", R"(fill="#123456" stroke="none")"},
        {"gradient stop", R"(<stop stop-color="#FFFFFF"/>)", R"(stop-color="#00FF00")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fragment needs a root element to be a complete document; the namespace on it must
        // survive the rewriting too.
        const QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)") + c.in + "</svg>";
        const QByteArray out = half.apply(svg);
        EXPECT_TRUE(out.contains(c.expectedPart)) << out.toStdString();
        EXPECT_TRUE(out.contains(R"(xmlns="http://www.w3.org/2000/svg")")) << out.toStdString();
    }
}

TEST(SvgColorMapper, BrokenOrUnmappedSvgIsLeftAsItIs)
{
    // The tag is never closed, so reading fails after a mapped colour was already met; the result
    // must still be the input, not a half rewritten text.
    const QByteArray broken = "<svg><rect fill=\"#FFFFFF\"";
    EXPECT_EQ(SvgColorMapper().map(0xFFFFFFFF, Qt::red).apply(broken), broken);
    const QByteArray ok = "<svg/>";
    EXPECT_EQ(SvgColorMapper().apply(ok), ok);
}

TEST(SvgPictureCache, DrawsOncePerFileLookSizeAndRatio)
{
    SvgPictureCache::clear();
    const QString plus = svgFileResource(SvgFile::plusIcon);
    const SvgColorMapper red = SvgColorMapper().map(0xFFFFFFFF, QColor(0xFFFF0000));
    const QPixmap a = SvgPictureCache::pixmap(plus, red, QSize(28, 28), 1.0);
    EXPECT_EQ(SvgPictureCache::size(), 1);
    // Equal cache keys mean that both pixmaps share the same contents, so the second request drew
    // nothing new.
    EXPECT_EQ(SvgPictureCache::pixmap(plus, red, QSize(28, 28), 1.0).cacheKey(), a.cacheKey());
    SvgPictureCache::pixmap(plus, red, QSize(28, 28), 2.0);
    SvgPictureCache::pixmap(plus, red, QSize(20, 20), 1.0);
    SvgPictureCache::pixmap(plus, SvgColorMapper(), QSize(28, 28), 1.0);
    SvgPictureCache::pixmap(svgFileResource(SvgFile::minusIcon), red, QSize(28, 28), 1.0);
    // The first entry plus four requests that each differ from it in one part: ratio, size,
    // colours, file.
    EXPECT_EQ(SvgPictureCache::size(), 5);
    EXPECT_TRUE(pixel_check::pixelNear(a.toImage().convertToFormat(QImage::Format_ARGB32), QPoint(14, 14), 0xFFFF0000));
}

}  // namespace
