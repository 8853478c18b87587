#pragma once

#include "libmorvi/domain/meter_values.h"
#include "async/broadcast.h"
#include "feature/device/domain/device_url.h"
#include "feature/device/domain/guid.h"
#include "feature/device/domain/model_description.h"
#include "feature/module/domain/control_update.h"
#include "feature/module/domain/module_repository_state_data.h"
#include "feature/module/domain/rive_datum.h"
#include "feature/preset/domain/preset_module.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace morvi::riv {
class File;
}
class ModuleDataRepository;
enum class GangType;

class ModuleRepository;
using ModuleRepositoryPtr = std::shared_ptr<ModuleRepository>;
// A path's cells: nullptr is an empty cell.
using ModuleCells = QList<ModuleRepositoryPtr>;

// The handle of one module slot. What needs the module's connection is left
// to the implementation; the split-part and label bookkeeping shared by all
// implementations lives here.
class ModuleRepository {
public:
    virtual ~ModuleRepository() = default;

    // Identity.
    virtual int id() const = 0;  // shared by a module and its second-slot instance
    virtual int slotNumber() const = 0;
    // Joining a split module again sets its slot back to the original one.
    virtual void setSlotNumber(int slot) = 0;
    // The slot of the instance this one was copied from; none for an original.
    virtual std::optional<int> originalSlotNumber() const = 0;
    virtual QString address() const = 0;
    virtual int port() const = 0;
    virtual DeviceUrl deviceUrl() const = 0;
    virtual DeviceUrl hostUrl() const = 0;
    virtual GUID modelGuid() const = 0;
    virtual ModelDescription modelDescription() const = 0;
    virtual QString serialNumber() const = 0;
    // The module's port names in port order.
    virtual QStringList portNames() const = 0;
    // Read at initialisation; empty before.
    virtual QString role() const { return {}; }

    // Editor state.
    virtual ModuleRepositoryStateData stateData() const = 0;
    // Stores and publishes on stateDataStream.
    virtual void updateStateData(const ModuleRepositoryStateData &data) = 0;
    virtual morvi::Broadcast<ModuleRepositoryStateData> &stateDataStream() = 0;

    // Boards.
    virtual RiveDataList riveData() const = 0;
    virtual morvi::Broadcast<RiveDataList> &riveDataStream() = 0;
    virtual ModuleDataRepository *dataRepository() const = 0;
    virtual int selectedRiveDatumIndex() const = 0;
    virtual void setSelectedRiveDatumIndex(int index) = 0;
    virtual morvi::Broadcast<MeterValues> &meteringIndicatorStream() = 0;
    // The latest value of each meter object the stream has had or holds.
    virtual MeterValues latestMeterValues() const { return {}; }
    virtual std::shared_ptr<const morvi::riv::File> meteringRiveFile() const = 0;
    virtual QByteArray facePlateFile() const = 0;  // PNG bytes
    // The decoded board file of the module's model; null before init.
    virtual std::shared_ptr<const morvi::riv::File> boardRiveFile() const { return nullptr; }
    // The boards a faceplate draws: the module's values, or for a stand-in
    // the last ones its module had (drawn dimmed, taking no input).
    virtual RiveDataList faceplateRiveData() const { return riveData(); }

    // Stereo, split, side chain.
    virtual bool isStereo() const = 0;
    virtual bool previousIsStereo() const = 0;
    virtual bool isSingleWidthDualChannel() const = 0;
    virtual bool canSplit() const = 0;
    virtual bool canDualSideChain() const = 0;
    virtual void setMonosCount(int count) = 0;
    virtual int monosCount() const { return 0; }
    virtual morvi::Broadcast<int> &monosCountStream() = 0;
    virtual morvi::Broadcast<bool> &isStereoUpdateStream() = 0;  // the value carries nothing
    virtual morvi::Broadcast<ControlUpdate> &controlUpdateStream() = 0;
    virtual QList<RiveDatum> compareBaselineControlValues() const = 0;
    virtual void setCompareBaselineControlValues(const QList<RiveDatum> &boards) = 0;
    virtual PresetModule presetModule() const = 0;

