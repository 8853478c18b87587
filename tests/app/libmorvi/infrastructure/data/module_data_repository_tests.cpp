#include "data_test_support.h"

#include "core/aes70/custom/aes70_subscription.h"
#include "core/log/log_capture.h"
#include "async/completer.h"
#include "async/detached.h"
#include "libmorvi/domain/cache/fetch_flights.h"
#include "libmorvi/infrastructure/data/device_http.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"
#include "sim/sim_module.h"
#include "support/run_task.h"

#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

using namespace std::chrono_literals;
using namespace morvi::sim;
using data_test::shortTimings;
using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

constexpr int kSlot = 3;

struct ModuleFixture {
    std::unique_ptr<SimModule> sim;
    std::unique_ptr<ModuleConnectionRepositoryWebsocket> connection;
    libmorvi::ModuleCacheRepository cache;
    QList<QPair<int, double>> told;
    QMap<int, int> unconfirmed;
    std::unique_ptr<ModuleDataRepositoryWebSocket> repo;

    // `shared`: the cache of modules that share a rive manager, as the app gives them.
    explicit ModuleFixture(int n, ModuleConfig config = {}, ConnectionSettings timings = {},
                           libmorvi::ModuleCacheRepositoryBase *shared = nullptr)
    {
        const QString address = data_test::address(20 + n);
        const quint16 port = data_test::port(n) + kSlot;
        sim = std::make_unique<SimModule>(config, kSlot);
        if (!sim->start(QHostAddress(address), port))
            throw std::runtime_error("module simulator did not start");
        connection = std::make_unique<ModuleConnectionRepositoryWebsocket>(address, port, kSlot, timings);
        runTask(connection->initialize());
        repo = std::make_unique<ModuleDataRepositoryWebSocket>(
            address, port, kSlot, shared ? *shared : cache, connection->webSocketService(),
            [this](int o, double v) {
                told.append({o, v});
            },
            [this](int o) { return unconfirmed.value(o); });
    }
    ~ModuleFixture()
    {
        repo.reset();
        runTask(connection->close());
    }
};

RiveControl control(ControlType type, int objectNumber, double value = 0)
{
    RiveControl c;
    c.controlType = type;
    c.objectNumber = objectNumber;
    c.name = QStringLiteral("c%1").arg(objectNumber);
    c.value = value;
    return c;
}

RiveDatum board(QList<RiveControl> controls, int index)
{
    RiveDatum d;
    d.riveArtboard = QStringLiteral("Board%1").arg(index);
    d.index = index;
    d.riveControls = std::move(controls);
    return d;
}

double valueOf(const RiveDataList &boards, int boardIndex, int objectNumber)
{
    for (const auto &c : boards->at(boardIndex).riveControls)
        if (c.objectNumber == objectNumber)
            return c.value;
    return std::numeric_limits<double>::quiet_NaN();
}

// What the listener published, collected from its three streams.
struct Published {
    QList<MeteringValues> meters;
    QList<RiveDataList> data;
    QList<RiveDataList> shown;
    QStringList order;
    morvi::Subscription a, b, c;
    explicit Published(ModuleDataRepository &repo)
    {
        a = repo.meteringStream().listen([this](const MeteringValues &m) { meters.append(m); });
        b = repo.riveDataStream().listen([this](const RiveDataList &l) {
            data.append(l);
            order.append("data");
        });
        c = repo.riveDataStreamUi().listen([this](const RiveDataList &l) {
            shown.append(l);
            order.append("shown");
        });
    }
};

using N = libmorvi::DeviceNotification;

}  // namespace

TEST(ModuleDataRepository, InitializeReadsInOrderAndBuildsTheModule)
{
    ModuleFixture f(0);
    const libmorvi::Module module = runTask(f.repo->initialize());

    QList<QPair<quint32, QString>> seen;
    for (const auto &c : f.sim->commands())
        seen.append({c.target, QStringLiteral("%1.%2").arg(c.method.level).arg(c.method.index)});
    const QList<QPair<quint32, QString>> expected{{1, "3.6"}, {1, "3.7"}, {1, "3.2"}, {1, "3.3"}, {100, "2.5"}};
    EXPECT_EQ(seen, expected);
    QStringList files;
    for (const auto &r : f.sim->httpRequests())
        files.append(r.method + " " + r.path);
    files.sort();
    EXPECT_EQ(files, (QStringList{"GET /v0/facePlate.png", "GET /v0/index.riv", "GET /v0/metering.riv", "GET /v0/rive.json"}));

    EXPECT_EQ(module.modelDescription, libmorvi::ModelDescription("MORVI", "Sim Channel", "1.0.0"));
    EXPECT_EQ(module.guid, libmorvi::GUID({0, 0, 0x1D}, {0, 0, 1, 1}, {0}));
    EXPECT_EQ(module.serialNumber, f.sim->serialNumber());
    EXPECT_EQ(module.role, "MORVI module");
    EXPECT_EQ(module.portNames, f.sim->config().portNames);
    EXPECT_TRUE(module.boardRiveFile);
    EXPECT_TRUE(module.meteringRiveFile);
    EXPECT_FALSE(module.facePlate.isNull());
    EXPECT_EQ(f.repo->fileUrl("rive.json"), QStringLiteral("http://%1:%2/v0/rive.json").arg(f.repo->address).arg(f.repo->port));
    EXPECT_EQ(f.repo->pendingCount(), 0);

    // The board file and the ports come from the cache now; the faceplate is fetched again.
    const auto before = f.sim->httpRequests().size();
    runTask(f.repo->getBoardRiveFile(module.modelDescription));
    runTask(f.repo->getPorts(module.modelDescription));
    runTask(f.repo->getFaceplateFile(module.modelDescription));
    EXPECT_EQ(f.sim->httpRequests().size(), before + 1);
}

