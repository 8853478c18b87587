#include "libmorvi/infrastructure/data/module_data_repository.h"

#include "async/capture.h"
#include "async/detached.h"
#include "async/off_loop.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log.h"
#include "feature/module/domain/face_plate_images.h"
#include "riv/riv_file.h"
#include "libmorvi/infrastructure/data/device_http.h"
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"
#include "libmorvi/infrastructure/websocket/web_socket_service.h"

#include <cmath>
#include <utility>

namespace {
constexpr quint32 kMeterPacked = 0xFFFFFFFFu;
constexpr quint32 kMeterLevel = 0xEEEEEEEEu;
constexpr quint32 kGroupABase = 0x1100;
constexpr quint32 kGroupBBase = 0x1000;

int firstControlIndex(const QList<RiveControl> &controls, int objectNumber)
{
    for (int i = 0; i < controls.size(); ++i)
        if (controls[i].objectNumber == objectNumber)
            return i;
    return -1;
}

// A notification's value as a number: decoded numbers as they are, text
// parsed (as a number's text form would be).
double numberOf(const QVariant &value, bool *ok)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar: *ok = true; return value.toDouble();
    default: return value.toString().toDouble(ok);
    }
}

// The board with the control at `index` set to `value`.
RiveDatum withValue(const RiveDatum &board, int index, double value)
{
    QList<RiveControl> controls = board.riveControls;
    RiveControl control = controls[index];
    control.value = value;
    controls[index] = control;
    return board.copyWith({.riveControls = controls});
}
// Plain functions: GCC 12 mishandles lambdas inside coroutine frames.
// Decoding a large file holds whatever thread runs it: not the loop's.
QCoro::Task<libmorvi::RiveFilePtr> decodeRivOffLoop(QByteArray bytes)
{
    return morvi::offLoop([bytes = std::move(bytes)]() -> libmorvi::RiveFilePtr { return morvi::riv::File::decode(bytes); });
}

QCoro::Task<QImage> decodeImageOffLoop(QByteArray bytes, qreal pixelRatio)
{
    return morvi::offLoop([bytes = std::move(bytes), pixelRatio] { return face_plate_images::decode(bytes, pixelRatio); });
}

QCoro::Task<Json> parseOffLoop(QByteArray bytes)
{
    return morvi::offLoop([bytes = std::move(bytes)] { return JsonUtil::parse(bytes); });
}

struct CheckedDescription {
    Json document;
    libmorvi::SchemaCheckResult result;
};

// The parse and the schema check, the long parts of reading a description.
QCoro::Task<CheckedDescription> checkDescriptionOffLoop(QByteArray bytes)
{
    return morvi::offLoop([bytes = std::move(bytes)] {
        CheckedDescription checked;
        checked.document = JsonUtil::parse(bytes);
        checked.result = libmorvi::schemaServiceCheck(checked.document);
        return checked;
    });
}

libmorvi::RiveFileData fromChecked(const CheckedDescription &checked)
{
    return libmorvi::RiveFileData::fromJson(checked.document, [&checked](const Json &) { return checked.result; });
}
}  // namespace

// The task's value, or nothing with its failure kept in *firstError (the
// first one to happen stays).
template<typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr *firstError)
{
    auto settled = co_await morvi::capture(std::move(task));
    if (!settled && !*firstError)
        *firstError = settled.error();
    co_return std::move(settled.m_value);
}

// ---------------------------------------------------------------- base


ModuleDataRepositoryBase::ModuleDataRepositoryBase(QString a, int p, libmorvi::ModuleCacheRepositoryBase &cacheRepository)
    : address(std::move(a)), port(p), m_cacheRepository(cacheRepository)
{
}

// Modules of one model connect together and share the model's caches. Each
// downloads its files from its own device, so none waits for another device
// that may not answer. Decoding runs off the loop; a module whose bytes
// arrive while another module decodes the model's file waits for that
// decode (local work, no device) and decodes its own only if that one fails.

