/*
 * Runs simulated modules over loopback sockets and checks their HTTP files, control commands,
 * value echoes and meter notifications. The networked tests start a host on a fresh address, send
 * requests through a client, and check what comes back or the module's own state. Module n is
 * reached on port 65000 + n. The artwork, description and stereo tests use no sockets: they call
 * the generators directly or build a module without a host.
 */
#include "sim_test_util.h"

#include "riv/riv_file.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace morvi::sim;
using namespace morvi::sim::test;

namespace {

// A status of 0 means the reply carried no HTTP status, as after a refused connection.
struct Get {
    int status = 0;
    QByteArray body;
};

// Turns Qt's asynchronous get into a blocking call by waiting until the reply has finished. The
// wait's result is not checked here, so callers have to test the status or body.
Get httpGet(QNetworkAccessManager &nam, const QString &url)
{
    // The braces matter: with round ones this line would declare a function instead of a request.
    QNetworkRequest req{QUrl(url)};
    QNetworkReply *reply = nam.get(req);
    waitUntil([&] { return reply->isFinished(); });
    Get g{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    // The caller of get() owns the reply, and Qt wants it deleted from the event loop rather than
    // directly.
    reply->deleteLater();
    return g;
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps a system-wide proxy from catching requests meant for the loopback address.
        nam.setProxy(QNetworkProxy::NoProxy);
        host = startHost(hostConfig());
        ASSERT_TRUE(host);
        module = host->module(1);
        ASSERT_TRUE(module);
        base = QStringLiteral("http://%1:65001/v0/").arg(host->config().address.toString());
    }
    QNetworkAccessManager nam;
    std::unique_ptr<SimHost> host;
    // Borrowed from host and not deleted here, so it must not be used once host is gone.
    SimModule *module = nullptr;
    QString base;
};

TEST_F(ModuleTest, ServesFilesAndWebSocketsOnOnePort)
{
    SimClient a, b;
    ASSERT_TRUE(a.open(wsUrl(host->config().address, 65001)));
    ASSERT_TRUE(b.open(wsUrl(host->config().address, 65001)));  // a second instance's own connection

    const Get json = httpGet(nam, base + QStringLiteral("rive.json"));
    ASSERT_EQ(json.status, 200);
    const auto doc = nlohmann::ordered_json::parse(json.body.toStdString());
    EXPECT_EQ(doc["version"], "1.0.0");
    const auto &assets = doc["data"][0]["assets"];
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0]["type"], "switch");
    EXPECT_EQ(assets[1]["objectNumber"], 1002);
    EXPECT_EQ(assets[1]["methodId"], "05m01");

    EXPECT_EQ(httpGet(nam, base + QStringLiteral("index.riv")).body, module->files().indexRiv);
    EXPECT_EQ(httpGet(nam, base + QStringLiteral("metering.riv")).status, 200);
    const Get png = httpGet(nam, base + QStringLiteral("facePlate.png"));
    EXPECT_FALSE(QImage::fromData(png.body, "PNG").isNull());
    // A name the module does not serve still gets an HTTP answer, and the request counts in the
    // total below.
    EXPECT_EQ(httpGet(nam, base + QStringLiteral("other.txt")).status, 404);

    // The sockets opened before the downloads still work, each on its own.
    for (SimClient *c : {&a, &b}) {
        // Both clients use handle 7, so the handle alone cannot tell their replies apart; each
        // must get its own on its own socket.
        auto pdu = c->request({makeCommand(7, 1, {3, 3})});
        ASSERT_TRUE(pdu);
        EXPECT_EQ(readString(pdu->responses.first().params), module->serialNumber());
    }
    EXPECT_EQ(module->connections().size(), 2);
    // Five downloads: rive.json, index.riv, metering.riv, facePlate.png and the failed other.txt.
    // The two WebSocket openings on the same port are not counted.
    EXPECT_EQ(module->httpRequests().size(), 5);
}

TEST_F(ModuleTest, FileStatusAndContentCanBeChanged)
{
    module->setFileStatus(QStringLiteral("facePlate.png"), 404);
    EXPECT_EQ(httpGet(nam, base + QStringLiteral("facePlate.png")).status, 404);
    // Status 0 removes the override, so the file is served normally again with 200.
    module->setFileStatus(QStringLiteral("facePlate.png"), 0);
    EXPECT_EQ(httpGet(nam, base + QStringLiteral("facePlate.png")).status, 200);
    module->setFile(QStringLiteral("rive.json"), "{\"version\": \"2.0.0\"}");
    EXPECT_EQ(httpGet(nam, base + QStringLiteral("rive.json")).body, QByteArray("{\"version\": \"2.0.0\"}"));
}