TEST(ModuleDataRepository, DownloadFailuresAndUnreadableFiles)
{
    ConnectionSettings timings = shortTimings();
    {
        ModuleFixture f(1, {}, timings);
        f.sim->setFileStatus("facePlate.png", 404);
        try {
            runTask(f.repo->initialize());
            FAIL() << "initialize did not fail";
        } catch (const DeviceHttpError &e) {
            EXPECT_STREQ(e.what(), "FileDownloadRepositoryHttp: File download failed. Response code 404");
        }
        // A failed initialize leaves nothing running.
        EXPECT_EQ(f.sim->httpRequests().size(), 4);
        EXPECT_EQ(f.repo->pendingCount(), 0);
    }
    {
        ModuleFixture f(2, {}, timings);
        f.sim->setFile("index.riv", "not an animation");
        LogCapture log;
        const libmorvi::Module module = runTask(f.repo->initialize());
        EXPECT_FALSE(module.boardRiveFile);
        EXPECT_TRUE(log.messages(LogLevel::error)
                        .contains(QStringLiteral("%1:%2 ModuleDataRepositoryBase - getBoardRiveFileExternally returned null")
                                      .arg(f.repo->address)
                                      .arg(f.repo->port)))
            << log.messages(LogLevel::error).join('\n').toStdString();
        f.sim->setFile("rive.json", "[1, 2]");
        EXPECT_THROW(runTask(f.repo->getRiveJsonMap()), JsonFormatError);
    }
}

// A description nested as deep as a broken or hostile device may send.
TEST(ModuleDataRepository, ADescriptionNestedTooDeepIsRefused)
{
    ModuleFixture f(15, {}, shortTimings());
    f.sim->setFile("rive.json", "{\"data\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    for (const auto &read : std::vector<std::function<void()>>{[&] { runTask(f.repo->initialize()); },
                                                               [&] { runTask(f.repo->getRiveJsonMap()); }}) {
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const JsonFormatError &e) {
            EXPECT_STREQ(e.what(), "the document nests deeper than 128 levels");
        }
    }
}

// Whether the module announces the length or not, a file over the limit is
// refused once that many bytes are announced or have come.
TEST(ModuleDataRepository, AFileOverTheSizeLimitIsRefusedWhileItDownloads)
{
    ConnectionSettings timings = shortTimings();
    timings.httpTimeout = 10s;
    timings.fileSizeLimit = 1024 * 1024;
    ModuleFixture f(16, {}, timings);
    const struct {
        qsizetype size;
        bool lengthHidden;
        bool taken;
    } cases[] = {
        {timings.fileSizeLimit, false, true},
        {timings.fileSizeLimit, true, true},
        {timings.fileSizeLimit + 1, false, false},
        {timings.fileSizeLimit + 1, true, false},
        {8 * timings.fileSizeLimit, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.lengthHidden ? " bytes, length hidden" : " bytes"));
        f.sim->setFile("index.riv", QByteArray(c.size, 'x'));
        f.sim->setFileLengthHidden("index.riv", c.lengthHidden);
        if (c.taken) {
            EXPECT_EQ(runTask(f.repo->downloadFile("index.riv")).size(), c.size);
            continue;
        }
        try {
            runTask(f.repo->downloadFile("index.riv"));
            ADD_FAILURE() << "taken";
        } catch (const DeviceHttpError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("HTTP GET %1 failed: the body is larger than 1048576 bytes").arg(f.repo->fileUrl("index.riv")));
        }
    }
}

// A transfer that breaks off after its 200 header fails the download (and
// with it initialize) instead of handing on a partial or empty body.
TEST(ModuleDataRepository, ABodyCutShortFailsInitialize)
{
    ConnectionSettings timings = shortTimings();
    for (const char *file : {"facePlate.png", "index.riv", "rive.json"}) {
        for (const int cut : {0, 10}) {
            SCOPED_TRACE(std::string(file) + " cut after " + std::to_string(cut));
            ModuleFixture f(7 + cut, {}, timings);
            f.sim->setFileCutAfter(file, cut);
            LogCapture log;
            EXPECT_THROW(runTask(f.repo->initialize()), DeviceHttpError);
            EXPECT_FALSE(log.contains(QStringLiteral("returned null")));
            EXPECT_EQ(f.repo->pendingCount(), 0);
        }
    }
}

// A body that comes a byte at a time is as late as one that never comes:
// the time-out is the download's whole, not the pause between two bytes.
TEST(ModuleDataRepository, ATricklingFileFailsAsATimeOutAtTheDeadline)
{
    ConnectionSettings timings = shortTimings();
    ModuleFixture f(17, {}, timings);
    // Some minutes at this pace.
    f.sim->setFile("index.riv", QByteArray(20000, 'x'));
    f.sim->setFileTrickle("index.riv", 20);
    try {
        runTask(f.repo->downloadFile("index.riv"), 10s);
        ADD_FAILURE() << "downloaded";
    } catch (const DeviceHttpError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("HTTP GET %1 failed: timed out after 400 ms").arg(f.repo->fileUrl("index.riv")));
        EXPECT_EQ(e.kind, TransportFailureKind::timeout);
    }
}

