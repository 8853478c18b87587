/*
 * Gives tests a host whose getters read public fields and whose editing operations leave a trace
 * instead of changing a grid. The operations from updateCreatorData() down append their name to
 * calls, and those with arguments also append them to a vector of their own, so a test can check
 * the order across operations and the details within one. updateCreatorData() and
 * moduleRepositoriesStreamUpdateTriggered() also publish; moduleStereoDualMonosSwitch() and
 * emptyInitialHostCreatorData() return results set beforehand. The tasks contain no co_await, and
 * a QCoro task starts eagerly, so their effects are in place when the call returns.
 */
#pragma once

#include "feature/host/domain/host_repository.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// A host without a device: every member answers from the public fields or
// with an empty value. Test fakes derive from it and override what they test.
// The editing operations are recorded, in call order, with their arguments.
class StubHostRepository : public HostRepository {
public:
    struct UpdateCreatorDataCall {
        HostCreatorData data;
        HostCreatorDataInvoker invoker;
        bool shouldTriggerListners;
        bool shouldUpdateCanHostUpdate;
    };
    // Field order must match the braces in updatePathDetails(): the record is built by position,
    // and swapping two fields of one type, such as columnIndex and pathIndex, would compile and
    // file the values under the wrong names.
    struct UpdatePathDetailsCall {
        int columnIndex;
        QList<Path> editorPaths;
        // The optionals are kept as passed, so a test can tell a missing bus from a default one.
        std::optional<Bus> inputBus;
        std::optional<Port> inputPort;
        bool isOutputEmpty;
        QString label;
        std::optional<Bus> outputBus;
        std::optional<Port> outputPort;
        int pathIndex;
    };
    struct UpdateModulePlacementCall {
        ModuleRepositoryPtr module;
        int row;
        int position;
        std::optional<int> fromModuleRepoIndex;
        std::optional<int> fromPathIndex;
        bool shouldUpdate;
    };
    struct RemoveModuleCall {
        int row;
        int position;
        bool shouldUpdate;
        bool shouldUpdateToUnloadedState;
    };
    struct UpdateModuleSideChainCall {
        std::optional<qint64> colorValue;
        std::optional<int> busNumber;
        // A copy: updateModuleSideChain() gets it by reference, and the record outlives that call.
        DeviceUrl moduleUrl;
        std::optional<qint64> secondColorValue;
        std::optional<int> secondBusNumber;
    };
    struct StereoSwitchCall {
        ModuleRepositoryPtr module;
        bool notifyUpdate;
    };
    struct PhantomCall {
        QString input;
        bool isOn;
    };
    struct PathTitleCall {
        QString input;
        QString label;
        int position;
        bool shouldUpdate;
    };

    StubHostRepository(QString address, int port) : hostAddress(std::move(address)), hostPort(port) {}

    QString hostAddress;
    int hostPort = 0;
    QString serial;
    GUID guid;
    // Stays -1 until setIndex() or a test gives the host a place.
    int hostIndex = -1;
    QList<ModuleRepositoryPtr> modules;
    HostCreatorData data;
    bool canPush = false;
    bool available = false;
    // Points to an empty matrix instead of null, so code under test can dereference
    // currentHostMatrix() on a fresh stub; a test that replaces it should keep it non-null.
    HostMatrix current = std::make_shared<const BoolMatrix>();
    HostMatrix last = std::make_shared<const BoolMatrix>();

    // Names of the editing operations called, in order.
    QStringList calls;
    std::vector<UpdateCreatorDataCall> updateCreatorDataCalls;
    std::vector<UpdatePathDetailsCall> updatePathDetailsCalls;
    std::vector<UpdateModulePlacementCall> updateModulePlacementCalls;
    std::vector<RemoveModuleCall> removeModuleCalls;
    std::vector<bool> clearGridCalls;  // withLabel
    std::vector<int> clearPathCalls;  // position
    std::vector<UpdateModuleSideChainCall> updateModuleSideChainCalls;
    std::vector<StereoSwitchCall> stereoSwitchCalls;
    std::vector<PhantomCall> phantomCalls;
    std::vector<PathTitleCall> pathTitleCalls;
    // What moduleStereoDualMonosSwitch and emptyInitialHostCreatorData answer.
    ModuleRepositoryPtr stereoSwitchResult;
    // Kept apart from data: emptyInitialHostCreatorData() returns this and leaves the host's own
    // data as it was.
    HostCreatorData emptyData;

