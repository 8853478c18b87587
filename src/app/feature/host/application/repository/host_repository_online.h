#pragma once

#include "async/async_queue.h"
#include "async/completer.h"
#include "core/aes70/custom/aes70_get.h"
#include "core/helpers/refreshable_debounce_timer.h"
#include "feature/device/domain/device_notification.h"
#include "feature/host/application/repository/host_repository_common_mixin.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QObject>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class HostConnectionRepositoryWebSocket;
class HostDataRepositoryWebSocket;
class RiveRepository;
namespace libmorvi {
class DeviceNotification;
class Host;
}  // namespace libmorvi

// One connected host over its WebSocket.
class HostRepositoryOnline : public HostRepositoryCommonMixin, public std::enable_shared_from_this<HostRepositoryOnline> {
public:
    using IsSerialNumberPresent = std::function<bool(const QString &serialNumber)>;
    using RemoveHost = std::function<void(const QString &deviceAddress, bool forIpChange)>;
    using ModuleInitCallback = std::function<void(int)>;

    HostRepositoryOnline(QString address, IsSerialNumberPresent isSerialNumberPresentInTheList, RemoveHost removeHost, int port,
                         PromptRepository *promptManager, RiveRepository *riveManager, ModuleInitCallback moduleInitCallback,
                         std::shared_ptr<ModuleRepositoryFactory> moduleFactory = ModuleRepositoryFactoryOnline::shared(),
                         ConnectionSettings connection = ConnectionSettings::current());
    ~HostRepositoryOnline() override;

    // How the device manager makes host repositories.
    static HostRepositoryFactory factory(std::shared_ptr<ModuleRepositoryFactory> moduleFactory = ModuleRepositoryFactoryOnline::shared());

    // Identity.
    QString address() const override { return m_address; }
    int port() const override { return m_port; }
    QString deviceUrl() const override { return m_deviceUrl; }
    QString serialNumber() const override { return m_serialNumber; }
    GUID modelGuid() const override { return m_guid; }
    ModelDescription modelDescription() const override { return m_modelDescription; }
    void setIndex(int index) override;

    // Routing (the undo flag captures the matrix an undo restores).
    bool isProcessingLastPushedMatrix() const override { return m_isProcessingLastPushedMatrix; }
    void setIsProcessingLastPushedMatrix(bool value) override;
    QCoro::Task<HostCreatorData> hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing() override;
    QCoro::Task<void> initCreatorData();
    // Subscribes to the mute states of `objects` in batches, not waiting.
    static void subscribeNoWait(const QList<quint32> &objects, const OcpSend &send);
    // The same mute-state subscriptions, awaited.
    static QCoro::Task<QList<bool>> subscribe(const QList<quint32> &objects, const OcpSend &send);
    QCoro::Task<void> processSwitchUpdate(DeviceNotification notification);
    QCoro::Task<void> checkUpdatedHostMatrices();
    QCoro::Task<void> process48vPhantomNotification(DeviceNotification notification);
    QCoro::Task<void> pushCurrentStateIntoHost(bool shouldUseLastPusedMatrix = false) override;
    QCoro::Task<void> updateCurrentHostMatrix(BoolMatrix matrix);
    QCoro::Task<void> setUpdatedStateFromCurrentMatrix() override;
    // The whole undo as the creator's app bar runs it: flag, editor rebuild,
    // push of the last pushed matrix and the window of ignored notifications.
    QCoro::Task<void> undoLastPush();
    static std::optional<QList<int>> _getCompatiblePortSlot(const QList<int> &slotObjects, const DevicePort &port,
                                                            const QList<DevicePort> &ports, const BoolMatrix &validMatrix);

    // Identification.
    bool isIdentifierActive() const override { return m_isIdentifierActive; }
    void setIsIdentifierActive(bool value) override;
    morvi::Broadcast<bool> &isIdentifierActiveStream() override { return m_isIdentifierActiveStream; }

    // Slot labels.
    HostSlotLabels hostSlotLabels() const override { return HostSlotLabels(m_slotLabelMap); }
    morvi::Broadcast<HostSlotLabels> &hostSlotLabelsStream() override { return m_hostSlotLabelsStream; }
    QCoro::Task<void> setSlotLabel(QString label, int slot) override;