QCoro::Task<libmorvi::RiveFilePtr> ModuleDataRepositoryBase::getModelRiveFile(libmorvi::CacheBase<libmorvi::ModelDescription, libmorvi::RiveFilePtr> &cache,
                                                                             libmorvi::FetchFlights<libmorvi::ModelDescription, libmorvi::RiveFilePtr> &decodes,
                                                                             libmorvi::ModelDescription modelDescription, QString fileName,
                                                                             QString externalName)
{
    if (auto hit = cache.getValue(modelDescription))
        co_return *hit;
    auto token = m_lifetime.token();
    const QByteArray bytes = co_await morvi::guard(token, downloadFile(fileName));
    if (const auto joined = co_await morvi::guard(token, libmorvi::joinRunning(decodes, modelDescription)); joined && *joined)
        co_return *joined;
    if (auto hit = cache.getValue(modelDescription))
        co_return *hit;
    auto flight = decodes.start(modelDescription);
    libmorvi::RiveFilePtr file = co_await morvi::guard(token, decodeRivOffLoop(bytes));
    if (!file) {
        Log::e(QStringLiteral("%1:%2 ModuleDataRepositoryBase - %3 returned null").arg(address).arg(port).arg(externalName));
        co_return libmorvi::RiveFilePtr();
    }
    cache.storeValue(modelDescription, file);
    file = cache.getValue(modelDescription).value_or(file);
    flight.complete(file);
    co_return file;
}

QCoro::Task<libmorvi::RiveFilePtr> ModuleDataRepositoryBase::getBoardRiveFile(libmorvi::ModelDescription modelDescription)
{
    return getModelRiveFile(m_cacheRepository.boardRiveCache(), m_cacheRepository.boardRiveDecodes(), std::move(modelDescription),
                            QStringLiteral("index.riv"), QStringLiteral("getBoardRiveFileExternally"));
}

QCoro::Task<libmorvi::FacePlate> ModuleDataRepositoryBase::getFaceplateFile(libmorvi::ModelDescription modelDescription)
{
    auto cache = m_cacheRepository.facePlateCache();
    if (auto hit = cache->getValue(modelDescription))
        co_return *hit;
    auto token = m_lifetime.token();
    const QByteArray bytes = co_await morvi::guard(token, downloadFile(QStringLiteral("facePlate.png")));
    auto &decodes = m_cacheRepository.facePlateDecodes();
    if (const auto joined = co_await morvi::guard(token, libmorvi::joinRunning(decodes, modelDescription)); joined && !joined->isNull())
        co_return *joined;
    if (auto hit = cache->getValue(modelDescription))
        co_return *hit;
    auto flight = decodes.start(modelDescription);
    QImage image = co_await morvi::guard(token, decodeImageOffLoop(bytes, face_plate_images::pixelRatio()));
    libmorvi::FacePlate facePlate{bytes, std::move(image)};
    // A picture that did not decode stays this module's: a good one from
    // another device of the model must still be taken.
    if (facePlate.isNull())
        co_return facePlate;
    face_plate_images::remember(facePlate.bytes, facePlate.image);
    cache->storeValue(modelDescription, facePlate);
    facePlate = cache->getValue(modelDescription).value_or(facePlate);
    flight.complete(facePlate);
    co_return facePlate;
}

QCoro::Task<QStringList> ModuleDataRepositoryBase::getPorts(libmorvi::ModelDescription modelDescription)
{
    auto &cache = m_cacheRepository.portsCache();
    if (auto hit = cache.getValue(modelDescription))
        co_return *hit;
    auto token = m_lifetime.token();
    const QStringList ports = co_await morvi::guard(token, getPortsExternally());
    cache.storeValue(modelDescription, ports);
    co_return cache.getValue(modelDescription).value_or(ports);
}

