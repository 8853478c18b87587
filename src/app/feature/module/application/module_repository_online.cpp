#include "feature/module/application/module_repository_online.h"

#include "async/dispatcher.h"
#include "async/pace.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/control_classes/oca_float32_actuator.h"
#include "core/aes70/oca/control_classes/oca_int32_actuator.h"
#include "core/aes70/oca/control_classes/oca_mute.h"
#include "core/log/log.h"
#include "feature/module/application/module_rive_initial_data_processor.h"
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"

#include <QTimer>
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <stdexcept>

namespace {

constexpr int initAttempts = 3;

// The command engine logged a failure; `failed` takes the value back.
template<typename T>
QCoro::Task<> onFailure(QCoro::Task<T> task, std::function<void()> failed)
{
    bool ok = true;
    try {
        co_await task;
    } catch (...) {
        ok = false;
    }
    if (!ok)
        failed();
}

QCoro::Task<> paced()
{
    co_await morvi::pace();
}

bool isUsedPort(const QString &name)
{
    return name != QLatin1String("unused");
}

bool portsSayStereo(const QStringList &names)
{
    int first = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (!isUsedPort(names[i]))
            continue;
        if (first < 0)
            first = i;
        if (i >= 4 && first >= 0 && first <= 3)
            return true;
    }
    return false;
}

}  // namespace

std::chrono::milliseconds &ModuleRepositoryOnline::initRetryPause()
{
    static std::chrono::milliseconds pause{1000};
    return pause;
}

ModuleDataRepositoryFactory &ModuleRepositoryOnline::dataRepositoryFactory()
{
    static ModuleDataRepositoryFactory factory = makeModuleDataRepositoryWebSocket;
    return factory;
}

ModuleRepositoryOnline::ModuleRepositoryOnline(QString address, DeviceUrl hostUrl, StereoSwitch stereoSwitch, int port,
                                               PromptRepository *promptManager, RiveRepository *riveManager, int slotNumber,
                                               QString subdirectory, Options options)
    : m_id(options.id.value_or(ModuleRepositoryExtension::newModuleId())), m_address(std::move(address)),
      m_port(port), m_hostUrl(std::move(hostUrl)), m_stereoSwitch(std::move(stereoSwitch)), m_promptManager(promptManager),
      m_riveManager(riveManager), m_slotNumber(slotNumber), m_originalSlotNumber(options.originalSlotNumber),
      m_subdirectory(std::move(subdirectory)), m_facePlate(defaultFacePlate()), m_connectionSettings(options.connection),
      m_onConnectionLost(std::move(options.onConnectionLost)), m_logConnectionEnd(options.logConnectionEnd),
      m_riveData(std::move(options.riveData)), m_compareBaseline(std::move(options.compareBaselineControlValues)),
      m_timers(std::make_unique<QObject>())
{
    m_noRiveData.close();
    m_noMetering.close();
}

namespace {
// Frees a data repository and its connection on a later turn: callbacks that
// closing the connection already queued for them (the end of the socket's
// message stream) still find them alive. The data repository goes first, as
// it holds the connection's socket service.
void releaseLater(std::unique_ptr<ModuleDataRepository> data, std::unique_ptr<ModuleConnectionRepositoryWebsocket> connection)
{
    if (!data && !connection)
        return;
    std::shared_ptr<ModuleDataRepository> d(std::move(data));
    std::shared_ptr<ModuleConnectionRepositoryWebsocket> c(std::move(connection));
    morvi::post([d, c]() mutable {
        d.reset();
        c.reset();
    });
}
}  // namespace

ModuleRepositoryOnline::~ModuleRepositoryOnline()
{
    m_lifetime.close();
    m_timers.reset();
    m_retryPause.complete();  // the start-up, if it waits, ends as closed
    m_riveDataListener.cancel();
    releaseLater(std::move(m_dataRepository), std::move(m_connection));
}

QByteArray ModuleRepositoryOnline::defaultFacePlate()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/wcAAgAB/1h8pAAAAABJRU5ErkJggg==");
}

// ---- identity and state ----

QString ModuleRepositoryOnline::serialNumber() const
{
    if (ModuleRepositoryExtension::isUnlinked(*this) && ModuleRepositoryExtension::isSecondSlot(*this))
        return m_serialNumber + QStringLiteral("-") + QString::number(m_slotNumber);
    return m_serialNumber;
}