TEST_F(ModuleTest, ReadsAndWritesControlObjects)
{
    SimClient c;
    ASSERT_TRUE(c.open(wsUrl(host->config().address, 65001)));
    // Multi-object reads as the app sends them: one PDU, one response PDU.
    auto pdu = c.request({makeCommand(1, 1002, {5, 1}), makeCommand(2, 1003, {5, 1}), makeCommand(3, 1001, {4, 1})});
    ASSERT_TRUE(pdu);
    ASSERT_EQ(pdu->responses.size(), 3);
    EXPECT_EQ(pdu->responses[0].paramCount, 3);  // setting, min, max
    // The reader consumes the parameters in order, so the three reads must follow the sequence
    // setting, minimum, maximum.
    Reader r(pdu->responses[0].params);
    EXPECT_EQ(r.f32(), 0.0);
    EXPECT_EQ(r.f32(), -20.0);
    EXPECT_EQ(r.f32(), 20.0);
    EXPECT_EQ(pdu->responses[2].params, QByteArray(1, char(1)));

    ASSERT_TRUE(c.request({makeCommand(4, 1002, {5, 2}, 1, Writer().f32(-6.5).data())}));
    // -6.5 is exact in float32, so it can be compared for equality after the trip over the wire.
    EXPECT_EQ(module->value(1002).number, -6.5);
    auto ports = c.request({makeCommand(5, 100, {2, 5})});
    ASSERT_TRUE(ports);
    Reader p(ports->responses.first().params);
    EXPECT_EQ(p.u16(), 6);
}

// The same setter takes both widths: the single byte 03 gives 3, and a signed 32-bit -2 must come
// back negative, which shows that the sign survives.
TEST(ModuleInt, Int32ActuatorTakesOneOrFourBytes)
{
    ModuleConfig m;
    m.controls = {ControlConfig{QStringLiteral("selectionKnob"), QStringLiteral("mode"), 1201, {}, {}, 0, 5, 0}};
    auto host = startHost(hostConfig({{2, m}}));
    ASSERT_TRUE(host);
    SimClient c;
    ASSERT_TRUE(c.open(wsUrl(host->config().address, 65002)));
    ASSERT_TRUE(c.request({makeCommand(1, 1201, {5, 2}, 1, QByteArray(1, char(3)))}));
    EXPECT_EQ(host->module(2)->value(1201).number, 3.0);
    ASSERT_TRUE(c.request({makeCommand(2, 1201, {5, 2}, 1, Writer().i32(-2).data())}));
    EXPECT_EQ(host->module(2)->value(1201).number, -2.0);
}

// Sets 0.52 once in each echo mode and checks the notification that follows. The set carries only
// a float32, about 0.51999998, yet Exact and Delayed must echo the double 0.52, while Float32
// echoes the narrowed value. Rounded with step 0.1 gives 0.5, as 5.2 steps round to 5.
TEST(ModuleEcho, EchoModes)
{
    struct Case {
        EchoMode mode;
        double sent;
        double step;
        // Empty when no notification may arrive at all.
        std::optional<double> echoed;
    };
    const double f32 = double(0.52f);
    const QList<Case> cases{{EchoMode::Exact, 0.52, 0, 0.52},
                            {EchoMode::Float32, 0.52, 0, f32},
                            {EchoMode::Rounded, 0.52, 0.1, 0.5},
                            {EchoMode::Delayed, 0.52, 0, 0.52},
                            {EchoMode::None, 0.52, 0, std::nullopt}};
    for (const auto &k : cases) {
        ModuleConfig m;
        m.echo = k.mode;
        m.roundStep = k.step;
        m.echoDelayMs = 150;
        // A new host and client for each mode, so no notification from an earlier case can be
        // mistaken for this one's.
        auto host = startHost(hostConfig({{1, m}}));
        ASSERT_TRUE(host);
        SimClient c;
        ASSERT_TRUE(c.open(wsUrl(host->config().address, 65001)));
        ASSERT_TRUE(c.request({makeSubscription(1, 1002, {5, 1}, 5)}));  // float64 context shows the value exactly
        ASSERT_TRUE(c.request({makeCommand(2, 1002, {5, 2}, 1, Writer().f32(k.sent).data())}));
        // The set's response is already here, but the echo is held back for 150 ms, so nothing may
        // have arrived yet.
        if (k.mode == EchoMode::Delayed) {
            EXPECT_TRUE(c.notifications().isEmpty());
        }
        // A round trip after the set: an immediate echo has arrived by then.
        ASSERT_TRUE(c.request({makeCommand(3, 1, {3, 3})}));
        // The absence means something only because of the round trip above, which gave an
        // immediate echo time to arrive.
        if (!k.echoed) {
            EXPECT_TRUE(c.notifications().isEmpty());
            continue;
        }
        // The Delayed echo is still on its way here, so the test waits instead of looking once.
        ASSERT_TRUE(waitUntil([&] { return !c.notifications().isEmpty(); })) << int(k.mode);
        const auto v = decodeValue(5, c.notifications().first().value);
        ASSERT_TRUE(v);
        EXPECT_DOUBLE_EQ(v->number, *k.echoed) << int(k.mode);
        EXPECT_EQ(v->number, *k.echoed) << int(k.mode);
    }
}