QCoro::Task<libmorvi::RiveFileData> ModuleDataRepositoryBase::getRiveJsonFile(libmorvi::ModelDescription modelDescription)
{
    auto &cache = m_cacheRepository.riveJsonCache();
    if (auto hit = cache.getValue(modelDescription))
        co_return *hit;
    auto token = m_lifetime.token();
    const QByteArray bytes = co_await morvi::guard(token, downloadFile(QStringLiteral("rive.json")));
    auto &decodes = m_cacheRepository.riveJsonDecodes();
    if (const auto joined = co_await morvi::guard(token, libmorvi::joinRunning(decodes, modelDescription)))
        co_return *joined;
    if (auto hit = cache.getValue(modelDescription))
        co_return *hit;
    auto flight = decodes.start(modelDescription);
    libmorvi::RiveFileData data = fromChecked(co_await morvi::guard(token, checkDescriptionOffLoop(bytes)));
    cache.storeValue(modelDescription, data);
    data = cache.getValue(modelDescription).value_or(data);
    flight.complete(data);
    co_return data;
}

QCoro::Task<libmorvi::RiveFilePtr> ModuleDataRepositoryBase::getMeteringRiveFile()
{
    auto cache = m_cacheRepository.meteringRiveCache();
    if (auto hit = cache->getValue())
        co_return *hit;
    auto token = m_lifetime.token();
    const QByteArray bytes = co_await morvi::guard(token, downloadFile(QStringLiteral("metering.riv")));
    libmorvi::RiveFilePtr file = co_await morvi::guard(token, decodeRivOffLoop(bytes));
    if (!file) {
        Log::e(QStringLiteral("%1:%2 ModuleDataRepositoryBase - getMeteringRiveFileExternally returned null").arg(address).arg(port));
        co_return libmorvi::RiveFilePtr();
    }
    cache->setValue(file);
    co_return file;
}

QCoro::Task<libmorvi::RiveFilePtr> ModuleDataRepositoryBase::getMeteringRiveFile(libmorvi::ModelDescription modelDescription)
{
    if (auto *cache = m_cacheRepository.meteringRiveCacheByModel())
        co_return co_await getModelRiveFile(*cache, m_cacheRepository.meteringRiveDecodes(), std::move(modelDescription),
                                            QStringLiteral("metering.riv"), QStringLiteral("getMeteringRiveFileExternally"));
    co_return co_await getMeteringRiveFile();
}

QCoro::Task<libmorvi::Module> ModuleDataRepositoryBase::initialize()
{
    // Every read started here is waited for, also after a failure, so that
    // none is left running when initialize ends; the first failure is thrown.
    auto token = m_lifetime.token();
    std::exception_ptr error;
    // 1. Started at once, in this order.
    auto modelDescriptionTask = settle(getModelDescription(), &error);
    auto roleTask = settle(getRole(), &error);
    auto guidTask = settle(getGuid(), &error);
    auto serialTask = settle(getSerialNumber(), &error);
    // Where modules of a model share one meter animation, its model is
    // known first.
    const bool meteringByModel = m_cacheRepository.meteringRiveCacheByModel() != nullptr;
    std::optional<QCoro::Task<std::optional<libmorvi::RiveFilePtr>>> meteringTask;
    if (!meteringByModel)
        meteringTask.emplace(settle(getMeteringRiveFile(), &error));
    // 2. The model description keys the rest.
    std::optional<libmorvi::ModelDescription> modelDescription = co_await modelDescriptionTask;
    if (!modelDescription || !token.isAlive()) {
        co_await roleTask;
        co_await guidTask;
        co_await serialTask;
        if (meteringTask)
            co_await *meteringTask;
        token.check();
        std::rethrow_exception(error);
    }
    if (meteringByModel)
        meteringTask.emplace(settle(getMeteringRiveFile(*modelDescription), &error));
    auto boardTask = settle(getBoardRiveFile(*modelDescription), &error);
    auto facePlateTask = settle(getFaceplateFile(*modelDescription), &error);
    auto portsTask = settle(getPorts(*modelDescription), &error);
    auto riveJsonTask = settle(getRiveJsonFile(*modelDescription), &error);
    // 3.
    std::optional<QString> role = co_await roleTask;
    std::optional<libmorvi::GUID> guid = co_await guidTask;
    std::optional<QString> serialNumber = co_await serialTask;
    std::optional<libmorvi::RiveFilePtr> metering = co_await *meteringTask;
    std::optional<libmorvi::RiveFilePtr> board = co_await boardTask;
    std::optional<libmorvi::FacePlate> facePlate = co_await facePlateTask;
    std::optional<QStringList> ports = co_await portsTask;
    co_await riveJsonTask;
    token.check();
    if (error)
        std::rethrow_exception(error);
    // 4.
    co_return createModuleObject(std::move(*board), std::move(*role), std::move(*facePlate), std::move(*guid), std::move(*metering),
                                 std::move(*modelDescription), std::move(*ports), std::move(*serialNumber));
}

