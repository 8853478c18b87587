#include "fake_module_data_repository.h"
#include "module_sim_fixture.h"

#include "async/dispatcher.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/module/application/module_repository_common_mixin.h"
#include "feature/module/domain/face_plate_images.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"

#include <QElapsedTimer>

#include <QBuffer>
#include <QImage>
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <cmath>

using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

float f32(double v)
{
    return static_cast<float>(v);
}

// The picture as PNG bytes (quality -1: the encoder's default).
QByteArray png(const QImage &picture, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "PNG", quality) ? bytes : QByteArray();
}

TEST_F(ModuleSimTest, InitialisesFromItsServedFiles)
{
    LogCapture log;
    startSim(channelConfig());
    auto fresh = makeModule();
    EXPECT_EQ(fresh->facePlateFile(), ModuleRepositoryOnline::defaultFacePlate());
    EXPECT_TRUE(fresh->facePlateFile().startsWith("\x89PNG"));
    EXPECT_TRUE(fresh->riveData()->isEmpty());
    initModule();

    EXPECT_EQ(module->serialNumber(), QStringLiteral("SN-42"));
    EXPECT_EQ(module->modelDescription().name, QStringLiteral("Sim Channel"));
    EXPECT_EQ(QImage::fromData(module->facePlateFile()).size(), QSize(264, 132));
    EXPECT_TRUE(riveManager.getBoardRiveFile(module->modelDescription()));
    EXPECT_NO_THROW(module->meteringRiveFile());
    const auto boards = module->riveData();
    ASSERT_EQ(boards->size(), 1);
    EXPECT_EQ(boards, module->dataRepository()->riveData());  // the same list, not a copy
    const struct {
        const char *name;
        double value;
    } values[] = {{"mute", 2.0}, {"gain", f32(0.3)}, {"level", -12.0}, {"hold", 0.0}};
    for (const auto &v : values) {
        const auto *c = control(boards, 0, v.name);
        ASSERT_TRUE(c) << v.name;
        EXPECT_DOUBLE_EQ(c->value, v.value) << v.name;
    }
    EXPECT_DOUBLE_EQ(control(boards, 0, "preset")->fixedValue, 3.0);
    // Every control plus the metering objects (0xEEEEEEEE, 0x1001, 0x1101 and the packed meter).
    ASSERT_TRUE(
        waitUntil([&] { return !sim->connections().isEmpty() && sim->subscriptions(sim->connections().first()).size() >= 10; }, 5s));
    EXPECT_FALSE(log.contains(QStringLiteral("Connection attempt")));
}

// The faceplate reaches the views as the module served it: taken in on the
// loop, a large picture encoded again held the loop for most of a second.
TEST_F(ModuleSimTest, TheFaceplateIsKeptAsServed)
{
    startSim(channelConfig());
    // Written as the app's own encoder would not write it (no compression),
    // so that a picture encoded again shows in its bytes.
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(QColor(0x20, 0x80, 0xC0));
    const QByteArray served = png(picture, 100);
    ASSERT_FALSE(served.isEmpty());
    const QByteArray encodedAgain = png(QImage::fromData(served));
    ASSERT_FALSE(encodedAgain.isEmpty());
    ASSERT_NE(encodedAgain, served);
    sim->setFile(QStringLiteral("facePlate.png"), served);

    initModule();
    EXPECT_EQ(module->facePlateFile(), served);
    // A second module of the model shares the first one's bytes.
    auto second = makeModule();
    runTask(second->init(), 15s);
    EXPECT_EQ(second->facePlateFile().constData(), module->facePlateFile().constData());
    runTask(second->close(), 5s);
}

// A large faceplate is decoded once, off the loop, and kept no larger than
// the views draw it: the views of its modules find the picture by the bytes
// and decode nothing themselves.
TEST_F(ModuleSimTest, ALargeFaceplateIsDecodedOffTheLoopAndKeptAtTheDrawnSize)
{
    startSim(channelConfig());
    QImage picture(3000, 1500, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x80, 0xC0));
    const QByteArray served = png(picture);
    ASSERT_FALSE(served.isEmpty());
    sim->setFile(QStringLiteral("facePlate.png"), served);

    initModule();
    auto second = makeModule();
    runTask(second->init(), 15s);
    const int decodes = face_plate_images::decodeCount();
    const QSize kept = face_plate_images::keptSize(QSize(3000, 1500), face_plate_images::pixelRatio());
    for (const auto &m : {module, second}) {
        const QImage shown = face_plate_images::image(m->facePlateFile());
        EXPECT_EQ(shown.size(), kept);
        EXPECT_EQ(shown.pixelColor(kept.width() / 2, kept.height() / 2), QColor(0x20, 0x80, 0xC0));
    }
    EXPECT_EQ(face_plate_images::decodeCount(), decodes);
    runTask(second->close(), 5s);
}