// A tick's values reach a connection as one notification PDU, or one PDU
// per object when asked.
TEST(ModuleMeter, MeteringGeneratorNotifiesSubscribedMeters)
{
    for (const bool onePdu : {true, false}) {
        SCOPED_TRACE(onePdu ? "one PDU per tick" : "one PDU per object");
        ModuleConfig config;
        config.meterFrameAsOnePdu = onePdu;
        auto host = startHost(hostConfig({{3, config}}));
        ASSERT_TRUE(host);
        SimModule *m = host->module(3);
        SimClient c;
        ASSERT_TRUE(c.open(wsUrl(host->config().address, 65003)));
        ASSERT_TRUE(c.request({makeSubscription(1, kMeterPacked, {1, 1}, 8), makeSubscription(2, kMeterLevelBase + 3, {1, 1}, 6),
                               makeSubscription(3, kMeterColourBase + 4, {1, 1}, 2)}));
        // Taken after the subscriptions were answered, so that their response does not count
        // towards the tick's PDUs.
        const auto before = c.received().size();
        m->meterTick();
        ASSERT_TRUE(waitUntil([&] { return c.notifications().size() == 3; }));
        EXPECT_EQ(c.received().size() - before, onePdu ? 1 : 3);
        // A set, because the check concerns which objects notified and not in what order. With
        // three notifications, three distinct emitters also rule out a duplicate.
        QSet<quint32> emitters;
        for (const auto &n : c.notifications()) {
            emitters.insert(n.emitter);
            if (n.emitter == kMeterPacked) {
                EXPECT_EQ(n.value.size(), 4);
            }
            if (n.emitter == kMeterLevelBase + 3) {
                // The context byte 6 given at subscription selects the float32 format, so the same
                // code must be used to decode.
                EXPECT_LT(decodeValue(6, n.value)->number, 0.0);
            }
        }
        EXPECT_EQ(emitters, (QSet<quint32>{kMeterPacked, kMeterLevelBase + 3, kMeterColourBase + 4}));
    }
}

// The artboard name in the module's configuration must exist in the generated animation, or a
// client could not find the board to draw. The placeholder content, by contrast, must fail to
// decode.
TEST(ModuleFiles, AnimationsDecodeWithTheArtboardTheDescriptionNames)
{
    const ModuleConfig m = *modulePreset(QStringLiteral("channel"));
    const ModuleFiles f = makeModuleFiles(m);
    QString why;
    const auto face = morvi::riv::File::decode(f.indexRiv, &why);
    ASSERT_TRUE(face) << why.toStdString();
    const auto *board = face->artboard(m.artboard);
    ASSERT_TRUE(board);
    EXPECT_EQ(face->artboardSize(*board), QSizeF(400, 200));
    const auto meter = morvi::riv::File::decode(f.meteringRiv, &why);
    ASSERT_TRUE(meter) << why.toStdString();
    EXPECT_TRUE(meter->defaultArtboard());
    EXPECT_FALSE(morvi::riv::File::decode(placeholderRiv(QStringLiteral("x"))));
}

TEST(ModuleFiles, TwoBoardModuleDescribesAndDrawsBothBoards)
{
    // QMap::value returns a default configuration when key 5 is absent, so the size check below
    // also catches a missing module.
    const ModuleConfig m = defaultModules().value(5);
    const auto doc = makeDescription(m);
    ASSERT_EQ(doc["data"].size(), 2u);
    EXPECT_EQ(doc["data"][0]["label"], "Channel");
    EXPECT_EQ(doc["data"][1]["label"], "Dynamics");
    EXPECT_EQ(doc["data"][0]["assets"][1]["name"], "gain");
    EXPECT_EQ(doc["data"][1]["assets"][1]["name"], "threshold");
    EXPECT_EQ(doc["data"][1]["assets"][1]["objectNumber"], 1012);

    const ModuleFiles f = makeModuleFiles(m);
    QString why;
    const auto face = morvi::riv::File::decode(f.indexRiv, &why);
    ASSERT_TRUE(face) << why.toStdString();
    // The first board is labelled "Channel" in the description but its artboard is called "Main":
    // label and artboard name are separate.
    for (const char *name : {"Main", "Dynamics"}) {
        const auto *board = face->artboard(QString::fromLatin1(name));
        ASSERT_TRUE(board) << name;
        EXPECT_EQ(face->artboardSize(*board), QSizeF(400, 200));
    }
    EXPECT_FALSE(QImage::fromData(f.facePlatePng, "PNG").isNull());

    // Every board's controls are objects of the module.
    SimModule module(m, 5);
    for (quint32 oNo : {1001u, 1002u, 1011u, 1012u, 1013u, 1014u})
        EXPECT_TRUE(module.hasObject(oNo)) << oNo;
    EXPECT_EQ(module.controls().size(), 7);
}

TEST(ModuleStereo, DoubleWidthControlsCarryRightNumbers)
{
    const auto stereo = *modulePreset(QStringLiteral("stereo"));
    const auto doc = makeDescription(stereo);
    // A control of double width lists two object numbers, 1002 and 1102, where a mono control has
    // a single number.
    EXPECT_EQ(doc["data"][0]["assets"][1]["objectNumber"], nlohmann::ordered_json::array({1002, 1102}));
    SimModule m(stereo, 3);
    EXPECT_TRUE(m.hasObject(1102));
}

}  // namespace
