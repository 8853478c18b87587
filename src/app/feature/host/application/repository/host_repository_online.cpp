#include "feature/host/application/repository/host_repository_online.h"

#include "async/capture.h"
#include "async/detached.h"
#include "async/pace.h"
#include "async/when_all.h"
#include "core/aes70/custom/aes70_set.h"
#include "core/aes70/custom/aes70_subscription.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log.h"
#include "feature/host/application/helper/host_matrix/get_matrix_from_current_state.h"
#include "feature/host/application/helper/host_matrix/host_matrix_helper.h"
#include "feature/host/application/repository/host_repository_settings.h"
#include "feature/host/application/repository/host_routing_access_aes70.h"
#include "feature/host/domain/matrix_coordinates.h"
#include "feature/host/domain/path_list_extension.h"
#include "feature/module/application/module_repository_absent.h"
#include "feature/prompt/prompt_repository.h"
#include "libmorvi/infrastructure/data/host_data_repository.h"
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace {

constexpr quint32 identificationObject = 40001;
// The property of a slot object that carries the module's serial number.
constexpr int serialPropertyLevel = 5;
constexpr int serialPropertyIndex = 1;
// Its label (the worker's label property).
constexpr int labelPropertyLevel = 2;
constexpr int labelPropertyIndex = 3;

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostPushError &e) {
        return e.toString();
    } catch (const HostInstanceDuplicatedException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return exceptionText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A host that did not answer in time fails as TimeoutException: the device
// manager does not keep such a host for reconnection.
[[noreturn]] void rethrowAsTimeoutWhenTimedOut(const std::exception_ptr &failure)
{
    if (transportFailureKind(failure) == TransportFailureKind::timeout)
        throw TimeoutException(errorText(failure).toStdString());
    std::rethrow_exception(failure);
}

bool isCrosspointMember(const OcaONo &o)
{
    return o.value > 0 && o.value != 0xFFFFFFFFu;
}

}  // namespace

HostRepositoryOnline::HostRepositoryOnline(QString address, IsSerialNumberPresent isSerialNumberPresentInTheList, RemoveHost removeHost,
                                           int port, PromptRepository *promptManager, RiveRepository *riveManager,
                                           ModuleInitCallback moduleInitCallback, std::shared_ptr<ModuleRepositoryFactory> moduleFactory,
                                           ConnectionSettings connection)
    : m_address(std::move(address)), m_port(port),
      m_deviceUrl(QStringLiteral("ws://") + m_address + QStringLiteral(":") + QString::number(port) + QStringLiteral("/v0")),
      m_isSerialNumberPresentInTheList(std::move(isSerialNumberPresentInTheList)), m_removeHost(std::move(removeHost)),
      m_moduleInitCallback(std::move(moduleInitCallback)), m_riveManager(riveManager), m_connectionSettings(connection),
      m_aes70Get([this](QByteArray data, quint32 handleId) { return send(std::move(data), handleId); }),
      m_switchUpdateDebounceTimer(HostRepositorySettings::current().switchUpdateDebounce)
{
    m_send = m_aes70Get.send;
    m_access = std::make_shared<HostRoutingAccessAes70>(m_send);
    m_hostCreatorHelper = std::make_unique<HostCreatorHelper>(m_access);
    m_moduleFactory = moduleFactory ? std::move(moduleFactory) : ModuleRepositoryFactoryOnline::shared();
    m_promptManager = promptManager;
    if (!m_moduleInitCallback)
        m_moduleInitCallback = [](int) {};
    m_creatorDataListener = m_hostCreatorDataStream.listen([this](const HostCreatorData &) { onCreatorDataEmitted(); });
}

HostRepositoryOnline::~HostRepositoryOnline()
{
    m_switchUpdateDebounceTimer.dispose();
    m_notificationListener.cancel();
    m_creatorDataListener.cancel();
    m_moduleNotificationQueue.close();
    m_initialized.complete();
}

HostRepositoryFactory HostRepositoryOnline::factory(std::shared_ptr<ModuleRepositoryFactory> moduleFactory)
{
    return [moduleFactory](const HostRepositoryArgs &a) -> HostRepositoryPtr {
        auto host = std::make_shared<HostRepositoryOnline>(a.address, a.isSerialNumberPresentInTheList, a.removeHost, a.port,
                                                           a.promptManager, a.riveManager, a.moduleInitCallback, moduleFactory, a.connection);
        host->setUnlinkedModules(a.unlinkedModules);
        host->setFailingAs(a.failingAs);
        return host;
    };
}

QCoro::Task<QByteArray> HostRepositoryOnline::send(QByteArray data, quint32 handleId)
{
    if (!m_dataRepository)
        throw std::runtime_error(("HostRepositoryOnline.send: no connection to " + m_deviceUrl).toStdString());
    QByteArray response = co_await m_dataRepository->send(std::move(data), handleId);
    co_return response;
}

// ---- init ------------------------------------------------------------------

QCoro::Task<void> HostRepositoryOnline::init()
{
    const auto keep = weak_from_this().lock();
    const std::weak_ptr<HostRepositoryOnline> weak = weak_from_this();
    const auto onClose = [weak] {
        morvi::post([weak] {
            if (auto self = weak.lock())
                morvi::spawn(self->close(), "HostRepositoryOnline.close");
        });
    };
    // Many hosts found at once start a few per turn, not all in one.
    co_await morvi::pace();
    m_connectionRepository = std::make_unique<HostConnectionRepositoryWebSocket>(m_address, m_port, onClose, onClose, m_connectionSettings);
    // An address that keeps failing the same way (a range nobody answers on
    // is retried every few seconds) tells its first failure only.
    if (!m_failingAs)
        Log::d(QStringLiteral("HostRepositoryOnline - init(): Initializing connectionRepository for ") + m_deviceUrl);
    const auto connected = co_await morvi::capture(m_connectionRepository->initialize());
    if (!connected) {
        const auto kind = transportFailureKind(connected.error());
        if (!m_failingAs || kind != m_failingAs)
            Log::e(QStringLiteral("HostRepositoryOnline - init(): connectionRepository failed for ") + m_deviceUrl,
                   errorText(connected.error()));
        rethrowAsTimeoutWhenTimedOut(connected.error());
    }
    Log::d(QStringLiteral("HostRepositoryOnline - init(): connectionRepository initialized for ") + m_deviceUrl);
    m_reachedDevice = true;

    const auto described = co_await morvi::capture(initDataRepository(weak));
    if (!described) {
        Log::e(QStringLiteral("HostRepositoryOnline - init(): failed for ") + m_deviceUrl, errorText(described.error()));
        co_await closeAfterFailedInit();
        rethrowAsTimeoutWhenTimedOut(described.error());
    }

    co_await initSlotsAndCreatorData();
    m_dataRepository->setPaced(false);
    // Also after a failure of the last steps: queued slot procedures wait for it.
    m_initialized.complete();
    // A host that dropped meanwhile was not listed yet when its close asked the
    // device manager to remove it: fail, so that it is retried, not listed dead.
    if (m_isClosed) {
        const QString message = QStringLiteral("HostRepositoryOnline.init: ") + m_deviceUrl + QStringLiteral(" closed while initializing");
        Log::e(QStringLiteral("HostRepositoryOnline - init(): failed for ") + m_deviceUrl, message);
        throw std::runtime_error(message.toStdString());
    }
}

// Reads the host's description over the open connection and takes it over.
QCoro::Task<void> HostRepositoryOnline::initDataRepository(std::weak_ptr<HostRepositoryOnline> weak)
{
    m_dataRepository = std::make_unique<HostDataRepositoryWebSocket>(m_address, m_port, m_connectionRepository->webSocketService());
    // The start-up's reads wait for time in the turn; later requests (the
    // user's) go out at once.
    m_dataRepository->setPaced(true);
    const libmorvi::Host host = co_await m_dataRepository->initialize();
    if (m_isClosed)
        throw std::runtime_error(("HostRepositoryOnline.init: " + m_deviceUrl + " closed while initializing").toStdString());
    if (m_isSerialNumberPresentInTheList && m_isSerialNumberPresentInTheList(host.serialNumber))
        throw HostInstanceDuplicatedException(m_deviceUrl, host.serialNumber);
    morvi::spawn(consumeModuleNotifications(weak, m_moduleNotificationQueue), "HostRepositoryOnline.moduleNotificationQueue");
    m_notificationListener = m_dataRepository->deviceNotificationStream().listen(
        [this](const DeviceNotificationList &list) { routeNotifications(list); });
    takeOverHost(host);
}

QCoro::Task<void> HostRepositoryOnline::initSlotsAndCreatorData()
{
    const auto read = co_await morvi::capture(readSlotsAndCreatorData());
    if (!read)
        Log::e(QStringLiteral("HostRepositoryOnline - init(): reading slots and routing failed for ") + m_deviceUrl,
               errorText(read.error()));
}

QCoro::Task<void> HostRepositoryOnline::readSlotsAndCreatorData()
{
    m_dataRepository->subscribeToMember(OcaBlob({1}), identificationObject);
    const QList<int> members = m_members;
    // Each slot's module starts beside the others': a module whose device is
    // slow holds its own slot only. The routing is read once every slot has
    // its module or has failed, so that the paths hold all that came up.
    std::vector<QCoro::Task<>> starts;
    for (int member : members) {
        if (m_isClosed)
            break;
        m_dataRepository->subscribeToMember(OcaBlob({4}), static_cast<quint32>(member));
        const auto text = co_await morvi::capture(m_aes70Get.getSerialNumberFromStringSensor(static_cast<quint32>(member)));
        if (m_isClosed)
            break;
        // A slot that cannot be read is told and read again later; the others go on.
        if (!text) {
            m_unreadSlots.insert(member - 20000);
            slotFailed(member - 20000, QStringLiteral("reading the slot failed: ") + errorText(text.error()), text.error());
            continue;
        }
        starts.push_back(startSlot(static_cast<quint32>(member), text.value()));
    }
    co_await morvi::whenAll(std::move(starts));
    if (!m_isClosed)
        co_await readRouting();
}

