#pragma once

#include "async/broadcast.h"
#include "feature/device/domain/device_url.h"
#include "feature/module/domain/module_repository.h"
#include "feature/module/domain/rive_datum.h"
#include "riv/riv_file.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ModuleCompareBloc;
class ModulePresetListBloc;

// What the module dialog opens the Load Module Preset dialog with.
struct PresetDialogInputs {
    std::shared_ptr<const morvi::riv::File> boardRiveFile;
    int artboardIndex = 0;
    QList<RiveDatum> controlData;
    GUID guid;
    morvi::Broadcast<RiveDataList> *controlValues = nullptr;
    std::function<void(const QList<RiveDatum> &)> onLoad;
    DeviceUrl sourceDeviceUrl;
    QString label;  // "H<host>S<slot>"
    bool isStereo = false;
    ModuleCompareBloc *compareBloc = nullptr;

    // The action is not compared: a new closure for the same module is the
    // same input.
    bool sameAs(const PresetDialogInputs &o) const
    {
        return boardRiveFile == o.boardRiveFile && artboardIndex == o.artboardIndex && controlData == o.controlData && guid == o.guid &&
            controlValues == o.controlValues && sourceDeviceUrl == o.sourceDeviceUrl && label == o.label && isStereo == o.isStereo &&
            compareBloc == o.compareBloc;
    }
};

// The app-wide parts the preset screens use.
struct PresetDialogContext {
    ModulePresetListBloc *presetList = nullptr;
    // The device manager's module list and its stream.
    std::function<QList<ModuleRepositoryPtr>()> modules;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> *moduleListStream = nullptr;
};