// A module closed while its start-up waits (the host closed, the app is
// quitting) stops there: nothing it read afterwards goes into shared state.
TEST_F(ModuleSimTest, AModuleClosedWhileStartingStopsWhereItWaits)
{
    startSim(channelConfig());
    struct Gated : FakeModuleDataRepository {
        morvi::Completer<void> *gate = nullptr;
        bool *reached = nullptr;
        QCoro::Task<libmorvi::Module> initialize() override
        {
            *reached = true;
            co_await *gate;
            libmorvi::Module m;
            m.modelDescription = libmorvi::ModelDescription(QStringLiteral("Maker"), QStringLiteral("Gated"), QStringLiteral("1"));
            m.boardRiveFile = morvi::riv::File::decode(morvi::sim::meteringRiv());
            co_return m;
        }
    };
    morvi::Completer<void> gate;
    bool reached = false;
    testing_support::ScopedOverride factory(ModuleRepositoryOnline::dataRepositoryFactory(),
                                            ModuleDataRepositoryFactory([&](const ModuleDataRepositoryArgs &) {
                                                auto repo = std::make_unique<Gated>();
                                                repo->gate = &gate;
                                                repo->reached = &reached;
                                                return std::unique_ptr<ModuleDataRepository>(std::move(repo));
                                            }));
    module = makeModule();
    auto init = std::make_shared<testing_support::TaskOutcome<void>>();
    testing_support::awaitInto(module->init(), init);
    ASSERT_TRUE(waitUntil([&] { return reached; }, 5s));
    testing_support::runTask(module->close(), 5s);
    gate.complete();
    ASSERT_TRUE(waitUntil([&] { return init->done; }, 5s));
    EXPECT_TRUE(init->error);
    EXPECT_FALSE(riveManager.getBoardRiveFile(ModelDescription(QStringLiteral("Maker"), QStringLiteral("Gated"), QStringLiteral("1"))));
}

// A module closed or dropped in the pause between start-up attempts ends
// its start-up at once instead of holding on for the rest of the pause, and
// the failure it had is still told.
TEST_F(ModuleSimTest, AModuleClosedInItsRetryPauseStopsAtOnce)
{
    testing_support::ScopedOverride pause(ModuleRepositoryOnline::initRetryPause(), std::chrono::milliseconds(60s));
    ConnectionSettings::current().readyTimeout = 200ms;
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "closed");
        startSim(channelConfig());
        sim->setHoldHandshakes(true);
        LogCapture log;
        module = makeModule();
        const QString url = module->deviceUrl().url();
        auto init = std::make_shared<testing_support::TaskOutcome<void>>();
        testing_support::awaitInto(module->init(), init);
        // The first attempt met the held handshake and closed its socket: the pause.
        ASSERT_TRUE(waitUntil([&] { return (sim->server()->heldSocketsAccepted() >= 1 && sim->server()->heldSocketCount() == 0) || init->done; },
                              20s));
        ASSERT_FALSE(init->done);
        if (drop)
            module.reset();
        else
            runTask(module->close(), 5s);
        ASSERT_TRUE(waitUntil([&] { return init->done; }, 10s));
        EXPECT_TRUE(init->error);
        EXPECT_EQ(sim->server()->heldSocketsAccepted(), 1);
        EXPECT_EQ(log.messages(LogLevel::error).count(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("ModuleRepositoryOnline.init Error: [%1]: Connection attempt 0 failed!").arg(url), LogLevel::error));
        module.reset();
        sim.reset();
    }
}