libmorvi::Module ModuleDataRepositoryBase::createModuleObject(libmorvi::RiveFilePtr boardRiveFile, QString role, libmorvi::FacePlate facePlate,
                                                              libmorvi::GUID guid, libmorvi::RiveFilePtr meteringRiveFile,
                                                              libmorvi::ModelDescription modelDescription, QStringList portNames,
                                                              QString serialNumber)
{
    return libmorvi::Module(std::move(boardRiveFile), std::move(facePlate), std::move(guid), std::move(meteringRiveFile),
                            std::move(modelDescription), std::move(portNames), std::move(serialNumber), std::move(role));
}

// ---------------------------------------------------------------- WebSocket

ModuleDataRepositoryWebSocket::ModuleDataRepositoryWebSocket(QString a, int p, int slot,
                                                             libmorvi::ModuleCacheRepositoryBase &cacheRepository,
                                                             WebSocketService &service,
                                                             NotificationCallback onObjctNumberNotificationReceived,
                                                             UnconfirmedCount getUnconfirmedControlValuesCount)
    : ModuleDataRepositoryBase(std::move(a), p, cacheRepository), slotNumber(slot), webSocketService(service),
      m_onObjctNumberNotificationReceived(std::move(onObjctNumberNotificationReceived)),
      m_getUnconfirmedControlValuesCount(std::move(getUnconfirmedControlValuesCount)),
      m_channel(QStringLiteral("ModuleDataRepositoryWebSocket"), service, [&service](const QByteArray &bytes) { service.add(bytes); })
{
}

const AES70Get &ModuleDataRepositoryWebSocket::aes70get()
{
    if (!m_aes70get)
        m_aes70get.emplace(sendFunction());
    return *m_aes70get;
}

QCoro::Task<QByteArray> ModuleDataRepositoryWebSocket::send(QByteArray data, quint32 handleId)
{
    return m_channel.send(std::move(data), handleId);
}

void ModuleDataRepositoryWebSocket::listen()
{
    m_channel.setValueIntake([this](quint32 target, double value) { return takeMeterNumber(target, value); });
    m_channel.setNotificationIntake([this](DeviceNotificationList &list, qsizetype count) { takeMeterValues(list, count); });
    m_channel.listen();
    // The intake logged the whole list.
    if (!m_notificationSubscription.isActive())
        m_notificationSubscription = m_channel.notifications().listen(
            [this](const DeviceNotificationList &list) { handleNotifications(list); });
}

QCoro::Task<libmorvi::Module> ModuleDataRepositoryWebSocket::initialize()
{
    listen();
    return ModuleDataRepositoryBase::initialize();
}

QString ModuleDataRepositoryWebSocket::fileUrl(const QString &fileName) const
{
    QString url = deviceUrl(address, port, path);
    url.replace(0, 2, QStringLiteral("http"));
    return url + QLatin1Char('/') + fileName;
}