TEST(ModuleDataRepository, TheRepositoryMayGoWhileItInitializes)
{
    ModuleFixture f(6);
    auto out = std::make_shared<testing_support::TaskOutcome<libmorvi::Module>>();
    testing_support::awaitInto(f.repo->initialize(), out);
    // Gone as soon as the module has answered "rive.json": the download ends later.
    bool asked = false;
    QObject::connect(f.sim->server(), &SimServer::httpServed, f.sim.get(), [&](const HttpRequest &r, int) {
        if (r.path.endsWith("rive.json") && f.repo) {
            asked = true;
            f.repo.reset();
        }
    });
    ASSERT_TRUE(waitUntil([&] { return asked; }, 3s));
    ASSERT_TRUE(waitUntil([&] { return out->done; }, 3s));
    EXPECT_TRUE(out->error);
    spin(300ms);
}

// Modules of one model on other hosts share the model's cache.
TEST(ModuleDataRepository, AFaceplateThatFailsToDecodeIsNotKeptForTheModel)
{
    const int owner = 0;
    const auto shared = libmorvi::ModuleCacheRepository::sharedFor(&owner);
    ModuleFixture bad(11, {}, shortTimings(), shared.get());
    bad.sim->setFile("facePlate.png", "not a picture");
    EXPECT_TRUE(runTask(bad.repo->initialize()).facePlate.isNull());

    ModuleFixture good(12, {}, shortTimings(), shared.get());
    const libmorvi::Module module = runTask(good.repo->initialize());
    EXPECT_FALSE(module.facePlate.isNull());
    // The good one now serves the model, also to the module whose file was bad.
    EXPECT_FALSE(runTask(bad.repo->getFaceplateFile(module.modelDescription)).isNull());
}

// The meter animation is the model's, like its board file: a module of a
// model already held downloads none; a module of another model gets its own.
TEST(ModuleDataRepository, ModulesOfOneModelShareTheMeterAnimationAndAnotherModelHasItsOwn)
{
    const int owner = 0;
    const auto shared = libmorvi::ModuleCacheRepository::sharedFor(&owner);
    const auto meterDownloads = [](const ModuleFixture &f) {
        int n = 0;
        for (const auto &r : f.sim->httpRequests())
            n += r.path == QStringLiteral("/v0/metering.riv");
        return n;
    };
    ModuleFixture first(16, {}, shortTimings(), shared.get());
    const libmorvi::Module a = runTask(first.repo->initialize());
    ASSERT_TRUE(a.meteringRiveFile);
    EXPECT_EQ(meterDownloads(first), 1);

    ModuleFixture same(17, {}, shortTimings(), shared.get());
    const libmorvi::Module b = runTask(same.repo->initialize());
    EXPECT_EQ(meterDownloads(same), 0);
    EXPECT_EQ(b.meteringRiveFile, a.meteringRiveFile);

    ModuleConfig otherModel;
    otherModel.modelName = QStringLiteral("Sim Other Channel");
    ModuleFixture other(18, otherModel, shortTimings(), shared.get());
    const libmorvi::Module c = runTask(other.repo->initialize());
    EXPECT_EQ(meterDownloads(other), 1);
    ASSERT_TRUE(c.meteringRiveFile);
    EXPECT_NE(c.meteringRiveFile, a.meteringRiveFile);
}

// A module whose own files come gets its module while another module of the
// model, on a host that does not answer, still waits for its downloads.
TEST(ModuleDataRepository, AModuleDoesNotWaitForTheFilesOfAnotherDevice)
{
    const int owner = 0;
    const auto shared = libmorvi::ModuleCacheRepository::sharedFor(&owner);
    ConnectionSettings patient = shortTimings();
    patient.httpTimeout = 5s;
    ModuleFixture silent(13, {}, patient, shared.get());
    for (const char *file : {"facePlate.png", "index.riv", "rive.json"})
        silent.sim->setFileSilent(file, true);
    int unanswered = 0;
    QObject::connect(silent.sim->server(), &SimServer::httpServed, silent.sim.get(), [&](const HttpRequest &, int status) {
        unanswered += status == 0;
    });
    auto silentOut = std::make_shared<testing_support::TaskOutcome<libmorvi::Module>>();
    testing_support::awaitInto(silent.repo->initialize(), silentOut);
    ASSERT_TRUE(waitUntil([&] { return unanswered == 3; }, 3s));

    ModuleFixture healthy(14, {}, patient, shared.get());
    auto healthyOut = std::make_shared<testing_support::TaskOutcome<libmorvi::Module>>();
    testing_support::awaitInto(healthy.repo->initialize(), healthyOut);
    ASSERT_TRUE(waitUntil([&] { return healthyOut->done || silentOut->done; }, 20s));
    EXPECT_TRUE(healthyOut->done);
    EXPECT_FALSE(healthyOut->error);
    EXPECT_FALSE(silentOut->done);

    // The silent host goes: its downloads end with a transport error.
    silent.sim->server()->close();
    ASSERT_TRUE(waitUntil([&] { return silentOut->done; }, 10s));
    EXPECT_TRUE(silentOut->error);
}