    SnapshotHost snapshotHost() const override;
    bool routingRead() const { return m_routingRead; }
    // Some slot's notification is still being taken in (a module starting,
    // its places being filled).
    bool slotWorkRunning() const { return !m_slotWork.isEmpty(); }
    // A crosspoint change from elsewhere is still to be compared with the editor.
    bool switchCheckPending() const { return m_switchUpdateDebounceTimer.isPending() || m_switchChecksRunning > 0; }

    // Life cycle.
    QCoro::Task<void> init() override;
    bool reachedDevice() const override { return m_reachedDevice; }
    QCoro::Task<void> close() override;
    QCoro::Task<void> closeHost(std::optional<QString> newIp = std::nullopt);
    QCoro::Task<void> changeIpAddress(QString ip) override;
    bool isClosed() const { return m_isClosed; }
    // The modules it ran unlinked when it last left (the device manager's record).
    void setUnlinkedModules(QList<UnlinkedModule> modules) { m_unlinkedModules = std::move(modules); }
    // How the address's connection failed last, while it keeps failing.
    void setFailingAs(std::optional<TransportFailureKind> kind) { m_failingAs = kind; }
    // Completes when init has run its steps (also when the last ones failed).
    morvi::Completer<void> initialized() const { return m_initialized; }

    // Forwards to the data repository; the send of every facade of this host.
    QCoro::Task<QByteArray> send(QByteArray data, quint32 handleId);
    // The slot procedure for one slot object.
    QCoro::Task<void> processModuleDataNotification(DeviceNotification notification, bool waitForInitialization = true);
    // Routes one list of notifications by object number.
    void routeNotifications(const QList<libmorvi::DeviceNotification> &list);