QCoro::Task<QByteArray> ModuleDataRepositoryWebSocket::downloadFile(QString fileName)
{
    const ConnectionSettings &settings = m_channel.settings();
    const DeviceHttpResponse response = co_await DeviceHttp::get(QUrl(fileUrl(fileName)), settings.httpTimeout, settings.fileSizeLimit);
    if (response.status != 200)
        throw DeviceHttpError(
            TransportFailureKind::protocol,
            QStringLiteral("FileDownloadRepositoryHttp: File download failed. Response code %1").arg(response.status).toStdString());
    co_return response.body;
}

QCoro::Task<Json> ModuleDataRepositoryWebSocket::getRiveJsonMap()
{
    Json map = co_await parseOffLoop(co_await downloadFile(QStringLiteral("rive.json")));
    if (!map.is_object())
        throw JsonFormatError("rive.json: the document is not a JSON object");
    co_return map;
}

QCoro::Task<libmorvi::ModelDescription> ModuleDataRepositoryWebSocket::getModelDescription()
{
    const std::optional<OcaModelDescription> d = co_await aes70get().getModelDescription();
    if (!d)
        throw DeviceDataError("ModelDescription is null");
    co_return libmorvi::ModelDescription(d->manufacturer, d->name, d->version);
}

QCoro::Task<libmorvi::GUID> ModuleDataRepositoryWebSocket::getGuid()
{
    const std::optional<OcaModelGuid> g = co_await aes70get().getModelGuid();
    if (!g)
        throw DeviceDataError("GUID is null");
    co_return libmorvi::GUID(g->mfrCode, g->modelCode, g->reserved);
}

QCoro::Task<QString> ModuleDataRepositoryWebSocket::getSerialNumber()
{
    return aes70get().getSerialNumber();
}

QCoro::Task<QString> ModuleDataRepositoryWebSocket::getRole()
{
    return aes70get().getDeviceRole();
}

QCoro::Task<QStringList> ModuleDataRepositoryWebSocket::getPortsExternally()
{
    return aes70get().getPortNames();
}

RiveDataList ModuleDataRepositoryWebSocket::riveDataUi()
{
    if (!m_riveDataUiSet) {
        m_riveDataUi = m_riveData;
        m_riveDataUiSet = true;
    }
    return m_riveDataUi;
}

void ModuleDataRepositoryWebSocket::setRiveDataUi(const QList<RiveDatum> &boards)
{
    m_riveDataUi = std::make_shared<const QList<RiveDatum>>(boards);
    m_riveDataUiSet = true;
    m_riveDataStreamUi.add(m_riveDataUi);
}

bool ModuleDataRepositoryWebSocket::isGroupA(quint32 t) const
{
    const quint32 s = quint32(slotNumber);
    return t == kMeterPacked || t == s + kGroupABase || t == s + kGroupABase + 1;
}

bool ModuleDataRepositoryWebSocket::isGroupB(quint32 t) const
{
    const quint32 s = quint32(slotNumber);
    return t == kMeterLevel || t == s + kGroupBBase || t == s + kGroupBBase + 1;
}

void ModuleDataRepositoryWebSocket::_emitMetering(int objectNumber, double value)
{
    // A value superseded before the views saw it is dropped: listeners get
    // the latest value of each object that changed, once per turn, however
    // many notifications came in meanwhile.
    m_meterPending.insert(objectNumber, value);
    // Nobody listening: no turn is woken for it, and the first listener gets
    // the latest values with the next flush. The list of listeners is walked
    // here only when somebody listened since the last walk; a flush that
    // finds the last listener gone says so.
    if (m_meterFlushPosted)
        return;
    const std::uint64_t listens = m_metering.listensSoFar();
    if (listens != m_meterListensSeen) {
        m_meterListensSeen = listens;
        m_meterHasListener = m_metering.hasActiveListener();
    }
    if (!m_meterHasListener)
        return;
    m_meterFlushPosted = true;
    morvi::post([this, token = m_lifetime.token()] {
        if (!token.isAlive())
            return;
        m_meterFlushPosted = false;
        // The last listener went meanwhile: the values wait for the next one.
        if (!m_metering.hasActiveListener()) {
            m_meterHasListener = false;
            return;
        }
        m_meterPublished.insert(m_meterPending);
        m_metering.deliverNow(std::exchange(m_meterPending, {}));
    });
}

