/*
 * Starts 200 simulated hosts in one process, asks a sample of them for their serial number over
 * WebSocket, then stops them all and checks that the last address no longer takes a connection.
 */
#include "sim_test_util.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace morvi::sim;
using namespace morvi::sim::test;

namespace {

// Many hosts on loopback, each with its own address, port 65000 and
// static-IP port 59282; all stop cleanly.
TEST(Farm, TwoHundredHostsStartAnswerAndStop)
{
    constexpr int kHosts = 200;
    std::vector<std::unique_ptr<SimHost>> hosts;
    for (int i = 0; i < kHosts; ++i) {
        HostConfig c;
        c.address = farmAddress(i, QHostAddress(QStringLiteral("127.78.0.1")));
        c.port = 65000;
        auto h = std::make_unique<SimHost>(c);
        ASSERT_TRUE(h->start()) << h->errorString().toStdString();
        hosts.push_back(std::move(h));
    }
    // Steps of 20 give ten clients, hosts 0 to 180, which keeps the test short while all 200 hosts
    // stay up.
    for (int i = 0; i < kHosts; i += 20) {
        SimClient client;
        ASSERT_TRUE(client.open(QUrl(hosts[i]->url()))) << i;
        auto pdu = client.request({makeCommand(1, 1, {3, 3})});
        ASSERT_TRUE(pdu) << i;
        EXPECT_EQ(readString(pdu->responses.first().params), hosts[i]->serialNumber());
        EXPECT_EQ(hosts[i]->staticIpPort(), 59282);
    }
    // Copied now, because the hosts and their configurations are gone when the probe needs the
    // address.
    const QHostAddress last = hosts.back()->config().address;
    for (auto &h : hosts)
        h->stopAll();
    hosts.clear();
    QTcpSocket probe;
    probe.connectToHost(last, 65000);
    EXPECT_FALSE(probe.waitForConnected(1000));
}

}  // namespace