TEST(ModuleDataRepository, ANotificationFromTheModuleReachesTheOwner)
{
    ModuleFixture f(3);
    runTask(f.repo->initialize());
    ASSERT_TRUE(runTask(AES70Subscription::instance().add(OcaBlob::float32(), OcaMethodId(5, 1), 1002, f.repo->sendFunction())));
    f.sim->setValue(1002, Value::ofNumber(0.25));
    ASSERT_TRUE(waitUntil([&] { return !f.told.isEmpty(); }, 3s));
    EXPECT_EQ(f.told.first(), (QPair<int, double>{1002, 0.25}));
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

TEST(ModuleDataRepository, NotificationListener)
{
    ModuleFixture f(4);
    const int s = kSlot;
    struct Case {
        const char *name;
        DeviceNotificationList notifications;
        QMap<int, int> unconfirmed;
        bool withBoards;
        QList<MeteringValues> meters;
        // Expected values after the list: {board, object, data value, shown value}
        QList<std::tuple<int, int, double, double>> values;
        int publications;
    };
    const QList<Case> cases{
        {"meter and knob", {N(quint32(s + 0x1100), 0.5), N(1002, 0.75)}, {}, true, {{{s + 0x1100, 0.5}}}, {{0, 1002, 0.75, 0.75}}, 1},
        {"knob held by the user", {N(1002, 0.75)}, {{1002, 1}}, true, {}, {{0, 1002, 0.75, 0.1}}, 1},
        {"switch with unconfirmed values", {N(1001, 1.0)}, {{1001, 2}}, true, {}, {{0, 1001, 1.0, 1.0}}, 1},
        {"on two boards", {N(1003, 0.3)}, {}, true, {}, {{0, 1003, 0.3, 0.3}, {1, 1003, 0.3, 0.3}}, 1},
        {"before the boards", {N(0xFFFFFFFFu, 7.0), N(quint32(s + 0x1000), 0.2), N(1002, 0.9)}, {}, false, {{{-1, 7.0}}}, {}, 0},
        {"group B without a control", {N(0xEEEEEEEEu, 0.4)}, {}, true, {{{int(0xEEEEEEEEu), 0.4}}}, {}, 0},
        {"meter control", {N(1004, 0.6)}, {}, true, {{{1004, 0.6}}}, {{0, 1004, 0.0, 0.0}}, 0},
        {"a knob on one board, a meter on the other", {N(1005, 0.4)}, {}, true, {{{1005, 0.4}}}, {{0, 1005, 0.0, 0.0}}, 0},
        {"a meter and a knob, then the knob",
         {N(1005, 0.4), N(1002, 0.8)},
         {},
         true,
         {{{1005, 0.4}}},
         {{0, 1005, 0.0, 0.0}, {0, 1002, 0.8, 0.8}},
         1},
        {"text that is no number, then a number",
         {N(1002, QStringLiteral("loud")), N(1002, QStringLiteral("0.5"))},
         {},
         true,
         {},
         {{0, 1002, 0.5, 0.5}},
         1},
        {"non-finite text", {N(1002, QStringLiteral("inf"))}, {}, true, {}, {{0, 1002, 0.1, 0.1}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto repo = std::make_unique<ModuleDataRepositoryWebSocket>(
            f.repo->address, f.repo->port, s, f.cache, f.connection->webSocketService(),
            [&](int o, double v) {
                f.told.append({o, v});
            },
            [&](int o) { return c.unconfirmed.value(o); });
        if (c.withBoards) {
            QList<RiveDatum> boards{
                board({control(ControlType::switchControl, 1001), control(ControlType::knob, 1002, 0.1), control(ControlType::slider, 1003),
                       control(ControlType::meter, 1004), control(ControlType::knob, 1005)},
                      0),
                board({control(ControlType::knob, 1003), control(ControlType::meter, 1005)}, 1)};
            repo->setRiveData(std::make_shared<const QList<RiveDatum>>(boards));
        }
        const RiveDataList before = repo->riveData();
        Published published(*repo);
        f.told.clear();
        repo->_deviceNotificationListener(c.notifications);
        spin(30ms);
        EXPECT_EQ(published.meters, c.meters);
        EXPECT_EQ(published.data.size(), c.publications);
        EXPECT_EQ(published.shown.size(), c.publications);
        if (c.publications > 0) {
            EXPECT_EQ(published.order.first(), "shown");
            EXPECT_NE(repo->riveData(), before);  // a new list; the old one is unchanged
        }
        for (const auto &[b, o, data, shown] : c.values) {
            EXPECT_DOUBLE_EQ(valueOf(repo->riveData(), b, o), data) << o;
            EXPECT_DOUBLE_EQ(valueOf(repo->riveDataUi(), b, o), shown) << o;
        }
        if (before && c.publications > 0)
            EXPECT_DOUBLE_EQ(valueOf(before, 0, 1002), 0.1);
    }
}

// Meters sent as one list per tick: the line is written when the count
// changes, not for every list.
TEST(ModuleDataRepository, MultipleNotificationsAreLoggedWhenTheirCountChanges)
{
    ModuleFixture f(17);
    LogCapture log;
    const DeviceNotificationList three{N(0xFFFFFFFFu, 1.0), N(0xFFFFFFFFu, 2.0), N(0xFFFFFFFFu, 3.0)};
    for (int i = 0; i < 5; ++i)
        f.repo->_deviceNotificationListener(three);
    f.repo->_deviceNotificationListener({N(0xFFFFFFFFu, 1.0)});
    f.repo->_deviceNotificationListener({N(0xFFFFFFFFu, 1.0), N(0xFFFFFFFFu, 2.0)});
    f.repo->_deviceNotificationListener(three);
    QStringList lines;
    for (const auto &m : log.messages())
        if (m.startsWith(QStringLiteral("Multiple Notifications: ")))
            lines << m;
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Multiple Notifications: 3\n"), QStringLiteral("Multiple Notifications: 2\n"),
                                  QStringLiteral("Multiple Notifications: 3\n")}));
}

