#pragma once

#include "libmorvi/domain/meter_values.h"
#include "async/broadcast.h"
#include "async/detached.h"
#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/ocp1/ocp_transport.h"
#include "core/json/json.h"
#include "feature/module/domain/rive_datum.h"
#include "libmorvi/domain/cache/module_cache_repository.h"
#include "libmorvi/domain/module.h"
#include "libmorvi/domain/rive_file_data.h"
#include "libmorvi/infrastructure/data/device_data_channel.h"
#include "libmorvi/infrastructure/data/device_data_error.h"

#include <QImage>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

class WebSocketService;

// Meter values by object number. Object numbers are keyed as int with the
// same bits (0xFFFFFFFF is -1), as the module repository's meter stream.
using MeteringValues = MeterValues;

// What a module repository uses of its module's data side.
class ModuleDataRepository : public OcpTransport {
public:
    virtual QCoro::Task<libmorvi::Module> initialize() = 0;
    // Downloads "rive.json" again; a document that is not an object throws
    // JsonFormatError.
    virtual QCoro::Task<Json> getRiveJsonMap() = 0;

    // The boards with the device's values; null until the module repository sets them.
    virtual RiveDataList riveData() const = 0;
    virtual void setRiveData(RiveDataList boards) = 0;
    // The boards as shown; riveData until set.
    virtual RiveDataList riveDataUi() = 0;
    // Stores a copy and publishes it on riveDataStreamUi.
    virtual void setRiveDataUi(const QList<RiveDatum> &boards) = 0;

    virtual morvi::Broadcast<RiveDataList> &riveDataStream() = 0;
    virtual morvi::Broadcast<RiveDataList> &riveDataStreamUi() = 0;
    virtual morvi::Broadcast<MeteringValues> &meteringStream() = 0;
    // The latest value of each meter object so far, published or not: for a
    // view that stopped listening while out of sight and is seen again.
    virtual MeteringValues latestMetering() const { return {}; }
    // One list per notification PDU.
    virtual morvi::Broadcast<DeviceNotificationList> &deviceNotificationStream() = 0;
    // Whether the owner awaits echoes of values it sent (true at first).
    // While it does not, the device's values are not told to it one by one:
    // at studio scale that is a call per meter value, hundreds of thousands
    // a second, into modules that are cold in the cache.
    virtual void setValuesAwaited(bool awaited) { (void)awaited; }
};

// The reads and downloads of a module, the caches in front of them and the
// order in which a connection reads them.
class ModuleDataRepositoryBase : public ModuleDataRepository {
public:
    // The cache repository must outlive this one.
    ModuleDataRepositoryBase(QString address, int port, libmorvi::ModuleCacheRepositoryBase &cacheRepository);
    ~ModuleDataRepositoryBase() override { m_lifetime.close(); }

    const QString address;
    const int port;

    // Throw DeviceDataError "ModelDescription is null" / "GUID is null" when
    // the module gives none.
    virtual QCoro::Task<libmorvi::ModelDescription> getModelDescription() = 0;
    virtual QCoro::Task<libmorvi::GUID> getGuid() = 0;
    virtual QCoro::Task<QString> getSerialNumber() = 0;
    virtual QCoro::Task<QString> getRole() = 0;
    virtual QCoro::Task<QStringList> getPortsExternally() = 0;
    // The body of one of the module's files ("index.riv", "metering.riv",
    // "facePlate.png", "rive.json"); throws DeviceHttpError unless the
    // module answers it with status 200.
    virtual QCoro::Task<QByteArray> downloadFile(QString fileName) = 0;

