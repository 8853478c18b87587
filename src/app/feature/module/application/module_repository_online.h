#pragma once

#include "libmorvi/domain/meter_values.h"
#include "async/completer.h"
#include "async/detached.h"
#include "feature/module/application/module_data_repository_factory.h"
#include "feature/module/application/module_repository_common_mixin.h"
#include "feature/module/application/unconfirmed_control_values.h"
#include "feature/rive/rive_repository.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PromptRepository;
class ModuleConnectionRepositoryWebsocket;

// The optional construction arguments of a module repository.
struct ModuleRepositoryOnlineOptions {
    RiveDataList riveData = nullptr;
    std::optional<int> originalSlotNumber = std::nullopt;
    std::optional<int> id = std::nullopt;  // else random 0..999999
    QList<RiveDatum> compareBaselineControlValues = {};
    ConnectionSettings connection = ConnectionSettings::current();
    // Told (on a later turn) when the connection of an initialised module ends.
    std::function<void(ModuleRepository &)> onConnectionLost = {};
    // False: the owner tells of the end itself (a slot already failing says it once).
    bool logConnectionEnd = true;
};

// The live handle of one module in one host slot.
class ModuleRepositoryOnline : public ModuleRepositoryCommonMixin, public std::enable_shared_from_this<ModuleRepositoryOnline> {
public:
    // The host's reaction to a stereo switch of one of its modules.
    using StereoSwitch = std::function<QCoro::Task<void>(ModuleRepository &module, bool notifyUpdate)>;

    using Options = ModuleRepositoryOnlineOptions;

    // No input or output. promptManager and riveManager are the device
    // manager's and outlive every module repository.
    ModuleRepositoryOnline(QString address, DeviceUrl hostUrl, StereoSwitch stereoSwitch, int port, PromptRepository *promptManager,
                           RiveRepository *riveManager, int slotNumber, QString subdirectory, Options options = {});
    ~ModuleRepositoryOnline() override;

    // How every module repository makes its data repository (the WebSocket
    // one by default); tests put their own in.
    static ModuleDataRepositoryFactory &dataRepositoryFactory();
    // Pause between initialisation attempts (1 s; tests shorten it).
    static std::chrono::milliseconds &initRetryPause();

    // Identity.
    int id() const override { return m_id; }
    int slotNumber() const override { return m_slotNumber; }
    // Before init only (the second-slot instance takes the next slot).
    void setSlotNumber(int slot) override { m_slotNumber = slot; }
    std::optional<int> originalSlotNumber() const override { return m_originalSlotNumber; }
    QString address() const override { return m_address; }
    int port() const override { return m_port; }
    DeviceUrl deviceUrl() const override { return DeviceUrl(m_address, m_port); }
    DeviceUrl hostUrl() const override { return m_hostUrl; }
    GUID modelGuid() const override { return m_modelGuid; }
    ModelDescription modelDescription() const override { return m_modelDescription; }
    QString serialNumber() const override;
    QStringList portNames() const override { return m_portNames; }
    QString role() const override { return m_role; }
    QString subdirectory() const { return m_subdirectory; }
    PromptRepository *promptManager() const { return m_promptManager; }
    RiveRepository *riveManager() const { return m_riveManager; }
    // The description document as downloaded.
    const Json &descriptionDocument() const;
    bool isClosed() const { return m_closed; }
    bool isConnectionLost() const override { return m_initialised && m_connectionEnded; }

    // Editor state.
    ModuleRepositoryStateData stateData() const override { return m_stateData; }
    void updateStateData(const ModuleRepositoryStateData &data) override;
    morvi::Broadcast<ModuleRepositoryStateData> &stateDataStream() override { return m_stateDataStream; }

    // Boards.
    RiveDataList riveData() const override;
    morvi::Broadcast<RiveDataList> &riveDataStream() override;
    ModuleDataRepository *dataRepository() const override { return m_dataRepository.get(); }
    int selectedRiveDatumIndex() const override { return m_selectedRiveDatumIndex; }
    void setSelectedRiveDatumIndex(int index) override { m_selectedRiveDatumIndex = index; }
    morvi::Broadcast<MeterValues> &meteringIndicatorStream() override;
    MeterValues latestMeterValues() const override;
    // Throws std::runtime_error while the Rive manager holds no metering file.
    std::shared_ptr<const morvi::riv::File> meteringRiveFile() const override;
    QByteArray facePlateFile() const override { return m_facePlate; }
    // The Rive manager's board file for the model description.
    std::shared_ptr<const morvi::riv::File> boardRiveFile() const override;
    static QByteArray defaultFacePlate();

