#pragma once

#include "core/enums/app_enums.h"
#include "core/json/json.h"

#include <QString>

#include <optional>

// The main window shell's state. Fields that no event changes keep their
// first value for the whole run; the order of the fields is the order of
// equality, of the text form and of the JSON form.
struct BaseState {
    bool isModuleDialogShowedFromCreatorGrid = false;
    bool hasNetworkChanged = false;
    QString appVersion = QStringLiteral("no version");
    bool preventClientClosing = false;
    SortingCriteria sortingCriteria = SortingCriteria::host;
    SortingOrder sortingOrder = SortingOrder::asc;
    ClientTab currentClientTab = ClientTab::creator;
    std::optional<QString> searchValue;
    int moduleFullscreenWindowId = 0;
    std::optional<int> modulePathIndex;
    std::optional<int> moduleBlocIndex;
    bool isSearchIconPressed = false;
    QString logFilePath;
    bool isLogFileBeingProccessed = false;
    QString logFileName;
    bool isModuleGangDialogShown = false;
    bool isPresetsDialogShown = false;
    bool isPresetShownFromCreator = false;

    friend bool operator==(const BaseState &, const BaseState &) = default;

    // "BaseState(isModuleDialogShowedFromCreatorGrid: false, hasNetworkChanged: ...)".
    QString toString() const;
    // The 18 fields by name; enumerations as their bare value names, absent
    // values as null.
    Json toJson() const;
};
