#pragma once

#include "async/broadcast.h"
#include "async/completer.h"
#include "feature/host/domain/host_repository.h"
#include "feature/host/domain/path.h"
#include "feature/module/domain/module_repository.h"
#include "feature/preset/domain/module_preset.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

namespace morvi::riv {
class File;
}
class DialogHost;
class ModuleCompareBloc;
class QWidget;

// What the module dialog and its popups need of the editor: the device
// manager's modules and hosts, the editor's state, and the two events it
// sends. The root implements it over CreatorBloc.
class ModuleDialogCreator {
public:
    virtual ~ModuleDialogCreator() = default;
    virtual QList<ModuleRepositoryPtr> modules() const = 0;
    virtual morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleListStream() = 0;
    // The device manager's host list.
    virtual QList<HostRepositoryPtr> hosts() const = 0;
    // The editor state's hostRepositories and paths.
    virtual QList<HostRepositoryPtr> editorHosts() const = 0;
    virtual QList<Path> editorPaths() const = 0;
    // One item each time the editor's state changes to a new stereo-updated state.
    virtual morvi::Broadcast<bool> &moduleIsStereoUpdatedStream() = 0;
    // CreatorModuleRemoved.
    virtual void moduleRemoved(const ModuleRepositoryPtr &module, int hostPathIndex, int hostIndex, int creatorPathIndex, int row) = 0;
    // CreatorModuleSideChainUpdated: exactly one pair is given.
    virtual void moduleSideChainUpdated(const DeviceUrl &deviceUrl, std::optional<std::pair<int, qint64>> first,
                                        std::optional<std::pair<int, qint64>> second) = 0;
};

// What the preset dialog is opened with.
struct PresetDialogRequest {
    QWidget *window = nullptr;
    ModuleRepositoryPtr module;
    ModuleCompareBloc *compareBloc = nullptr;
    std::shared_ptr<const morvi::riv::File> boardRiveFile;
    int selectedRiveDatumIndex = 0;
    QList<RiveDatum> riveData;
    GUID guid;
    morvi::Broadcast<RiveDataList> *boardStream = nullptr;
    std::function<void(const QList<RiveDatum> &)> onLoad;
    DeviceUrl deviceUrl;
    QString label;  // "H<host>S<slot>"
    bool isStereo = false;
};

// The neighbours the module screens open or call; the root fills them,
// tests put fakes in. Each may be empty: the action then does nothing.
struct ModuleDialogServices {
    static ModuleDialogServices &current();

    // ModulePresetListBloc::save: ends with the write, failed when the file
    // was not written.
    std::function<morvi::Completer<void>(const ModulePreset &)> savePreset;
    // Why the preset store would refuse a name (a file name, no folder);
    // empty for one it writes.
    std::function<QString(const QString &)> presetNameProblem;
    // The preset dialog; its host's result ends the module dialog's hiding.
    std::function<DialogHost *(const PresetDialogRequest &)> openPresetDialog;
    // GangSetup with the position bottom, and GangSetupBloc::deselectAll.
    std::function<QWidget *()> makeGangSetup;
    std::function<void()> deselectAllGangs;
    // ConfirmationDialog: true when the user confirmed.
    std::function<QCoro::Task<bool>(QWidget *window, QString title, QString text)> confirm;
};
