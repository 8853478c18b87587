/*
 * Holds the constants and small factories that widgets read when they lay themselves out and
 * paint; nothing here changes at run time. Colours are plain QRgb numbers, sizes are ints,
 * doubles, QSize or QMargins, fonts are built by functions on each call, and texts and asset paths
 * are inline QString objects shared by the whole program. The namespaces theme and shell_theme
 * stand side by side with the same inner names, so some constants, such as size::dialogRadius,
 * exist in both and changing one leaves the other as it was.
 */
#pragma once

#include <QColor>
#include <QHash>
#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QtGlobal>

// The look of the application's screens in one place: every colour, size,
// font and text of the component kit and the shared widgets. Widgets take
// their values from here and never repeat them.
namespace theme {

// ---- Colours (32-bit ARGB) -------------------------------------------------
namespace colour {
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;
// The top byte is the alpha, which QColor's QRgb constructor ignores: QColor(transparent) would be
// opaque black. Go through QColor::fromRgba wherever alpha matters.
inline constexpr QRgb transparent = 0x00000000;
// Marker colours the SVG pictures are drawn in.
inline constexpr QRgb markerWhite = 0xFFFFFFFF;
inline constexpr QRgb markerAccent = 0xFFFF6161;
inline constexpr QRgb markerDarkFill = 0xFF323232;

// SvgState looks.
inline constexpr QRgb svgStateBackground = 0xFF323232;
inline constexpr QRgb svgStateHoveredBackground = 0xFF474747;
inline constexpr QRgb svgStateIcon = 0xFFFFFFFF;
inline constexpr QRgb svgStateDimmedIcon = 0xFFB2B2B2;
// The same cyan is written out again in svgButtonLightBlue, textFieldFocusBorder, spinner and
// changelogLink, so a new accent colour has to be set in each of them.
inline constexpr QRgb svgStateSelectedIcon = 0xFF05D3FF;
inline constexpr QRgb svgButtonHoverBackground = 0xFF2D2D2D;
inline constexpr QRgb svgButtonLightBlue = 0xFF05D3FF;
inline constexpr QRgb svgButtonGrey = 0xFFAAAAAA;
inline constexpr QRgb svgButtonBorder = 0xFF3FDFFF;

inline constexpr QRgb dialogBackground = 0xFF262626;
// Alpha 0x8A is 138 of 255, so black at about 54 %, slightly denser than tintOverlay.
inline constexpr QRgb dialogBarrier = 0x8A000000;
inline constexpr QRgb dropdownFill = 0xFF161616;
inline constexpr QRgb dropdownText = 0xFFFFFFFF;
inline constexpr QRgb labeledContainerBorder = 0xFF4A515B;
inline constexpr QRgb labeledContainerBackground = 0xFF1E1E1E;
inline constexpr QRgb panelHeaderText = 0xFFFFFFFF;
inline constexpr QRgb panelDescriptionText = 0xFF9E9E9E;

inline constexpr QRgb buttonText = 0xFFFFFFFF;
inline constexpr QRgb buttonDisabledText = 0xFF9E9E9E;
inline constexpr QRgb buttonLightGreyDisabledText = 0xFFBDBDBD;
inline constexpr QRgb buttonDisabledBackground = 0xFF3A3A3A;
inline constexpr QRgb buttonDisabledBackgroundDark = 0xFF262626;
inline constexpr QRgb gangButtonBackground = 0xFF323232;

// White with alpha 0x1F, 31 of 255 or about 12 %. CloseDialogButton paints its hover disc with the
// same value written out by itself.
inline constexpr QRgb iconHover = 0x1FFFFFFF;
inline constexpr QRgb textFieldBackground = 0xFF161616;
inline constexpr QRgb textFieldBorder = 0xFF4A515B;
inline constexpr QRgb textFieldFocusBorder = 0xFF05D3FF;
inline constexpr QRgb textFieldText = 0xFFFFFFFF;
inline constexpr QRgb hintGrey = 0x99BDBDBD;  // grey at 60 %
inline constexpr QRgb searchBackground = 0xFF323232;
inline constexpr QRgb searchIcon = 0xFFB2B2B2;

inline constexpr QRgb tintOverlay = 0x80000000;  // black at 50 %
inline constexpr QRgb logoTint = 0xFFFFFFFF;
inline constexpr QRgb scrollThumb = 0xCC9E9E9E;  // grey at 80 %
// Alpha 0x1A is 26 of 255, white at about 10 %.
inline constexpr QRgb scrollTrack = 0x1AFFFFFF;
inline constexpr QRgb spinner = 0xFF05D3FF;
inline constexpr QRgb changelogText = 0xFFFFFFFF;
inline constexpr QRgb changelogLink = 0xFF05D3FF;
}  // namespace colour

// ---- Sizes (logical pixels) ------------------------------------------------
namespace size {
inline constexpr int svgButtonRadius = 4;
inline constexpr int svgButtonDefault = 28;
inline constexpr int svgButtonBorder = 1;
// A factor from 0 to 1, unlike the alpha bytes inside the colours above.
inline constexpr double inactiveIconOpacity = 0.4;
// The faceplate of a module that is not there (its cell kept for its slot).
inline constexpr double absentModuleOpacity = 0.35;

inline constexpr QSize updateHostButton{122, 28};
inline constexpr int updateHostBlinkPauseMs = 400;
inline constexpr int updateHostFadeMs = 100;

inline constexpr int dialogRadius = 8;
inline constexpr int dialogDefaultWidth = 885;
inline constexpr int dialogDefaultHeight = 606;

inline constexpr int labeledContainerBorder = 2;
inline constexpr int labeledContainerRadius = 8;
inline constexpr int labeledContainerLabelLeft = 30;
inline constexpr int labeledContainerLabelPadding = 4;
inline constexpr int panelHeaderBottom = 10;
inline constexpr int dropdownRadius = 4;
inline constexpr int dropdownHeight = 32;

inline constexpr int gestureIconBox = 32;
inline constexpr int gestureIconPadding = 8;
inline constexpr int gestureIconRadius = 3;

inline constexpr int clientButtonRadius = 3;
// QMargins takes left, top, right, bottom, so this padding adds up to 40 pixels across and 18
// down.
inline constexpr QMargins clientButtonPadding{20, 9, 20, 9};
inline constexpr QSize elevatedButtonMinimum{64, 36};
inline constexpr int elevatedButtonRadius = 4;
inline constexpr QSize gangButton{156, 28};
inline constexpr int gangButtonRadius = 3;

inline constexpr int textFieldRadius = 4;
inline constexpr int textFieldFocusBorder = 2;
// Taken out of a textFieldHeight of 36, the 4 pixels at top and bottom leave 28 for a line of the
// 15-pixel textField font.
inline constexpr QMargins textFieldPadding{10, 4, 10, 4};
inline constexpr int textFieldHeight = 36;
inline constexpr QSize searchTextField{170, 28};
inline constexpr int searchTextFieldIcon = 17;
inline constexpr int searchBarHeight = 28;
inline constexpr int searchBarRadius = 3;
inline constexpr int searchBarIcon = 20;
inline constexpr int searchIconGap = 6;

// Has to stay constant while the program runs: TintOverlay::paint caches outlines by size and
// corners only, so a radius that changed would go on showing the old shapes.
inline constexpr int tintOverlayRadius = 8;
inline constexpr double blurSigma = 7.0;

inline constexpr int scrollThumbThickness = 6;
inline constexpr int scrollThumbMinLength = 18;
inline constexpr int scrollThumbHideMs = 600;
inline constexpr int simulatedScrollSide = 12;
inline constexpr int simulatedScrollBelow = 4;
inline constexpr int simulatedScrollViewHeight = 12;

inline constexpr int spinnerDiameter = 36;
// A pen straddles its path, so an arc that is to stay within spinnerDiameter needs its rectangle
// inset by half the stroke: 2 pixels a side, leaving 36 - 4 = 32.
inline constexpr int spinnerStroke = 4;
inline constexpr int spinnerFrameMs = 16;
// At spinnerFrameMs of 16 a turn spans 1400 / 16 = 87.5 frames, about 4.1 degrees for each frame.
inline constexpr int spinnerTurnMs = 1400;

inline constexpr int changelogHeaderHeight = 48;
inline constexpr int changelogMargin = 20;
inline constexpr int changelogCloseIcon = 16;
}  // namespace size

// ---- Fonts ----------------------------------------------------------------
namespace font {
// Starts from the application's default font and sets only size and weight, so the family follows
// the application. The size is in pixels, not points, which keeps text in step with the pixel
// sizes above whatever the screen's DPI. It must be above zero, since QFont refuses other pixel
// sizes and would keep the default one.
inline QFont make(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}
inline QFont button()
{
    return make(12, QFont::Medium);
}
// Leaves the weight to make's default, QFont::Normal, which sets it apart from button() at the
// same 12 pixels.
inline QFont elevatedButton()
{
    return make(12);
}
inline QFont textField()
{
    return make(15);
}
inline QFont labeledContainerLabel()
{
    return make(14);
}
inline QFont panelHeader()
{
    return make(12, QFont::DemiBold);
}
inline QFont panelDescription()
{
    return make(12);
}
inline QFont dropdown()
{
    return make(12);
}
inline QFont changelogTitle()
{
    return make(15, QFont::DemiBold);
}
inline QFont changelogBody()
{
    return make(15);
}
}  // namespace font

// ---- Texts ----------------------------------------------------------------
namespace text {
// An inline const variable is one object for all files that include this header, and
// QStringLiteral lays out the characters at compile time, so handing these texts around copies no
// characters.
inline const QString search = QStringLiteral("Search");
inline const QString searchPresets = QStringLiteral("Search Presets");
inline const QString addModulesToGang = QStringLiteral("Add Modules to Gang");
// The line break is part of the text, so whatever shows it needs the height of two lines.
inline const QString noGangs = QStringLiteral("No gangs created yet. \nSelect modules below to create one.");
inline const QString changelogTitle = QStringLiteral("CHANGELOG.md");
inline const QString changelogError = QStringLiteral("Error loading changelog.");
// Tooltips of the raster icons by icon name (FigmaIconWithGesture).
inline const QHash<QString, QString> &iconTooltips()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the language makes this first initialisation safe across threads. The keys are icon
    // names and can differ from the text shown: "trash" gives "Delete" and "sync" gives "Sync from
    // hosts". Looking up an unlisted name with value() gives a null string.
    static const QHash<QString, QString> table{
        {QStringLiteral("clear"), QStringLiteral("Clear")},   {QStringLiteral("add"), QStringLiteral("Add")},
        {QStringLiteral("mono"), QStringLiteral("Mono")},     {QStringLiteral("stereo"), QStringLiteral("Stereo")},
        {QStringLiteral("split"), QStringLiteral("Split")},   {QStringLiteral("side_chain"), QStringLiteral("Side Chain")},
        {QStringLiteral("gang"), QStringLiteral("Gangs")},    {QStringLiteral("preset"), QStringLiteral("Presets")},
        {QStringLiteral("trash"), QStringLiteral("Delete")},  {QStringLiteral("lock"), QStringLiteral("Lock")},
        {QStringLiteral("unlock"), QStringLiteral("Unlock")}, {QStringLiteral("sync"), QStringLiteral("Sync from hosts")},
        {QStringLiteral("link"), QStringLiteral("Link")},     {QStringLiteral("unlink"), QStringLiteral("Unlink")},
    };
    return table;
}
}  // namespace text