// A round of start-up attempts that all fail alike is one line: the one that
// gives up, naming the module and the attempts and carrying the error. The
// connection's own attempts (three per start-up attempt, as the app has them)
// add none.
TEST_F(ModuleSimTest, AFailedStartUpIsOneLine)
{
    auto &timings = ConnectionSettings::current();
    timings.attempts = 3;
    timings.readyTimeout = 200ms;
    const struct {
        const char *name;
        std::function<void()> fault;  // none: nothing listens
        QString error;
    } cases[] = {
        {"nothing listens", {}, QStringLiteral("refused")},
        {"the handshake is never answered", [&] {
             startSim(channelConfig());
             sim->setHoldHandshakes(true);
         },
         QStringLiteral("not ready in time")},
        {"a file is missing", [&] {
             startSim(channelConfig());
             sim->setFileStatus(QStringLiteral("facePlate.png"), 404);
         },
         QStringLiteral("404")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            c.fault();
        LogCapture log;
        module = makeModule();
        EXPECT_ANY_THROW(runTask(module->init(), 30s));
        const auto url = module->deviceUrl().url();
        ASSERT_EQ(log.records.size(), 1u) << log.messages().join(QStringLiteral("\n---\n")).toStdString();
        const LogRecord &told = log.records[0];
        EXPECT_EQ(told.level, LogLevel::error);
        EXPECT_EQ(told.message, QStringLiteral("ModuleRepositoryOnline.init Error: [%1] Failed to connect after 3 attempts\n").arg(url));
        ASSERT_TRUE(told.error);
        EXPECT_FALSE(told.error->isEmpty());
        EXPECT_TRUE(told.error->contains(c.error, Qt::CaseInsensitive)) << told.error->toStdString();
        runTask(module->close(), 5s);
        module.reset();
        sim.reset();
    }
}

// A module that never answers: every attempt's socket is closed by the time init fails.
TEST_F(ModuleSimTest, FailedAttemptsLeaveNoSocketOpen)
{
    enum class Hold { handshake, requests, files };
    for (const Hold hold : {Hold::handshake, Hold::requests, Hold::files}) {
        SCOPED_TRACE(hold == Hold::handshake ? "handshake never answered"
                                             : (hold == Hold::requests ? "requests never answered" : "files never served"));
        startSim(channelConfig());
        if (hold == Hold::handshake)
            sim->setHoldHandshakes(true);
        else if (hold == Hold::requests)
            sim->faults().silent = true;
        else
            sim->server()->setHoldHttp(true);
        int opened = 0;
        QObject::connect(sim.get(), &morvi::sim::SimDevice::connectionOpened, sim.get(), [&](int) { ++opened; });
        module = makeModule();
        EXPECT_ANY_THROW(runTask(module->init(), 30s));
        if (hold != Hold::requests) {
            EXPECT_GE(sim->server()->heldSocketsAccepted(), 3);
            EXPECT_TRUE(waitUntil([&] { return sim->server()->heldSocketCount() == 0; }, 5s));
        } else {
            EXPECT_EQ(opened, 3);
            EXPECT_TRUE(waitUntil([&] { return sim->connections().isEmpty(); }, 5s));
        }
        runTask(module->close(), 5s);
        module.reset();
        sim.reset();
    }
}

TEST_F(ModuleSimTest, RetryAfterAFailedDownloadSucceedsAndClosesTheFirstConnection)
{
    startSim(channelConfig());
    sim->setFileStatus(QStringLiteral("facePlate.png"), 404);
    LogCapture log;
    // The second attempt finds the file.
    int opened = 0;
    QObject::connect(sim.get(), &morvi::sim::SimDevice::connectionOpened, sim.get(), [&](int) {
        if (++opened == 2)
            sim->setFileStatus(QStringLiteral("facePlate.png"), 0);
    });
    module = makeModule();
    bool done = false;
    morvi::spawn(
        [](ModuleRepositoryOnline *m, bool *d) -> QCoro::Task<> {
            co_await m->init();
            *d = true;
        }(module.get(), &done),
        "init");
    ASSERT_TRUE(waitUntil([&] { return done; }, 15s));
    // The failure that was overcome is told, then the attempt that succeeded.
    const QString url = module->deviceUrl().url();
    ASSERT_EQ(log.records.size(), 2u) << log.messages().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(log.records[0].message.startsWith(QStringLiteral("ModuleRepositoryOnline.init Error: [%1]: Connection attempt 0 failed!\nError: ").arg(url)));
    EXPECT_EQ(log.records[0].level, LogLevel::error);
    EXPECT_EQ(log.records[1].message, QStringLiteral("[%1] Connection attempt 1 succeeded!\n").arg(url));
    EXPECT_EQ(log.records[1].level, LogLevel::debug);
    ASSERT_TRUE(waitUntil([&] { return sim->connections().size() == 1; }, 5s));
    EXPECT_EQ(module->riveData()->size(), 1);
}

// Two modules of one model on two hosts: the one whose device answers gets
// its description while the other one's device leaves its read unanswered.
TEST_F(ModuleSimTest, AModuleDoesNotWaitForTheDescriptionReadOfAnotherDevice)
{
    testing_support::ScopedOverride<ConnectionSettings> patient(ConnectionSettings::current());
    patient->httpTimeout = 60s;
    startSim(channelConfig());
    const QString silentAddress = QStringLiteral("127.%1.252.1").arg(150 + ::getpid() % 50);
    morvi::sim::SimModule silentSim(channelConfig(), 1);
    ASSERT_TRUE(silentSim.start(QHostAddress(silentAddress), portFor()));
    // The data side's read of "rive.json" is answered, the module's own one is not.
    int unanswered = 0;
    QObject::connect(silentSim.server(), &morvi::sim::SimServer::httpServed, &silentSim,
                     [&](const morvi::sim::HttpRequest &r, int status) {
                         if (r.path.endsWith(QLatin1String("rive.json")) && status == 200)
                             silentSim.setFileSilent(QStringLiteral("rive.json"), true);
                         unanswered += status == 0;
                     });
    auto silent = std::make_shared<ModuleRepositoryOnline>(silentAddress, DeviceUrl(silentAddress, portFor() - 1), nullptr, portFor(),
                                                           nullptr, &riveManager, 1, QStringLiteral("sub"));
    auto silentOut = std::make_shared<testing_support::TaskOutcome<void>>();
    testing_support::awaitInto(silent->init(), silentOut);
    ASSERT_TRUE(waitUntil([&] { return unanswered == 1; }, 10s));

    module = makeModule();
    auto out = std::make_shared<testing_support::TaskOutcome<void>>();
    testing_support::awaitInto(module->init(), out);
    ASSERT_TRUE(waitUntil([&] { return out->done || silentOut->done; }, 20s));
    EXPECT_TRUE(out->done);
    EXPECT_FALSE(out->error);
    EXPECT_FALSE(silentOut->done);
    EXPECT_EQ(module->riveData()->size(), 1);

    silentSim.server()->close();
    ASSERT_TRUE(waitUntil([&] { return silentOut->done; }, 20s));
    runTask(silent->close(), 5s);
}

TEST_F(ModuleSimTest, AModuleWithoutAMeteringFileLeavesTheSharedOne)
{
    auto config = channelConfig();
    config.files.insert(QStringLiteral("metering.riv"), morvi::sim::placeholderRiv(QStringLiteral("metering")));
    startSim(config);
    const auto earlier = morvi::riv::File::decode(morvi::sim::meteringRiv());
    riveManager.storeMeteringRiveFile(earlier);
    initModule();
    EXPECT_EQ(module->meteringRiveFile(), earlier);
}

TEST_F(ModuleSimTest, CopyCloseAndStateData)
{
    module = std::make_shared<ModuleRepositoryOnline>(
        m_address, DeviceUrl(m_address, 50000), nullptr, 50003, nullptr, &riveManager, 3, QStringLiteral("sub"),
        ModuleRepositoryOnline::Options{.id = 42, .compareBaselineControlValues = {RiveDatum{}}});
    module->updateStateData(module->stateData().copyWith({.pathLabel = QStringLiteral("Vox")}));
    module->setSelectedRiveDatumIndex(2);
    auto copy = std::dynamic_pointer_cast<ModuleRepositoryOnline>(module->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id(), 42);
    EXPECT_EQ(copy->slotNumber(), 3);
    EXPECT_EQ(copy->originalSlotNumber(), 3);
    EXPECT_EQ(copy->deviceUrl(), module->deviceUrl());
    EXPECT_EQ(copy->port(), 50003);
    EXPECT_EQ(copy->stateData(), ModuleRepositoryStateData());
    EXPECT_EQ(copy->selectedRiveDatumIndex(), 0);
    EXPECT_EQ(copy->compareBaselineControlValues(), module->compareBaselineControlValues());
    EXPECT_EQ(copy->riveData(), module->riveData());

    int published = 0;
    auto sub = module->stateDataStream().listen([&](const ModuleRepositoryStateData &) { ++published; });
    runTask(module->close(), 5s);
    runTask(module->close(), 5s);
    EXPECT_TRUE(module->isClosed());
    module->updateStateData(module->stateData().copyWith({.pathLabel = QStringLiteral("Bass")}));
    spin(20ms);
    EXPECT_EQ(module->stateData().pathLabel, QStringLiteral("Bass"));
    EXPECT_EQ(published, 0);
    module.reset();
}

// What one control change sends, by control type.
TEST_F(ModuleSimTest, ControlChangesSendByType)
{
    startSim(channelConfig());
    initModule();
    retypeControls();
    sim->setEchoMode(morvi::sim::EchoMode::None);  // the lists keep what was recorded
    struct Case {
        const char *name;
        double value;
        quint32 oNo;
        int level, index;
        double sent;  // byte or float32 parameter
        QList<double> recorded;
    };
    const Case cases[] = {
        {"mute", 1, 1101, 4, 2, 1, {1}},  // off -> muted
        {"mute", 0, 1101, 4, 2, 2, {1, 2}},  // 0 while confirmed on -> unmuted
        {"gain", 0.52, 1102, 5, 2, f32(0.52), {0.5199}},
        {"preset", 1, 1103, 5, 2, 3.0, {3.0}},  // the fixed value, whatever was given
        {"mode", 3.7, 1104, 5, 2, 3, {3}},
    };
    int expected[2000] = {};
    for (const auto &c : cases) {
        module->riveControlValueChanged(QString::fromLatin1(c.name), false, 0, GangType::none, c.value);
        const int n = ++expected[c.oNo];
        ASSERT_TRUE(waitUntil([&] { return commandsTo(c.oNo, c.level, c.index).size() >= n; }, 5s)) << c.name;
        const auto last = commandsTo(c.oNo, c.level, c.index).last();
        const double sent = c.level == 4 || c.oNo == 1104 ? byteParam(last) : float32Param(last);
        EXPECT_DOUBLE_EQ(sent, c.sent) << c.name;
        // Recorded as it will come back.
        EXPECT_EQ(module->unconfirmedControlValues(static_cast<int>(c.oNo)), c.recorded) << c.name;
    }
    // The device's echoes of these values confirm them.
    for (const auto &[on, echo] : {std::pair{1101, 2.0}, {1102, double(f32(0.52))}, {1103, 3.0}, {1104, 3.0}})
        module->onObjctNumberNotificationReceived(on, echo);
    for (int on : {1101, 1102, 1103, 1104})
        EXPECT_EQ(module->getUnconfirmedControlValuesCount(on), 0) << on;
}

// After its connection ended, a module sends nothing and shows nothing as sent.
TEST_F(ModuleSimTest, AChangeAfterTheConnectionEndedIsNeitherSentNorPublished)
{
    startSim(channelConfig());
    int lost = 0;
    module = std::make_shared<ModuleRepositoryOnline>(m_address, DeviceUrl(m_address, portFor() - 1), nullptr, portFor(), nullptr,
                                                      &riveManager, 1, QStringLiteral("sub"),
                                                      ModuleRepositoryOnline::Options{.onConnectionLost = [&](ModuleRepository &) { ++lost; }});
    runTask(module->init(), 15s);
    QList<ControlUpdate> published;
    auto sub = module->controlUpdateStream().listen([&](const ControlUpdate &u) { published << u; });
    LogCapture log;
    sim->abortConnections();
    ASSERT_TRUE(waitUntil([&] { return lost == 1; }, 5s));
    EXPECT_TRUE(module->isConnectionLost());
    EXPECT_TRUE(log.contains(QStringLiteral("ModuleRepositoryOnline.connectionEnded: the connection to %1 ended").arg(module->deviceUrl().url()),
                             LogLevel::warning));
    const int before = static_cast<int>(sim->commands(1101).size());
    module->riveControlValueChanged(QStringLiteral("mute"), false, 0, GangType::none, 1);
    module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, 0.7);
    EXPECT_EQ(module->getUnconfirmedControlValuesCount(1101), 0);
    EXPECT_EQ(module->getUnconfirmedControlValuesCount(1102), 0);
    // Deliveries run in the order they were posted: one would come before this.
    bool turned = false;
    morvi::post([&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }, 2s));
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(sim->commands(1101).size(), before);
    EXPECT_EQ(lost, 1);
}

