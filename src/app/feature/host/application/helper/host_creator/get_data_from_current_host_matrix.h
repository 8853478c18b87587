/*
 * Declares the translator from a device matrix to editor paths. Callers construct it with the
 * matrix and the host's access functions and await acquire(), which runs the private passes in
 * order; these share the paths, ports, busses and walk records below.
 */
#pragma once

#include "core/helpers/matrix_helper.h"
#include "feature/host/application/helper/host_creator/host_creator_helper.h"
#include "feature/host/application/helper/host_creator/translation_gate.h"

#include <QMap>

#include <functional>

// The host's module list, read when needed (the stereo switch changes it).
using HostModulesSource = std::function<QList<ModuleRepositoryPtr>()>;
// The host's dual-mono switch: the new second-slot instance, or none.
using StereoDualMonoSwitch = std::function<QCoro::Task<ModuleRepositoryPtr>(ModuleRepositoryPtr module, bool notifyUpdate)>;

// Translates a device matrix into editor paths. One instance per translation.
class GetDataFromCurrentHostMatrix : public HostCreatorHelper {
public:
    GetDataFromCurrentHostMatrix(BoolMatrix deviceMatrix, ObjectNumberMatrix matrixMembers, HostModulesSource modules,
                                 StereoDualMonoSwitch stereoSwitch, QList<DevicePort> ports, QList<int> restrictedPorts,
                                 std::shared_ptr<HostRoutingAccess> access, bool shouldProcessStateData = true,
                                 std::shared_ptr<TranslationGate> gate = nullptr);

    // Read once per instance.
    QCoro::Task<HostCreatorData> acquire();

private:
    // One module met on a walk. Path and row are its cell at that time, so they match m_paths only
    // until cells are inserted.
    struct TrackDatum {
        DeviceUrl url;
        int path;
        int row;
        int channel;  // even channel of the pair the walk left through
    };
    // The slot that receives a side chain and the slot that feeds it, both counted from 1.
    struct SideChainPair {
        int moduleRepoSlotNumber;
        int sideChainSlotNumber;
    };

    QCoro::Task<HostCreatorData> translate();
    bool cell(int row, int column) const;
    ModuleRepositoryPtr findModuleAtSink(int column) const;
    void processSignalPaths();
    void alignDualChannels();
    // A negative result is a chain that ended in a module; no value means it never left fromRow.
    std::optional<int> followSignalPath(int fromRow, int pathIndex, ModuleCells &working);
    int handleSplit(const ModuleRepositoryPtr &module, int channel, int pathIndex, int row);
    bool processSideChainInclusionCheck(const ModuleRepositoryPtr &module, int column);
    void processSideChainedModules();
    QCoro::Task<void> processDualWidths();
    QCoro::Task<void> processSingleStereoModule(const ModuleRepositoryPtr &module, int pathIndex, int row);
    QCoro::Task<ModuleRepositoryPtr> setModuleIsStereoToFalse(const ModuleRepositoryPtr &module);
    void addFirstSlotOfStereoToPaths(const ModuleRepositoryPtr &module, int pathIndex);
    void setCell(int pathIndex, int row, const ModuleRepositoryPtr &module);
    QCoro::Task<void> update48VPhantomState();

    BoolMatrix m_matrix;
    // Taken from the object number matrix, with inputs and outputs counted in.
    int m_rows = 0;
    int m_columns = 0;
    // Rows less inputs, known only once translate() has the ports. It separates module channels
    // from inputs and outputs.
    int m_channels = 0;
    HostModulesSource m_modules;
    StereoDualMonoSwitch m_stereoSwitch;
    QList<DevicePort> m_ports;
    QList<int> m_restricted;
    // When false, side chains and stereo shapes are left alone and the gate is not entered.
    bool m_processState;
    std::shared_ptr<TranslationGate> m_gate;

    // Working copies, merged into the result at the end.
    QList<Path> m_paths;
    QList<Port> m_outputPorts;
    QList<Bus> m_busses;
    QList<TrackDatum> m_track;
    QList<SideChainPair> m_sideChains;
};