    QString address() const override { return hostAddress; }
    int port() const override { return hostPort; }
    // Built from address() and port() rather than the fields, so a derived fake that overrides
    // either gets a matching URL; port 50000 ends it in ":50000/v0".
    QString deviceUrl() const override { return QStringLiteral("ws://%1:%2/v0").arg(address()).arg(port()); }
    QString serialNumber() const override { return serial; }
    GUID modelGuid() const override { return guid; }
    ModelDescription modelDescription() const override { return {}; }
    QList<DevicePort> ports() const override { return {}; }
    int index() const override { return hostIndex; }
    void setIndex(int index) override { hostIndex = index; }
    QList<ModuleRepositoryPtr> moduleRepositories() const override { return modules; }
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleRepositoriesStream() override { return m_modules; }
    HostCreatorData hostCreatorData() const override { return data; }
    // Stores silently. A test can seed data this way without an entry in calls or an item on the
    // stream, unlike updateCreatorData().
    void setHostCreatorData(const HostCreatorData &d) override { data = d; }
    morvi::Broadcast<HostCreatorData> &hostCreatorDataStream() override { return m_data; }
    bool canPushHostUpdate() const override { return canPush; }
    morvi::Broadcast<bool> &canPushHostUpdateStream() override { return m_bool; }
    bool hostUpdateAvailable() const override { return available; }
    morvi::Broadcast<bool> &hostUpdateAvailableStream() override { return m_bool; }
    HostMatrix lastPushedMatrix() const override { return last; }
    bool isProcessingLastPushedMatrix() const override { return false; }
    // The value is dropped, so isProcessingLastPushedMatrix() keeps answering false; a test that
    // depends on the flag overrides both.
    void setIsProcessingLastPushedMatrix(bool) override {}
    HostMatrix currentHostMatrix() const override { return current; }
    BoolMatrix currentStateHostMatrix() const override { return {}; }
    QCoro::Task<HostCreatorData> hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing() override { co_return HostCreatorData{}; }
    bool isIdentifierActive() const override { return false; }
    void setIsIdentifierActive(bool) override {}
    morvi::Broadcast<bool> &isIdentifierActiveStream() override { return m_bool; }
    // Builds a fresh empty map on each call, so the map is not null and two calls do not share
    // one.
    HostSlotLabels hostSlotLabels() const override { return HostSlotLabels(std::make_shared<SlotLabelMap>()); }
    morvi::Broadcast<HostSlotLabels> &hostSlotLabelsStream() override { return m_labels; }
    QCoro::Task<void> setSlotLabel(QString, int) override { co_return; }
    morvi::Broadcast<DashboardUpdate> &updateDashboardStream() override { return m_dash; }
    morvi::Broadcast<bool> &loadingStream() override { return m_bool; }
    SnapshotHost snapshotHost() const override { return {}; }
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> close() override { co_return; }
    // This and the neighbouring tasks finish at once and leave no entry in calls; a test that must
    // see them overrides them.
    QCoro::Task<void> pushCurrentStateIntoHost(bool) override { co_return; }
    QCoro::Task<void> setUpdatedStateFromCurrentMatrix() override { co_return; }
    QCoro::Task<void> changeIpAddress(QString) override { co_return; }

