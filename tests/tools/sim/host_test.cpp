/*
 * Drives a simulated host over its WebSocket and checks the answers byte by byte, then compares
 * them with the state the host object reports directly. Commands go out through a client opened in
 * the fixture, and changes made on the host object stand for the front panel and must reach
 * subscribers as notifications. Both sides share one thread, so each wait has to run the event
 * loop. A separate test sends HTTP PUT requests to the static-IP port.
 */
#include "sim_test_util.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

using namespace morvi::sim;
using namespace morvi::sim::test;

namespace {

// A running host and one open client for each test. The client is declared after the host and so
// is destroyed before it.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = startHost(hostConfig());
        ASSERT_TRUE(host) << "host did not start";
        ASSERT_TRUE(client.open(QUrl(host->url())));
    }
    // Sends a single command and returns its response, or nothing when no answer came. An error
    // status still counts as a response, so a caller that cares must check it.
    std::optional<Response> one(quint32 target, MethodId m, quint8 n = 0, QByteArray p = {})
    {
        const auto pdu = client.request({makeCommand(++handle, target, m, n, p)});
        if (!pdu || pdu->responses.isEmpty())
            return std::nullopt;
        return pdu->responses.first();
    }
    std::unique_ptr<SimHost> host;
    SimClient client;
    // Counts up before each use, from 101, which keeps these handles apart from the small ones
    // that tests write out themselves.
    quint32 handle = 100;
};

TEST_F(HostTest, MultiCommandPduIsAnsweredByOnePduInCommandOrder)
{
    // Good and bad commands are mixed on purpose: 55555 is no object, and {9, 9} is no method of
    // object 1. Each gets its own error in its own place, and the last command still succeeds
    // after them.
    const QList<Command> cmds{makeCommand(1, crosspointONo(0, 0), {4, 1}), makeCommand(2, 1, {3, 3}), makeCommand(3, 55555, {4, 1}),
                              makeCommand(4, 1, {9, 9}), makeCommand(5, crosspointONo(1, 0), {2, 1})};
    const auto pdu = client.request(cmds);
    ASSERT_TRUE(pdu);
    ASSERT_EQ(pdu->responses.size(), 5);
    const QList<Status> want{Status::Ok, Status::Ok, Status::BadONo, Status::BadMethod, Status::Ok};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pdu->responses[i].handle, quint32(i + 1));
        EXPECT_EQ(pdu->responses[i].status, quint8(want[i])) << i;
    }
    EXPECT_EQ(pdu->responses[0].params, QByteArray(1, char(1)));  // muted
    EXPECT_EQ(readString(pdu->responses[1].params), host->serialNumber());
    // Exactly one response PDU came back.
    int responsePdus = 0;
    // The comparison adds 1 for each response message, so five separate answers would give 5 here.
    for (const auto &b : client.received())
        responsePdus += decodePdu(b).pdu.type == quint8(PduType::Rsp);
    EXPECT_EQ(responsePdus, 1);
}

TEST_F(HostTest, DeviceManagerAnswersIdentity)
{
    auto guid = one(1, {3, 2});
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->params, host->config().modelGuid);
    auto desc = one(1, {3, 6});
    ASSERT_TRUE(desc);
    Reader r(desc->params);
    EXPECT_EQ(r.string().value_or(QString()), QStringLiteral("MORVI"));
    EXPECT_EQ(r.string().value_or(QString()), QStringLiteral("Sim Host"));
    EXPECT_EQ(r.string().value_or(QString()), QStringLiteral("1.0.0"));
    // Three strings and nothing after them: a surplus field would leave bytes unread.
    EXPECT_TRUE(r.atEnd());
    auto role = one(1, {3, 7});
    ASSERT_TRUE(role);
    EXPECT_EQ(readString(role->params), QStringLiteral("MORVI host"));
}

