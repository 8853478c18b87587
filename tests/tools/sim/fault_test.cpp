/*
 * Switches faults on a simulated host and checks what a client on a real loopback connection sees
 * of them. Each test starts a fresh host, changes its fault settings while it runs, and then sends
 * commands through a SimClient. Where a fault hides the answer, the host's own records show that
 * the message still arrived. Several tests switch the fault off again and repeat the exchange,
 * which proves that the host recovers.
 */
#include "sim_test_util.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>

using namespace morvi::sim;
using namespace morvi::sim::test;

namespace {

// Gives each test its own host with a single module, in slot 1, so a fault left switched on cannot
// reach the next test.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = startHost(hostConfig({{1, ModuleConfig{}}}));
        ASSERT_TRUE(host);
    }
    QUrl url() const { return QUrl(host->url()); }
    std::unique_ptr<SimHost> host;
};

TEST_F(FaultTest, RefuseThenAcceptAgain)
{
    ASSERT_TRUE(host->setRefusing(true));
    SimClient c;
    EXPECT_FALSE(c.open(url(), 2000));
    ASSERT_TRUE(host->setRefusing(false));
    EXPECT_TRUE(c.open(url()));
}

TEST_F(FaultTest, AcceptTcpButNeverFinishTheHandshake)
{
    host->setHoldHandshakes(true);
    SimClient c;
    EXPECT_FALSE(c.open(url(), 500));
    // The TCP connection was accepted and is parked: it counts as a held socket but not yet as a
    // connection.
    EXPECT_EQ(host->server()->heldSocketCount(), 1);
    EXPECT_TRUE(host->connections().isEmpty());
}

TEST_F(FaultTest, CloseAfterHandshakeAndCloseOnDemand)
{
    host->faults().closeAfterHandshake = true;
    SimClient c;
    // The result is left unchecked: the close follows the handshake so closely that only the
    // disconnect is a firm expectation.
    c.open(url());
    EXPECT_TRUE(c.waitForDisconnect());
    host->faults().closeAfterHandshake = false;
    SimClient d;
    ASSERT_TRUE(d.open(url()));
    host->closeConnections();
    EXPECT_TRUE(d.waitForDisconnect());
    SimClient e;
    ASSERT_TRUE(e.open(url()));
    host->abortConnections();
    EXPECT_TRUE(e.waitForDisconnect());
}

// A device that ends each connection right after its start-up: everything
// is answered, the subscription too, and then the connection closes.
TEST_F(FaultTest, CloseAfterSubscribingAnswersFirstThenCloses)
{
    host->faults().closeAfterSubscribing = true;
    SimClient c;
    ASSERT_TRUE(c.open(url()));
    ASSERT_TRUE(c.request({makeCommand(1, kIdentifyONo, {4, 1})}));
    EXPECT_TRUE(c.isOpen());
    ASSERT_TRUE(c.request({makeSubscription(2, kIdentifyONo, {5, 1}, 1)}));
    EXPECT_TRUE(c.waitForDisconnect());
    host->faults().closeAfterSubscribing = false;
    SimClient d;
    ASSERT_TRUE(d.open(url()));
    ASSERT_TRUE(d.request({makeSubscription(3, kIdentifyONo, {5, 1}, 1)}));
    // A close would have come before the next answer.
    ASSERT_TRUE(d.request({makeCommand(4, kIdentifyONo, {4, 1})}));
    EXPECT_TRUE(d.isOpen());
}