// ---- Asset paths ----------------------------------------------------------
namespace asset {
// The ":/" prefix addresses Qt's resource system, so these paths are read from resources and not
// from the disk.
inline const QString root = QStringLiteral(":/assets/");
inline const QString appIconFolder = QStringLiteral(":/assets/images/app_icon/");
inline const QString svgFolder = QStringLiteral(":/assets/svgs/");
// Has no trailing slash, unlike root, appIconFolder and svgFolder, so a file name joined to it
// needs its own "/" in front.
inline const QString updateHostButtonFolder = QStringLiteral(":/assets/svgs/update_host_button");
inline const QString logoInline = QStringLiteral(":/assets/logo/inline.svg");
inline const QString logoMark = QStringLiteral(":/assets/logo/mark.svg");
inline const QString creatorPage = QStringLiteral(":/assets/images/creator.png");
inline const QString changelog = QStringLiteral(":/assets/text/latest_changelog.txt");
// From here on the values are bare icon names without folder or extension, so they can't be opened
// as they stand, unlike the paths above.
inline const QString searchIcon = QStringLiteral("search");
inline const QString closeIcon = QStringLiteral("close");
inline const QString saveIcon = QStringLiteral("save");
inline const QString uploadFileIcon = QStringLiteral("upload_file");
inline const QString updateIcon = QStringLiteral("update");
}  // namespace asset

}  // namespace theme