// A text frame that is not UTF-8 makes the socket close with a handshake;
// a change made while that close is under way goes nowhere, so it is
// neither sent nor published.
TEST_F(ModuleSimTest, AChangeWhileTheSocketClosesIsNeitherSentNorPublished)
{
    startSim(channelConfig());
    initModule();
    auto *data = dynamic_cast<ModuleDataRepositoryWebSocket *>(module->dataRepository());
    ASSERT_TRUE(data);
    DeviceWebSocket *channel = data->webSocketService.webSocketChannel();
    QList<ControlUpdate> published;
    auto sub = module->controlUpdateStream().listen([&](const ControlUpdate &u) { published << u; });
    const int before = static_cast<int>(commandsTo(1101, 4, 2).size());
    QList<QAbstractSocket::SocketState> states;
    QObject::connect(channel, &DeviceWebSocket::stateChanged, channel, [&](QAbstractSocket::SocketState state) {
        states << state;
        if (state == QAbstractSocket::ClosingState)
            module->riveControlValueChanged(QStringLiteral("mute"), false, 0, GangType::none, 1);
    });
    sim->sendInvalidText();
    ASSERT_TRUE(waitUntil([&] { return module->isConnectionLost(); }, 5s));
    ASSERT_TRUE(states.contains(QAbstractSocket::ClosingState)) << states.size();
    bool turned = false;
    morvi::post([&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }, 2s));
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(module->getUnconfirmedControlValuesCount(1101), 0);
    EXPECT_EQ(commandsTo(1101, 4, 2).size(), before);
}