    // Cached by model description, each downloaded from this module's own
    // device; a null animation is logged and not stored.
    QCoro::Task<libmorvi::RiveFilePtr> getBoardRiveFile(libmorvi::ModelDescription modelDescription);
    // Where the cache is not shared a fresh one on every call: downloads
    // every time. A picture that does not decode is not stored.
    QCoro::Task<libmorvi::FacePlate> getFaceplateFile(libmorvi::ModelDescription modelDescription);
    QCoro::Task<QStringList> getPorts(libmorvi::ModelDescription modelDescription);
    QCoro::Task<libmorvi::RiveFileData> getRiveJsonFile(libmorvi::ModelDescription modelDescription);
    QCoro::Task<libmorvi::RiveFilePtr> getMeteringRiveFile();
    // The same from the cache by model where the cache repository holds one
    // (meteringRiveCacheByModel), as getBoardRiveFile; else getMeteringRiveFile().
    QCoro::Task<libmorvi::RiveFilePtr> getMeteringRiveFile(libmorvi::ModelDescription modelDescription);

    // Model description, role, GUID, serial number and "metering.riv" at
    // once; then "index.riv", "facePlate.png", the port names and
    // "rive.json" for that model description; then the Module. Where the
    // meter animation is held by model, it waits for the model description
    // too (a module of a model already held downloads none).
    QCoro::Task<libmorvi::Module> initialize() override;

    static libmorvi::Module createModuleObject(libmorvi::RiveFilePtr boardRiveFile, QString role, libmorvi::FacePlate facePlate, libmorvi::GUID guid,
                                               libmorvi::RiveFilePtr meteringRiveFile, libmorvi::ModelDescription modelDescription,
                                               QStringList portNames, QString serialNumber);

protected:
    // A model's animation file from `cache`, else downloaded from this
    // module and decoded (or a decode of it under way joined); a file that
    // does not decode is logged as `externalName` and not stored.
    QCoro::Task<libmorvi::RiveFilePtr> getModelRiveFile(libmorvi::CacheBase<libmorvi::ModelDescription, libmorvi::RiveFilePtr> &cache,
                                                        libmorvi::FetchFlights<libmorvi::ModelDescription, libmorvi::RiveFilePtr> &decodes,
                                                        libmorvi::ModelDescription modelDescription, QString fileName, QString externalName);

    libmorvi::ModuleCacheRepositoryBase &m_cacheRepository;
    // A read that ends after the repository is gone unwinds with OwnerClosed.
    morvi::Lifetime m_lifetime;
};

// The data side of one module connection.
class ModuleDataRepositoryWebSocket : public ModuleDataRepositoryBase {
public:
    using NotificationCallback = std::function<void(int objectNumber, double value)>;
    using UnconfirmedCount = std::function<int(int objectNumber)>;

    // The service and the cache repository must outlive the repository.
    ModuleDataRepositoryWebSocket(QString address, int port, int slotNumber, libmorvi::ModuleCacheRepositoryBase &cacheRepository,
                                  WebSocketService &webSocketService, NotificationCallback onObjctNumberNotificationReceived,
                                  UnconfirmedCount getUnconfirmedControlValuesCount);

    const int slotNumber;
    const QString path = QStringLiteral("v0");
    WebSocketService &webSocketService;

    // Writes through WebSocketService::add; see DeviceDataChannel.
    QCoro::Task<QByteArray> send(QByteArray data, quint32 handleId) override;

    // Subscribes the data and notification listeners (once). Meter values
    // are taken as their message arrives (takeMeterValues); the other
    // notifications reach the listener in their order.
    void listen();
    // listen(), then the base.
    QCoro::Task<libmorvi::Module> initialize() override;
    QCoro::Task<Json> getRiveJsonMap() override;

    RiveDataList riveData() const override { return m_riveData; }
    void setRiveData(RiveDataList boards) override { m_riveData = std::move(boards); }
    RiveDataList riveDataUi() override;
    void setRiveDataUi(const QList<RiveDatum> &boards) override;
    morvi::Broadcast<RiveDataList> &riveDataStream() override { return m_riveDataStream; }
    morvi::Broadcast<RiveDataList> &riveDataStreamUi() override { return m_riveDataStreamUi; }
    morvi::Broadcast<MeteringValues> &meteringStream() override { return m_metering; }
    MeteringValues latestMetering() const override;
    morvi::Broadcast<DeviceNotificationList> &deviceNotificationStream() override { return m_channel.notifications(); }
    void setValuesAwaited(bool awaited) override { m_valuesAwaited = awaited; }