QCoro::Task<void> HostRepositoryOnline::readRouting()
{
    const auto keep = weak_from_this().lock();
    if (m_routingRead || m_routingReading || m_isClosed)
        co_return;
    m_routingReading = true;
    standInForUnreadSlots();
    const auto read = co_await morvi::capture(initCreatorData());
    m_routingReading = false;
    if (m_isClosed)
        co_return;
    if (!read) {
        // Nothing half read stays: the editor knows the device's routing
        // whole or not at all.
        setCurrentHostMatrix({});
        routingFailed(errorText(read.error()), read.error());
        co_return;
    }
    m_routingRead = true;
    markUnshownSlots();
    m_routingFailures = 0;
    m_routingTold = false;
    dropUnplacedUnreadStandIns();
    setCanPushHostUpdate(false);
    setHostUpdateAvailable(false);
}

void HostRepositoryOnline::routingFailed(const QString &what, std::exception_ptr failure)
{
    // The host's own connection ended: its end tells of it.
    if (transportFailureKind(failure) == TransportFailureKind::closed) {
        Log::w(QStringLiteral("HostRepositoryOnline.routingFailed: the routing of %1 not read, the host's connection ended").arg(m_deviceUrl));
        return;
    }
    const int failures = ++m_routingFailures;
    if (!m_routingTold) {
        m_routingTold = true;
        const QString message =
            QStringLiteral("Unable to read the routing of %1: %2. Nothing is pushed to it until it is read.").arg(m_deviceUrl, what);
        Log::e(QStringLiteral("HostRepositoryOnline.routingFailed: ") + message);
        if (m_promptManager)
            m_promptManager->addPrompt(Prompt{message, PromptType::error});
    }
    auto delay = m_connectionSettings.slotRetryDelay;
    for (int i = 1; i < failures && delay < m_connectionSettings.slotRetryDelayMax; ++i)
        delay *= 2;
    delay = std::min(delay, m_connectionSettings.slotRetryDelayMax);
    const std::weak_ptr<HostRepositoryOnline> weak = weak_from_this();
    QTimer::singleShot(delay, m_slotRetries.get(), [weak] {
        if (const auto self = weak.lock(); self && !self->m_isClosed)
            morvi::spawn(self->readRouting(), "HostRepositoryOnline.readRouting");
    });
}

void HostRepositoryOnline::standInForUnreadSlots()
{
    QList<ModuleRepositoryPtr> standIns;
    for (int slot : std::as_const(m_unreadSlots)) {
        const QString moduleUrl = DeviceUrl(m_address, m_port + slot).url();
        const bool held = std::any_of(m_moduleRepositories.cbegin(), m_moduleRepositories.cend(),
                                      [&](const ModuleRepositoryPtr &m) { return m->deviceUrl().url() == moduleUrl; });
        if (held)
            continue;
        // Nothing is known of its module, not even its serial number.
        const auto standIn = ModuleRepositoryAbsent::forSlot({m_address, hostUrl(), m_port + slot, slot, QString(), false});
        standIn->updateStateData(standIn->stateData().copyWith({.hostIndex = index()}));
        standIns << standIn;
    }
    if (!standIns.isEmpty())
        listInSlotOrder(standIns);
}

void HostRepositoryOnline::markUnshownSlots()
{
    m_unshownSlots.clear();
    for (int slot : std::as_const(m_emptySlots))
        if (!holdsSlot(slot))
            m_unshownSlots.insert(slot);
}

bool HostRepositoryOnline::holdsSlot(int slot) const
{
    const DeviceUrl url(m_address, m_port + slot);
    return std::any_of(m_moduleRepositories.cbegin(), m_moduleRepositories.cend(), [&](const ModuleRepositoryPtr &m) {
        return m->deviceUrl() == url || m->slotNumber() == slot ||
            (m->slotNumber() + 1 == slot && m->isStereo() && !m->isSingleWidthDualChannel());
    });
}

void HostRepositoryOnline::dropUnplacedUnreadStandIns()
{
    dropUnplacedStandIns([this](const ModuleRepository &m) {
        return ModuleRepositoryAbsent::neverSeen(m) && m.serialNumber().isEmpty() && m_unreadSlots.contains(m.slotNumber());
    });
}

void HostRepositoryOnline::letEmptiedSlotsGo()
{
    if (!m_isClosed)
        dropUnplacedStandIns([](const ModuleRepository &m) { return ModuleRepositoryAbsent::standsForEmptySlot(m); });
}

void HostRepositoryOnline::dropUnplacedStandIns(const std::function<bool(const ModuleRepository &)> &which)
{
    QList<std::pair<ModuleRepositoryPtr, ModuleRepositoryPtr>> by;
    for (const auto &m : m_moduleRepositories) {
        if (!which(*m))
            continue;
        const bool placed = std::any_of(m_hostCreatorData.paths.cbegin(), m_hostCreatorData.paths.cend(),
                                        [&](const Path &p) { return p.moduleRepositories.contains(m); });
        if (!placed)
            by.push_back({m, nullptr});
    }
    if (by.isEmpty())
        return;
    replaceModules(by);
    m_moduleRepositoriesStream.add(m_moduleRepositories);
    for (const auto &[m, none] : by)
        morvi::spawn(m->close(), "HostRepositoryOnline.dropUnplacedStandIns");
}

QCoro::Task<void> HostRepositoryOnline::startSlot(quint32 member, QString text)
{
    const auto processed = co_await morvi::capture(processModuleDataNotification(DeviceNotification(member, std::move(text)), false));
    if (!processed && !m_isClosed)
        slotFailed(static_cast<int>(member) - 20000, QStringLiteral("reading the slot failed: ") + errorText(processed.error()),
                   processed.error());
}

QCoro::Task<void> HostRepositoryOnline::closeAfterFailedInit()
{
    // Not listed by the device manager: nothing to remove there.
    m_isClosed = true;
    m_switchUpdateDebounceTimer.dispose();
    m_notificationListener.cancel();
    m_moduleNotificationQueue.close();
    m_slotRetries.reset();
    m_initialized.complete();
    if (m_connectionRepository)
        co_await m_connectionRepository->close();
}

void HostRepositoryOnline::takeOverHost(const libmorvi::Host &host)
{
    m_modelDescription = ModelDescription(host.modelDescription.manufacturer, host.modelDescription.name, host.modelDescription.version);
    m_matrixMembers.clear();
    for (const auto &row : host.matrixMembers) {
        std::vector<OcaONo> r;
        r.reserve(row.size());
        for (quint32 o : row)
            r.emplace_back(o);
        m_matrixMembers.push_back(std::move(r));
    }
    m_members.clear();
    for (int m : host.slotMembers)
        if (m >= 20000 && m <= 29999)
            m_members << m;
    QList<DevicePort> ports;
    for (const auto &p : host.ports)
        ports << DevicePort(PortId(p.id.index, p.id.mode), p.name, p.owner);
    m_ports = ports;
    takeOverValidMatrix(host.validMatrix);
    m_validMatrixRead = host.validMatrixRead;
    m_guid = GUID(host.guid.reserved, host.guid.mfrCode, host.guid.modelCode);
    m_serialNumber = host.serialNumber;
    m_restrictedPorts = host.restrictedPorts;
    m_isIdentifierActive = host.identificationState;
}

void HostRepositoryOnline::takeOverValidMatrix(const QList<QList<bool>> &valid)
{
    m_validMatrix.clear();
    for (const auto &row : valid)
        m_validMatrix.emplace_back(row.begin(), row.end());
    const QList<DevicePort> ports = m_ports;
    for (auto &port : m_ports)
        port.compatibleSlots = _getCompatiblePortSlot(m_members, port, ports, m_validMatrix).value_or(DevicePort::allSlots());
}

// The valid matrix the start could not read: which crosspoints exist, which
// inputs are restricted and which slots each port reaches follow from it.
QCoro::Task<void> HostRepositoryOnline::readValidMatrix()
{
    QList<QList<int>> members;
    for (const auto &row : m_matrixMembers) {
        QList<int> r;
        for (const auto &o : row)
            r << static_cast<int>(o.value);
        members << r;
    }
    const QList<QList<bool>> valid = co_await m_dataRepository->getValidMatrix(members);
    if (m_isClosed)
        co_return;
    takeOverValidMatrix(valid);
    QList<libmorvi::DevicePort> ports;
    for (const auto &p : std::as_const(m_ports))
        ports << libmorvi::DevicePort(libmorvi::DevicePortId(p.id.index, p.id.mode), p.name, p.owner);
    m_restrictedPorts = HostDataRepositoryBase::getRestrictedPorts(m_members, ports, valid);
    m_validMatrixRead = true;
}