TEST(ModuleDataRepository, NotificationsFollowTheBoardsHeldWhenTheyArrive)
{
    ModuleFixture f(16);
    Published published(*f.repo);
    const auto boards = [](QList<RiveDatum> list) { return std::make_shared<const QList<RiveDatum>>(std::move(list)); };
    // 1002 is a knob, then (new boards) a meter, then (boards again) a knob on the second board only.
    f.repo->setRiveData(boards({board({control(ControlType::knob, 1002), control(ControlType::knob, 1003)}, 0)}));
    f.repo->_deviceNotificationListener({N(1002, 0.5), N(1003, 0.25)});
    EXPECT_DOUBLE_EQ(valueOf(f.repo->riveData(), 0, 1002), 0.5);
    EXPECT_DOUBLE_EQ(valueOf(f.repo->riveData(), 0, 1003), 0.25);  // the list 1002 made is the one 1003 went into
    f.repo->setRiveData(boards({board({control(ControlType::meter, 1002)}, 0)}));
    const RiveDataList meterBoards = f.repo->riveData();
    f.repo->_deviceNotificationListener({N(1002, 0.75)});
    EXPECT_EQ(f.repo->riveData(), meterBoards);
    f.repo->setRiveData(boards({board({control(ControlType::meter, 1004)}, 0), board({control(ControlType::knob, 1002, 0.1)}, 1)}));
    f.repo->_deviceNotificationListener({N(1002, 0.9)});
    EXPECT_DOUBLE_EQ(valueOf(f.repo->riveData(), 1, 1002), 0.9);
    bool drained = false;
    morvi::post([&] { morvi::post([&] { drained = true; }); });
    ASSERT_TRUE(waitUntil([&] { return drained; }, 3s));
    EXPECT_EQ(published.meters, (QList<MeteringValues>{{{1002, 0.75}}}));
    EXPECT_EQ(published.data.size(), 3);
}

TEST(ModuleDataRepository, AFloodOfMeterValuesReachesListenersAsTheLatestValueOfEachObject)
{
    ModuleFixture f(15);
    runTask(f.repo->initialize());
    const int colour = kSlot + 0x1100;
    const int packed = -1;  // 0xFFFFFFFF
    for (int o : {colour, packed})
        ASSERT_TRUE(runTask(AES70Subscription::instance().add(OcaBlob::float32(), OcaMethodId(5, 1), quint32(o), f.repo->sendFunction())));
    int deliveries = 0;
    MeterValues latest;
    auto sub = f.repo->meteringStream().listen([&](const MeteringValues &m) {
        ++deliveries;
        latest.insert(m);
    });
    // All sent before the app reads any of them.
    constexpr int kFlood = 4000;
    for (int i = 1; i <= kFlood; ++i) {
        f.sim->setValue(quint32(colour), Value::ofNumber(i));
        f.sim->setValue(quint32(packed), Value::ofNumber(kFlood + i));
    }
    ASSERT_TRUE(waitUntil([&] { return latest.value(colour) == kFlood && latest.value(packed) == 2 * kFlood; }, 20s));
    // Superseded values were dropped, not queued one delivery each.
    EXPECT_LT(deliveries, kFlood / 10);
    EXPECT_EQ(f.told.size(), 2 * kFlood);  // the owner still sees every value
}

namespace {

// One property change of `object` as a module sends it, float32 unless
// another value code is given.
Notification change(quint32 object, double value, quint8 code = 6)
{
    Notification n;
    n.target = object;
    n.emitter = object;
    n.method = {5, 1};
    n.context = QByteArray(1, char(code));
    n.propertyId = {4, 1};
    n.value = encodeValue(code, Value::ofNumber(value));
    return n;
}

// Hands bytes to the repository as its socket does when a message arrives.
void arrive(ModuleFixture &f, const QByteArray &pdu)
{
    Q_EMIT f.connection->webSocketService().webSocketChannel()->binaryMessageReceived(pdu);
}

QCoro::Task<> respondedInto(QCoro::Task<QByteArray> request, QStringList *order)
{
    co_await request;
    order->append(QStringLiteral("response"));
}

}  // namespace