TEST_F(ModuleSimTest, UpdatesAreSuppressedAndRepeatsSkipped)
{
    startSim(channelConfig());
    initModule();
    QList<ControlUpdate> updates;
    auto sub = module->controlUpdateStream().listen([&](const ControlUpdate &u) { updates << u; });
    sim->setEchoMode(morvi::sim::EchoMode::None);
    const auto meterCommands = sim->commands(1106).size();

    module->riveControlValueChanged(QStringLiteral("gain"), true, 0, GangType::absolute, 0.6);  // gang: no update
    module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, 0.6);  // repeat of the last sent
    module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, 0.3);  // back to the confirmed one
    module->riveControlValueChanged(QStringLiteral("level"), false, 0, GangType::none, -3);  // meter: nothing sent
    module->riveControlValueChanged(QStringLiteral("nothing"), false, 0, GangType::none, 1);
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1102, 5, 2).size() == 2 && updates.size() == 2; }, 5s));
    spin(50ms);
    EXPECT_EQ(commandsTo(1102, 5, 2).size(), 2);
    EXPECT_DOUBLE_EQ(float32Param(commandsTo(1102, 5, 2).last()), f32(0.3));
    EXPECT_EQ(updates[0], (ControlUpdate{QStringLiteral("gain"), 0, f32(0.3), 0.3}));
    EXPECT_EQ(updates[1], (ControlUpdate{QStringLiteral("level"), 0, -12, -3}));
    EXPECT_EQ(module->getUnconfirmedControlValuesCount(1106), 0);
    EXPECT_EQ(sim->commands(1106).size(), meterCommands);
    EXPECT_EQ(module->unconfirmedControlValues(1102), (QList<double>{0.6, 0.3}));
}