std::optional<QList<int>> HostRepositoryOnline::_getCompatiblePortSlot(const QList<int> &slotObjects, const DevicePort &port,
                                                                       const QList<DevicePort> &ports, const BoolMatrix &validMatrix)
{
    if (validMatrix.empty() || slotObjects.isEmpty() || ports.isEmpty())
        return std::nullopt;
    const int m = static_cast<int>(slotObjects.size());
    const int line = 2 * m + port.id.index - 1;
    const auto cell = [&](int row, int column) {
        return row >= 0 && column >= 0 && static_cast<std::size_t>(row) < validMatrix.size() &&
            static_cast<std::size_t>(column) < validMatrix[row].size() && validMatrix[row][column];
    };
    QList<int> out;
    for (int s = 1; s <= m; ++s) {
        const int c = 2 * s - 2;
        const bool ok = port.id.mode.value() == PortMode::input ? cell(line, c) : cell(c, line);
        if (ok)
            out << s;
    }
    return out;
}

// ---- notifications -----------------------------------------------------------

bool HostRepositoryOnline::isSlotObject(quint32 objectNumber) const
{
    return objectNumber >= 20001 && objectNumber <= 20000u + static_cast<quint32>(m_members.size());
}

void HostRepositoryOnline::routeNotifications(const QList<libmorvi::DeviceNotification> &list)
{
    for (const auto &n : list) {
        if (m_isClosed)
            return;
        const quint32 target = n.targetNumber;
        const DeviceNotification notification(target, n.value);
        if (target == identificationObject) {
            m_isIdentifierActive = n.value.typeId() == QMetaType::Bool && n.value.toBool();
            m_isIdentifierActiveStream.add(m_isIdentifierActive);
        } else if (target >= 30000 && target <= 39999) {
            morvi::spawn(process48vPhantomNotification(notification), "HostRepositoryOnline.process48vPhantomNotification");
        } else if (target >= 10000 && target <= 19999) {
            morvi::spawn(processSwitchUpdate(notification), "HostRepositoryOnline.processSwitchUpdate");
        } else if (isSlotObject(target)) {
            const bool knownProperty = n.propertyDefLevel != 0 || n.propertyIndex != 0;
            if (n.propertyDefLevel == labelPropertyLevel && n.propertyIndex == labelPropertyIndex) {
                // A written label reaches the label table now, not at the slot's next serial change.
                morvi::spawn(refreshSlotLabel(target), "HostRepositoryOnline.refreshSlotLabel");
                continue;
            }
            if (knownProperty && (n.propertyDefLevel != serialPropertyLevel || n.propertyIndex != serialPropertyIndex)) {
                Log::d(QStringLiteral("HostRepositoryOnline - routeNotifications: property %1.%2 of slot object %3 ignored")
                           .arg(n.propertyDefLevel)
                           .arg(n.propertyIndex)
                           .arg(target));
                continue;
            }
            ++m_queuedSlotNotifications[target];
            m_moduleNotificationQueue.push(SlotWork{notification});
        } else {
            Log::w(QStringLiteral("HostRepositoryOnline - routeNotifications: notification for object %1 of %2 ignored")
                       .arg(target)
                       .arg(m_deviceUrl));
        }
    }
}

QCoro::Task<void> HostRepositoryOnline::consumeModuleNotifications(std::weak_ptr<HostRepositoryOnline> weak, morvi::AsyncQueue<SlotWork> queue)
{
    for (;;) {
        const std::optional<SlotWork> item = co_await queue.pop();
        if (!item)
            co_return;
        const auto self = weak.lock();
        if (!self || self->m_isClosed)
            co_return;
        // A slot's work runs in arrival order; other slots' runs beside it,
        // so that a module whose device is slow holds its own slot only.
        const quint32 target = item->notification.targetNumber;
        if (const auto running = self->m_slotWork.find(target); running != self->m_slotWork.end()) {
            running->push_back(*item);
            continue;
        }
        self->m_slotWork[target].push_back(*item);
        morvi::spawn(runSlotWork(weak, target), "HostRepositoryOnline.runSlotWork");
    }
}

QCoro::Task<void> HostRepositoryOnline::runSlotWork(std::weak_ptr<HostRepositoryOnline> weak, quint32 target)
{
    for (;;) {
        const auto self = weak.lock();
        if (!self)
            co_return;
        const auto waiting = self->m_slotWork.find(target);
        if (waiting == self->m_slotWork.end())
            co_return;
        if (self->m_isClosed || waiting->empty()) {
            self->m_slotWork.erase(waiting);
            co_return;
        }
        const SlotWork item = std::move(waiting->front());
        waiting->pop_front();
        if (!item.reread) {
            if (--self->m_queuedSlotNotifications[target] <= 0)
                self->m_queuedSlotNotifications.remove(target);
        }
        const auto processed = co_await morvi::capture(
            item.reread ? self->rereadSlot(static_cast<int>(item.notification.targetNumber) - 20000, item.loss)
                        : self->processModuleDataNotification(item.notification, true));
        if (!processed) {
            Log::e(QStringLiteral("HostRepositoryOnline - processModuleDataNotification: failed for ") + self->m_deviceUrl,
                   errorText(processed.error()));
            self->slotFailed(static_cast<int>(item.notification.targetNumber) - 20000,
                             QStringLiteral("reading the slot failed: ") + errorText(processed.error()), processed.error());
        }
    }
}

QCoro::Task<void> HostRepositoryOnline::processModuleDataNotification(DeviceNotification notification, bool waitForInitialization)
{
    const auto keep = weak_from_this().lock();
    const quint32 target = notification.targetNumber;
    const int slot = co_await m_aes70Get.getSlotNumberFromStringSensor(target);
    if (slot < 1) {
        Log::w(QStringLiteral("HostRepositoryOnline - processModuleDataNotification: object %1 is no slot").arg(target));
        co_return;
    }
    const std::optional<QString> value = notification.value.isValid() && !notification.value.isNull()
        ? std::optional<QString>(notification.value.toString())
        : std::nullopt;
    // Only a slot that names a module can be the second half of the one
    // before: an empty slot is empty whatever its neighbour says.
    QString preceding;
    if (target != 20001 && value && !value->isEmpty()) {
        auto before = co_await morvi::capture(m_aes70Get.getSerialNumberFromStringSensor(target - 1));
        if (!before) {
            // Whether the text names this slot's own module is not known
            // until the slot before is read: as for a late module, a
            // stand-in of that serial holds where the device routes the
            // slot, and the slot is read again.
            const QString url = DeviceUrl(m_address, m_port + slot).url();
            const bool held = std::any_of(m_moduleRepositories.cbegin(), m_moduleRepositories.cend(),
                                          [&](const ModuleRepositoryPtr &m) { return m->deviceUrl().url() == url; });
            if (!held && !m_isClosed)
                co_await standInForLateModule(target, slot, *value);
            std::rethrow_exception(before.error());
        }
        preceding = before.value();
    }
    co_await readSlotLabel(slot);
    if (waitForInitialization)
        co_await m_initialized;
    if (m_isClosed)
        co_return;
    m_unreadSlots.remove(slot);
    if (!value || value->isEmpty()) {
        m_emptySlots.insert(slot);
    } else {
        m_emptySlots.remove(slot);
        m_unshownSlots.remove(slot);
    }

    QList<ModuleRepositoryPtr> list = m_moduleRepositories;
    const int modulePort = m_port + slot;
    const QString moduleUrl = DeviceUrl(m_address, modulePort).url();

    if (!value || value->isEmpty() || *value == preceding) {
        slotSettled(slot);
        // Both halves of an unlinked pair leave with their device. Where
        // the paths go through it, the device still routes the slot: a
        // stand-in keeps those cells until a module is put back.
        QList<ModuleRepositoryPtr> leaving;
        for (const auto &m : list)
            if (m->deviceUrl().url() == moduleUrl)
                leaving << m;
        QList<std::pair<ModuleRepositoryPtr, ModuleRepositoryPtr>> by;
        QList<ModuleRepositoryPtr> closing;
        for (const auto &m : leaving) {
            const bool routed = std::any_of(m_hostCreatorData.paths.cbegin(), m_hostCreatorData.paths.cend(),
                                            [&](const Path &p) { return p.moduleRepositories.contains(m); });
            if (routed && !m->isLive()) {
                if (auto *absent = dynamic_cast<ModuleRepositoryAbsent *>(m.get()))
                    absent->setSlotEmptied(true);
                continue;
            }
            ModuleRepositoryPtr standIn;
            if (routed) {
                const auto emptied = ModuleRepositoryAbsent::of(*m);
                emptied->setSlotEmptied(true);
                standIn = emptied;
            }
            by.push_back({m, standIn});
            closing << m;
        }
        replaceModules(by);
        for (const auto &m : closing)
            co_await m->close();
        if (m_isClosed)
            co_return;
        // Other slots' modules may have come or gone meanwhile.
        list = m_moduleRepositories;
        if (!by.isEmpty()) {
            m_moduleRepositoriesStream.add(m_moduleRepositories);
            m_hostCreatorDataStream.add(m_hostCreatorData);
            co_return;
        }
    } else {
        // The slot names a module again: its stand-ins wait for it.
        for (const auto &m : standInsAt(moduleUrl))
            if (auto *absent = dynamic_cast<ModuleRepositoryAbsent *>(m.get()))
                absent->setSlotEmptied(false);
        for (const auto &m : m_moduleRepositories) {
            if (m->deviceUrl().url() == moduleUrl && m->isLive()) {
                Log::i(QStringLiteral("HostRepositoryOnline - processModuleDataNotification: Module already exists for URL: ") + moduleUrl);
                co_return;
            }
        }
        ModuleRepositoryArgs args;
        args.address = m_address;
        args.hostUrl = hostUrl();
        args.stereoSwitch = [weak = weak_from_this()](ModuleRepository &module, bool notifyUpdate) -> QCoro::Task<void> {
            return stereoSwitchFor(weak, module, notifyUpdate);
        };
        args.port = modulePort;
        args.promptManager = m_promptManager.get();
        args.riveManager = m_riveManager;
        args.slotNumber = slot;
        args.serialNumber = *value;
        args.connection = m_connectionSettings;
        args.onConnectionLost = [weak = weak_from_this()](ModuleRepository &lost) {
            if (auto self = weak.lock())
                self->onModuleConnectionLost(lost);
        };
        // The host tells of the end, once for a slot that keeps failing.
        args.logConnectionEnd = false;
        const ModuleRepositoryPtr module = m_moduleFactory->create(args);
        m_moduleInitCallback(1);
        m_startingModules << module;
        auto initialised = co_await morvi::capture(module->init());
        // The module in the shape its stand-in had: an unlinked pair gets its second instance.
        QList<ModuleRepositoryPtr> instances{module};
        const QList<ModuleRepositoryPtr> standIns = standInsAt(moduleUrl);
        if (initialised && (!standIns.isEmpty() || !m_unlinkedModules.isEmpty()) && !m_isClosed && !module->isConnectionLost()) {
            auto shaped = co_await morvi::capture(shapeLike(standIns, module));
            if (shaped)
                instances = shaped.value();
            else
                initialised.m_error = shaped.error();
        }
        m_startingModules.removeOne(module);
        m_moduleInitCallback(-1);
        // One that ended before it was listed is no more there than one that failed.
        const bool lost = initialised && std::any_of(instances.cbegin(), instances.cend(), [](const ModuleRepositoryPtr &m) {
            return m->isConnectionLost();
        });
        if (!initialised || lost || m_isClosed) {
            // Its connections are not left open behind the host.
            for (const auto &m : instances)
                co_await m->close();
            if (m_isClosed)
                co_return;
            slotFailed(slot, QStringLiteral("the module ") + *value + QStringLiteral(" could not be initialised: ") +
                           (lost ? QStringLiteral("its connection ended") : errorText(initialised.error())));
            // The device still routes the slot: something holds its place
            // until a module starts there.
            if (standInsAt(moduleUrl).isEmpty())
                co_await standInForLateModule(target, slot, *value);
            if (m_isClosed)
                co_return;
            list = m_moduleRepositories;
        } else {
            m_slotStartedAt.insert(slot, std::chrono::steady_clock::now());
            // Other slots' modules may have come or gone meanwhile, and so
            // may the stand-ins (the slot emptied).
            const QList<ModuleRepositoryPtr> standing = standInsAt(moduleUrl);
            if (standing.isEmpty() && !routedNextSlotStandIn(instances)) {
                for (const auto &m : instances)
                    m->updateStateData(m->stateData().copyWith({.hostIndex = index()}));
                listInSlotOrder(instances);
            } else {
                co_await fillPlaces(standing, instances);
                if (m_isClosed)
                    co_return;
            }
            list = m_moduleRepositories;
        }
    }

    const QList<ModuleRepositoryPtr> newList = ModuleRepositoryListExtension::removeDualModuleSecondSlot(list);
    const qsizetype before = m_moduleRepositories.size();
    m_moduleRepositories = newList;
    m_moduleRepositoriesStream.add(m_moduleRepositories);
    if (newList.size() < before)
        m_hostCreatorDataStream.add(m_hostCreatorData);
}

