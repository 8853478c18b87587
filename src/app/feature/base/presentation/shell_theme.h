/*
 * Holds the shell's look as constants that widgets read directly, so a change here reaches each
 * place that uses the name. Colours are QRgb values and sizes are whole pixels, both usable at
 * compile time. Fonts are functions instead, because a QFont may only be built once the
 * application object exists.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

// The look of the main window shell: the colours, sizes, fonts and texts of
// the loading page, base view, app bar, drawer, menu bar and shell dialogs.
namespace shell_theme {

namespace colour {
// Each value is written as 0xAARRGGBB, with the alpha first; 0xFF is opaque.
inline constexpr QRgb page = 0xFF061011;
inline constexpr QRgb appBar = 0xFF061011;
inline constexpr QRgb appBarLine = 0xFF2D2D2D;
inline constexpr QRgb text = 0xFFFFFFFF;
inline constexpr QRgb textButtonSelected = 0xFFFFFFFF;
inline constexpr QRgb textButtonSelectedText = 0xFF061011;
inline constexpr QRgb textButtonSelectedBorder = 0xFF061011;
inline constexpr QRgb textButtonBorder = 0xFFFFFFFF;
// Alpha 0xCC is 204 of 255, so 80 % opaque. QColor's constructor from a QRgb ignores the alpha;
// QColor::fromRgba() keeps it.
inline constexpr QRgb drawer = 0xCC161616;
inline constexpr QRgb drawerHighlight = 0xFF2D2D2D;
// Alpha 0x8A is 138 of 255: black at about 54 %, so what lies beneath stays visible. It needs
// QColor::fromRgba() too.
inline constexpr QRgb dialogTint = 0x8A000000;
inline constexpr QRgb confirmYes = 0xFFE53935;
inline constexpr QRgb confirmNo = 0xFF323232;
inline constexpr QRgb placeholder = 0xFF9E9E9E;
inline constexpr QRgb folderBox = 0xFF161616;
inline constexpr QRgb standIn = 0xFF101A1B;
inline constexpr QRgb standInText = 0xFFB2B2B2;
}  // namespace colour

namespace size {
inline constexpr int appBarHeight = 84;
inline constexpr int appBarLine = 2;
inline constexpr int appBarLeading = 140;
// QSize holds integers, so the height of 18.58 is rounded up to 19.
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
// Equal to tabBarThreshold but independent of it: changing one does not move the other.
inline constexpr int drawerFileThreshold = 960;
inline constexpr QSize changelogDialog{380, 265};
inline constexpr int changelogSpacing = 16;

inline constexpr QSize confirmationDialog{380, 141};
// Two buttons with confirmationButtonGap between them need 169 + 10 + 169 = 348 of the dialog's
// width of 380; a wider button must still fit that sum.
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
// Starts from the application's default font, so the family follows whatever is set at the time of
// the call. The size is in pixels, not points, which keeps text in proportion to the pixel sizes
// above; it must be greater than zero, or Qt ignores it.
inline QFont make(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}
inline QFont drawer() { return make(12); }
inline QFont textButton() { return make(12); }
inline QFont choicesMessage() { return make(16, QFont::Bold); }
inline QFont confirmationTitle() { return make(14, QFont::DemiBold); }
inline QFont confirmationMessage() { return make(12); }
inline QFont confirmationButton() { return make(12, QFont::Medium); }
inline QFont logFileTitle() { return make(20, QFont::Bold); }
inline QFont logFileLabel() { return make(18); }
inline QFont logFileFolder() { return make(16); }
inline QFont standIn() { return make(13); }
}  // namespace font

namespace text {
// As inline variables these exist once in the program, however many source files include the
// header.
inline const QString closingQuestion = QStringLiteral("Are you sure you want to close this window?");
inline const QString no = QStringLiteral("No");
// DialogWithChoices hands the chosen text itself to its callback and builds the button's key from
// it, "Yes" giving "dialog_with_choices_yes". Rewording a choice therefore changes both, and code
// that compares an answer should use the same constant.
inline const QString yes = QStringLiteral("Yes");
inline const QString reorderTooltip = QStringLiteral("Reset to Creator Ordering");
inline const QString exportLogFile = QStringLiteral("Export Log File");
inline const QString folderPath = QStringLiteral("Folder path");
inline const QString folderPlaceholderMac = QStringLiteral("/Users/username/Documents/Logs");
inline const QString folderPlaceholder = QStringLiteral("C:/Users/username/Documents/Logs");
inline const QString exportButton = QStringLiteral("Export");
inline const QString cancelButton = QStringLiteral("Cancel");
inline const QString warning = QStringLiteral("Warning");
inline const QString stereoQuestion = QStringLiteral("Switching back to Stereo will change your routing.\nAre you sure you want to proceed?");
}  // namespace text

}  // namespace shell_theme