// The look of the main window shell: the colours, sizes, fonts and texts of
// the loading page, base view, app bar, drawer, menu bar and shell dialogs.
namespace shell_theme {

namespace colour {
inline constexpr QRgb page = 0xFF061011;
inline constexpr QRgb appBar = 0xFF061011;
inline constexpr QRgb appBarLine = 0xFF2D2D2D;
inline constexpr QRgb text = 0xFFFFFFFF;
inline constexpr QRgb textButtonSelected = 0xFF424242;
inline constexpr QRgb textButtonSelectedText = 0xFFFFFFFF;
// Equal to page and appBar, so on either of those surfaces the border of a selected button blends
// into the background.
inline constexpr QRgb textButtonSelectedBorder = 0xFF061011;
inline constexpr QRgb textButtonBorder = 0xFFFFFFFF;
// Alpha 0xCC is 204 of 255, so the drawer lets 20 % of what lies under it show through.
inline constexpr QRgb drawer = 0xCC161616;
inline constexpr QRgb drawerHighlight = 0xFF2D2D2D;
// The same value as theme::colour::dialogBarrier, held separately.
inline constexpr QRgb dialogTint = 0x8A000000;
inline constexpr QRgb confirmYes = 0xFFE53935;
inline constexpr QRgb confirmNo = 0xFF323232;
inline constexpr QRgb placeholder = 0xFF9E9E9E;
inline constexpr QRgb folderBox = 0xFF161616;
}  // namespace colour

namespace size {
inline constexpr int appBarHeight = 84;
inline constexpr int appBarLine = 2;
inline constexpr int appBarLeading = 140;
// QSize holds whole pixels, so 18.58 is rounded up to 19; a picture stretched to fill the box
// comes out about 2 % too tall.
inline constexpr QSize appBarLogo{96, 19};  // 96 x 18.58
inline constexpr int tabBarThreshold = 960;  // tab buttons only above it
inline constexpr QSize creatorTab{97, 30};
inline constexpr QSize dashboardTab{115, 30};
inline constexpr int tabGap = 16;
inline constexpr int reorderGap = 20;
inline constexpr QSize reorderIcon{28, 28};
inline constexpr int textButton = 28;
inline constexpr int textButtonMargin = 10;
inline constexpr double textButtonDimmed = 0.3;

inline constexpr int drawerWidth = 200;
inline constexpr int drawerLogoArea = 80;
inline constexpr int drawerEdge = 20;  // the strip a drag opens the drawer from
// The same 960 as tabBarThreshold but a constant of its own; change both unless the app bar and
// the drawer are to switch at different widths.
inline constexpr int drawerFileThreshold = 960;
inline constexpr QSize changelogDialog{380, 265};
inline constexpr int changelogSpacing = 16;

inline constexpr QSize confirmationDialog{380, 141};
// Two buttons and the gap fit the dialog's width: 2 * 169 + 10 = 348 of 380, which leaves 16
// pixels on each side. Check this sum when changing any of the three.
inline constexpr QSize confirmationButton{169, 28};  // 168.82 x 28
inline constexpr int confirmationButtonGap = 10;
inline constexpr int confirmationClose = 20;
inline constexpr QSize logFileDialog{400, 250};
inline constexpr int logFileButtonGap = 10;
inline constexpr int logFileSpinner = 20;
inline constexpr int dialogRadius = 8;

inline constexpr int panelHeight = 320;
}  // namespace size

namespace font {
// The font functions below call make unqualified and so get this one; a change to
// theme::font::make doesn't reach them.
inline QFont make(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}
inline QFont drawer()
{
    return make(12);
}
inline QFont textButton()
{
    return make(12);
}
inline QFont choicesMessage()
{
    return make(16, QFont::Bold);
}
inline QFont confirmationTitle()
{
    return make(14, QFont::DemiBold);
}
inline QFont confirmationMessage()
{
    return make(12);
}
inline QFont confirmationButton()
{
    return make(12, QFont::Medium);
}
inline QFont logFileTitle()
{
    return make(20, QFont::Bold);
}
inline QFont logFileLabel()
{
    return make(18);
}
inline QFont logFileFolder()
{
    return make(16);
}
inline QFont standIn()
{
    return make(13);
}
}  // namespace font

namespace text {
inline const QString closingQuestion = QStringLiteral("Are you sure you want to close this window?");
inline const QString no = QStringLiteral("No");
inline const QString yes = QStringLiteral("Yes");
inline const QString reorderTooltip = QStringLiteral("Reset to Creator Ordering");
inline const QString exportLogFile = QStringLiteral("Export Log File");
inline const QString folderPath = QStringLiteral("Folder path");
// The word "username" is literal here and in the next path, so both serve as sample text to show
// and not as folders to open.
inline const QString folderPlaceholderMac = QStringLiteral("/Users/username/Documents/Logs");
inline const QString folderPlaceholder = QStringLiteral("C:/Users/username/Documents/Logs");
inline const QString exportButton = QStringLiteral("Export");
inline const QString cancelButton = QStringLiteral("Cancel");
inline const QString warning = QStringLiteral("Warning");
// The line break splits the question in two, so its label needs room for at least two lines.
inline const QString stereoQuestion = QStringLiteral(
    "Switching back to Stereo will change your routing.\nAre you sure you want to proceed?");
}  // namespace text

}  // namespace shell_theme