TEST_F(HostTest, RootBlockListsMembersAndPorts)
{
    auto members = one(100, {3, 5});
    ASSERT_TRUE(members);
    Reader r(members->params);
    QList<quint32> oNos;
    // The list is a u16 count, then for each member its u32 number, a u16 count of class fields,
    // that many u16 and one more u16. The loop also stops when the reader fails, so a wrong count
    // cannot keep it running.
    const int n = r.u16();
    for (int i = 0; i < n && r.ok(); ++i) {
        oNos.append(r.u32());
        const int fields = r.u16();
        for (int f = 0; f < fields; ++f)
            r.u16();
        r.u16();
    }
    ASSERT_TRUE(r.ok() && r.atEnd());
    const QList<quint32> want{10000, 20001, 20002, 20003, 20004, 20005, 20006, 30001, 30002, 30003, 30004, 30005, 30006, 40001};
    EXPECT_EQ(oNos, want);  // no phantom power for the restricted inputs 7 and 8

    auto ports = one(100, {2, 5});
    ASSERT_TRUE(ports);
    Reader p(ports->params);
    // Eight inputs and eight outputs. The first entry follows: the object that owns the port, here
    // the block itself, then the direction and the index.
    EXPECT_EQ(p.u16(), 16);
    EXPECT_EQ(p.u32(), 100u);
    EXPECT_EQ(p.u8(), 1);  // input
    EXPECT_EQ(p.u16(), 1);  // index 1

    // Port names are the path labels: written and read back.
    Writer name;
    // A port is named by direction and index, 1 and 3 for input 3, and the new name follows.
    // Reading it back sends the same port without the name.
    name.u8(1).u16(3).string(QStringLiteral("Vocals"));
    ASSERT_TRUE(one(100, {2, 7}, 2, name.data()));
    auto back = one(100, {2, 6}, 1, Writer().u8(1).u16(3).data());
    ASSERT_TRUE(back);
    EXPECT_EQ(readString(back->params), QStringLiteral("Vocals"));
    EXPECT_EQ(host->inputName(3), QStringLiteral("Vocals"));
}

TEST_F(HostTest, MatrixMembersAndValidity)
{
    auto m = one(kMatrixONo, {3, 5});
    ASSERT_TRUE(m);
    Reader r(m->params);
    // The member list starts with its two dimensions, columns first. The numbers then run down a
    // column, so 10101 is followed by 10102.
    const int nX = r.u16(), nY = r.u16();
    EXPECT_EQ(nX, 20);  // 12 module channels + 8 outputs
    EXPECT_EQ(nY, 20);  // 12 module channels + 8 inputs
    EXPECT_EQ(r.u32(), 10101u);
    EXPECT_EQ(r.u32(), 10102u);  // y inner: next row of column 0
    // Restricted inputs 7, 8 (rows 18, 19) are valid in every module column;
    // other inputs miss the last module channel.
    for (int row : {12, 17, 18, 19}) {
        // Rows 0 to 11 are module channels, so row 12 is input 1, row 17 input 6 and row 18 input
        // 7. Column 11 is the last module channel, where only rows 18 and 19 are expected to
        // answer 1.
        auto e = one(crosspointONo(row, 11), {2, 1});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->params, QByteArray(1, char(row >= 18 ? 1 : 0))) << row;
    }
}

TEST_F(HostTest, SlotObjectsReportRolesSerialsAndLabels)
{
    auto role = one(slotONo(3), {1, 5});
    ASSERT_TRUE(role);
    EXPECT_EQ(readString(role->params), QStringLiteral("MORVI slot 3"));
    auto s3 = one(slotONo(3), {5, 1});
    auto s4 = one(slotONo(4), {5, 1});
    auto s2 = one(slotONo(2), {5, 1});
    // Slot 3 holds a double-width module, so slot 4 reports the same serial number. Slot 2 is
    // empty and answers with an empty string, not with an error.
    ASSERT_TRUE(s3 && s4 && s2);
    EXPECT_EQ(readString(s3->params), host->module(3)->serialNumber());
    EXPECT_EQ(readString(s4->params), host->module(3)->serialNumber());  // double width
    EXPECT_EQ(readString(s2->params), QString());
    ASSERT_TRUE(one(slotONo(2), {2, 9}, 1, Writer().string(QStringLiteral("GANG1")).data()));
    auto label = one(slotONo(2), {2, 8});
    ASSERT_TRUE(label);
    EXPECT_EQ(readString(label->params), QStringLiteral("GANG1"));
    EXPECT_EQ(host->slotLabel(2), QStringLiteral("GANG1"));
}