void ModuleRepositoryOnline::updateStateData(const ModuleRepositoryStateData &data)
{
    m_stateData = data;
    if (!m_stateDataStream.isClosed())
        m_stateDataStream.add(data);
}

RiveDataList ModuleRepositoryOnline::riveData() const
{
    static const RiveDataList empty = std::make_shared<const QList<RiveDatum>>();
    return m_riveData ? m_riveData : empty;
}

morvi::Broadcast<RiveDataList> &ModuleRepositoryOnline::riveDataStream()
{
    return m_dataRepository ? m_dataRepository->riveDataStream() : m_noRiveData;
}

morvi::Broadcast<MeterValues> &ModuleRepositoryOnline::meteringIndicatorStream()
{
    return m_dataRepository ? m_dataRepository->meteringStream() : m_noMetering;
}

MeterValues ModuleRepositoryOnline::latestMeterValues() const
{
    return m_dataRepository ? m_dataRepository->latestMetering() : MeterValues();
}

std::shared_ptr<const morvi::riv::File> ModuleRepositoryOnline::meteringRiveFile() const
{
    auto file = m_riveManager ? m_riveManager->meteringRiveFile() : nullptr;
    if (!file)
        throw std::runtime_error("No metering animation available");
    return file;
}

std::shared_ptr<const morvi::riv::File> ModuleRepositoryOnline::boardRiveFile() const
{
    return m_riveManager ? m_riveManager->getBoardRiveFile(m_modelDescription) : nullptr;
}

bool ModuleRepositoryOnline::isStereo() const
{
    return m_stereoOverride.value_or(m_portsStereo) || m_portsDualChannel;
}

bool ModuleRepositoryOnline::previousIsStereo() const
{
    return m_previousStereo.value_or(isStereo());
}

bool ModuleRepositoryOnline::canSplit() const
{
    return m_portsCanSplit;
}

bool ModuleRepositoryOnline::canDualSideChain() const
{
    return m_portsDualSideChain;
}

void ModuleRepositoryOnline::setMonosCount(int count)
{
    m_monosCount = count;
    m_monosCountStream.add(count);
}

PresetModule ModuleRepositoryOnline::presetModule() const
{
    return ModuleRepositoryExtension::presetModuleWith(*this, *riveData());
}