// A change the device refused or never answered is not kept as on its way:
// nothing waits for its echo, and the same change can be made again.
TEST_F(ModuleSimTest, AChangeThatFailedIsNotKeptAsSent)
{
    const struct {
        const char *name;
        const char *control;
        quint32 oNo;
        int level, index;
        double value;
        std::function<void(morvi::sim::SimModule &, quint32)> fault;
    } cases[] = {
        {"switch refused", "mute", 1101, 4, 2, 1,
         [](morvi::sim::SimModule &m, quint32 o) { m.faults().statusFor.insert(o, morvi::sim::Status::Locked); }},
        {"knob never answered", "gain", 1102, 5, 2, 0.7, [](morvi::sim::SimModule &m, quint32) { m.faults().silent = true; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim(channelConfig());
        initModule();
        c.fault(*sim, c.oNo);
        const QString name = QString::fromLatin1(c.control);
        module->riveControlValueChanged(name, false, 0, GangType::none, c.value);
        ASSERT_TRUE(waitUntil([&] { return commandsTo(c.oNo, c.level, c.index).size() == 1; }, 5s));
        ASSERT_TRUE(waitUntil([&] { return module->getUnconfirmedControlValuesCount(int(c.oNo)) == 0; }, 10s));
        module->riveControlValueChanged(name, false, 0, GangType::none, c.value);
        EXPECT_TRUE(waitUntil([&] { return commandsTo(c.oNo, c.level, c.index).size() == 2; }, 5s));
        runTask(module->close(), 5s);
        module.reset();
        sim.reset();
    }
}

TEST_F(ModuleSimTest, TimedDisableMutesThenUnmutes)
{
    startSim(channelConfig());
    initModule();
    QElapsedTimer clock;
    clock.start();
    module->riveControlValueChanged(QStringLiteral("hold"), false, 0, GangType::none, 1);
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1105, 4, 2).size() == 2; }, 5s));
    EXPECT_GE(clock.elapsed(), 240);
    const auto cmds = commandsTo(1105, 4, 2);
    EXPECT_EQ(byteParam(cmds[0]), 1);
    EXPECT_EQ(byteParam(cmds[1]), 2);

    // Closed before the delay: the unmute never goes out.
    module->riveControlValueChanged(QStringLiteral("hold"), false, 0, GangType::none, 1);
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1105, 4, 2).size() == 3; }, 5s));
    runTask(module->close(), 5s);
    spin(400ms);
    EXPECT_EQ(commandsTo(1105, 4, 2).size(), 3);
}

// The main road: a knob dragged through three values, echoes through float32.
TEST_F(ModuleSimTest, KnobDragEchoesNeverPullTheShownValueBack)
{
    for (auto values : {QList<double>{0.5, 0.52, 0.55}, QList<double>{0.6, 0.7}}) {
        SCOPED_TRACE(values.size());
        startSim(channelConfig());
        sim->setEchoMode(morvi::sim::EchoMode::Float32);
        initModule();
        // The subscriptions go out just after init: echoes need them in place.
        ASSERT_TRUE(waitUntil(
            [&] {
                for (int c : sim->connections())
                    for (const auto &sub : sim->subscriptions(c))
                        if (sub.emitter == 1102)
                            return true;
                return false;
            },
            5s));
        QList<double> shown;
        auto sub = module->dataRepository()->riveDataStreamUi().listen(
            [&](const RiveDataList &boards) { shown << control(boards, 0, "gain")->value; });
        for (double v : values)
            module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, v);
        ASSERT_TRUE(waitUntil([&] { return module->getUnconfirmedControlValuesCount(1102) == 0; }, 5s));
        EXPECT_EQ(commandsTo(1102, 5, 2).size(), values.size());
        ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty() && shown.last() == f32(values.last()); }, 5s));
        for (double s : shown)
            EXPECT_TRUE(s == f32(0.3) || s == f32(values.last())) << s;
        EXPECT_DOUBLE_EQ(control(module->riveData(), 0, "gain")->value, f32(values.last()));
        runTask(module->close(), 5s);
        module.reset();
        sim.reset();
        SetUp();
    }
}