TEST_F(HostTest, NotificationsGoToSubscribersWithTheirOwnContext)
{
    SimClient other, bystander;
    ASSERT_TRUE(other.open(QUrl(host->url())));
    ASSERT_TRUE(bystander.open(QUrl(host->url())));
    const quint32 x = crosspointONo(12, 0);
    ASSERT_TRUE(client.request({makeSubscription(1, x, {4, 1}, 2)}));
    ASSERT_TRUE(other.request({makeSubscription(2, x, {4, 1}, 6)}));
    QList<int> perConnection;
    for (int id : host->connections())
        perConnection.append(int(host->subscriptions(id).size()));
    // Sorted because the order of the connection numbers is not part of the check: the bystander
    // has no subscription, and the two others have one each.
    std::sort(perConnection.begin(), perConnection.end());
    EXPECT_EQ(perConnection, (QList<int>{0, 1, 1}));

    // Unmute from the first client: both subscribers hear it, each in its context.
    ASSERT_TRUE(client.request({makeCommand(3, x, {4, 2}, 1, QByteArray(1, char(2)))}));
    // The two clients are separate connections, so one may hear the change before the other; the
    // checks below need both.
    ASSERT_TRUE(waitUntil([&] { return !client.notifications().isEmpty() && !other.notifications().isEmpty(); }));
    const Notification a = client.notifications().first();
    EXPECT_EQ(a.target, x);
    EXPECT_EQ(a.emitter, x);
    EXPECT_EQ(a.method, (MethodId{4, 1}));
    EXPECT_EQ(a.context, QByteArray(1, char(2)));
    EXPECT_EQ(a.value, QByteArray(1, char(2)));
    const Notification b = other.notifications().first();
    EXPECT_EQ(b.context, QByteArray(1, char(6)));
    // The same state, 2 for unmuted, reaches this client encoded as a number, because it
    // subscribed with context 6 while the first used 2.
    EXPECT_EQ(decodeValue(6, b.value)->number, 2.0);
    EXPECT_TRUE(host->crosspoint(12, 0));

    // Front panel: the change is notified too.
    host->setCrosspoint(12, 0, false);
    ASSERT_TRUE(waitUntil([&] { return client.notifications().size() == 2; }));
    EXPECT_EQ(client.notifications().last().value, QByteArray(1, char(1)));

    // Keep-alive answered, then the bystander still has heard nothing but that.
    bystander.send(encodeKeepAlive(1));
    // Messages on one connection keep their order, so a notification sent to the bystander earlier
    // would have arrived before this answer and be first in the list.
    ASSERT_TRUE(bystander.waitForMessages(1));
    EXPECT_EQ(bystander.received().first(), encodeKeepAlive(1));
    EXPECT_TRUE(bystander.notifications().isEmpty());
}