void HostRepositoryOnline::onModuleConnectionLost(ModuleRepository &module)
{
    if (m_isClosed)
        return;
    ModuleRepositoryPtr listed;
    for (const auto &m : m_moduleRepositories)
        if (m.get() == &module)
            listed = m;
    // One not listed yet is dropped where its init ends; one taken out
    // already went with the other half of its pair.
    if (!listed)
        return;
    const int slot = module.originalOrOwnSlotNumber();
    const auto settle = m_connectionSettings.moduleSettleTime;
    const auto started = m_slotStartedAt.constFind(slot);
    const bool soon = settle.count() > 0 && started != m_slotStartedAt.cend() && std::chrono::steady_clock::now() - *started < settle;
    // A slot that keeps failing has said so once.
    if (!failingNow(slot))
        Log::w(QStringLiteral("ModuleRepositoryOnline.connectionEnded: the connection to %1 ended").arg(module.deviceUrl().url()));
    m_moduleNotificationQueue.push(SlotWork{DeviceNotification(static_cast<quint32>(20000 + slot), {}), true, ModuleLoss{listed, soon}});
}

QCoro::Task<void> HostRepositoryOnline::rereadSlot(int slot, std::optional<ModuleLoss> loss)
{
    const auto keep = weak_from_this().lock();
    co_await m_initialized;
    if (m_isClosed)
        co_return;
    const auto isListed = [this](const ModuleRepositoryPtr &m) { return m && m_moduleRepositories.contains(m); };
    ModuleRepositoryPtr lost = loss ? loss->module.lock() : nullptr;
    // Told twice (both halves of a pair end together): the first took it out.
    if (loss && !isListed(lost))
        co_return;
    const auto target = static_cast<quint32>(20000 + slot);
    const auto text = co_await morvi::capture(m_aes70Get.getSerialNumberFromStringSensor(target));
    if (m_isClosed)
        co_return;
    const QString moduleUrl = DeviceUrl(m_address, m_port + slot).url();
    if (!lost) {
        const auto found = std::find_if(m_moduleRepositories.cbegin(), m_moduleRepositories.cend(), [&](const ModuleRepositoryPtr &m) {
            return m->isLive() && m->deviceUrl().url() == moduleUrl && m->isConnectionLost();
        });
        lost = found != m_moduleRepositories.cend() ? *found : nullptr;
    }
    // An emptied slot: the host notified it before it answered, and that
    // notification takes the module out.
    if (text && text.value().isEmpty() && m_queuedSlotNotifications.value(target) > 0)
        co_return;
    if (isListed(lost) && (!text || !text.value().isEmpty())) {
        co_await takeOutLostModule(lost);
        if (m_isClosed)
            co_return;
    }
    if (!text) {
        slotFailed(slot, QStringLiteral("reading the slot failed: ") + errorText(text.error()), text.error());
        co_return;
    }
    // Started again at once, it would end again at once: it waits like a failing slot.
    if (loss && loss->soon && !text.value().isEmpty()) {
        slotFailed(slot, QStringLiteral("the connection to the module ") + text.value() + QStringLiteral(" ended right after it started"));
        co_return;
    }
    const auto processed = co_await morvi::capture(processModuleDataNotification(DeviceNotification(target, text.value()), false));
    if (!processed && !m_isClosed)
        slotFailed(slot, QStringLiteral("reading the slot failed: ") + errorText(processed.error()), processed.error());
}

QCoro::Task<void> HostRepositoryOnline::takeOutLostModule(ModuleRepositoryPtr lost)
{
    // Both halves of an unlinked pair are one device: an end of either takes both out.
    QList<ModuleRepositoryPtr> leaving;
    for (const auto &m : m_moduleRepositories)
        if (m->isLive() && m->deviceUrl() == lost->deviceUrl())
            leaving << m;
    QList<std::pair<ModuleRepositoryPtr, ModuleRepositoryPtr>> by;
    for (const auto &m : leaving)
        by.push_back({m, ModuleRepositoryAbsent::of(*m)});
    replaceModules(by);
    // Tiles and dialogs drop the module; its cells stay the path's.
    m_moduleRepositoriesStream.add(m_moduleRepositories);
    m_hostCreatorDataStream.add(m_hostCreatorData);
    std::vector<QCoro::Task<>> closing;
    for (const auto &m : leaving)
        closing.push_back(m->close());
    co_await morvi::whenAll(std::move(closing));
}

void HostRepositoryOnline::listInSlotOrder(const QList<ModuleRepositoryPtr> &modules)
{
    QList<ModuleRepositoryPtr> list = m_moduleRepositories;
    for (const auto &m : modules) {
        const auto at = std::lower_bound(list.begin(), list.end(), m->slotNumber(),
                                         [](const ModuleRepositoryPtr &o, int s) { return o->slotNumber() < s; });
        list.insert(at, m);
    }
    m_moduleRepositories = ModuleRepositoryListExtension::removeDualModuleSecondSlot(list);
    m_moduleRepositoriesStream.add(m_moduleRepositories);
}

QList<ModuleRepositoryPtr> HostRepositoryOnline::standInsAt(const QString &moduleUrl) const
{
    QList<ModuleRepositoryPtr> out;
    for (const auto &m : m_moduleRepositories)
        if (!m->isLive() && m->deviceUrl().url() == moduleUrl)
            out << m;
    return out;
}

void HostRepositoryOnline::replaceModules(const QList<std::pair<ModuleRepositoryPtr, ModuleRepositoryPtr>> &by)
{
    const auto replacement = [&](const ModuleRepositoryPtr &m) -> std::optional<ModuleRepositoryPtr> {
        for (const auto &[from, to] : by)
            if (m == from)
                return to;
        return std::nullopt;
    };
    QList<ModuleRepositoryPtr> list;
    for (const auto &m : m_moduleRepositories) {
        const auto to = replacement(m);
        if (!to)
            list << m;
        else if (*to && !list.contains(*to))
            list << *to;
    }
    // A new instance that had no entry (a second half) joins in slot order.
    for (const auto &[from, to] : by)
        if (to && !list.contains(to))
            list << to;
    std::stable_sort(list.begin(), list.end(),
                     [](const ModuleRepositoryPtr &a, const ModuleRepositoryPtr &b) { return a->slotNumber() < b->slotNumber(); });
    m_moduleRepositories = list;
    for (auto &path : m_hostCreatorData.paths)
        for (auto &cell : path.moduleRepositories)
            if (const auto to = replacement(cell))
                cell = *to;
}