TEST_F(ModuleSimTest, DeviceSideChangeMovesTheControl)
{
    startSim(channelConfig());
    initModule();
    ASSERT_TRUE(waitUntil([&] { return !sim->connections().isEmpty() && sim->subscriptions(sim->connections().first()).size() >= 6; }, 5s));
    sim->setValue(1102, morvi::sim::Value::ofNumber(0.25));
    sim->setValue(1101, morvi::sim::Value::ofNumber(1));
    ASSERT_TRUE(waitUntil([&] { return control(module->riveData(), 0, "gain")->value == 0.25; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return control(module->riveData(), 0, "mute")->value == 1.0; }, 5s));
    EXPECT_DOUBLE_EQ(control(module->dataRepository()->riveDataUi(), 0, "gain")->value, 0.25);
}

TEST_F(ModuleSimTest, WithoutEchoTheShownValueStaysTheUsers)
{
    startSim(channelConfig());
    sim->setEchoMode(morvi::sim::EchoMode::None);
    initModule();
    ASSERT_TRUE(waitUntil([&] { return !sim->connections().isEmpty() && sim->subscriptions(sim->connections().first()).size() >= 6; }, 5s));
    // The faceplate shows the user's value as it sends it.
    auto ui = *module->dataRepository()->riveDataUi();
    for (auto &c : ui[0].riveControls)
        if (c.name == QLatin1String("gain"))
            c.value = 0.8;
    module->dataRepository()->setRiveDataUi(ui);
    module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, 0.8);
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1102, 5, 2).size() == 1; }, 5s));
    spin(100ms);
    EXPECT_DOUBLE_EQ(control(module->dataRepository()->riveDataUi(), 0, "gain")->value, 0.8);
    EXPECT_EQ(module->getUnconfirmedControlValuesCount(1102), 1);
    // Someone else turns it: the device's value settles the control, shown too.
    sim->setValue(1102, morvi::sim::Value::ofNumber(0.1));
    sim->setValue(1101, morvi::sim::Value::ofNumber(1));
    ASSERT_TRUE(waitUntil([&] { return control(module->riveData(), 0, "mute")->value == 1.0; }, 5s));
    EXPECT_DOUBLE_EQ(control(module->riveData(), 0, "gain")->value, f32(0.1));
    EXPECT_DOUBLE_EQ(control(module->dataRepository()->riveDataUi(), 0, "gain")->value, f32(0.1));
    EXPECT_EQ(module->getUnconfirmedControlValuesCount(1102), 0);
}

// A device that rounds: its answer settles the knob, so the same value set
// again after a change on the device is sent again.
TEST_F(ModuleSimTest, ARoundedEchoSettlesTheKnob)
{
    startSim(channelConfig());
    sim->setEchoMode(morvi::sim::EchoMode::Rounded);
    sim->setRoundStep(0.5);
    initModule();
    ASSERT_TRUE(waitUntil([&] { return !sim->connections().isEmpty() && sim->subscriptions(sim->connections().first()).size() >= 6; }, 5s));
    // The knob starts at 0.3; the device answers 0.8 with 1.0.
    module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, 0.8);
    ASSERT_TRUE(waitUntil([&] { return control(module->riveData(), 0, "gain")->value == 1.0; }, 5s));
    EXPECT_EQ(module->getUnconfirmedControlValuesCount(1102), 0);
    ASSERT_TRUE(waitUntil([&] { return control(module->dataRepository()->riveDataUi(), 0, "gain")->value == 1.0; }, 5s));

    sim->setValue(1102, morvi::sim::Value::ofNumber(-6));  // the front panel
    ASSERT_TRUE(waitUntil([&] { return control(module->riveData(), 0, "gain")->value == -6; }, 5s));
    EXPECT_DOUBLE_EQ(control(module->dataRepository()->riveDataUi(), 0, "gain")->value, -6);
    module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, 0.8);
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1102, 5, 2).size() == 2; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return control(module->riveData(), 0, "gain")->value == 1.0; }, 5s));
    EXPECT_DOUBLE_EQ(sim->value(1102).number, 1.0);
}

TEST_F(ModuleSimTest, RelinkCopiesTheShownValuesToTheOtherChannel)
{
    auto config = channelConfig();
    config.controls = {simControl("knob", "gain", 1201, 0.3, 90)};
    config.controls[0].rightObjectNumber = 1301;
    startSim(config);
    sim->setValue(1301, morvi::sim::Value::ofNumber(0.7));
    initModule();
    ASSERT_EQ(module->riveData()->size(), 2);
    QList<ControlUpdate> updates;
    auto sub = module->controlUpdateStream().listen([&](const ControlUpdate &u) { updates << u; });
    module->setSelectedRiveDatumIndex(0);
    module->updateRiveControls();
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1301, 5, 2).size() == 1 && updates.size() == 1; }, 5s));
    EXPECT_DOUBLE_EQ(float32Param(commandsTo(1301, 5, 2).first()), f32(0.3));
    EXPECT_EQ(updates[0].riveDatumIndex, 1);
    EXPECT_TRUE(commandsTo(1201, 5, 2).isEmpty());
}