    // Life cycle and control changes.
    virtual QCoro::Task<void> init() = 0;
    virtual QCoro::Task<void> close() = 0;
    virtual ModuleRepositoryPtr copy() const = 0;
    virtual QCoro::Task<void> setIsStereo(bool value, bool shouldUpdateHost = true, bool shouldUpdateIsStereoStream = true) = 0;
    // True once the module's connection ended after init: nothing reaches it.
    virtual bool isConnectionLost() const { return false; }
    // False for the place of a module that is not there (its slot's stand-in):
    // shown dimmed, without values, taking no control input.
    virtual bool isLive() const { return true; }
    // True while setIsStereo runs (the dialog's link button waits for it).
    virtual bool isStereoSwitchInProgress() const { return false; }
    virtual void riveControlValueChanged(const QString &name, bool suppress, int riveDatumIndex, GangType gangType, double value) = 0;
    virtual void updateRiveControls() = 0;
    virtual int getUnconfirmedControlValuesCount(int objectNumber) const = 0;
    virtual void onObjctNumberNotificationReceived(int objectNumber, double value) = 0;
    virtual int getSelectedRiveDatumIndexForStereo(bool stereo) const = 0;

    // Shared bookkeeping (each stores and publishes the state data).
    // Replaces the part of the same side, or appends it.
    virtual void updateOrAddSplit(const SplitPart &part);
    // Drops every part of that side.
    virtual void removeSplit(ModuleSplitPart side);
    virtual void updatePathLabel(const QString &label);

    // Set while a pointer drags a control of this module.
    std::optional<int> selectedObjectNumber;

    // The slot the instance was copied from, or its own.
    int originalOrOwnSlotNumber() const { return originalSlotNumber().value_or(slotNumber()); }
    // Port-name tests the routing uses: any name holding the text, case-sensitive.
    bool portNamesContain(const QString &text) const;
};

namespace ModuleRepositoryExtension {
bool isSecondSlot(const ModuleRepository &m);
bool isUnlinked(const ModuleRepository &m);
// A stereo module stands in the same row of two neighbouring paths; a
// single-width dual-channel one counts as stereo but keeps to one path.
bool spansTwoColumns(const ModuleRepository &m);
// The routing channels of the module's own slots, two port names each; one
// both of whose names are "unused", or that no names reach (the second
// channel of a mono or a dual-width module's slot), passes through no module.
QList<int> usedChannels(const ModuleRepository &m);
QList<int> unusedChannels(const ModuleRepository &m);
}  // namespace ModuleRepositoryExtension

namespace ModuleRepositoryListExtension {
bool arePathLabelsCleared(const QList<ModuleRepositoryPtr> &modules);
QList<DeviceUrl> deviceUrls(const QList<ModuleRepositoryPtr> &modules);
QList<PresetModule> presetModules(const QList<ModuleRepositoryPtr> &modules);
QList<ModuleRepositoryPtr> getModuleRepositoriesOfSameHost(const QList<ModuleRepositoryPtr> &modules, const DeviceUrl &hostUrl);
ModuleRepositoryPtr getModuleInPrecedingSlot(const QList<ModuleRepositoryPtr> &modules, int slotNumber);
QList<ModuleRepositoryPtr> removeDualModuleSecondSlot(const QList<ModuleRepositoryPtr> &modules);
// Changes the list in place.
ModuleRepositoryPtr removeModuleBasedOnPresetModule(QList<ModuleRepositoryPtr> &modules, const PresetModule &presetModule);
ModuleRepositoryPtr moduleRepositoryFromPresetModule(const QList<ModuleRepositoryPtr> &modules, const PresetModule &presetModule,
                                                     const QList<int> &usedIds);
QStringList originalSlotSerialNumbers(const QList<ModuleRepositoryPtr> &modules);
}  // namespace ModuleRepositoryListExtension

namespace ModuleRepositoriesSplitPartExtension {
bool isLeftSplitPart(const ModuleCells &cells, int index, int pathIndex);
bool isRightSplitPart(const ModuleCells &cells, int index, int pathIndex);
}  // namespace ModuleRepositoriesSplitPartExtension

namespace ModuleRepositoryWithNullListExtension {
QList<ModuleRepositoryPtr> noNullsToList(const ModuleCells &cells);
}  // namespace ModuleRepositoryWithNullListExtension