MeteringValues ModuleDataRepositoryWebSocket::latestMetering() const
{
    MeteringValues latest = m_meterPublished;
    latest.insert(m_meterPending);
    return latest;
}

void ModuleDataRepositoryWebSocket::indexPlaces()
{
    if (m_placesOf != m_riveData) {
        m_places.clear();
        m_routesSeenCount = 0;
        m_placesOf = m_riveData;
        for (int b = 0; m_riveData && b < m_riveData->size(); ++b) {
            const QList<RiveControl> &controls = m_riveData->at(b).riveControls;
            for (int c = 0; c < controls.size(); ++c) {
                ControlPlaces &places = m_places[controls[c].objectNumber];
                if (!places.boards.isEmpty() && places.boards.last() == b)
                    continue;  // only an object's first control on a board counts
                places.boards.append(b);
                places.meter = places.meter || controls[c].controlType == ControlType::meter;
            }
        }
    }
}

const ModuleDataRepositoryWebSocket::ControlPlaces *ModuleDataRepositoryWebSocket::placesOf(int objectNumber)
{
    indexPlaces();
    const auto it = m_places.constFind(objectNumber);
    return it == m_places.cend() ? nullptr : &it.value();
}

void ModuleDataRepositoryWebSocket::logMultiple(qsizetype count)
{
    // A device that sends its meters as one list per tick does so many times
    // a second: a line per list would grow the log by thousands of rows a
    // second, so the line is written when the count changes.
    if (count >= 2 && count != m_loggedMultipleCount) {
        m_loggedMultipleCount = count;
        Log::d(QStringLiteral("Multiple Notifications: %1\n").arg(count));
    }
}

void ModuleDataRepositoryWebSocket::_deviceNotificationListener(const DeviceNotificationList &notifications)
{
    logMultiple(notifications.size());
    handleNotifications(notifications);
}

void ModuleDataRepositoryWebSocket::takeMeterValues(DeviceNotificationList &list, qsizetype count)
{
    logMultiple(count);
    list.removeIf([this](const libmorvi::DeviceNotification &n) {
        try {
            return takeMeterValue(n);
        } catch (const std::exception &) {
            return false;  // the listener meets it again and says why
        }
    });
}

bool ModuleDataRepositoryWebSocket::takeMeterValue(const libmorvi::DeviceNotification &n)
{
    bool isNumber = false;
    const double d = numberOf(n.value, &isNumber);
    // What is skipped or warned about is left to the listener, in its order.
    if (!isNumber || !std::isfinite(d))
        return false;
    const Route route = routeOf(n.targetNumber, n.value.typeId() == QMetaType::Double);
    if (route == Route::boards)
        return false;
    const int key = static_cast<int>(n.targetNumber);
    if (m_valuesAwaited && m_onObjctNumberNotificationReceived)
        m_onObjctNumberNotificationReceived(key, d);
    if (route == Route::meter)
        _emitMetering(key, d);
    return true;
}

bool ModuleDataRepositoryWebSocket::takeMeterNumber(quint32 target, double value)
{
    // A float decodes as a double: the route a decoded one would take.
    const Route route = routeOf(target, true);
    if (route == Route::boards)
        return false;
    const int key = static_cast<int>(target);
    if (m_valuesAwaited && m_onObjctNumberNotificationReceived)
        m_onObjctNumberNotificationReceived(key, value);
    if (route == Route::meter)
        _emitMetering(key, value);
    return true;
}