QCoro::Task<QList<ModuleRepositoryPtr>> HostRepositoryOnline::shapeLike(QList<ModuleRepositoryPtr> standIns, ModuleRepositoryPtr module)
{
    const auto keep = weak_from_this().lock();
    QList<ModuleRepositoryPtr> instances{module};
    bool pairStood = std::any_of(standIns.cbegin(), standIns.cend(),
                                 [](const ModuleRepositoryPtr &m) { return ModuleRepositoryExtension::isSecondSlot(*m); });
    const auto before = std::find_if(m_unlinkedModules.cbegin(), m_unlinkedModules.cend(),
                                     [&](const UnlinkedModule &u) { return u.matches(*module); });
    if (before != m_unlinkedModules.cend()) {
        pairStood = pairStood || standIns.isEmpty();
        m_unlinkedModules.erase(before);
    }
    if (!pairStood || !module->isStereo())
        co_return instances;
    // Unlinked as the pair stood, with its own second-slot instance; the
    // host's switch is not asked, as the module is not listed yet.
    co_await module->setIsStereo(false, false, false);
    instances << co_await m_moduleFactory->createOtherModuleInstance(module);
    co_return instances;
}

namespace {
// A module that takes its own slot and the next: linked dual-width, or an unlinked pair.
bool takesTwoSlots(const QList<ModuleRepositoryPtr> &instances)
{
    return std::any_of(instances.cbegin(), instances.cend(), [](const ModuleRepositoryPtr &m) {
        return ModuleRepositoryExtension::isSecondSlot(*m) || (m->isStereo() && !m->isSingleWidthDualChannel());
    });
}
// A module with two channels in its own slot.
bool hasDualChannel(const QList<ModuleRepositoryPtr> &instances)
{
    return std::any_of(instances.cbegin(), instances.cend(), [](const ModuleRepositoryPtr &m) { return m->isSingleWidthDualChannel(); });
}
}  // namespace

bool HostRepositoryOnline::routedNextSlotStandIn(const QList<ModuleRepositoryPtr> &instances) const
{
    if (!takesTwoSlots(instances))
        return false;
    const int next = instances.first()->originalOrOwnSlotNumber() + 1;
    const DeviceUrl url(m_address, m_port + next);
    return std::any_of(m_moduleRepositories.cbegin(), m_moduleRepositories.cend(), [&](const ModuleRepositoryPtr &m) {
        return !m->isLive() && m->deviceUrl() == url && m->slotNumber() == next &&
            std::any_of(m_hostCreatorData.paths.cbegin(), m_hostCreatorData.paths.cend(),
                        [&](const Path &p) { return p.moduleRepositories.contains(m); });
    });
}

QCoro::Task<void> HostRepositoryOnline::fillPlaces(QList<ModuleRepositoryPtr> standIns, QList<ModuleRepositoryPtr> instances)
{
    const auto keep = weak_from_this().lock();
    const bool hadEdits = canPushHostUpdate();
    const int slot = instances.first()->originalOrOwnSlotNumber();
    // One slot's module where one of two stood: the places of the right
    // half stand for the next slot, which the device still routes.
    const bool shapeChanged = takesTwoSlots(standIns) != takesTwoSlots(instances);
    const ModuleRepositoryPtr nextSlot = shapeChanged && takesTwoSlots(standIns) ? holderOfSlot(slot + 1) : nullptr;
    QList<std::pair<ModuleRepositoryPtr, ModuleRepositoryPtr>> by;
    for (const auto &standIn : standIns) {
        ModuleRepositoryPtr now;
        for (const auto &m : instances)
            if (ModuleRepositoryExtension::isSecondSlot(*m) == ModuleRepositoryExtension::isSecondSlot(*standIn))
                now = m;
        const bool same = now && !ModuleRepositoryAbsent::neverSeen(*standIn) && now->serialNumber() == standIn->serialNumber() &&
            now->modelGuid() == standIn->modelGuid() && now->portNames() == standIn->portNames();
        if (now) {
            const ModuleRepositoryStateData was = standIn->stateData();
            // The same module takes up its side chains and split parts; another
            // one the path's place and labels (the device routes the slot).
            const ModuleRepositoryStateData state = same ? was
                                                         : ModuleRepositoryStateData{}.copyWith({
                                                               .isLoadedInCreator = was.isLoadedInCreator,
                                                               .pathLabel = was.pathLabel,
                                                               .secondSlotPathLabel = was.secondSlotPathLabel,
                                                               .isSecondSlotLoadedInCreator = was.isSecondSlotLoadedInCreator,
                                                           });
            now->updateStateData(state.copyWith({.hostIndex = index()}));
            if (same)
                now->setSelectedRiveDatumIndex(standIn->selectedRiveDatumIndex());
        } else if (ModuleRepositoryExtension::isSecondSlot(*standIn)) {
            now = nextSlot;
        }
        by.push_back({standIn, now});
    }
    // A module of two slots where one of one stood: the next slot's
    // stand-in (an empty slot the device routes) gives its places to the right half.
    // When that stand-in took two slots itself, its right half's places
    // stand for the slot after.
    ModuleRepositoryPtr spilled;
    if (shapeChanged && takesTwoSlots(instances)) {
        const ModuleRepositoryPtr right = instances.size() > 1 ? instances[1] : instances.first();
        const DeviceUrl next(m_address, m_port + slot + 1);
        for (const auto &m : m_moduleRepositories)
            if (!m->isLive() && m->deviceUrl() == next && m->slotNumber() == slot + 1) {
                by.push_back({m, right});
                if (takesTwoSlots({m}))
                    spilled = right;
            }
    }
    replaceModules(by);
    // The right half of a linked module that one of one slot replaced.
    if (nextSlot)
        giveRightHalvesTo(instances, nextSlot);
    if (spilled)
        if (const ModuleRepositoryPtr after = holderOfSlot(slot + 2))
            giveRightHalvesTo({spilled}, after);
    m_moduleRepositoriesStream.add(m_moduleRepositories);
    co_await updateCreatorData(m_hostCreatorData, HostCreatorDataInvoker::others, true, false);
    if (m_isClosed)
        co_return;
    // A module of another kind than was thought (a late one, or one swapped
    // for another shape) can show other than the device routes through its
    // slot: the editor takes the device's routing there, over the whole host
    // unless the user edited it meanwhile.
    const bool channelsChanged = hasDualChannel(standIns) != hasDualChannel(instances);
    if ((shapeChanged || channelsChanged || !hadEdits) && !compareMatrix(*m_currentHostMatrix, currentStateHostMatrix())) {
        const QList<int> slots{slot, slot + 1};
        const auto taken = co_await morvi::capture(takeInDeviceRouting(hadEdits ? std::optional<QList<int>>(slots) : std::nullopt));
        if (!taken)
            Log::w(QStringLiteral("HostRepositoryOnline.fillPlaces: the routing of %1 could not be taken in: ").arg(m_deviceUrl) +
                   errorText(taken.error()));
    }
    if (m_isClosed)
        co_return;
    // A module taking its place is no edit: what the editor still cannot
    // hold of the device (a routed empty slot) offers no push.
    if (hadEdits)
        recomputeCanPushHostUpdate();
    else
        setCanPushHostUpdate(false);
    if (compareMatrix(*m_currentHostMatrix, currentStateHostMatrix()))
        setHostUpdateAvailable(false);
}

void HostRepositoryOnline::giveRightHalvesTo(const QList<ModuleRepositoryPtr> &modules, const ModuleRepositoryPtr &holder)
{
    auto &paths = m_hostCreatorData.paths;
    for (const auto &m : modules)
        for (int i = 0; i < paths.size(); ++i)
            for (int row = 0; row < paths[i].moduleRepositories.size(); ++row)
                if (paths[i].moduleRepositories[row] == m)
                    for (int k = i + 1; k < paths.size(); ++k)
                        if (row < paths[k].moduleRepositories.size() && paths[k].moduleRepositories[row] == m)
                            paths[k].moduleRepositories[row] = holder;
    const bool placed = std::any_of(paths.cbegin(), paths.cend(), [&](const Path &p) { return p.moduleRepositories.contains(holder); });
    // An empty slot that no path routes stays out of the list.
    if (placed && !m_moduleRepositories.contains(holder)) {
        QList<ModuleRepositoryPtr> list = m_moduleRepositories;
        list << holder;
        std::stable_sort(list.begin(), list.end(),
                         [](const ModuleRepositoryPtr &a, const ModuleRepositoryPtr &b) { return a->slotNumber() < b->slotNumber(); });
        m_moduleRepositories = list;
    }
}

ModuleRepositoryPtr HostRepositoryOnline::holderOfSlot(int slot)
{
    if (!isSlotObject(static_cast<quint32>(20000 + slot)))
        return nullptr;
    const DeviceUrl url(m_address, m_port + slot);
    for (const auto &m : m_moduleRepositories)
        if (m->deviceUrl() == url && m->slotNumber() == slot)
            return m;
    // Its text is read when the slot tells of it: until then it is an empty
    // slot that the device routes, and it leaves once no path holds it.
    const auto standIn = ModuleRepositoryAbsent::forSlot({m_address, hostUrl(), m_port + slot, slot, QString(), false});
    standIn->setSlotEmptied(true);
    standIn->updateStateData(standIn->stateData().copyWith({.isLoadedInCreator = true, .hostIndex = index()}));
    return standIn;
}