QCoro::Task<void> ModuleRepositoryOnline::setIsStereo(bool value, bool shouldUpdateHost, bool shouldUpdateIsStereoStream)
{
    const auto token = m_lifetime.token();
    if (m_isStereoSwitchInProgress) {
        // Two switches interleaved would each have the host create a
        // second-slot instance: wait until the running one (and any queued
        // before this call) has ended.
        while (m_isStereoSwitchInProgress) {
            const auto running = m_stereoSwitchDone;
            co_await morvi::guard(token, running);
        }
        if (m_closed || m_stereoOverride == value)
            co_return;
    }

    m_isStereoSwitchInProgress = true;
    morvi::Completer<void> done;
    m_stereoSwitchDone = done;
    std::exception_ptr failure;
    try {
        const bool stereoBefore = isStereo();
        setMonosCount(value ? 0 : (m_previousStereo.value_or(stereoBefore) ? 2 : 0));
        m_previousStereo = m_stereoOverride.value_or(stereoBefore);
        m_stereoOverride = value;
        bool resumed = true;
        if (shouldUpdateHost && m_stereoSwitch) {
            auto hostSwitch = m_stereoSwitch(*this, !shouldUpdateIsStereoStream);
            co_await morvi::guard(token, std::move(hostSwitch));
            // Closed meanwhile: nothing more is shown or sent.
            resumed = !m_closed;
        }
        if (resumed) {
            if (shouldUpdateIsStereoStream) {
                m_selectedRiveDatumIndex = getSelectedRiveDatumIndexForStereo(value);
                m_isStereoUpdateStream.add(true);
            }
            if (value)
                updateRiveControls();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A repository that is gone is not touched; its waiters unwind themselves.
    if (token.isAlive())
        m_isStereoSwitchInProgress = false;
    done.complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<ModuleRepositoryPtr> ModuleRepositoryOnline::createOtherModuleInstance()
{
    const auto token = m_lifetime.token();
    auto other = std::static_pointer_cast<ModuleRepositoryOnline>(copy());
    other->setSlotNumber(m_slotNumber + 1);
    ModuleRepositoryStateData state;
    state.hostIndex = m_stateData.hostIndex;
    other->updateStateData(state);

    std::exception_ptr failure;
    try {
        co_await other->init();
        co_await other->setIsStereo(false, false, false);
        token.check();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Its connection is not left open behind a failed switch.
        co_await other->close();
        std::rethrow_exception(failure);
    }

    // It shows the first board of its own channel, as this module lists them.
    const auto boards = riveData();
    const MonoPart wanted = MonoParts::baseOnSlotNumber(originalOrOwnSlotNumber(), other->slotNumber());
    int selected = m_selectedRiveDatumIndex;
    for (int i = 0; i < boards->size(); ++i) {
        if ((*boards)[i].monoPart == wanted) {
            selected = i;
            break;
        }
    }
    other->setSelectedRiveDatumIndex(selected);
    co_return other;
}

// ---- life cycle ----

QCoro::Task<void> ModuleRepositoryOnline::init()
{
    const auto token = m_lifetime.token();
    const QString url = deviceUrl().url();
    // One line per failure: an attempt that fails as the one before it did
    // is not told again, and the last one's failure is told by the line
    // that gives up. A failed attempt waits here until the next one shows
    // whether it was the same failure.
    struct Untold {
        int attempt = 0;
        QString error;
    };
    std::optional<Untold> untold;
    const auto tellUntold = [&] {
        if (untold)
            Log::e(QStringLiteral("ModuleRepositoryOnline.init Error: [%1]: Connection attempt %2 failed!\nError: %3")
                       .arg(url)
                       .arg(untold->attempt)
                       .arg(untold->error));
        untold.reset();
    };
    for (int attempt = 0; attempt < initAttempts; ++attempt) {
        std::exception_ptr failure;
        try {
            co_await initInner();
        } catch (const morvi::OwnerClosed &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            m_initialised = true;
            tellUntold();
            if (attempt >= 1)
                Log::d(QStringLiteral("[%1] Connection attempt %2 succeeded!\n").arg(url).arg(attempt));
            co_return;
        }
        const QString error = exceptionText(failure);
        if (untold && untold->error != error)
            tellUntold();
        if (!untold)
            untold = Untold{attempt, error};
        try {
            // The next attempt opens its own connection.
            co_await closeConnection();
            token.check();
            if (attempt == initAttempts - 1) {
                untold.reset();
                Log::e(QStringLiteral("ModuleRepositoryOnline.init Error: [%1] Failed to connect after %2 attempts\n")
                           .arg(url)
                           .arg(initAttempts),
                       error);
                std::rethrow_exception(failure);
            }
            // A module closed meanwhile (its host or the app is going) tries no
            // more; one that closes during the pause ends it at once, so that
            // nothing holds its host for the rest of the pause.
            throwIfClosed();
            morvi::Completer<void> pause;
            m_retryPause = pause;
            QTimer::singleShot(initRetryPause(), m_timers.get(), [pause]() mutable { pause.complete(); });
            co_await morvi::guard(token, pause);
            throwIfClosed();
        } catch (const morvi::OwnerClosed &) {
            // Closed before the next attempt: the failure had is still told.
            tellUntold();
            throw;
        }
    }
}

// A module closed while its start-up waited (its host closed, the app is
// quitting) goes no further: what it would store next may be gone.
void ModuleRepositoryOnline::throwIfClosed() const
{
    if (m_closed)
        throw morvi::OwnerClosed();
}

QCoro::Task<void> ModuleRepositoryOnline::initInner()
{
    const auto token = m_lifetime.token();
    if (m_closed)
        throw std::runtime_error("ModuleRepositoryOnline is closed");
    // Start-up is bulk work: many modules start at once, and each step goes
    // on in a turn with time left. A module closed meanwhile goes no further.
    auto pacedStep = [&]() -> QCoro::Task<> {
        co_await morvi::guard(token, paced());
        throwIfClosed();
    };
    // 1-2. Cache and connection.
    m_cache = libmorvi::ModuleCacheRepository::sharedFor(m_riveManager);
    const int generation = ++m_connectionGeneration;
    m_connectionEnded = false;
    // Reported on a later turn: the socket's signal is no place to close it.
    auto onEnded = [this, token, generation] {
        morvi::post([this, token, generation] {
            if (token.isAlive())
                connectionEnded(generation);
        });
    };
    co_await pacedStep();
    m_connection =
        std::make_unique<ModuleConnectionRepositoryWebsocket>(m_address, m_port, m_slotNumber, m_connectionSettings, std::move(onEnded));
    co_await morvi::guard(token, m_connection->initialize());
    throwIfClosed();

    // 3-5. Data repository, its confirmed boards, its send function.
    co_await pacedStep();
    const auto &factory = dataRepositoryFactory();
    if (!factory)
        throw std::runtime_error("No module data repository available");
    // The data repository is freed a turn after this one: notifications
    // already queued for it may still come in.
    m_dataRepository = factory(ModuleDataRepositoryArgs{
        m_address, m_port, m_slotNumber, m_cache, &m_connection->webSocketService(),
        [this, token](int objectNumber) { return token.isAlive() ? getUnconfirmedControlValuesCount(objectNumber) : 0; },
        [this, token](int objectNumber, double value) {
            if (token.isAlive())
                onObjctNumberNotificationReceived(objectNumber, value);
        }});
    m_riveDataListener = m_dataRepository->riveDataStream().listen([this](const RiveDataList &boards) { m_riveData = boards; });
    tellValuesAwaited();
    m_send = m_dataRepository->sendFunction();
    co_await pacedStep();

    // 6. Identity and files.
    const auto module = co_await morvi::guard(token, m_dataRepository->initialize());
    throwIfClosed();
    m_portNames = module.portNames;
    m_portsStereo = portsSayStereo(m_portNames);
    m_portsDualChannel = ModuleRepositoryCommonMixin::isSingleWidthDualChannel();
    m_portsCanSplit = m_portNames.contains(QStringLiteral("insert"));
    m_portsDualSideChain = m_portNames.count(QStringLiteral("auxiliary")) > 2;
    m_modelDescription = ModelDescription(module.modelDescription.manufacturer, module.modelDescription.name,
                                          module.modelDescription.version);
    m_modelGuid = GUID(module.guid.reserved, module.guid.mfrCode, module.guid.modelCode);
    m_serialNumber = module.serialNumber;
    m_role = module.role;
    if (!module.facePlate.isNull()) {
        // The bytes as served: modules of a model share them.
        auto &pngs = m_cache->facePlatePngCache();
        if (auto hit = pngs.getValue(module.modelDescription))
            m_facePlate = *hit;
        else
            pngs.storeValue(module.modelDescription, m_facePlate = module.facePlate.bytes);
    }
    if (module.boardRiveFile)
        m_riveManager->storeBoardRiveFile(m_modelDescription, module.boardRiveFile);
    // A module without a metering file leaves the one other modules use.
    if (module.meteringRiveFile)
        m_riveManager->storeMeteringRiveFile(module.meteringRiveFile);

    // 7-8. Description and board animation.
    // Modules of one model share one parsed description, each reading it
    // from its own device: none waits for another device that may not answer.
    auto &descriptions = m_cache->descriptionCache();
    if (auto hit = descriptions.getValue(module.modelDescription); hit && *hit) {
        m_description = *hit;
    } else {
        auto parsed = std::make_shared<const Json>(co_await morvi::guard(token, m_dataRepository->getRiveJsonMap()));
        throwIfClosed();
        descriptions.storeValue(module.modelDescription, parsed);
        m_description = descriptions.getValue(module.modelDescription).value_or(parsed);
    }
    const auto boardFile = m_riveManager->getBoardRiveFile(m_modelDescription);
    if (!boardFile)
        throw std::runtime_error(("No board animation for " + m_modelDescription.toString()).toStdString());
    co_await pacedStep();

    // 9-10. Boards, then the subscription in the background.
    ModuleRiveInitialDataProcessor processor(
        isStereo(), [](bool) {}, boardFile, *m_description, m_send, m_slotNumber);
    const auto boards = co_await morvi::guard(token, processor.getRiveData());
    throwIfClosed();
    // An attempt whose socket ended on the way has nothing to show.
    if (m_connectionEnded)
        throw std::runtime_error(("the connection to " + deviceUrl().url() + " ended").toStdString());
    setRiveData(std::make_shared<const QList<RiveDatum>>(boards));
    m_dataRepository->setRiveData(m_riveData);
    processor.batchSubscribeAllControls(boards);
}

void ModuleRepositoryOnline::connectionEnded(int generation)
{
    if (m_closed || m_connectionEnded || generation != m_connectionGeneration || !m_connection)
        return;
    m_connectionEnded = true;
    if (m_logConnectionEnd || !m_initialised)
        Log::w(QStringLiteral("ModuleRepositoryOnline.connectionEnded: the connection to %1 ended").arg(deviceUrl().url()));
    if (!m_initialised)
        return;  // the running attempt fails on it
    // Nothing more goes out: a change would only look sent.
    m_send = nullptr;
    // The owner may drop this repository from the callback: it runs on a copy.
    if (const auto onLost = m_onConnectionLost)
        onLost(*this);
}

bool ModuleRepositoryOnline::connectionOpen() const
{
    if (!m_connection || m_connectionEnded)
        return false;
    const auto &service = m_connection->webSocketService();
    return service.isReady() && service.webSocketChannel()->state() == QAbstractSocket::ConnectedState;
}

const Json &ModuleRepositoryOnline::descriptionDocument() const
{
    static const Json none;
    return m_description ? *m_description : none;
}

void ModuleRepositoryOnline::setRiveData(RiveDataList boards)
{
    m_riveData = std::move(boards);
}

QCoro::Task<void> ModuleRepositoryOnline::closeConnection()
{
    m_riveDataListener.cancel();
    m_send = nullptr;
    auto data = std::move(m_dataRepository);
    auto connection = std::move(m_connection);
    if (connection) {
        try {
            co_await connection->close();
        } catch (const std::exception &e) {
            Log::w(QStringLiteral("ModuleRepositoryOnline.init: closing a failed connection: ") + exceptionText(e));
        }
    }
    releaseLater(std::move(data), std::move(connection));
}

QCoro::Task<void> ModuleRepositoryOnline::close()
{
    if (m_closed)
        co_return;
    m_closed = true;
    m_timers.reset();
    m_retryPause.complete();
    m_controlUpdateStream.close();
    m_isStereoUpdateStream.close();
    m_monosCountStream.close();
    m_stateDataStream.close();
    if (!m_connection)
        co_return;
    try {
        co_await m_connection->close();
    } catch (const morvi::OwnerClosed &) {
        // A start-up attempt ending meanwhile replaced the connection and
        // closed the old one: nothing is left open.
    }
}

ModuleRepositoryPtr ModuleRepositoryOnline::copy() const
{
    return std::make_shared<ModuleRepositoryOnline>(m_address, m_hostUrl, m_stereoSwitch, m_port, m_promptManager, m_riveManager,
                                                    m_slotNumber, m_subdirectory,
                                                    Options{.riveData = m_riveData,
                                                            .originalSlotNumber = m_slotNumber,
                                                            .id = m_id,
                                                            .compareBaselineControlValues = m_compareBaseline,
                                                            .connection = m_connectionSettings,
                                                            .onConnectionLost = m_onConnectionLost,
                                                            .logConnectionEnd = m_logConnectionEnd});
}

// ---- control changes ----

void ModuleRepositoryOnline::riveControlValueChanged(const QString &name, bool suppress, int riveDatumIndex, GangType, double value)
{
    _riveControlValueChanged(name, suppress, riveDatumIndex, value);
}

void ModuleRepositoryOnline::_riveControlValueChanged(const QString &name, bool suppress, int riveDatumIndex, double value)
{
    const auto boards = riveData();
    if (riveDatumIndex < 0 || riveDatumIndex >= boards->size())
        return;
    const auto &controls = (*boards)[riveDatumIndex].riveControls;
    const auto it = std::find_if(controls.begin(), controls.end(), [&](const RiveControl &c) { return c.name == name; });
    if (it == controls.end() || !std::isfinite(value))
        return;
    const RiveControl control = *it;
    const double oldValue = control.value;
    // Skip only a repeat of what the device will hold anyway: the last value
    // still on its way, else the confirmed one.
    const double *pending = m_unconfirmed.lastSent(control.objectNumber);
    const double reference = pending ? *pending : UnconfirmedControlValues::travelValue(oldValue);
    if (UnconfirmedControlValues::travelValue(value) == reference)
        return;
    // Not sent, so neither recorded nor repeated to a gang as if it were.
    if (isConnectionLost() || (m_initialised && !connectionOpen()))
        return;
    sendControl(control, oldValue, value);
    if (!suppress)
        m_controlUpdateStream.add(ControlUpdate{name, riveDatumIndex, oldValue, value});
}

std::function<void()> ModuleRepositoryOnline::notOnItsWay(int objectNumber, double travel)
{
    // Refused or unanswered: no echo comes, and the same change may be made again.
    return [this, token = m_lifetime.token(), objectNumber, travel] {
        if (!token.isAlive())
            return;
        m_unconfirmed.forget(objectNumber, travel);
        tellValuesAwaited();
    };
}

void ModuleRepositoryOnline::sendMute(quint32 objectNumber, bool unmuted)
{
    const double travel = unmuted ? 2.0 : 1.0;
    m_unconfirmed.record(static_cast<int>(objectNumber), travel);
    tellValuesAwaited();
    const OcaMute mute(OcaONo(objectNumber), m_send);
    morvi::spawn(onFailure(mute.setState(unmuted ? OcaMuteState::unmuted : OcaMuteState::muted), notOnItsWay(int(objectNumber), travel)),
                 "ModuleRepositoryOnline.setState");
}

void ModuleRepositoryOnline::sendFloat(quint32 objectNumber, double value)
{
    const double travel = UnconfirmedControlValues::travelValue(value);
    m_unconfirmed.record(static_cast<int>(objectNumber), travel);
    tellValuesAwaited();
    const OcaFloat32Actuator actuator(OcaONo(objectNumber), m_send);
    morvi::spawn(onFailure(actuator.setSetting(value), notOnItsWay(int(objectNumber), travel)), "ModuleRepositoryOnline.setSetting");
}

void ModuleRepositoryOnline::sendControl(const RiveControl &control, double oldValue, double newValue)
{
    if (!m_send)
        return;  // not connected: nothing goes out, so nothing waits for an echo
    const auto on = static_cast<quint32>(control.objectNumber);
    switch (control.controlType) {
    case ControlType::switchControl: {
        const bool unmuted = newValue == 2.0 || (newValue == 0.0 && oldValue == 2.0);
        sendMute(on, unmuted);
        break;
    }
    case ControlType::knob:
    case ControlType::slider:
    case ControlType::stepperSwitch:
    case ControlType::cycleButton: sendFloat(on, newValue); break;
    case ControlType::fixedValueButton: sendFloat(on, control.fixedValue); break;
    case ControlType::selectionKnob: {
        const int setting = static_cast<int>(std::trunc(newValue));
        // One byte travels; its echo is that byte.
        const double travel = static_cast<double>(static_cast<quint8>(setting));
        m_unconfirmed.record(control.objectNumber, travel);
        tellValuesAwaited();
        const OcaInt32Actuator actuator(OcaONo(on), m_send);
        morvi::spawn(onFailure(actuator.setSetting(setting), notOnItsWay(control.objectNumber, travel)), "ModuleRepositoryOnline.setSetting");
        break;
    }
    case ControlType::timedDisable: {
        sendMute(on, false);
        if (!m_timers)
            break;  // closed: no unmute is left behind
        const int delay = static_cast<int>(std::trunc(control.fixedValue));
        QTimer::singleShot(std::max(0, delay), m_timers.get(), [this, on] {
            if (m_send)
                sendMute(on, true);
        });
        break;
    }
    case ControlType::meter:
    case ControlType::vuMeter:
    case ControlType::panelSwitch: break;
    }
}

void ModuleRepositoryOnline::updateRiveControls()
{
    const auto boards = riveData();
    const int shownIndex = m_selectedRiveDatumIndex;
    if (shownIndex < 0 || shownIndex >= boards->size())
        return;
    const auto &shown = (*boards)[shownIndex];
    int other = -1;
    for (int i = 0; i < boards->size(); ++i) {
        if ((*boards)[i].monoPart != shown.monoPart) {
            other = i;
            break;
        }
    }
    if (other < 0)
        return;
    for (const auto &c : shown.riveControls) {
        for (const auto &o : (*boards)[other].riveControls) {
            if (o.name == c.name) {
                if (o.value != c.value)
                    _riveControlValueChanged(c.name, false, other, c.value);
                break;
            }
        }
    }
}

int ModuleRepositoryOnline::getUnconfirmedControlValuesCount(int objectNumber) const
{
    return m_unconfirmed.count(objectNumber);
}

void ModuleRepositoryOnline::onObjctNumberNotificationReceived(int objectNumber, double value)
{
    m_unconfirmed.onNotification(objectNumber, value);
    tellValuesAwaited();
}

void ModuleRepositoryOnline::tellValuesAwaited()
{
    if (m_dataRepository)
        m_dataRepository->setValuesAwaited(!m_unconfirmed.isEmpty());
}
