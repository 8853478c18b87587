#pragma once

#include <QSet>

#include "core/aes70/ocp1/ocp_transport.h"
#include "feature/host/application/helper/host_creator/get_data_from_current_host_matrix.h"
#include "feature/host/application/helper/host_creator/host_creator_helper.h"
#include "feature/host/application/helper/host_creator/translation_gate.h"
#include "feature/host/application/repository/module_repository_factory.h"
#include "feature/host/domain/host_repository.h"

#include <QSet>

#include <optional>
#include <utility>

#include "feature/prompt/prompt_repository.h"

// A loading stream that keeps its last value. Every operation reports on it
// through this class, so the value follows each report.
class LoadingBroadcast : public morvi::Broadcast<bool> {
public:
    void add(bool value)
    {
        m_last = value;
        morvi::Broadcast<bool>::add(value);
    }
    bool last() const { return m_last; }

private:
    bool m_last = false;
};

// Whole-host operations (push, pull, clear) take turns on a host: one
// started while another runs waits until it has ended, whatever the screen
// let through, so that none works on what another is still changing.
class HostOperationTurns {
public:
    // Held for the operation's length; the next turn starts when it goes.
    class Turn {
    public:
        explicit Turn(morvi::Completer<void> done) : m_done(std::move(done)) {}
        Turn(Turn &&other) noexcept : m_done(std::exchange(other.m_done, std::nullopt)) {}
        Turn &operator=(Turn &&) = delete;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn()
        {
            if (m_done)
                m_done->complete();
        }

    private:
        std::optional<morvi::Completer<void>> m_done;
    };

    QCoro::Task<Turn> take()
    {
        const morvi::Completer<void> before = m_last;
        m_last = morvi::Completer<void>();
        Turn mine(m_last);
        co_await before;
        co_return mine;
    }

private:
    morvi::Completer<void> m_last = [] {
        morvi::Completer<void> done;
        done.complete();
        return done;
    }();
};

// The editor's operations on one host and the host state they work on.
class HostRepositoryCommonMixin : public HostRepository {
public:
    // Interface members that are plain state.
    QList<DevicePort> ports() const override { return m_ports; }
    int index() const override { return m_index.value_or(-1); }
    QList<ModuleRepositoryPtr> moduleRepositories() const override { return m_moduleRepositories; }
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleRepositoriesStream() override { return m_moduleRepositoriesStream; }
    HostCreatorData hostCreatorData() const override { return m_hostCreatorData; }
    void setHostCreatorData(const HostCreatorData &data) override { m_hostCreatorData = data; }
    morvi::Broadcast<HostCreatorData> &hostCreatorDataStream() override { return m_hostCreatorDataStream; }
    bool canPushHostUpdate() const override { return m_canPushHostUpdate; }
    morvi::Broadcast<bool> &canPushHostUpdateStream() override { return m_canPushHostUpdateStream; }
    bool hostUpdateAvailable() const override { return m_hostUpdateAvailable; }
    morvi::Broadcast<bool> &hostUpdateAvailableStream() override { return m_hostUpdateAvailableStream; }
    HostMatrix lastPushedMatrix() const override { return m_lastPushedMatrix; }
    HostMatrix currentHostMatrix() const override { return m_currentHostMatrix; }
    BoolMatrix currentStateHostMatrix() const override;
    morvi::Broadcast<DashboardUpdate> &updateDashboardStream() override { return m_updateDashboardStream; }
    morvi::Broadcast<bool> &loadingStream() override { return m_loadingStream; }
    bool isLoading() const override { return m_loadingStream.last(); }

    // Stores editor data: modules in the paths are marked loaded with their
    // path's label, modules that left every path unloaded.
    QCoro::Task<void> updateCreatorData(HostCreatorData data, HostCreatorDataInvoker invoker = HostCreatorDataInvoker::others,
                                        bool shouldTriggerListners = true, bool shouldUpdateCanHostUpdate = true) override;
    // Writes the label as the input port's name and into the path.
    QCoro::Task<void> updatePathTitle(QString input, QString label, int position, bool shouldUpdate = true) override;
    // After a push: every input port's name follows the shown path that uses it.
    QCoro::Task<void> hostUpdatePathLabel();
    // After a module's stereo flag changed: drops or creates its second-slot
    // instance (kept in slot order, closed when dropped). The instance, or
    // none when the module is stereo.
    QCoro::Task<ModuleRepositoryPtr> moduleStereoDualMonosSwitch(ModuleRepositoryPtr module, bool notifyUpdate = false) override;
    void moduleRepositoriesStreamUpdateTriggered() override;
    // The editor rebuilt from the last pushed matrix (the editor side of an undo).
    QCoro::Task<void> updateStateWithLastPushedMatrix() override;

    // "3" -> 3, "A" -> 7, "B" -> 8 ...; anything else -1.
    static int _inputStringToPathIndex(const QString &input);