QCoro::Task<void> HostRepositoryOnline::standInForLateModule(quint32 target, int slot, QString serialNumber)
{
    const auto keep = weak_from_this().lock();
    // A double-width module names itself in the next slot too.
    bool doubleWidth = false;
    if (isSlotObject(target + 1)) {
        const auto next = co_await morvi::capture(m_aes70Get.getSerialNumberFromStringSensor(target + 1));
        doubleWidth = next && next.value() == serialNumber;
    }
    if (m_isClosed || !standInsAt(DeviceUrl(m_address, m_port + slot).url()).isEmpty())
        co_return;
    const auto standIn = ModuleRepositoryAbsent::forSlot({m_address, hostUrl(), m_port + slot, slot, serialNumber, doubleWidth});
    standIn->updateStateData(standIn->stateData().copyWith({.hostIndex = index()}));
    listInSlotOrder({standIn});
}

void HostRepositoryOnline::slotFailed(int slot, const QString &what, std::exception_ptr hostReadFailure)
{
    if (m_isClosed)
        return;
    // The host's own connection ended: the host is gone (it restarts, say),
    // not the slot. The host's end tells of it and stops the retries.
    if (hostReadFailure && transportFailureKind(hostReadFailure) == TransportFailureKind::closed) {
        Log::w(QStringLiteral("HostRepositoryOnline.slotFailed: slot %1 of %2 not read, the host's connection ended").arg(slot).arg(m_deviceUrl));
        return;
    }
    // A module that held since its start ended the last episode of retries;
    // one that held a good while ends the telling too, so a module that keeps
    // dropping and coming back is told once.
    const auto started = m_slotStartedAt.constFind(slot);
    const auto held = started != m_slotStartedAt.cend() ? std::chrono::steady_clock::now() - *started
                                                        : std::chrono::steady_clock::duration::zero();
    if (heldSinceStart(slot))
        m_failedSlots.remove(slot);
    if (held >= m_connectionSettings.slotToldAgainAfter)
        m_toldSlots.remove(slot);
    m_slotStartedAt.remove(slot);
    const int failures = ++m_failedSlots[slot];
    if (!m_toldSlots.contains(slot)) {
        m_toldSlots.insert(slot);
        const QString message = QStringLiteral("Unable to use slot %1 of %2: %3").arg(slot).arg(m_deviceUrl, what);
        Log::e(QStringLiteral("HostRepositoryOnline.slotFailed: ") + message);
        if (m_promptManager)
            m_promptManager->addPrompt(Prompt{message, PromptType::error});
    }
    // Tried again later, less often the longer it fails.
    const auto first = m_connectionSettings.slotRetryDelay;
    auto delay = first;
    for (int i = 1; i < failures && delay < m_connectionSettings.slotRetryDelayMax; ++i)
        delay *= 2;
    delay = std::min(delay, m_connectionSettings.slotRetryDelayMax);
    const std::weak_ptr<HostRepositoryOnline> weak = weak_from_this();
    QTimer::singleShot(delay, m_slotRetries.get(), [weak, slot] {
        const auto self = weak.lock();
        if (!self || self->m_isClosed || !self->m_failedSlots.contains(slot))
            return;
        self->m_moduleNotificationQueue.push(SlotWork{DeviceNotification(static_cast<quint32>(20000 + slot), {}), true});
    });
}

void HostRepositoryOnline::slotSettled(int slot)
{
    m_failedSlots.remove(slot);
    m_slotStartedAt.remove(slot);
}

bool HostRepositoryOnline::heldSinceStart(int slot) const
{
    const auto started = m_slotStartedAt.constFind(slot);
    return started != m_slotStartedAt.cend() && std::chrono::steady_clock::now() - *started >= m_connectionSettings.moduleSettleTime;
}

bool HostRepositoryOnline::failingNow(int slot) const
{
    return m_failedSlots.contains(slot) && !heldSinceStart(slot);
}

QCoro::Task<void> HostRepositoryOnline::readSlotLabel(int slot)
{
    auto read = co_await morvi::capture(m_aes70Get.getSlotLabel(slot));
    QString label;
    if (read)
        label = read.value();
    else
        Log::e(QStringLiteral("HostRepositoryOnline - processModuleDataNotification: slot label %1 unreadable").arg(slot),
               errorText(read.error()));
    if (m_isClosed)
        co_return;
    if (!label.isEmpty() && label != m_slotLabelMap->value(slot)) {
        m_slotLabelMap->insert(slot, label);
        m_hostSlotLabelsStream.add(hostSlotLabels());
    }
}

QCoro::Task<void> HostRepositoryOnline::refreshSlotLabel(quint32 target)
{
    const auto keep = weak_from_this().lock();
    const auto slot = co_await morvi::capture(m_aes70Get.getSlotNumberFromStringSensor(target));
    if (!slot) {
        Log::e(QStringLiteral("HostRepositoryOnline - refreshSlotLabel: failed for object %1 of %2").arg(target).arg(m_deviceUrl),
               errorText(slot.error()));
        co_return;
    }
    if (slot.value() >= 1 && !m_isClosed)
        co_await readSlotLabel(slot.value());
}

QCoro::Task<void> HostRepositoryOnline::stereoSwitchFor(std::weak_ptr<HostRepositoryOnline> host, ModuleRepository &module,
                                                        bool notifyUpdate)
{
    const auto self = host.lock();
    if (!self) {
        Log::w(QStringLiteral("HostRepositoryOnline - moduleStereoDualMonosSwitch: the module's host is gone"));
        co_return;
    }
    ModuleRepositoryPtr shared;
    for (const auto &m : self->m_moduleRepositories)
        if (m.get() == &module)
            shared = m;
    if (!shared) {
        Log::w(QStringLiteral("HostRepositoryOnline - moduleStereoDualMonosSwitch: module not on ") + self->m_deviceUrl);
        co_return;
    }
    co_await self->moduleStereoDualMonosSwitch(shared, notifyUpdate);
}

// ---- index, identification, labels -------------------------------------------

void HostRepositoryOnline::setIndex(int index)
{
    m_index = index;
    for (const auto &m : m_moduleRepositories)
        m->updateStateData(m->stateData().copyWith({.hostIndex = index}));
    QList<Path> paths = m_hostCreatorData.paths;
    for (auto &path : paths) {
        for (const auto &m : path.moduleRepositories)
            if (m && m->previousIsStereo() && m->originalSlotNumber() && m->slotNumber() != *m->originalSlotNumber())
                m->updateStateData(m->stateData().copyWith({.hostIndex = index}));
        path = path.copyWith({.hostIndex = index});
    }
    m_hostCreatorData.paths = paths;
}

void HostRepositoryOnline::setIsIdentifierActive(bool value)
{
    if (value == m_isIdentifierActive)
        return;
    m_isIdentifierActive = value;
    m_isIdentifierActiveStream.add(value);
    morvi::spawn(sendIdentifierActiveState(value), "HostRepositoryOnline.setIsIdentifierActive");
}

QCoro::Task<void> HostRepositoryOnline::sendIdentifierActiveState(bool value)
{
    const auto keep = weak_from_this().lock();
    auto sent = morvi::Captured<void>::failed(std::runtime_error("no connection"));
    if (m_dataRepository)
        sent = co_await morvi::capture(m_dataRepository->setIdentifierActiveState(value));
    if (!sent)
        Log::e(QStringLiteral("Error: ") + m_deviceUrl + QStringLiteral(" HostRepositoryOnline - set isIdentifierActive to ") +
                   (value ? QStringLiteral("true") : QStringLiteral("false")),
               errorText(sent.error()));
}

QCoro::Task<void> HostRepositoryOnline::setSlotLabel(QString label, int slot)
{
    const AES70Set set(m_send);
    co_await set.setSlotLabel(label, slot);
}

namespace {

// A module's own record leaves its first side chain out (a preset never
// carries it); a snapshot keeps it, so that applying it restores the chain.
void keepSideChain(PresetModule &record, const QList<ModuleRepositoryPtr> &modules)
{
    for (const auto &m : modules)
        if (m && m->id() == record.id && m->slotNumber() == record.slotNumber) {
            record.chainedBusNumber = m->stateData().chainedBusNumber;
            record.chainedBusColorValue = m->stateData().chainedBusColorValue;
            return;
        }
}

}  // namespace

SnapshotHost HostRepositoryOnline::snapshotHost() const
{
    // A module away keeps its place and its last values. One never seen
    // keeps its place and what the slot told of it (its model is unknown):
    // the device routes the slot, so the snapshot routes it too.
    const QList<ModuleRepositoryPtr> modules = m_moduleRepositories;
    const QList<Path> paths = m_hostCreatorData.paths;
    SnapshotHost s;
    s.paths = PathListExtension::populatePresetModulesFromModuleRepositories(paths);
    s.busses = m_hostCreatorData.busses;
    s.inputPorts = m_hostCreatorData.inputPorts;
    s.outputPorts = m_hostCreatorData.outputPorts;
    s.presetModules = ModuleRepositoryListExtension::presetModules(modules);
    for (auto &record : s.presetModules)
        keepSideChain(record, modules);
    for (auto &path : s.paths)
        for (auto &cell : path.presetModules)
            if (cell)
                keepSideChain(*cell, modules);
    for (const auto &m : modules)
        s.slotCount += m->isStereo() ? 2 : 1;
    s.hostName = m_serialNumber;
    return s;
}

// ---- closing and IP change -----------------------------------------------------

void HostRepositoryOnline::closeFromConnection()
{
    morvi::spawn(close(), "HostRepositoryOnline.close");
}