TEST_F(HostTest, FrontPanelChangesAreNotified)
{
    struct Case {
        quint32 oNo;
        MethodId method;
        quint8 context;
        std::function<void()> change;
        QByteArray value;
    };
    // The changes run in this order on one host and add up; the checks after the loop look at the
    // final state. Each row gives the object, its method, the context to subscribe with, the
    // change, and the exact bytes expected.
    const QList<Case> cases{
        {phantomONo(1), {4, 1}, 2, [&] { host->setPhantom(1, true); }, QByteArray(1, char(2))},
        {kIdentifyONo, {5, 1}, 1, [&] { host->setIdentify(true); }, QByteArray(1, char(1))},
        {slotONo(6),
         {5, 1},
         4,
         [&] { host->insertModule(6, *modulePreset(QStringLiteral("channel"))); },
         Writer().string(host->serialNumber() + QStringLiteral("-M6")).data()},
        {slotONo(1), {5, 1}, 4, [&] { host->removeModule(1); }, Writer().string(QString()).data()},
    };
    quint32 h = 1;
    for (const auto &c : cases) {
        // Without this, the first notification found would be the one from the case before.
        // Earlier subscriptions stay active, so the emitter is checked too.
        client.clearReceived();
        ASSERT_TRUE(client.request({makeSubscription(h++, c.oNo, c.method, c.context)}));
        c.change();
        ASSERT_TRUE(waitUntil([&] { return !client.notifications().isEmpty(); })) << c.oNo;
        const Notification n = client.notifications().first();
        EXPECT_EQ(n.emitter, c.oNo);
        EXPECT_EQ(n.method, c.method);
        EXPECT_EQ(n.value, c.value) << c.oNo;
    }
    EXPECT_TRUE(host->phantom(1));
    EXPECT_TRUE(host->identify());
    EXPECT_EQ(host->module(1), nullptr);
    ASSERT_NE(host->module(6), nullptr);
    // The inserted module must be reachable, not merely listed: slot 6 listens on port 65006.
    SimClient m6;
    EXPECT_TRUE(m6.open(wsUrl(host->config().address, 65006)));
}

TEST_F(HostTest, RecordsEveryPduWithTime)
{
    client.send(encodeKeepAlive(5));
    ASSERT_TRUE(one(1, {3, 3}));
    client.send(QByteArray::fromHex("3B0000"));  // malformed: recorded, not answered
    ASSERT_TRUE(waitUntil([&] { return host->records().size() == 3; }));
    const auto recs = host->records();
    EXPECT_EQ(recs[0].decoded.pdu.type, quint8(PduType::KeepAlive));
    EXPECT_EQ(recs[1].decoded.pdu.commands.first().target, 1u);
    EXPECT_FALSE(recs[2].decoded.ok);
    EXPECT_EQ(recs[2].bytes, QByteArray::fromHex("3B0000"));
    // Not strictly less, since messages can arrive within the same millisecond.
    EXPECT_LE(recs[0].elapsedMs, recs[2].elapsedMs);
    EXPECT_TRUE(recs[0].time.isValid());
    EXPECT_EQ(recs[1].port, 65000);
    // Only the request from `one` is a command to object 1; the keep-alive and the malformed
    // message are recorded but do not count.
    EXPECT_EQ(host->commands(1).size(), 1);
}

TEST(StaticIp, PutIsRecordedAndAnsweredWithTheConfiguredStatus)
{
    auto host = startHost(hostConfig({}));
    ASSERT_TRUE(host);
    QNetworkAccessManager nam;
    // A proxy set on the machine could otherwise take the request to the loopback address.
    nam.setProxy(QNetworkProxy::NoProxy);
    // Sends one PUT, runs the event loop until the reply is finished and returns the HTTP status.
    // Without an HTTP answer the attribute is unset and the result is 0, which matches no expected
    // status.
    auto put = [&](const QByteArray &body) {
        QNetworkRequest req(QUrl(QStringLiteral("http://%1:59282/static-ip").arg(host->config().address.toString())));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
        QNetworkReply *reply = nam.put(req, body);
        waitUntil([&] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    EXPECT_EQ(put("192.168.1.50"), 200);
    host->setStaticIpStatus(500);
    EXPECT_EQ(put("10.0.0.9"), 500);
    // The body of the request answered with 500 is in the list as well: recording does not depend
    // on the status sent back.
    EXPECT_EQ(host->staticIpBodies(), (QList<QByteArray>{"192.168.1.50", "10.0.0.9"}));
}

}  // namespace