TEST_F(FaultTest, SilentRecordsButNeverAnswers)
{
    SimClient c;
    ASSERT_TRUE(c.open(url()));
    host->faults().silent = true;
    ASSERT_TRUE(c.request({makeSubscription(1, kIdentifyONo, {5, 1}, 1)}, 300) == std::nullopt);
    c.send(encodeKeepAlive(1));
    host->setIdentify(true);
    // The two records are the subscription and the keep-alive, so the host did receive both while
    // it stayed silent.
    ASSERT_TRUE(waitUntil([&] { return host->records().size() == 2; }));
    // One more round trip's worth of waiting: still nothing came back.
    host->faults().silent = false;
    ASSERT_TRUE(c.request({makeCommand(9, 1, {3, 3})}));
    // Answers held back and sent late would show up here with another handle. Only the answer to
    // request 9, made after the silence ended, may be among the received messages.
    for (const auto &b : c.received())
        EXPECT_EQ(decodePdu(b).pdu.responses.value(0).handle, 9u);
}

TEST_F(FaultTest, DelayedResponseArrivesLater)
{
    SimClient c;
    ASSERT_TRUE(c.open(url()));
    // The delay is set for object 1 alone, in milliseconds. The command to object 100 is sent
    // second but answered first, so its answer marks a moment when the first must still be
    // missing.
    host->faults().delayFor.insert(1, 300);
    c.send(encodeCommandPdu({makeCommand(1, 1, {3, 3})}));
    ASSERT_TRUE(c.request({makeCommand(2, 100, {3, 5})}));  // other objects are answered at once
    EXPECT_FALSE(c.responseFor(1));
    EXPECT_TRUE(waitUntil([&] { return c.responseFor(1).has_value(); }, 3000));
}

TEST_F(FaultTest, DroppedResponses)
{
    SimClient c;
    ASSERT_TRUE(c.open(url()));
    host->faults().dropFor.insert(kIdentifyONo);
    // One command is dropped whatever its target. The first request goes to object 1, which
    // dropFor does not name, so it uses up this count; the second is lost through dropFor, and the
    // third gets through.
    host->faults().dropNext = 1;
    EXPECT_FALSE(c.request({makeCommand(1, 1, {3, 3})}, 300));  // dropNext
    EXPECT_FALSE(c.request({makeCommand(2, kIdentifyONo, {4, 1})}, 300));  // dropFor
    EXPECT_TRUE(c.request({makeCommand(3, 1, {3, 3})}));
    // Dropping concerns the answer only: all three commands were recorded.
    EXPECT_EQ(host->commands().size(), 3);
}

TEST_F(FaultTest, PerObjectErrorStatusesInOneMultiObjectCommand)
{
    SimClient c;
    ASSERT_TRUE(c.open(url()));
    // Only the middle one of the three crosspoints is refused, which shows that a failing command
    // stops neither the one before it nor the one after it.
    host->faults().statusFor.insert(crosspointONo(1, 0), Status::Locked);
    const auto unmute = QByteArray(1, char(2));
    auto pdu = c.request({makeCommand(1, crosspointONo(0, 0), {4, 2}, 1, unmute), makeCommand(2, crosspointONo(1, 0), {4, 2}, 1, unmute),
                          makeCommand(3, crosspointONo(2, 0), {4, 2}, 1, unmute)});
    ASSERT_TRUE(pdu);
    ASSERT_EQ(pdu->responses.size(), 3);
    EXPECT_EQ(pdu->responses[0].status, quint8(Status::Ok));
    EXPECT_EQ(pdu->responses[1].status, quint8(Status::Locked));
    EXPECT_EQ(pdu->responses[2].status, quint8(Status::Ok));
    EXPECT_TRUE(host->crosspoint(0, 0));
    EXPECT_FALSE(host->crosspoint(1, 0));  // a refused command changes nothing
    EXPECT_TRUE(host->crosspoint(2, 0));
}