    HostDataRepositoryWebSocket *dataRepository() const { return m_dataRepository.get(); }
    HostConnectionRepositoryWebSocket *connectionRepository() const { return m_connectionRepository.get(); }

protected:
    bool routingKnown() const override { return m_routingRead; }
    DeviceUrl hostUrl() const override { return DeviceUrl(m_address, m_port); }
    QString deviceUrlText() const override { return m_deviceUrl; }
    std::shared_ptr<const void> keepAlive() const override { return weak_from_this().lock(); }

private:
    // A listed module whose connection ended, and whether that came soon after its start.
    struct ModuleLoss {
        std::weak_ptr<ModuleRepository> module;
        bool soon = false;
    };
    // One item of the slot queue: a slot notification, or a slot to read again
    // (its module's connection ended, or reading or initialising it failed).
    struct SlotWork {
        DeviceNotification notification;
        bool reread = false;
        std::optional<ModuleLoss> loss = std::nullopt;
    };
    static QCoro::Task<void> consumeModuleNotifications(std::weak_ptr<HostRepositoryOnline> weak, morvi::AsyncQueue<SlotWork> queue);
    // Runs the work queued for one slot object, one item after the other.
    static QCoro::Task<void> runSlotWork(std::weak_ptr<HostRepositoryOnline> weak, quint32 target);
    // The slot procedure of a slot read while the host starts; a failure is told.
    QCoro::Task<void> startSlot(quint32 member, QString text);
    // Reads a slot again; a module whose connection ended leaves it first.
    QCoro::Task<void> rereadSlot(int slot, std::optional<ModuleLoss> loss);
    void onModuleConnectionLost(ModuleRepository &module);
    // Puts stand-ins in the places every listed instance of the lost
    // module's device held: in the module list and in the cells.
    QCoro::Task<void> takeOutLostModule(ModuleRepositoryPtr lost);
    // Lists the modules in slot order and tells the list.
    void listInSlotOrder(const QList<ModuleRepositoryPtr> &modules);
    // The listed stand-ins of a slot's module (both halves of an unlinked pair).
    QList<ModuleRepositoryPtr> standInsAt(const QString &moduleUrl) const;
    // The module in the stereo shape its stand-ins had: a stereo module
    // that stood as an unlinked pair, or that the host ran unlinked when it
    // last left, is unlinked with its second instance.
    QCoro::Task<QList<ModuleRepositoryPtr>> shapeLike(QList<ModuleRepositoryPtr> standIns, ModuleRepositoryPtr module);
    // The live module the host names for a slot takes its stand-ins' places
    // in the list and the cells, with their placement and labels (all their
    // editor state when it is the same module). A module of one slot where
    // one of two stood leaves the right half's places to the next slot; one
    // of two where one of one stood (or none) takes the next slot's stand-in's
    // places, and a stand-in of two slots there leaves its right half's
    // places to the slot after.
    // Where the editor then shows other than the device routes, the
    // device's routing is taken in: over the whole host when nothing was
    // edited, over the slot when its shape changed.
    QCoro::Task<void> fillPlaces(QList<ModuleRepositoryPtr> standIns, QList<ModuleRepositoryPtr> instances);
    // A module of two slots whose right half comes where a path still
    // holds the next slot's stand-in: it takes those places too.
    bool routedNextSlotStandIn(const QList<ModuleRepositoryPtr> &instances) const;
    // Each key's cells and list entry now hold its value (none: emptied).
    void replaceModules(const QList<std::pair<ModuleRepositoryPtr, ModuleRepositoryPtr>> &by);
    // A slot whose module failed to start while the host read its slots: a
    // stand-in for what the slot names, so the routing through it shows.
    QCoro::Task<void> standInForLateModule(quint32 target, int slot, QString serialNumber);
    // The device routing into the editor, every column where it is shown;
    // with `slots`, only the paths through those slots (in the editor or
    // on the device) are taken, the others stay as they are.
    QCoro::Task<void> takeInDeviceRouting(std::optional<QList<int>> slots = std::nullopt);
    // What stands for a slot: its listed instance, or a new stand-in for an
    // empty slot (not listed yet). None past the host's slots.
    ModuleRepositoryPtr holderOfSlot(int slot);
    // Where one of `modules` stands twice in a row, the later cell (its
    // right half) goes to `holder`, which joins the list when placed.
    void giveRightHalvesTo(const QList<ModuleRepositoryPtr> &modules, const ModuleRepositoryPtr &holder);
    // A slot whose module cannot be had: told once per episode, tried again
    // later. A read of the host that failed with its connection is the
    // host's loss, told as the host's.
    void slotFailed(int slot, const QString &what, std::exception_ptr hostReadFailure = nullptr);
    void slotSettled(int slot);
    // The slot's module was listed at least the settle time ago (and no failure came since).
    bool heldSinceStart(int slot) const;
    // The slot failed and has not held a module since: its failures are told once.
    bool failingNow(int slot) const;
    static QCoro::Task<void> runCheck(std::weak_ptr<HostRepositoryOnline> weak);
    // Reads the device's routing into the editor; a read that fails (whole
    // or in part) is told once and tried again later, like a slot. Until it
    // is read the host offers no push and no pull.
    QCoro::Task<void> readRouting();
    void routingFailed(const QString &what, std::exception_ptr failure);
    // A slot whose text could not be read stands in the cells the device
    // routes through it; one that no path takes leaves again.
    void standInForUnreadSlots();
    void dropUnplacedUnreadStandIns();
    // A listed module, live or standing in, takes the slot.
    bool holdsSlot(int slot) const;
    // The empty slots no listed module holds: the editor cannot show them.
    void markUnshownSlots();
    // A stand-in of an emptied slot leaves once no path holds it.
    void letEmptiedSlotsGo();
    // The stand-ins `which` names that no path holds leave the module list.
    void dropUnplacedStandIns(const std::function<bool(const ModuleRepository &)> &which);
    QCoro::Task<void> closeAfterFailedInit();
    QCoro::Task<void> initDataRepository(std::weak_ptr<HostRepositoryOnline> weak);
    QCoro::Task<void> initSlotsAndCreatorData();
    QCoro::Task<void> readSlotsAndCreatorData();
    QCoro::Task<void> pushMatrixIntoHost(bool shouldUseLastPusedMatrix);
    // An undo writes back no crosspoint through a slot that holds no module
    // now: an emptied slot routes nothing, and no editor could show it.
    HostMatrix withoutEmptySlots(const HostMatrix &matrix) const;
    QCoro::Task<void> pullCurrentMatrixIntoEditor();
    void takeOverHost(const libmorvi::Host &host);
    // m_validMatrix and the ports' compatible slots from the valid matrix.
    void takeOverValidMatrix(const QList<QList<bool>> &valid);
    QCoro::Task<void> readValidMatrix();
    bool isSlotObject(quint32 objectNumber) const;
    void closeFromConnection();
    void onCreatorDataEmitted();
    void applyCurrentHostMatrix(const BoolMatrix &matrix);
    QCoro::Task<void> sendIdentifierActiveState(bool value);
    QCoro::Task<void> clearUndoFlagLater();
    // A module, or a copy of it, may outlive its host: the switch holds the
    // host while it runs, and does nothing once the host is gone.
    static QCoro::Task<void> stereoSwitchFor(std::weak_ptr<HostRepositoryOnline> host, ModuleRepository &module, bool notifyUpdate);
    // The prompt of a failed push: a host that did not answer is told apart from a refusal.
    QString pushFailureText(std::exception_ptr failure) const;
    // Reads a slot's label into the label table (an empty label is not taken).
    QCoro::Task<void> readSlotLabel(int slot);
    // A label change notified for a slot object.
    QCoro::Task<void> refreshSlotLabel(quint32 target);