ModuleDataRepositoryWebSocket::Route ModuleDataRepositoryWebSocket::routeOf(quint32 t, bool decodedDouble)
{
    // Group A carries the value's number whatever its type; group B and
    // meter controls only decoded doubles.
    if (isGroupA(t))
        return Route::meter;
    if (!m_riveData)
        return Route::nowhere;
    // A group B value that decoded as a double is a meter value whatever
    // the boards hold: no look-up for it.
    if (decodedDouble && isGroupB(t))
        return Route::meter;
    if (!decodedDouble)
        return routeByPlaces(t, false);
    // The same few objects come many times a second: their routes are kept
    // beside the repository's own fields, not looked up in the index each time.
    indexPlaces();
    for (int i = 0; i < m_routesSeenCount; ++i)
        if (m_routesSeen[i].target == t)
            return m_routesSeen[i].route;
    const Route route = routeByPlaces(t, true);
    if (m_routesSeenCount < int(m_routesSeen.size()))
        m_routesSeen[m_routesSeenCount++] = {t, route};
    return route;
}

ModuleDataRepositoryWebSocket::Route ModuleDataRepositoryWebSocket::routeByPlaces(quint32 t, bool decodedDouble)
{
    const ControlPlaces *places = placesOf(static_cast<int>(t));
    if (!places)
        return isGroupB(t) && decodedDouble ? Route::meter : Route::nowhere;
    // Meter values go to the meter stream only: the boards' data is not
    // copied for them, many times a second.
    if (isGroupB(t) || places->meter)
        return decodedDouble ? Route::meter : Route::meterNoValue;
    return Route::boards;
}

void ModuleDataRepositoryWebSocket::handleNotifications(const DeviceNotificationList &notifications)
{
    for (const auto &n : notifications) {
        try {
            handleNotification(n);
        } catch (const std::exception &e) {
            Log::w(QStringLiteral("ModuleDataRepositoryWebSocket._deviceNotificationListener: notification for %1 dropped: %2")
                       .arg(n.targetNumber)
                       .arg(exceptionText(e)));
        }
    }
}

void ModuleDataRepositoryWebSocket::handleNotification(const libmorvi::DeviceNotification &n)
{
    const quint32 t = n.targetNumber;
    const int key = static_cast<int>(t);
    bool isNumber = false;
    const double d = numberOf(n.value, &isNumber);
    if (!isNumber)
        return;
    if (!std::isfinite(d)) {
        Log::w(QStringLiteral("ModuleDataRepositoryWebSocket._deviceNotificationListener: dropped a non-finite value for %1").arg(t));
        return;
    }
    if (m_valuesAwaited && m_onObjctNumberNotificationReceived)
        m_onObjctNumberNotificationReceived(key, d);
    const Route route = routeOf(t, n.value.typeId() == QMetaType::Double);
    if (route == Route::meter)
        _emitMetering(key, d);
    if (route != Route::boards)
        return;
    const QList<int> boards = placesOf(key)->boards;
    const RiveDataList shownNow = riveDataUi();
    QList<RiveDatum> data = *m_riveData;
    QList<RiveDatum> shown = shownNow ? *shownNow : data;
    for (int b : boards) {
        const int c = firstControlIndex(data[b].riveControls, key);
        const RiveControl &control = std::as_const(data[b].riveControls)[c];
        const bool userHolds = (control.controlType == ControlType::knob || control.controlType == ControlType::slider) &&
            m_getUnconfirmedControlValuesCount && m_getUnconfirmedControlValuesCount(key) > 0;
        if (!userHolds && b < shown.size()) {
            const int shownIndex = firstControlIndex(shown[b].riveControls, key);
            if (shownIndex >= 0)
                shown[b] = withValue(shown[b], shownIndex, d);
        }
        data[b] = withValue(data[b], c, d);
    }
    m_riveData = std::make_shared<const QList<RiveDatum>>(std::move(data));
    m_riveDataUi = std::make_shared<const QList<RiveDatum>>(std::move(shown));
    m_riveDataUiSet = true;
    m_riveDataStreamUi.add(m_riveDataUi);
    m_riveDataStream.add(m_riveData);
}