QCoro::Task<void> HostRepositoryOnline::close()
{
    co_await closeHost(std::nullopt);
}

QCoro::Task<void> HostRepositoryOnline::closeHost(std::optional<QString> newIp)
{
    if (m_isClosed)
        co_return;
    const auto keep = weak_from_this().lock();
    m_isClosed = true;
    m_switchUpdateDebounceTimer.dispose();
    m_notificationListener.cancel();
    if (m_removeHost)
        m_removeHost(m_address, newIp.has_value());
    m_updateDashboardStream.close();
    m_isIdentifierActiveStream.close();
    m_moduleRepositoriesStream.close();
    m_hostCreatorDataStream.close();
    m_canPushHostUpdateStream.close();
    m_hostUpdateAvailableStream.close();
    m_loadingStream.close();
    m_moduleNotificationQueue.close();
    m_slotRetries.reset();
    // A slot procedure waiting for init ends instead of waiting on.
    m_initialized.complete();
    std::vector<QCoro::Task<>> closing;
    const QList<ModuleRepositoryPtr> modules = m_moduleRepositories + m_startingModules;
    for (const auto &m : modules)
        closing.push_back(m->close());
    if (m_connectionRepository)
        closing.push_back(m_connectionRepository->close());
    co_await morvi::whenAll(std::move(closing));
    // One that never reached its device (each retry of an address nobody
    // answers on) closed nothing worth a line.
    if (m_reachedDevice)
        Log::d(QStringLiteral("Closed HostRepositoryOnline: ") + m_deviceUrl);
}

QCoro::Task<void> HostRepositoryOnline::changeIpAddress(QString ip)
{
    const auto keep = weak_from_this().lock();
    auto changed = morvi::Captured<void>::failed(std::runtime_error("no connection"));
    if (m_dataRepository)
        changed = co_await morvi::capture(m_dataRepository->changeIpAddress(ip));
    if (!changed) {
        Log::e(QStringLiteral("Error changing IP address to ") + ip + QStringLiteral(": ") + errorText(changed.error()));
        changed.rethrow();
    }
    co_await closeHost(ip);
}

// ---- routing -------------------------------------------------------------------

QCoro::Task<void> HostRepositoryOnline::initCreatorData()
{
    if (!m_validMatrixRead)
        co_await readValidMatrix();
    HostMatrixHelper helper(m_access);
    BoolMatrix matrix = co_await helper.getCurrentHostMatrix(m_matrixMembers);
    setCurrentHostMatrix(matrix);
    const OcpSend send = m_send;
    // Hundreds of crosspoints per host: a batch per message, each batch
    // waiting for time in the turn, so that other hosts and the screens get
    // turns in between.
    constexpr int subscriptionsPerTurn = 64;
    QList<quint32> crosspoints;
    for (const auto &row : m_matrixMembers)
        for (const auto &o : row)
            if (isCrosspointMember(o))
                crosspoints << o.value;
    // A read tried again subscribes nothing twice.
    if (m_crosspointsSubscribed)
        crosspoints.clear();
    m_crosspointsSubscribed = true;
    for (qsizetype from = 0; from < crosspoints.size() && !m_isClosed; from += subscriptionsPerTurn) {
        if (from > 0)
            co_await morvi::pace();
        if (m_isClosed)
            break;
        subscribeNoWait(crosspoints.mid(from, subscriptionsPerTurn), send);
    }
    // The phantom-power switches are subscribed before the translation reads
    // them: a switch changed on the front panel in between is either in the
    // read or notified after it. A path per input.
    int inputs = 0;
    for (const auto &port : m_ports)
        if (port.id.mode.value() == PortMode::input)
            ++inputs;
    QList<quint32> phantoms;
    for (int n = 1; n <= inputs && n <= 8; ++n)
        if (!m_restrictedPorts.contains(n))
            phantoms << AES70Get::phantomBase + n;
    if (!phantoms.isEmpty() && !m_phantomsSubscribed) {
        co_await subscribe(phantoms, send);
        m_phantomsSubscribed = true;
    }
    auto translation = makeTranslation(*m_currentHostMatrix, true);
    m_hostCreatorData = co_await translation->acquire();
    const int pathCount = static_cast<int>(m_hostCreatorData.paths.size());
    for (int i = 0; i < pathCount && i < m_hostCreatorData.paths.size(); ++i) {
        const Path path = m_hostCreatorData.paths[i];
        for (const auto &module : path.moduleRepositories) {
            if (!module)
                continue;
            module->updateStateData(module->stateData().copyWith(
                {.isLoadedInCreator = true,
                 .pathLabel = path.label,
                 .secondSlotPathLabel = PathListExtension::getSecondSlotPathLabel(m_hostCreatorData.paths, *module)}));
        }
    }
    // The translation has just read the phantom-power switches (in one
    // message); reading them again, one input at a time with an editor update
    // each, was most of a connecting host's requests.
    HostCreatorData data = m_hostCreatorData;
    bool changed = false;
    for (int i = 0; i < pathCount && i < data.paths.size(); ++i) {
        const int n = i + 1;
        if (m_restrictedPorts.contains(n))
            continue;
        const bool on = n <= 8 && data.paths[i].is48VOn;
        data.paths[i] = data.paths[i].copyWith({.is48VLoading = false, .is48VOn = on, .pathIndex = i});
        changed = true;
    }
    if (changed) {
        data.invoker = HostCreatorDataInvoker::others;
        co_await updateCreatorData(data);
    }
    setCanPushHostUpdate(false);
}

void HostRepositoryOnline::subscribeNoWait(const QList<quint32> &objects, const OcpSend &send)
{
    if (objects.isEmpty())
        return;
    // Mute states (context 2), notified through method 4.1.
    AES70Subscription::instance().addBatchNoWait(QList<OcaBlob>(objects.size(), OcaBlob({2})), QList<OcaMethodId>(objects.size(), OcaMethodId(4, 1)),
                                                 objects, send);
}

QCoro::Task<QList<bool>> HostRepositoryOnline::subscribe(const QList<quint32> &objects, const OcpSend &send)
{
    // Built outside a coroutine: GCC 12 mishandles these temporaries in one.
    return AES70Subscription::instance().addBatch(QList<OcaBlob>(objects.size(), OcaBlob({2})),
                                                  QList<OcaMethodId>(objects.size(), OcaMethodId(4, 1)), objects, send);
}

QCoro::Task<HostCreatorData> HostRepositoryOnline::hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing()
{
    const HostMatrix matrix = m_currentHostMatrix;
    auto translation = makeTranslation(*matrix, false);
    HostCreatorData data = co_await translation->acquire();
    co_return data;
}

QCoro::Task<void> HostRepositoryOnline::processSwitchUpdate(DeviceNotification notification)
{
    if (m_isProcessingLastPushedMatrix || m_isClosed)
        co_return;
    const auto coordinate = MatrixCoordinates::fromObjectNumber(static_cast<int>(notification.targetNumber));
    const std::size_t rows = m_currentHostMatrix->size();
    const std::size_t columns = rows > 0 && coordinate && coordinate->row >= 0 && static_cast<std::size_t>(coordinate->row) < rows
        ? (*m_currentHostMatrix)[coordinate->row].size()
        : 0;
    if (!coordinate || !MatrixCoordinates::isInside(*coordinate, rows, columns)) {
        Log::w(QStringLiteral("HostRepositoryOnline - processSwitchUpdate: crosspoint %1 outside the matrix of %2, ignored")
                   .arg(notification.targetNumber)
                   .arg(m_deviceUrl));
        co_return;
    }
    const int mode = notification.value.toInt() == 2 ? 2 : 1;
    // The echo of a write of our own (a push) changes nothing: it starts no
    // check, which would take the user's later edits for the device's; it
    // only prolongs a burst already waiting.
    const bool unchanged = (*m_currentHostMatrix)[coordinate->row][coordinate->column] == (mode == 2);
    if (unchanged && !m_switchUpdateDebounceTimer.isPending())
        co_return;
    if (!unchanged)
        setCurrentHostMatrix(HostMatrixHelper::getUpdateHostMatrixUsingObjectNumbers({*coordinate}, *m_currentHostMatrix, mode));
    const std::weak_ptr<HostRepositoryOnline> weak = weak_from_this();
    m_switchUpdateDebounceTimer.schedule([weak] { morvi::spawn(runCheck(weak), "HostRepositoryOnline.checkUpdatedHostMatrices"); });
}

QCoro::Task<void> HostRepositoryOnline::runCheck(std::weak_ptr<HostRepositoryOnline> weak)
{
    const auto self = weak.lock();
    if (!self || self->m_isClosed)
        co_return;
    struct Running {
        int &count;
        explicit Running(int &c) : count(c) { ++count; }
        ~Running() { --count; }
    } running(self->m_switchChecksRunning);
    co_await self->checkUpdatedHostMatrices();
}

QCoro::Task<void> HostRepositoryOnline::checkUpdatedHostMatrices()
{
    const bool differs = !compareMatrix(*m_currentHostMatrix, currentStateHostMatrix());
    setCanPushHostUpdate(differs);
    const auto translated = co_await morvi::capture(hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing());
    if (translated)
        setHostUpdateAvailable(differs);
    else
        Log::w(QStringLiteral("HostRepositoryOnline - processSwitchUpdate: Matrix incomplete"));
    m_updateDashboardStream.add(DashboardUpdate{});
}

void HostRepositoryOnline::onCreatorDataEmitted()
{
    if (compareMatrix(*m_currentHostMatrix, currentStateHostMatrix()))
        setHostUpdateAvailable(false);
    letEmptiedSlotsGo();
}