TEST_F(FaultTest, MalformedResponses)
{
    struct Case {
        Malform kind;
        std::function<bool(const QByteArray &)> check;
    };
    // Each check looks at fixed offsets of a message with one response. The u32 at 3 is the length
    // without the first byte, so a whole message has 1 + length bytes and Short lacks one. Six
    // bytes end inside that field. Byte 7 is the message type. The response starts at 10 with its
    // own size, which WrongSize gives as one more than the bytes left, and its status is byte 18.
    const QList<Case> cases{
        {Malform::Short, [](const QByteArray &b) { return b.size() == 1 + int(Reader(b, 3).u32()) - 1; }},
        {Malform::TooShort, [](const QByteArray &b) { return b.size() == 6; }},
        {Malform::WrongSize, [](const QByteArray &b) { return Reader(b, 10).u32() == quint32(b.size() - 10 + 1); }},
        {Malform::UnknownType, [](const QByteArray &b) { return quint8(b[7]) == 9; }},
        {Malform::BadStatus, [](const QByteArray &b) { return quint8(b[18]) == 15; }},
    };
    SimClient c;
    ASSERT_TRUE(c.open(url()));
    for (const auto &k : cases) {
        c.clearReceived();
        host->faults().malformFor.insert(1, k.kind);
        // Sent without waiting for a matching answer, because the reply cannot be decoded and is
        // examined as raw bytes.
        c.send(encodeCommandPdu({makeCommand(1, 1, {3, 3})}));
        ASSERT_TRUE(c.waitForMessages(1)) << int(k.kind);
        const QByteArray bytes = c.received().first();
        EXPECT_FALSE(decodePdu(bytes).ok) << int(k.kind);
        EXPECT_TRUE(k.check(bytes)) << int(k.kind) << " " << toHex(bytes).toStdString();
    }
    host->faults().malformFor.clear();
    EXPECT_TRUE(c.request({makeCommand(2, 1, {3, 3})}));
}

TEST_F(FaultTest, NonFiniteValues)
{
    SimModule *m = host->module(1);
    SimClient c;
    ASSERT_TRUE(c.open(wsUrl(host->config().address, 65001)));
    // The last argument, 6, comes back as the context of each notification and is the type passed
    // to decodeValue below.
    ASSERT_TRUE(c.request({makeSubscription(1, 1002, {5, 1}, 6)}));
    // The device itself reports NaN and infinity (front panel or a broken sensor).
    m->setValue(1002, Value::ofNumber(std::nan("")));
    m->setValue(1002, Value::ofNumber(-INFINITY));
    ASSERT_TRUE(waitUntil([&] { return c.notifications().size() == 2; }));
    // NaN compares unequal even to itself, so the value is tested with isnan and not with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(decodeValue(6, c.notifications()[0].value)->number));
    EXPECT_TRUE(std::isinf(decodeValue(6, c.notifications()[1].value)->number));
    // A client that sends NaN is refused.
    auto pdu = c.request({makeCommand(2, 1002, {5, 2}, 1, Writer().f32(std::nan("")).data())});
    ASSERT_TRUE(pdu);
    EXPECT_EQ(pdu->responses.first().status, quint8(Status::ParameterOutOfRange));
}

TEST_F(FaultTest, RawBytesAndTextMessages)
{
    SimClient c;
    ASSERT_TRUE(c.open(url()));
    // The client can see the connection open before the host has listed it, and raw bytes sent
    // before then would reach nobody.
    ASSERT_TRUE(waitUntil([&] { return host->connections().size() == 1; }));
    host->sendRaw(QByteArray::fromHex("3B00"));
    ASSERT_TRUE(c.waitForMessages(1));
    EXPECT_EQ(c.received().first(), QByteArray::fromHex("3B00"));
    c.socket().sendTextMessage(QStringLiteral("hello"));
    ASSERT_TRUE(waitUntil([&] { return host->records().size() == 1; }));
    EXPECT_TRUE(host->records().first().text);
    EXPECT_FALSE(host->records().first().decoded.ok);
}

TEST_F(FaultTest, WrongPathIsNotAWebSocket)
{
    SimClient c;
    // The same host and port answer under /v0; only the path differs here.
    EXPECT_FALSE(c.open(QUrl(QStringLiteral("ws://%1:65000/v1").arg(host->config().address.toString())), 2000));
}

}  // namespace