// A flood that arrives while the loop is busy elsewhere queues nothing per
// message: superseded meter values are merged as they arrive, so memory does
// not grow with the backlog.
TEST(ModuleDataRepository, AMeterFloodArrivingWhileTheLoopIsBusyQueuesNothingPerMessage)
{
    ModuleFixture f(18);
    f.repo->setRiveData(std::make_shared<const QList<RiveDatum>>(QList<RiveDatum>{board({control(ControlType::meter, 1004)}, 0)}));
    f.repo->listen();
    MeterValues latest;
    int deliveries = 0;
    auto sub = f.repo->meteringStream().listen([&](const MeteringValues &m) {
        ++deliveries;
        latest.insert(m);
    });
    spin(10ms);
    const int queuedBefore = morvi::pendingPosts();
    constexpr int kFlood = 5000;
    const quint32 colour = kSlot + 0x1100, level = kSlot + 0x1000;
    for (int i = 1; i <= kFlood; ++i) {
        arrive(f, encodeNotificationPdu({change(colour, i)}));
        arrive(f, encodeNotificationPdu({change(level, -i), change(1004, 2 * i)}));
    }
    // No turn ran meanwhile: one flush is all that waits.
    EXPECT_LE(morvi::pendingPosts() - queuedBefore, 2);
    ASSERT_TRUE(waitUntil([&] { return latest.value(int(colour)) == kFlood; }, 5s));
    EXPECT_EQ(latest, (MeterValues{{int(colour), kFlood}, {int(level), -kFlood}, {1004, 2 * kFlood}}));
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(f.told.size(), 3 * kFlood);  // the owner still sees every value
}

namespace {
// A listening module whose board has the meter 1004, beside its slot's own
// colour and level meters.
struct MeterModule : ModuleFixture {
    const quint32 colour = kSlot + 0x1100, level = kSlot + 0x1000;
    MeterModule() : ModuleFixture(19)
    {
        repo->setRiveData(std::make_shared<const QList<RiveDatum>>(QList<RiveDatum>{board({control(ControlType::meter, 1004)}, 0)}));
        repo->listen();
        spin(10ms);
    }
    // What a listener that comes now has got once a new level reached it.
    MeterValues nextListenerGets()
    {
        MeterValues latest;
        auto sub = repo->meteringStream().listen([&](const MeteringValues &m) { latest.insert(m); });
        arrive(*this, encodeNotificationPdu({change(level, -3)}));
        EXPECT_TRUE(waitUntil([&] { return latest.value(int(level)) == -3; }, 5s));
        return latest;
    }
};
}  // namespace

// The owner is told the device's values only while it awaits echoes of its
// own: otherwise every meter value would be a call into it. Meters and
// board values go on all the same.
TEST(ModuleDataRepository, WhileNoEchoIsAwaitedTheOwnerIsToldNoValue)
{
    MeterModule f;
    f.repo->setRiveData(std::make_shared<const QList<RiveDatum>>(
        QList<RiveDatum>{board({control(ControlType::meter, 1004), control(ControlType::knob, 1002, 0.1)}, 0)}));
    MeterValues latest;
    auto sub = f.repo->meteringStream().listen([&](const MeteringValues &m) { latest.insert(m); });
    for (const bool awaited : {false, true}) {
        SCOPED_TRACE(awaited ? "awaited" : "not awaited");
        f.told.clear();
        latest.clear();
        f.repo->setValuesAwaited(awaited);
        const double v = awaited ? 2 : 1;
        // A meter list of a float and a byte, a meter control, and a board's knob.
        arrive(f, encodeNotificationPdu({change(f.level, -v), change(f.colour, v, 2)}));
        arrive(f, encodeNotificationPdu({change(1004, v)}));
        arrive(f, encodeNotificationPdu({change(1002, v / 4)}));
        ASSERT_TRUE(waitUntil([&] { return latest.value(int(f.level)) == -v && valueOf(f.repo->riveData(), 0, 1002) == v / 4; }, 5s));
        EXPECT_EQ(latest.value(int(f.colour)), v);
        EXPECT_EQ(latest.value(1004), v);
        EXPECT_EQ(f.told.size(), awaited ? 4 : 0);
    }
}

// Meters nobody listens to wake no turn; what came meanwhile reaches the
// first listener as the latest value of each object, with the next flush.
TEST(ModuleDataRepository, MeterValuesWhileNobodyListensWaitForTheFirstListener)
{
    MeterModule f;
    const int queuedBefore = morvi::pendingPosts();
    arrive(f, encodeNotificationPdu({change(f.colour, 1)}));
    arrive(f, encodeNotificationPdu({change(f.colour, 2)}));
    EXPECT_EQ(morvi::pendingPosts(), queuedBefore);
    spin(10ms);
    EXPECT_EQ(f.nextListenerGets(), (MeterValues{{int(f.colour), 2}, {int(f.level), -3}}));
    EXPECT_EQ(f.told.size(), 3u);
}

// The only listener went between a value's arrival and its flush: the
// value waits for the next listener, like one that came with nobody there.
TEST(ModuleDataRepository, MeterValuesOfAListenerGoneBeforeTheFlushWaitForTheNext)
{
    MeterModule f;
    int gone = 0;
    auto first = f.repo->meteringStream().listen([&](const MeteringValues &) { ++gone; });
    arrive(f, encodeNotificationPdu({change(f.colour, 1), change(1004, 7)}));
    first.cancel();
    ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }, 5s));
    arrive(f, encodeNotificationPdu({change(f.colour, 2)}));
    ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }, 5s));
    EXPECT_EQ(f.nextListenerGets(), (MeterValues{{1004, 7}, {int(f.colour), 2}, {int(f.level), -3}}));
    EXPECT_EQ(gone, 0);
}