    // ---- editor edits of paths, ports, busses, modules and labels ----
    // From the path dialog: columnIndex is the editor column, editorPaths the
    // editor's columns, pathIndex the column's host path (-1 for none).
    // Unchosen ports and busses are none, an unchanged label is "".
    QCoro::Task<void> updatePathDetails(int columnIndex, QList<Path> editorPaths, std::optional<Bus> inputBus,
                                        std::optional<Port> inputPort, bool isOutputEmpty, QString label, std::optional<Bus> outputBus,
                                        std::optional<Port> outputPort, int pathIndex) override;
    void updateInputPort(const Port &port, bool isFromEmptyState, int position);
    void updateOutputPort(const Port &port, bool isFromEmptyState, int position);
    // Modules whose side-chain bus lost its feeding path lose the side chain.
    void updateBus(const Bus &bus, bool isInputBus, int position);
    // Writes "" as the name of input port position + 1; errors reach the caller.
    QCoro::Task<void> clearPathLabel(int position);
    QCoro::Task<void> updateModulePlacement(ModuleRepositoryPtr module, int row, int position,
                                            std::optional<int> fromModuleRepoIndex = std::nullopt,
                                            std::optional<int> fromPathIndex = std::nullopt, bool shouldUpdate = true) override;
    QCoro::Task<void> removeModule(int row, int position, bool shouldUpdate = true, bool shouldUpdateToUnloadedState = true) override;
    QCoro::Task<void> clearPath(int position) override;
    // Every module out of the editor, fresh paths; with withLabel the input
    // port names are cleared on the host too.
    QCoro::Task<void> clearGrid(bool withLabel) override;
    // Switches the input's phantom power to the opposite of isOn; a failure
    // is prompted to the user.
    QCoro::Task<void> update48vPhantom(QString input, bool isOn) override;
    // Every module out of the editor; paths rebuilt with the host's labels.
    QCoro::Task<HostCreatorData> emptyInitialHostCreatorData() override;
    // Only the first pair or only the second pair is given; choosing the bus
    // the module already has removes it.
    void updateModuleSideChain(std::optional<qint64> colorValue, std::optional<int> busNumber, const DeviceUrl &moduleUrl,
                               std::optional<qint64> secondColorValue, std::optional<int> secondBusNumber) override;

protected:
    // The editor's matrix differs from the device matrix; announced.
    void recomputeCanPushHostUpdate();
    void setCanPushHostUpdate(bool value);
    void setHostUpdateAvailable(bool value);
    void setCurrentHostMatrix(BoolMatrix matrix);
    // The end of one operation on the loading stream. A host is busy until
    // its whole push (crosspoints and labels) has ended: the steps inside a
    // push, and what runs beside it, end without saying "not busy".
    void reportLoadingEnded();
    // The matrix an undo restores: the one captured when the undo began.
    HostMatrix undoMatrix() const;
    QList<ModuleRepositoryPtr> modulesNow() const { return m_moduleRepositories; }
    // The channels a module of the host names unused and none uses: no path
    // can show what the device routes there.
    QSet<int> channelsOfNoModule() const;
    // The device routes the input (by number) into one of those channels.
    bool routesIntoChannelOfNoModule(int input) const;
    // One translation of a device matrix into editor data over this host.
    std::unique_ptr<GetDataFromCurrentHostMatrix> makeTranslation(const BoolMatrix &matrix, bool processState);
    // Writes an input's name and keeps it as the port's known name.
    QCoro::Task<void> writePortName(const DevicePort &port, QString name);
    // The input names a push is about to overwrite, kept for its undo.
    void rememberNamesBeforePush();

    // The device's routing has been read: only then can the editor be
    // compared with it, and a push or pull be offered.
    virtual bool routingKnown() const { return true; }
    virtual DeviceUrl hostUrl() const = 0;
    virtual QString deviceUrlText() const = 0;
    // Held by an operation across its awaits: a host let go while a read is
    // pending stays alive until the operation ends (null when not shared).
    virtual std::shared_ptr<const void> keepAlive() const { return nullptr; }

    OcpSend m_send;
    std::shared_ptr<HostRoutingAccess> m_access;
    std::unique_ptr<HostCreatorHelper> m_hostCreatorHelper;
    std::shared_ptr<ModuleRepositoryFactory> m_moduleFactory;
    std::shared_ptr<TranslationGate> m_gate = std::make_shared<TranslationGate>();
    PromptRef m_promptManager;

    HostCreatorData m_hostCreatorData;
    QList<ModuleRepositoryPtr> m_moduleRepositories;
    std::optional<int> m_index;
    ObjectNumberMatrix m_matrixMembers;
    QList<int> m_members;
    QList<DevicePort> m_ports;
    QList<int> m_restrictedPorts;
    BoolMatrix m_validMatrix;

    // Empty slots the device routed when its routing was read, with no
    // module since: the editor cannot show or place them, so the editor's
    // matrix keeps the device's crosspoints there.
    QSet<int> m_unshownSlots;
    // The device routes the input into one of those slots.
    bool routesThroughUnshownSlot(int input) const;
    HostMatrix m_currentHostMatrix = std::make_shared<const BoolMatrix>();
    HostMatrix m_lastPushedMatrix = std::make_shared<const BoolMatrix>();
    HostMatrix m_undoMatrix;
    // Input number -> name on the device before the last push wrote labels;
    // the undo's copy is fixed when the undo begins, like its matrix.
    QMap<int, QString> m_namesBeforeLastPush;
    std::optional<QMap<int, QString>> m_undoNames;
    bool m_canPushHostUpdate = false;
    bool m_hostUpdateAvailable = false;
    bool m_isProcessingLastPushedMatrix = false;
    int m_pushesRunning = 0;
    HostOperationTurns m_turns;

    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_moduleRepositoriesStream;
    morvi::Broadcast<bool> m_canPushHostUpdateStream;
    morvi::Broadcast<bool> m_hostUpdateAvailableStream;
    LoadingBroadcast m_loadingStream;
    morvi::Broadcast<HostCreatorData> m_hostCreatorDataStream;
    morvi::Broadcast<DashboardUpdate> m_updateDashboardStream;
};