TEST_F(ModuleSimTest, PresetValuesApplyWithoutControlUpdates)
{
    startSim(channelConfig());
    initModule();
    QList<ControlUpdate> updates;
    auto sub = module->controlUpdateStream().listen([&](const ControlUpdate &u) { updates << u; });
    auto boards = *module->riveData();
    for (auto &c : boards[0].riveControls)
        if (c.name == QLatin1String("gain"))
            c.value = 0.9;
    ModuleRepositoryExtension::externalRiveDataApplied(*module, boards);
    ASSERT_TRUE(waitUntil([&] { return commandsTo(1102, 5, 2).size() == 1; }, 5s));
    EXPECT_DOUBLE_EQ(float32Param(commandsTo(1102, 5, 2).first()), f32(0.9));
    spin(50ms);
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_TRUE(commandsTo(1101, 4, 2).isEmpty());  // unchanged values send nothing
}

}  // namespace

// NaN and infinities in the first reads never reach a control: each keeps its
// default, so a preset or snapshot of the module holds only numbers.
TEST_F(ModuleSimTest, NonFiniteFirstReadsLeaveTheControlsAtTheirDefaults)
{
    const double inf = std::numeric_limits<double>::infinity();
    morvi::sim::ModuleConfig config;
    config.serialNumber = QStringLiteral("SN-43");
    config.controls = {simControl("knob", "nan", 1102, std::nan(""), 30), simControl("knob", "up", 1103, inf, 90),
                       simControl("knob", "down", 1104, -inf, 150), simControl("meter", "level", 1106, inf, 210, -60, 0),
                       simControl("knob", "gain", 1107, 0.25, 270)};
    startSim(config);
    LogCapture log;
    initModule();
    const struct {
        const char *name;
        double value;
    } expected[] = {{"nan", 0.0}, {"up", 0.0}, {"down", 0.0}, {"level", 0.0}, {"gain", 0.25}};
    for (const auto &e : expected) {
        const auto *c = control(module->riveData(), 0, e.name);
        ASSERT_TRUE(c) << e.name;
        EXPECT_DOUBLE_EQ(c->value, e.value) << e.name;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("non-finite value"), LogLevel::warning));
    const std::string preset = module->presetModule().toJson().dump();
    EXPECT_EQ(preset.find("null"), std::string::npos) << preset;
}

// A notification already on its way when the repository goes reaches the
// data repository (freed a turn later) but not the repository.
TEST_F(ModuleSimTest, ANotificationQueuedForAFreedRepositoryIsDropped)
{
    startSim(channelConfig());
    initModule();
    module->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, 0.6);
    ASSERT_EQ(module->getUnconfirmedControlValuesCount(1102), 1);
    auto &notifications = module->dataRepository()->deviceNotificationStream();
    notifications.add({libmorvi::DeviceNotification(1102, 0.6), libmorvi::DeviceNotification(1101, 1.0)});
    module.reset();
    bool turned = false;
    morvi::post([&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }, 5s));
}

// The host may drop a module from its connection-lost callback; the callback
// runs to its end all the same.
TEST_F(ModuleSimTest, ALostCallbackMayDropTheRepository)
{
    startSim(channelConfig());
    auto dropped = std::make_shared<int>(0);
    module = std::make_shared<ModuleRepositoryOnline>(
        m_address, DeviceUrl(m_address, portFor() - 1), nullptr, portFor(), nullptr, &riveManager, 1, QStringLiteral("sub"),
        ModuleRepositoryOnline::Options{.onConnectionLost = [this, dropped](ModuleRepository &) {
            module.reset();
            ++*dropped;
        }});
    runTask(module->init(), 15s);
    sim->abortConnections();
    ASSERT_TRUE(waitUntil([&] { return *dropped == 1; }, 5s));
    EXPECT_FALSE(module);
}

// Start-up waits for time in a turn before each step; a module closed while
// it waits goes no further and opens no connection.
TEST_F(ModuleSimTest, AModuleClosedBeforeItsStartUpGoesOnOpensNoConnection)
{
    startSim(channelConfig());
    int opened = 0;
    QObject::connect(sim.get(), &morvi::sim::SimDevice::connectionOpened, sim.get(), [&](int) { ++opened; });
    module = makeModule();
    auto init = std::make_shared<testing_support::TaskOutcome<void>>();
    // Outside a turn: the start-up waits for one before it connects.
    testing_support::awaitInto(module->init(), init);
    ASSERT_FALSE(init->done);
    runTask(module->close(), 5s);
    ASSERT_TRUE(waitUntil([&] { return init->done && morvi::pendingPosts() == 0; }, 5s));
    ASSERT_TRUE(init->error);
    EXPECT_THROW(std::rethrow_exception(init->error), morvi::OwnerClosed);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(sim->connections().isEmpty());
}