// A view that comes back from out of sight asks for the latest value of each
// object: the ones listeners had, with those nobody took yet over them.
TEST(ModuleDataRepository, TheLatestMeterValuesHoldWhatWasPublishedAndWhatWaits)
{
    MeterModule f;
    EXPECT_TRUE(f.repo->latestMetering().isEmpty());
    MeteringValues taken;
    auto listener = f.repo->meteringStream().listen([&](const MeteringValues &m) { taken.insert(m); });
    arrive(f, encodeNotificationPdu({change(f.colour, 1), change(1004, 7)}));
    ASSERT_TRUE(waitUntil([&] { return taken.contains(1004); }, 5s));
    listener.cancel();
    arrive(f, encodeNotificationPdu({change(f.colour, 2)}));
    EXPECT_EQ(f.repo->latestMetering(), (MeterValues{{1004, 7}, {int(f.colour), 2}}));
}

// Meter values merged on arrival: the latest wins also when it came in a
// list with other changes; those, and responses, keep their arrival order.
TEST(ModuleDataRepository, MeterValuesMergedOnArrivalLeaveTheOrderOfEverythingElse)
{
    ModuleFixture f(19);
    f.repo->setRiveData(std::make_shared<const QList<RiveDatum>>(
        QList<RiveDatum>{board({control(ControlType::knob, 1002), control(ControlType::meter, 1004)}, 0)}));
    f.repo->listen();
    QStringList order;
    QList<double> meterSeen, knobSeen;
    auto meters = f.repo->meteringStream().listen([&](const MeteringValues &m) {
        if (m.contains(1004))
            meterSeen.append(m.value(1004));
    });
    auto lists = f.repo->deviceNotificationStream().listen([&](const DeviceNotificationList &list) {
        for (const auto &n : list)
            order.append(QStringLiteral("%1=%2").arg(n.targetNumber).arg(n.value.toDouble()));
    });
    auto boards = f.repo->riveDataStream().listen([&](const RiveDataList &l) { knobSeen.append(valueOf(l, 0, 1002)); });
    // Bytes the device does not answer: only the response below completes it.
    constexpr quint32 kHandle = 0x7F000001;
    morvi::spawn(respondedInto(f.repo->send(QByteArray("no command"), kHandle), &order), "request");
    const struct {
        QList<Notification> notifications;
        bool response;
    } messages[] = {
        {{change(1004, 1), change(1002, 0.5)}, false}, {{change(1004, 2)}, false}, {{}, true},
        {{change(1002, 0.25), change(1004, 3)}, false}, {{change(1004, 4)}, false}, {{change(1004, 5), change(1002, 0.75)}, false},
    };
    for (const auto &m : messages) {
        arrive(f, m.response ? encodeResponsePdu({Response{kHandle, 0, 0, {}}}) : encodeNotificationPdu(m.notifications));
        if (&m == &messages[1] || &m == &messages[4])
            spin(5ms);  // some turns between, as on a quiet machine
    }
    ASSERT_TRUE(waitUntil([&] { return knobSeen.size() == 3 && !meterSeen.isEmpty() && meterSeen.last() == 5; }, 5s));
    EXPECT_EQ(order, (QStringList{"1002=0.5", "response", "1002=0.25", "1002=0.75"}));
    EXPECT_EQ(knobSeen, (QList<double>{0.5, 0.25, 0.75}));
    EXPECT_TRUE(std::is_sorted(meterSeen.begin(), meterSeen.end())) << "a meter went back to an older value";
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

// Meter values in every form a message may carry them: a plain float is read
// in place, anything else is decoded first; either way the same values go
// to the table, the owner and the boards.
TEST(ModuleDataRepository, ValuesTakenOnArrivalInEveryForm)
{
    ModuleFixture f(20);
    f.repo->setRiveData(std::make_shared<const QList<RiveDatum>>(
        QList<RiveDatum>{board({control(ControlType::knob, 1002), control(ControlType::meter, 1004)}, 0)}));
    f.repo->listen();
    const quint32 colour = kSlot + 0x1100, level = kSlot + 0x1000;
    const auto withSize = [](Notification n, int extra) {
        QByteArray pdu = encodeNotificationPdu({n}) + QByteArray(extra, '\0');
        // The PDU's size and the notification's.
        for (const qsizetype at : {qsizetype(3), qsizetype(1 + 9)}) {
            auto *field = reinterpret_cast<uchar *>(pdu.data() + at);
            qToBigEndian(qFromBigEndian<quint32>(field) + quint32(extra), field);
        }
        return pdu;
    };
    struct Case {
        const char *name;
        QByteArray pdu;
        MeterValues meters;
        QList<QPair<int, double>> told;
        QStringList listed;  // what reached the notification stream
        int warnings;
    };
    const QList<Case> cases{
        {"float32 group A", encodeNotificationPdu({change(colour, 0.5)}), {{int(colour), 0.5}}, {{int(colour), 0.5}}, {}, 0},
        {"float64 group A", encodeNotificationPdu({change(colour, 0.125, 5)}), {{int(colour), 0.125}}, {{int(colour), 0.125}}, {}, 0},
        {"uint32 group A", encodeNotificationPdu({change(colour, 7, 7)}), {{int(colour), 7}}, {{int(colour), 7}}, {}, 0},
        {"group B", encodeNotificationPdu({change(level, -12)}), {{int(level), -12}}, {{int(level), -12}}, {}, 0},
        {"uint32 group B is no meter value", encodeNotificationPdu({change(level, 3, 7)}), {}, {{int(level), 3}}, {}, 0},
        {"meter control", encodeNotificationPdu({change(1004, -3)}), {{1004, -3}}, {{1004, -3}}, {}, 0},
        {"knob", encodeNotificationPdu({change(1002, 0.25)}), {}, {{1002, 0.25}}, {"1002=0.25"}, 0},
        {"non-finite", encodeNotificationPdu({change(colour, std::numeric_limits<double>::infinity())}), {}, {}, {}, 1},
        {"a size longer than read", withSize(change(colour, 0.75), 4), {{int(colour), 0.75}}, {{int(colour), 0.75}}, {}, 1},
        {"meter, knob, meter", encodeNotificationPdu({change(colour, 1), change(1002, 0.5), change(1004, 2)}),
         {{int(colour), 1}, {1004, 2}}, {{int(colour), 1}, {1004, 2}, {1002, 0.5}}, {"1002=0.5"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MeterValues meters;
        QStringList listed;
        auto a = f.repo->meteringStream().listen([&](const MeteringValues &m) { meters.insert(m); });
        auto b = f.repo->deviceNotificationStream().listen([&](const DeviceNotificationList &list) {
            for (const auto &n : list)
                listed.append(QStringLiteral("%1=%2").arg(n.targetNumber).arg(n.value.toDouble()));
        });
        f.told.clear();
        LogCapture log;
        arrive(f, c.pdu);
        spin(5ms);
        EXPECT_EQ(meters, c.meters);
        EXPECT_EQ(f.told, c.told);  // meter values at arrival, the rest in their turn
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(log.messages(LogLevel::warning).size(), c.warnings) << log.messages(LogLevel::warning).join('\n').toStdString();
    }
    EXPECT_DOUBLE_EQ(valueOf(f.repo->riveData(), 0, 1002), 0.5);
}

TEST(ModuleDataRepository, TheOwnerIsToldEveryNumericValueInOrder)
{
    ModuleFixture f(5);
    LogCapture log;
    f.repo->_deviceNotificationListener({N(1002, 0.5), N(1001, true), N(0xFFFFFFFFu, 3.0), N(1002, QStringLiteral("inf")),
                                         N(1002, std::numeric_limits<double>::quiet_NaN()), N(1002, QStringLiteral("0.25"))});
    // Booleans are no numbers; non-finite values never reach the owner.
    EXPECT_EQ(f.told, (QList<QPair<int, double>>{{1002, 0.5}, {-1, 3.0}, {1002, 0.25}}));
    EXPECT_EQ(log.messages(LogLevel::warning).filter("non-finite").size(), 2);
}

namespace {

using Flights = libmorvi::FetchFlights<QString, int>;

// A caller as the repository is one: joins a running fetch, or fetches
// itself (the fetch waits for `gate`, then yields its value or fails).
QCoro::Task<int> fetchOnce(Flights &flights, QString key, int *fetches, morvi::Completer<int> gate)
{
    if (flights.isRunning(key)) {
        const auto joined = co_await libmorvi::joinRunning(flights, key);
        if (joined)
            co_return *joined;
    }
    auto flight = flights.start(key);
    ++*fetches;
    const int value = co_await gate;
    flight.complete(value);
    co_return value;
}

QCoro::Task<> into(QCoro::Task<int> task, std::optional<int> *out)
{
    try {
        *out = co_await task;
    } catch (...) {
        *out = -1;
    }
}

}  // namespace

TEST(FetchFlights, CallersOfARunningFetchShareItsValue)
{
    Flights flights;
    int fetches = 0;
    morvi::Completer<int> gate;
    std::optional<int> first, second, other;
    morvi::spawn(into(fetchOnce(flights, "index.riv", &fetches, gate), &first), "first");
    morvi::spawn(into(fetchOnce(flights, "index.riv", &fetches, gate), &second), "second");
    morvi::spawn(into(fetchOnce(flights, "rive.json", &fetches, gate), &other), "other key");
    EXPECT_EQ(fetches, 2);
    gate.complete(7);
    ASSERT_TRUE(waitUntil([&] { return first && second && other; }, 2s));
    EXPECT_EQ(std::make_tuple(*first, *second, *other), std::make_tuple(7, 7, 7));
    EXPECT_EQ(fetches, 2);
    // Nothing is kept once the fetch ended: the next caller fetches again.
    EXPECT_FALSE(flights.isRunning("index.riv"));
    std::optional<int> later;
    morvi::spawn(into(fetchOnce(flights, "index.riv", &fetches, gate), &later), "later");
    ASSERT_TRUE(waitUntil([&] { return later.has_value(); }, 2s));
    EXPECT_EQ(fetches, 3);
}

TEST(FetchFlights, WhenTheRunningFetchFailsTheOthersFetchOnTheirOwn)
{
    Flights flights;
    int fetches = 0;
    morvi::Completer<int> failing;
    morvi::Completer<int> gate;
    std::optional<int> first, second;
    morvi::spawn(into(fetchOnce(flights, "index.riv", &fetches, failing), &first), "first");
    morvi::spawn(into(fetchOnce(flights, "index.riv", &fetches, gate), &second), "second");
    gate.complete(5);
    failing.failWith(std::runtime_error("download failed"));
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 2s));
    EXPECT_EQ(*first, -1);
    EXPECT_EQ(*second, 5);
    EXPECT_EQ(fetches, 2);
}

TEST(FetchFlights, AFlightMayEndAfterItsTableIsGone)
{
    auto flights = std::make_unique<Flights>();
    std::optional<Flights::Flight> flight;
    flight.emplace(flights->start("index.riv"));
    flights.reset();
    flight->complete(1);
    flight.reset();
    SUCCEED();
}