    QCoro::Task<libmorvi::ModelDescription> getModelDescription() override;
    QCoro::Task<libmorvi::GUID> getGuid() override;
    QCoro::Task<QString> getSerialNumber() override;
    QCoro::Task<QString> getRole() override;
    QCoro::Task<QStringList> getPortsExternally() override;
    QCoro::Task<QByteArray> downloadFile(QString fileName) override;

    // "http://<address>:<port>/v0/<file>"
    QString fileUrl(const QString &fileName) const;

    // Turns one notification list into meter values, owner callbacks and
    // new board lists. Meter values go out on a later turn, the latest of
    // each object in one map. Runs to its end; never throws.
    void _deviceNotificationListener(const DeviceNotificationList &notifications);

    int pendingCount() const { return m_channel.pendingCount(); }

private:
    const AES70Get &aes70get();
    void handleNotification(const libmorvi::DeviceNotification &notification);
    void logMultiple(qsizetype count);
    void handleNotifications(const DeviceNotificationList &notifications);
    // Takes the meter values out of a list as its message arrives: the
    // owner is told, the value goes to the latest-value table.
    void takeMeterValues(DeviceNotificationList &list, qsizetype count);
    bool takeMeterValue(const libmorvi::DeviceNotification &notification);
    // The same for a float value read in place.
    bool takeMeterNumber(quint32 target, double value);
    // Where a numeric value of object t goes.
    enum class Route {
        meter,        // the meter table
        meterNoValue, // a meter whose value is no decoded double: nowhere
        nowhere,      // neither a meter nor a control of the boards held
        boards,       // a control of the boards
    };
    Route routeOf(quint32 t, bool decodedDouble);
    Route routeByPlaces(quint32 t, bool decodedDouble);
    bool isGroupA(quint32 t) const;
    bool isGroupB(quint32 t) const;
    void _emitMetering(int objectNumber, double value);
    // Where an object is a control: the boards that have it, and whether
    // it is a meter on any of them (its first control on each board).
    struct ControlPlaces {
        QList<int> boards;
        bool meter = false;
    };
    const ControlPlaces *placesOf(int objectNumber);
    // Indexes the boards held now, once per list.
    void indexPlaces();

    NotificationCallback m_onObjctNumberNotificationReceived;
    UnconfirmedCount m_getUnconfirmedControlValuesCount;
    bool m_valuesAwaited = true;
    DeviceDataChannel m_channel;
    std::optional<AES70Get> m_aes70get;
    morvi::Broadcast<MeteringValues> m_metering;
    MeteringValues m_meterPending;  // latest per object, not yet published
    MeteringValues m_meterPublished;  // latest per object, published
    bool m_meterFlushPosted = false;
    // What the last walk of the meter stream's listeners found, and when.
    std::uint64_t m_meterListensSeen = std::numeric_limits<std::uint64_t>::max();
    bool m_meterHasListener = false;
    qsizetype m_loggedMultipleCount = 0;  // the count of the last "Multiple Notifications" line
    morvi::Broadcast<RiveDataList> m_riveDataStream;
    morvi::Broadcast<RiveDataList> m_riveDataStreamUi;
    RiveDataList m_riveData;
    // The control places of the boards held here (indexed once per list:
    // meter values look them up many times a second).
    RiveDataList m_placesOf;
    QHash<int, ControlPlaces> m_places;
    // Routes of decoded doubles looked up since the boards were indexed.
    struct RouteSeen {
        quint32 target = 0;
        Route route = Route::nowhere;
    };
    std::array<RouteSeen, 12> m_routesSeen;
    int m_routesSeenCount = 0;
    RiveDataList m_riveDataUi;
    bool m_riveDataUiSet = false;
    morvi::Subscription m_notificationSubscription;
};
