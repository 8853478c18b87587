/*
 * Turns the icon and look enums into the names, paths and colours the picture buttons use. A
 * value's name is the root of its file: svgFileName gives it in camel case, snakeCase splits it at
 * the capitals, svgFileAssetPath adds folder and extension, and svgFileResource puts the resource
 * prefix before that. Renaming a string here therefore changes which asset is loaded. The look
 * functions are plain lookups and keep no state.
 */
#include "feature/widgets/svg_file.h"

#include "presentation_2/theme.h"

QString svgFileName(SvgFile file)
{
    // There is no default, so a compiler that warns about unhandled enumerators can point at a new
    // icon left out here.
    switch (file) {
    case SvgFile::zoomOutIcon: return QStringLiteral("zoomOutIcon");
    case SvgFile::zoomInIcon: return QStringLiteral("zoomInIcon");
    case SvgFile::unlinkIcon: return QStringLiteral("unlinkIcon");
    case SvgFile::syncIcon: return QStringLiteral("syncIcon");
    case SvgFile::sidechainIcon: return QStringLiteral("sidechainIcon");
    case SvgFile::saveIcon: return QStringLiteral("saveIcon");
    case SvgFile::reorderIcon: return QStringLiteral("reorderIcon");
    case SvgFile::plusIcon: return QStringLiteral("plusIcon");
    case SvgFile::monoRightIcon: return QStringLiteral("monoRightIcon");
    case SvgFile::monoLeftIcon: return QStringLiteral("monoLeftIcon");
    case SvgFile::clearCreator: return QStringLiteral("clearCreator");
    case SvgFile::minusIcon: return QStringLiteral("minusIcon");
    case SvgFile::loadIcon: return QStringLiteral("loadIcon");
    case SvgFile::linkIcon: return QStringLiteral("linkIcon");
    case SvgFile::panelCompare: return QStringLiteral("panelCompare");
    case SvgFile::gangIcon: return QStringLiteral("gangIcon");
    case SvgFile::expandIcon: return QStringLiteral("expandIcon");
    case SvgFile::deleteIcon: return QStringLiteral("deleteIcon");
    case SvgFile::dashboard: return QStringLiteral("dashboard");
    case SvgFile::creator: return QStringLiteral("creator");
    case SvgFile::collapseIcon: return QStringLiteral("collapseIcon");
    case SvgFile::undoIcon: return QStringLiteral("undoIcon");
    }
    return {};
}

namespace {

// Puts an underscore before each capital and lowers it: "monoLeftIcon" becomes "mono_left_icon",
// and "dashboard" stays as it is. A leading capital would give a leading underscore, so names have
// to start in lower case.
QString snakeCase(const QString &camel)
{
    QString out;
    for (const QChar c : camel) {
        if (c.isUpper()) {
            out += QLatin1Char('_');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QString svgFileAssetPath(SvgFile file)
{
    return QStringLiteral("assets/svgs/") + snakeCase(svgFileName(file)) + QStringLiteral(".svg");
}

QString svgFileResource(SvgFile file)
{
    return QStringLiteral(":/") + svgFileAssetPath(file);
}

QColor svgStateBackground(SvgState state)
{
    // Enabled, disabled, pressed and selected share the default background; what tells them apart,
    // if anything, is the icon colour from svgStateIcon.
    switch (state) {
    case SvgState::hovered: return QColor::fromRgba(theme::colour::svgStateHoveredBackground);
    case SvgState::iconTransparent: return QColor::fromRgba(theme::colour::transparent);
    default: return QColor::fromRgba(theme::colour::svgStateBackground);
    }
}

QColor svgStateIcon(SvgState state)
{
    // Disabled and pressed look the same; hovered and iconTransparent keep the icon colour of
    // enabled and differ from it by background.
    switch (state) {
    case SvgState::disabled:
    case SvgState::pressed: return QColor::fromRgba(theme::colour::svgStateDimmedIcon);
    case SvgState::selected: return QColor::fromRgba(theme::colour::svgStateSelectedIcon);
    default: return QColor::fromRgba(theme::colour::svgStateIcon);
    }
}

QString svgStateName(SvgState state)
{
    switch (state) {
    case SvgState::enabled: return QStringLiteral("enabled");
    case SvgState::disabled: return QStringLiteral("disabled");
    case SvgState::pressed: return QStringLiteral("pressed");
    case SvgState::hovered: return QStringLiteral("hovered");
    case SvgState::selected: return QStringLiteral("selected");
    case SvgState::iconTransparent: return QStringLiteral("iconTransparent");
    }
    return {};
}