    QString m_address;
    int m_port;
    QString m_deviceUrl;
    IsSerialNumberPresent m_isSerialNumberPresentInTheList;
    RemoveHost m_removeHost;
    ModuleInitCallback m_moduleInitCallback;
    RiveRepository *m_riveManager;
    // The timings of this host's connection and of its modules'.
    ConnectionSettings m_connectionSettings;
    AES70Get m_aes70Get;

    std::unique_ptr<HostConnectionRepositoryWebSocket> m_connectionRepository;
    std::unique_ptr<HostDataRepositoryWebSocket> m_dataRepository;

    GUID m_guid;
    ModelDescription m_modelDescription;
    QString m_serialNumber;
    bool m_isIdentifierActive = false;
    std::shared_ptr<SlotLabelMap> m_slotLabelMap = std::make_shared<SlotLabelMap>();
    morvi::Completer<void> m_initialized;
    morvi::AsyncQueue<SlotWork> m_moduleNotificationQueue;
    bool m_reachedDevice = false;
    // The device's routing has been read whole: until then the editor does
    // not know what a push would overwrite.
    bool m_routingRead = false;
    bool m_routingReading = false;
    // The start read the valid matrix whole; when not, it is read with the routing.
    bool m_validMatrixRead = true;
    bool m_crosspointsSubscribed = false;
    bool m_phantomsSubscribed = false;
    int m_routingFailures = 0;
    bool m_routingTold = false;
    // Slots whose text could not be read when the host started, not read since.
    QSet<int> m_unreadSlots;
    // Slots whose text, last read, names no module.
    QSet<int> m_emptySlots;
    // Slots in a failure episode, with the failures so far (the retry backs off).
    QHash<int, int> m_failedSlots;
    // When each slot's module was last listed: an end soon after is a failure.
    QHash<int, std::chrono::steady_clock::time_point> m_slotStartedAt;
    // Slots whose failure was told, until a module held there long enough.
    QSet<int> m_toldSlots;
    // Slot notifications waiting in the queue, per slot object.
    QHash<quint32, int> m_queuedSlotNotifications;
    // Work taken from the queue and not begun yet, per slot object with its
    // work running.
    QHash<quint32, std::deque<SlotWork>> m_slotWork;
    // Parent of the pending slot retries: they end with the host.
    std::unique_ptr<QObject> m_slotRetries = std::make_unique<QObject>();
    QList<UnlinkedModule> m_unlinkedModules;
    std::optional<TransportFailureKind> m_failingAs;
    // Modules still starting, not listed yet: closing the host closes them too.
    QList<ModuleRepositoryPtr> m_startingModules;
    bool m_isClosed = false;
    std::optional<morvi::Completer<void>> m_closing;

    RefreshableDebounceTimer m_switchUpdateDebounceTimer;
    int m_switchChecksRunning = 0;
    morvi::Broadcast<bool> m_isIdentifierActiveStream;
    morvi::Broadcast<HostSlotLabels> m_hostSlotLabelsStream;
    morvi::Subscription m_notificationListener;
    morvi::Subscription m_creatorDataListener;
};
