#pragma once

#include <QColor>
#include <QString>

#include <array>

// The SVG icons of the picture buttons; each carries its asset path
// "assets/svgs/" + the value's name in snake case + ".svg".
enum class SvgFile {
    zoomOutIcon,
    zoomInIcon,
    unlinkIcon,
    syncIcon,
    sidechainIcon,
    saveIcon,
    reorderIcon,
    plusIcon,
    monoRightIcon,
    monoLeftIcon,
    clearCreator,
    minusIcon,
    loadIcon,
    linkIcon,
    panelCompare,
    gangIcon,
    expandIcon,
    deleteIcon,
    dashboard,
    creator,
    collapseIcon,
    undoIcon,
};

inline constexpr std::array<SvgFile, 22> allSvgFiles{
    SvgFile::zoomOutIcon, SvgFile::zoomInIcon, SvgFile::unlinkIcon,    SvgFile::syncIcon,     SvgFile::sidechainIcon, SvgFile::saveIcon,
    SvgFile::reorderIcon, SvgFile::plusIcon,   SvgFile::monoRightIcon, SvgFile::monoLeftIcon, SvgFile::clearCreator,  SvgFile::minusIcon,
    SvgFile::loadIcon,    SvgFile::linkIcon,   SvgFile::panelCompare,  SvgFile::gangIcon,     SvgFile::expandIcon,    SvgFile::deleteIcon,
    SvgFile::dashboard,   SvgFile::creator,    SvgFile::collapseIcon,  SvgFile::undoIcon,
};

// The value's name ("zoomOutIcon").
QString svgFileName(SvgFile file);
// "assets/svgs/zoom_out_icon.svg".
QString svgFileAssetPath(SvgFile file);
// The same asset in the resource (":/assets/svgs/zoom_out_icon.svg").
QString svgFileResource(SvgFile file);

// The look of a picture button: a background and an icon colour.
enum class SvgState { enabled, disabled, pressed, hovered, selected, iconTransparent };

QColor svgStateBackground(SvgState state);
QColor svgStateIcon(SvgState state);
QString svgStateName(SvgState state);