QCoro::Task<void> HostRepositoryOnline::process48vPhantomNotification(DeviceNotification notification)
{
    const int n = static_cast<int>(notification.targetNumber) - static_cast<int>(AES70Get::phantomBase);
    const int pathIndex = n - 1;
    // Before the first translation there is no path yet; its read follows.
    if (m_hostCreatorData.paths.isEmpty())
        co_return;
    if (n < 1 || n > 8 || pathIndex >= m_hostCreatorData.paths.size()) {
        Log::w(QStringLiteral("HostRepositoryOnline - process48vPhantomNotification: object %1 outside the phantom-power range, ignored")
                   .arg(notification.targetNumber));
        co_return;
    }
    QList<Path> paths = m_hostCreatorData.paths;
    paths[pathIndex] = paths[pathIndex].copyWith({.is48VOn = notification.value.toInt() == 2});
    m_hostCreatorData.paths = paths;
    m_hostCreatorDataStream.add(m_hostCreatorData);
}

void HostRepositoryOnline::setIsProcessingLastPushedMatrix(bool value)
{
    // The matrix to restore is fixed when the undo begins, so neither the
    // push nor the editor rebuild sees the one the push stores meanwhile.
    if (value && !m_isProcessingLastPushedMatrix) {
        m_undoMatrix = m_lastPushedMatrix;
        m_undoNames = m_namesBeforeLastPush;
    } else if (!value) {
        m_undoMatrix.reset();
        m_undoNames.reset();
    }
    m_isProcessingLastPushedMatrix = value;
}

QCoro::Task<void> HostRepositoryOnline::pushCurrentStateIntoHost(bool shouldUseLastPusedMatrix)
{
    const auto keep = weak_from_this().lock();
    ++m_pushesRunning;
    m_loadingStream.add(true);
    // After whatever runs on the host: the editor it reads is then final.
    const auto turn = co_await m_turns.take();
    const auto pushed = co_await morvi::capture(pushMatrixIntoHost(shouldUseLastPusedMatrix));
    if (!pushed) {
        if (m_promptManager)
            m_promptManager->addPrompt(Prompt{pushFailureText(pushed.error()), PromptType::error});
        setCanPushHostUpdate(false);
    }
    --m_pushesRunning;
    reportLoadingEnded();
}

QCoro::Task<void> HostRepositoryOnline::pushMatrixIntoHost(bool shouldUseLastPusedMatrix)
{
    if (!m_routingRead)
        throw std::runtime_error(("Host " + m_serialNumber + ": its routing is not read yet, nothing was pushed").toStdString());
    const HostMatrix target =
        shouldUseLastPusedMatrix ? withoutEmptySlots(undoMatrix()) : std::make_shared<const BoolMatrix>(currentStateHostMatrix());
    m_lastPushedMatrix = m_currentHostMatrix;
    rememberNamesBeforePush();
    HostMatrixHelper helper(m_access);
    const HostMatrixHelper::MatrixUpdate update = [this](const BoolMatrix &m) { applyCurrentHostMatrix(m); };
    co_await helper.processPushCurrentStateIntoHost(*m_currentHostMatrix, *target, m_matrixMembers, m_hostCreatorData.paths, m_serialNumber,
                                                    update, m_validMatrix, m_hostCreatorData.inputPorts);
    co_await hostUpdatePathLabel();
    // An edit made while the push ran (the label writes take a while) is
    // still to be pushed: compare with the editor as it is now. An undo
    // compares with the matrix it restores; its editor rebuild runs beside it.
    setCanPushHostUpdate(!compareMatrix(*m_currentHostMatrix, shouldUseLastPusedMatrix ? *target : currentStateHostMatrix()));
    if (m_promptManager)
        m_promptManager->addPrompt(
            Prompt{QStringLiteral("Host ") + m_serialNumber + QStringLiteral(" update is successful!"), PromptType::success});
}

HostMatrix HostRepositoryOnline::withoutEmptySlots(const HostMatrix &matrix) const
{
    if (!matrix)
        return matrix;
    // A slot holds a module while one is listed or starting there, or a
    // module of two slots stands in the slot before; an unread one may.
    const int slots = static_cast<int>(m_members.size());
    QList<bool> held(slots + 2, false);
    for (const auto &m : m_moduleRepositories + m_startingModules) {
        const int first = m->slotNumber();
        if (first >= 1 && first <= slots)
            held[first] = true;
        if (m->isStereo() && !m->isSingleWidthDualChannel() && first + 1 <= slots)
            held[first + 1] = true;
    }
    for (int slot : std::as_const(m_unreadSlots))
        if (slot >= 1 && slot <= slots)
            held[slot] = true;
    auto empty = [&](std::size_t channel) {
        const int slot = static_cast<int>(channel / 2) + 1;
        return slot <= slots && !held[slot];
    };
    BoolMatrix out = *matrix;
    bool changed = false;
    for (std::size_t r = 0; r < out.size(); ++r)
        for (std::size_t c = 0; c < out[r].size(); ++c)
            if (out[r][c] && (empty(r) || empty(c))) {
                out[r][c] = false;
                changed = true;
            }
    return changed ? std::make_shared<const BoolMatrix>(std::move(out)) : matrix;
}

QString HostRepositoryOnline::pushFailureText(std::exception_ptr failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const OcpException &e) {
        if (e.category == OcpExceptionCategory::transport)
            return QStringLiteral("Host ") + m_serialNumber + QStringLiteral(" did not answer: ") + e.toString();
    } catch (...) {
    }
    return errorText(failure);
}

void HostRepositoryOnline::applyCurrentHostMatrix(const BoolMatrix &matrix)
{
    m_loadingStream.add(true);
    const BoolMatrix editorMatrix = currentStateHostMatrix();
    setCurrentHostMatrix(matrix);
    m_updateDashboardStream.add(DashboardUpdate{});
    if (!m_isProcessingLastPushedMatrix) {
        setHostUpdateAvailable(!compareMatrix(matrix, editorMatrix));
        reportLoadingEnded();
    }
}

QCoro::Task<void> HostRepositoryOnline::updateCurrentHostMatrix(BoolMatrix matrix)
{
    applyCurrentHostMatrix(matrix);
    co_return;
}

QCoro::Task<void> HostRepositoryOnline::setUpdatedStateFromCurrentMatrix()
{
    const auto keep = weak_from_this().lock();
    m_loadingStream.add(true);
    const auto turn = co_await m_turns.take();
    const auto pulled = co_await morvi::capture(pullCurrentMatrixIntoEditor());
    if (!pulled) {
        Log::w(QStringLiteral("HostRepositoryOnline - setUpdatedStateFromCurrentMatrix: ") + errorText(pulled.error()));
        if (m_promptManager)
            m_promptManager->addPrompt(
                Prompt{QStringLiteral("Client failed to pull update from ") + m_serialNumber + QStringLiteral("!"), PromptType::error});
    }
    reportLoadingEnded();
}

QCoro::Task<void> HostRepositoryOnline::takeInDeviceRouting(std::optional<QList<int>> slots)
{
    if (!m_routingRead)
        throw std::runtime_error(("HostRepositoryOnline.takeInDeviceRouting: the routing of " + m_deviceUrl + " is not read yet").toStdString());
    // Taken whole, the editor holds all of the device's routing it can show.
    if (!slots)
        markUnshownSlots();
    auto translation = makeTranslation(*m_currentHostMatrix, true);
    HostCreatorData data = co_await translation->acquire();
    const QList<Path> current = m_hostCreatorData.paths;
    const auto through = [&](const Path &p) {
        return std::any_of(p.moduleRepositories.cbegin(), p.moduleRepositories.cend(),
                           [&](const ModuleRepositoryPtr &m) { return m && slots->contains(m->slotNumber()); });
    };
    for (int i = 0; i < data.paths.size(); ++i) {
        // The user's edits elsewhere stay.
        if (slots && i < current.size() && !through(data.paths[i]) && !through(current[i])) {
            data.paths[i] = current[i];
            continue;
        }
        data.paths[i] = data.paths[i].copyWith(
            {.creatorIndex = i < current.size() ? current[i].creatorPathIndex : -1, .hostIndex = index()});
    }
    co_await updateCreatorData(data);
}

QCoro::Task<void> HostRepositoryOnline::pullCurrentMatrixIntoEditor()
{
    co_await takeInDeviceRouting();
    setHostUpdateAvailable(!compareMatrix(*m_currentHostMatrix, currentStateHostMatrix()));
    m_updateDashboardStream.add(DashboardUpdate{});
    if (m_promptManager)
        m_promptManager->addPrompt(
            Prompt{QStringLiteral("Client pulled update from ") + m_serialNumber + QStringLiteral(" successfully!"), PromptType::success});
}

QCoro::Task<void> HostRepositoryOnline::clearUndoFlagLater()
{
    const std::weak_ptr<HostRepositoryOnline> weak = weak_from_this();
    co_await QCoro::sleepFor(HostRepositorySettings::current().undoWindow);
    if (auto self = weak.lock())
        self->setIsProcessingLastPushedMatrix(false);
}

QCoro::Task<void> HostRepositoryOnline::undoLastPush()
{
    const auto keep = weak_from_this().lock();
    setIsProcessingLastPushedMatrix(true);
    std::vector<QCoro::Task<>> steps;
    steps.push_back(updateStateWithLastPushedMatrix());
    steps.push_back(pushCurrentStateIntoHost(true));
    steps.push_back(clearUndoFlagLater());
    co_await morvi::whenAll(std::move(steps));
}