    // Stores the data like a real host, publishing it when asked.
    QCoro::Task<void> updateCreatorData(HostCreatorData d, HostCreatorDataInvoker invoker = HostCreatorDataInvoker::others,
                                        bool shouldTriggerListners = true, bool shouldUpdateCanHostUpdate = true) override
    {
        calls << QStringLiteral("updateCreatorData");
        // Recorded as received: the invoker inside d is the caller's, and just the stored data
        // gets the invoker argument written over it below.
        updateCreatorDataCalls.push_back({d, invoker, shouldTriggerListners, shouldUpdateCanHostUpdate});
        data = d;
        data.invoker = invoker;
        // Without the trigger the data is still stored but no listener hears of it.
        // shouldUpdateCanHostUpdate is recorded and has no effect on canPush.
        if (shouldTriggerListners)
            m_data.add(data);
        co_return;
    }
    QCoro::Task<void> updatePathDetails(int columnIndex, QList<Path> editorPaths, std::optional<Bus> inputBus,
                                        std::optional<Port> inputPort, bool isOutputEmpty, QString label, std::optional<Bus> outputBus,
                                        std::optional<Port> outputPort, int pathIndex) override
    {
        calls << QStringLiteral("updatePathDetails");
        updatePathDetailsCalls.push_back(
            {columnIndex, editorPaths, inputBus, inputPort, isOutputEmpty, label, outputBus, outputPort, pathIndex});
        co_return;
    }
    QCoro::Task<void> updateModulePlacement(ModuleRepositoryPtr module, int row, int position,
                                            std::optional<int> fromModuleRepoIndex = std::nullopt,
                                            std::optional<int> fromPathIndex = std::nullopt, bool shouldUpdate = true) override
    {
        calls << QStringLiteral("updateModulePlacement");
        // Just the request is kept: modules and current stay as they are, so a test that expects
        // the module in the grid places it there itself.
        updateModulePlacementCalls.push_back({module, row, position, fromModuleRepoIndex, fromPathIndex, shouldUpdate});
        co_return;
    }
    QCoro::Task<void> removeModule(int row, int position, bool shouldUpdate = true, bool shouldUpdateToUnloadedState = true) override
    {
        calls << QStringLiteral("removeModule");
        removeModuleCalls.push_back({row, position, shouldUpdate, shouldUpdateToUnloadedState});
        co_return;
    }
    QCoro::Task<void> clearGrid(bool withLabel) override
    {
        calls << QStringLiteral("clearGrid");
        clearGridCalls.push_back(withLabel);
        co_return;
    }
    QCoro::Task<void> clearPath(int position) override
    {
        calls << QStringLiteral("clearPath");
        clearPathCalls.push_back(position);
        co_return;
    }
    void updateModuleSideChain(std::optional<qint64> colorValue, std::optional<int> busNumber, const DeviceUrl &moduleUrl,
                               std::optional<qint64> secondColorValue, std::optional<int> secondBusNumber) override
    {
        calls << QStringLiteral("updateModuleSideChain");
        updateModuleSideChainCalls.push_back({colorValue, busNumber, moduleUrl, secondColorValue, secondBusNumber});
    }
    QCoro::Task<ModuleRepositoryPtr> moduleStereoDualMonosSwitch(ModuleRepositoryPtr module, bool notifyUpdate = false) override
    {
        calls << QStringLiteral("moduleStereoDualMonosSwitch");
        stereoSwitchCalls.push_back({module, notifyUpdate});
        // Independent of the module passed in; a default pointer comes back until a test sets
        // stereoSwitchResult.
        co_return stereoSwitchResult;
    }
    void moduleRepositoriesStreamUpdateTriggered() override
    {
        calls << QStringLiteral("moduleRepositoriesStreamUpdateTriggered");
        // Publishes the list as it stands now. Assigning modules alone reaches no listener, so a
        // test sets it first and then calls this.
        m_modules.add(modules);
    }
    QCoro::Task<HostCreatorData> emptyInitialHostCreatorData() override
    {
        calls << QStringLiteral("emptyInitialHostCreatorData");
        co_return emptyData;
    }
    QCoro::Task<void> update48vPhantom(QString input, bool isOn) override
    {
        calls << QStringLiteral("update48vPhantom");
        phantomCalls.push_back({input, isOn});
        co_return;
    }
    QCoro::Task<void> updatePathTitle(QString input, QString label, int position, bool shouldUpdate = true) override
    {
        calls << QStringLiteral("updatePathTitle");
        pathTitleCalls.push_back({input, label, position, shouldUpdate});
        co_return;
    }
    QCoro::Task<void> updateStateWithLastPushedMatrix() override
    {
        // No arguments to keep, so the name in calls is the whole record; last is not copied into
        // current or data.
        calls << QStringLiteral("updateStateWithLastPushedMatrix");
        co_return;
    }

protected:
    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_modules;
    morvi::Broadcast<HostCreatorData> m_data;
    // One stream behind four getters: canPushHostUpdateStream(), hostUpdateAvailableStream(),
    // isIdentifierActiveStream() and loadingStream(). An item added through one reaches the
    // listeners of all four, so a test that must tell them apart overrides the getter with a
    // stream of its own.
    morvi::Broadcast<bool> m_bool;
    morvi::Broadcast<HostSlotLabels> m_labels;
    morvi::Broadcast<DashboardUpdate> m_dash;
};