    // Stereo, split, side chain.
    bool isStereo() const override;
    bool isSingleWidthDualChannel() const override { return m_portsDualChannel; }
    bool previousIsStereo() const override;
    bool canSplit() const override;
    bool canDualSideChain() const override;
    void setMonosCount(int count) override;
    int monosCount() const override { return m_monosCount; }
    morvi::Broadcast<int> &monosCountStream() override { return m_monosCountStream; }
    morvi::Broadcast<bool> &isStereoUpdateStream() override { return m_isStereoUpdateStream; }
    morvi::Broadcast<ControlUpdate> &controlUpdateStream() override { return m_controlUpdateStream; }
    QList<RiveDatum> compareBaselineControlValues() const override { return m_compareBaseline; }
    void setCompareBaselineControlValues(const QList<RiveDatum> &boards) override { m_compareBaseline = boards; }
    PresetModule presetModule() const override;
    // One switch runs at a time: a call made during a switch waits for it, and
    // a repeat of the value that switch set is then folded into it.
    QCoro::Task<void> setIsStereo(bool value, bool shouldUpdateHost = true, bool shouldUpdateIsStereoStream = true) override;
    bool isStereoSwitchInProgress() const override { return m_isStereoSwitchInProgress; }
    // The initialised, unlinked instance of the next slot, with its own
    // connection to this module's port.
    QCoro::Task<ModuleRepositoryPtr> createOtherModuleInstance();

    // Life cycle.
    // Three attempts, 1 s apart; fails with the last attempt's error.
    QCoro::Task<void> init() override;
    // Once; later calls return at once.
    QCoro::Task<void> close() override;
    ModuleRepositoryPtr copy() const override;

    // Control changes and echo bookkeeping.
    void riveControlValueChanged(const QString &name, bool suppress, int riveDatumIndex, GangType gangType, double value) override;
    void updateRiveControls() override;
    int getUnconfirmedControlValuesCount(int objectNumber) const override;
    void onObjctNumberNotificationReceived(int objectNumber, double value) override;
    QList<double> unconfirmedControlValues(int objectNumber) const { return m_unconfirmed.values(objectNumber); }

private:
    void throwIfClosed() const;
    // Tells the data repository whether echoes are awaited, after each change of them.
    void tellValuesAwaited();
    QCoro::Task<void> initInner();
    QCoro::Task<void> closeConnection();
    void connectionEnded(int generation);
    // The socket still takes messages: not closing, as Qt does for a while
    // after a protocol error before the end is reported.
    bool connectionOpen() const;
    void _riveControlValueChanged(const QString &name, bool suppress, int riveDatumIndex, double value);
    void sendControl(const RiveControl &control, double oldValue, double newValue);
    std::function<void()> notOnItsWay(int objectNumber, double travel);
    void sendMute(quint32 objectNumber, bool unmuted);
    void sendFloat(quint32 objectNumber, double value);
    void setRiveData(RiveDataList boards);

    int m_id;
    QString m_address;
    int m_port;
    DeviceUrl m_hostUrl;
    StereoSwitch m_stereoSwitch;
    PromptRepository *m_promptManager;
    RiveRepository *m_riveManager;
    int m_slotNumber;
    std::optional<int> m_originalSlotNumber;
    QString m_subdirectory;

    ModelDescription m_modelDescription;
    GUID m_modelGuid;
    QStringList m_portNames;
    // Read off the port names when they come: the creator asks for them of
    // every module on every host update.
    bool m_portsStereo = false;
    bool m_portsDualChannel = false;
    bool m_portsCanSplit = false;
    bool m_portsDualSideChain = false;
    QString m_serialNumber;
    QString m_role;
    QByteArray m_facePlate;
    std::shared_ptr<const Json> m_description;

    std::unique_ptr<ModuleConnectionRepositoryWebsocket> m_connection;
    ConnectionSettings m_connectionSettings;
    std::function<void(ModuleRepository &)> m_onConnectionLost;
    bool m_logConnectionEnd = true;
    // Counts the connections made: an end reported by an earlier one is stale.
    int m_connectionGeneration = 0;
    bool m_connectionEnded = false;
    bool m_initialised = false;
    // Holds the data repository's caches: outlives it.
    std::shared_ptr<libmorvi::ModuleCacheRepository> m_cache;
    std::unique_ptr<ModuleDataRepository> m_dataRepository;
    OcpSend m_send;
    morvi::Subscription m_riveDataListener;

    ModuleRepositoryStateData m_stateData;
    RiveDataList m_riveData;
    int m_selectedRiveDatumIndex = 0;
    int m_monosCount = 0;
    UnconfirmedControlValues m_unconfirmed;
    QList<RiveDatum> m_compareBaseline;
    std::optional<bool> m_stereoOverride;
    std::optional<bool> m_previousStereo;
    bool m_isStereoSwitchInProgress = false;
    // Completed when the running switch ends.
    morvi::Completer<void> m_stereoSwitchDone;
    bool m_closed = false;

    morvi::Broadcast<ControlUpdate> m_controlUpdateStream;
    morvi::Broadcast<ModuleRepositoryStateData> m_stateDataStream;
    morvi::Broadcast<bool> m_isStereoUpdateStream;
    morvi::Broadcast<int> m_monosCountStream;
    // Streams that exist before init: closed views stand in for the data
    // repository's until it is there.
    morvi::Broadcast<RiveDataList> m_noRiveData;
    morvi::Broadcast<MeterValues> m_noMetering;
    // Parent of pending timers (timed-disable unmute): they die with it.
    std::unique_ptr<QObject> m_timers;
    morvi::Completer<void> m_retryPause;  // the start-up's pause between attempts
    morvi::Lifetime m_lifetime;
};
