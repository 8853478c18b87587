/*
 * Runs host connections, module connections and the WebSocketService they hold against simulated
 * devices on loopback addresses. A typical test starts a device, gives a connection its address
 * and shortened timings, drives the initialize and close coroutines with runTask, then lets the
 * event loop turn with spin or waitUntil until callbacks, recorded frames or log lines show the
 * result. Callback counters are captured by reference and so are declared before the connection
 * that uses them. Module simulators listen one port above a testPort number, which lets one test
 * run a host and a module side by side.
 */
#include "async/framed_reads.h"
#include "core/log/log_capture.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"
#include "libmorvi/infrastructure/websocket/web_socket_service.h"
#include "sim/sim_host.h"
#include "sim/sim_module.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// A port of this process's own, ending in 0, away from other test programs.
quint16 testPort(int n)
{
    // The sum has to fit 16 bits: with the largest remainder and n = 9 it is 30000 + 1499 * 20 +
    // 90 = 60070, still below 65535 with the module's extra 1.
    return quint16(30000 + (::getpid() % 1500) * 20 + n * 10);
}

// Connection timings cut short, handed to each connection.
ConnectionSettings shortTimings()
{
    ConnectionSettings s;
    // The values depend on one another. The host's 150 ms keep-alive period is well inside its 400
    // ms receive time-out, so an answering host is not taken for silent, and the tests' spins are
    // chosen around these figures. Changing one means checking the waits below.
    s.readyTimeout = 300ms;
    s.closeTimeout = 300ms;
    s.hostKeepAlivePeriod = 150ms;
    s.hostReceiveTimeout = 400ms;
    s.moduleKeepAlivePeriod = 100ms;
    return s;
}

std::unique_ptr<morvi::sim::SimHost> startHost(quint16 port, QString address = "127.0.0.2")
{
    morvi::sim::HostConfig config;
    config.address = QHostAddress(address);
    config.port = port;
    config.staticIpPort = -1;
    auto host = std::make_unique<morvi::sim::SimHost>(config);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. A failed start is therefore recorded and the test
    // goes on with the host.
    EXPECT_TRUE(host->start());
    return host;
}

// Counts the records that equal the given bytes exactly; a frame that differs in one byte, such as
// the last one of the host and module keep-alives, adds nothing.
int keepAlives(const morvi::sim::SimDevice &device, const QByteArray &bytes)
{
    int n = 0;
    for (const auto &r : device.records())
        n += r.bytes == bytes;
    return n;
}

}  // namespace

TEST(DeviceUrl, TextForm)
{
    EXPECT_EQ(deviceUrl("127.0.0.2", 65000), "ws://127.0.0.2:65000/v0");
    // An IPv6 address comes with its brackets and zone already in place and goes into the URL
    // unchanged; the percent sign is not escaped.
    EXPECT_EQ(deviceUrl("[fe80::1%eth0]", 65003), "ws://[fe80::1%eth0]:65003/v0");
}

TEST(HostConnection, SendsTheKeepAliveEveryPeriodAfterReady)
{
    const ConnectionSettings timings = shortTimings();
    auto host = startHost(testPort(0));
    int closes = 0;
    HostConnectionRepositoryWebSocket conn(
        "127.0.0.2", testPort(0), [&] { ++closes; }, {}, timings);
    runTask(conn.initialize());
    EXPECT_EQ(conn.url(), QStringLiteral("ws://127.0.0.2:%1/v0").arg(testPort(0)));
    const auto expected = QByteArray::fromHex("3B00000000000B0400010005");
    // Stays under the 150 ms period, so a keep-alive seen by now would have been sent on becoming
    // ready and not by the timer.
    spin(100ms);
    EXPECT_EQ(keepAlives(*host, expected), 0);  // nothing at once
    // Two are needed to show that the timer repeats; a single one could come from a one-shot.
    ASSERT_TRUE(waitUntil([&] { return keepAlives(*host, expected) >= 2; }, 2s));
    runTask(conn.close());
    // The second close must return normally and leave the callback count at one.
    runTask(conn.close());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(conn.isClosed());
}

TEST(HostConnection, ASilentHostIsClosedAfterTheReceiveTimeoutAndTrafficRearmsIt)
{
    const ConnectionSettings timings = shortTimings();
    auto host = startHost(testPort(1));
    // With the replies off, the only keep-alive traffic from the host is what the loop below sends
    // by hand.
    host->faults().keepAliveReply = false;
    int closes = 0;
    HostConnectionRepositoryWebSocket conn(
        "127.0.0.2", testPort(1), [&] { ++closes; }, {}, timings);
    runTask(conn.initialize());
    // Traffic from the host keeps it open past one time-out.
    for (int i = 0; i < 4; ++i) {
        // Four rounds take about 800 ms, twice the 400 ms time-out, while each gap is only half of
        // it. A timer that was not rearmed by incoming frames would have closed the connection
        // around the second round.
        spin(200ms);
        host->sendRaw(QByteArray::fromHex("3B00000000000B0400010005"));
    }
    EXPECT_EQ(closes, 0);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 3s));
    // Awaited apart from the callback, so the test does not depend on whether the callback or the
    // closed state comes first.
    ASSERT_TRUE(waitUntil([&] { return conn.isClosed(); }, 2s));
    EXPECT_FALSE(conn.heartbeat()->isSending());
}

// A refused connection is passed on to the caller, who logs it: neither the
// connection nor its service adds a line of its own.
TEST(HostConnection, ARefusedConnectionIsPassedOnWithoutALineOfItsOwn)
{
    const ConnectionSettings timings = shortTimings();
    // Captures from before the connection is constructed, so a line written by the constructor
    // would be caught too.
    LogCapture log;
    HostConnectionRepositoryWebSocket conn("127.0.0.2", testPort(3), {}, {}, timings);  // nothing listens
    EXPECT_THROW(runTask(conn.initialize()), WebSocketConnectError);
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST(HostConnection, TheEndOfTheStreamRunsTheErrorCallback)
{
    const ConnectionSettings timings = shortTimings();
    auto host = startHost(testPort(2));
    int ended = 0;
    // The end of the stream is reported through the fourth argument; the third, the close callback
    // counted in the tests above, is left empty here.
    HostConnectionRepositoryWebSocket conn(
        "127.0.0.2", testPort(2), {}, [&] { ++ended; }, timings);
    runTask(conn.initialize());
    host->closeConnections();
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }, 3s));
    runTask(conn.close());
}

TEST(WebSocketService, AHostThatNeverFinishesTheHandshakeFailsAfterThreeAttempts)
{
    const ConnectionSettings timings = shortTimings();
    QTcpServer silent;  // accepts TCP, never answers the upgrade
    ASSERT_TRUE(silent.listen(QHostAddress("127.0.0.3"), testPort(3)));
    LogCapture log;
    const QString url = QStringLiteral("ws://127.0.0.3:%1/v0").arg(testPort(3));
    WebSocketService service(url, 3, 3, {}, timings);
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(runTask(service.initialize()), WebSocketConnectError);
    // Read before the log check so that only initialize is timed. The lower bound works out at 990
    // ms; two attempts with one pause would take about 670 ms and fail it.
    const auto elapsed = t.elapsed();
    // Its caller tells the failure: the attempts write nothing of their own.
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join("\n").toStdString();
    // Three ready waits and two pauses: a figure to look at, loosely bounded.
    EXPECT_GE(elapsed, 3 * 300 + 2 * 70 - 50);
}

TEST(WebSocketService, MalformedUrlAndRefusedPortFailWithoutALineOfTheirOwn)
{
    const ConnectionSettings timings = shortTimings();
    for (const QString &url : {QStringLiteral("ws//nowhere"), QStringLiteral("ws://127.0.0.4:%1/v0").arg(testPort(4))}) {
        // A fresh capture for each URL keeps one round's lines out of the next.
        LogCapture log;
        WebSocketService service(url, 3, 3, {}, timings);
        EXPECT_THROW(runTask(service.initialize()), WebSocketConnectError) << url.toStdString();
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join("\n").toStdString();
    }
}

TEST(WebSocketService, SendingWithoutAChannelIsAStateError)
{
    const ConnectionSettings timings = shortTimings();
    auto host = startHost(testPort(5));
    WebSocketService service(QStringLiteral("ws://127.0.0.2:%1/v0").arg(testPort(5)), 3, 3, {}, timings);
    try {
        service.add("x");
        // FAIL records the failure and returns; it does not throw, so the handler below cannot
        // swallow it. An exception of another type leaves the test body and fails it as well.
        FAIL();
    } catch (const WebSocketStateError &e) {
        EXPECT_STREQ(e.what(), "WebSocketService.add() called before initialize().");
    }
    runTask(service.initialize());
    EXPECT_NO_THROW(service.add(QByteArray::fromHex("3B00000000000B0400010005")));
    runTask(service.close());
    // After close the service is back in the state it had before initialize: add and the channel
    // accessor both throw, while dataStream can still be asked and says it is closed.
    EXPECT_THROW(service.add("x"), WebSocketStateError);
    EXPECT_THROW(service.webSocketChannel(), WebSocketStateError);
    EXPECT_TRUE(service.dataStream().isClosed());
}

TEST(ModuleConnection, KeepAliveEverySecondWithHeartBeatTimeOneAndCloseIsIdempotent)
{
    const ConnectionSettings timings = shortTimings();
    morvi::sim::SimModule module(morvi::sim::ModuleConfig{}, 1);
    ASSERT_TRUE(module.start(QHostAddress("127.0.0.2"), testPort(6) + 1));
    ModuleConnectionRepositoryWebsocket conn("127.0.0.2", testPort(6) + 1, 1, timings);
    runTask(conn.initialize());
    const auto expected = QByteArray::fromHex("3B00000000000B0400010001");
    ASSERT_TRUE(waitUntil([&] { return keepAlives(module, expected) >= 2; }, 2s));
    runTask(conn.close());
    runTask(conn.close());
    // Counted after close, so keep-alives already recorded do not matter; the count only has to
    // stand still over the next 300 ms, three module periods.
    const int sent = keepAlives(module, expected);
    spin(300ms);
    EXPECT_EQ(keepAlives(module, expected), sent);
    EXPECT_FALSE(conn.heartbeat()->isSending());
}

// A keep-alive is handed to the kernel in the tick that sends it, not left
// for the socket's writable event in a later turn: a heartbeat of the same
// period that joined after the connection runs right after it in that turn.
TEST(ModuleConnection, AKeepAliveIsWrittenInTheTickThatSendsIt)
{
    const ConnectionSettings timings = shortTimings();
    morvi::sim::SimModule module(morvi::sim::ModuleConfig{}, 1);
    ASSERT_TRUE(module.start(QHostAddress("127.0.0.2"), testPort(7) + 1));
    ModuleConnectionRepositoryWebsocket conn("127.0.0.2", testPort(7) + 1, 1, timings);
    runTask(conn.initialize());
    DeviceWebSocket *socket = conn.webSocketService().webSocketChannel();
    std::vector<qint64> pending;
    // Started after the connection's own heartbeat and with the same period, the probe samples the
    // socket right after a keep-alive. A non-zero bytesToWrite would mean that the frame was still
    // in Qt's buffer.
    Heartbeat probe(
        timings.moduleKeepAlivePeriod, 1s, [&] { pending.push_back(socket->bytesToWrite()); }, std::function<void()>{});
    probe.resetPeriodicSendTimer();
    ASSERT_TRUE(waitUntil([&] { return pending.size() >= 3; }, 5s));
    // Comparing with a vector of zeros of the same length checks each sample and prints them all
    // on failure.
    EXPECT_EQ(pending, std::vector<qint64>(pending.size(), 0));
    // Without this the zeros above would also hold if no keep-alive had been sent at all.
    EXPECT_GE(keepAlives(module, QByteArray::fromHex("3B00000000000B0400010001")), 1);
    runTask(conn.close());
}

// However an established module connection ends without close(), its owner
// hears of it once; close() itself is no end to report.
TEST(ModuleConnection, AnEndedConnectionIsReportedOnce)
{
    const ConnectionSettings timings = shortTimings();
    auto cases = morvi::sim::connectionEnds();
    // The empty function marks the case in which the test itself calls close; the branch below
    // tells it from the ends caused by the device.
    cases.append(morvi::sim::ConnectionEnd{"closed by its owner", {}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        morvi::sim::SimModule module(morvi::sim::ModuleConfig{}, 1);
        ASSERT_TRUE(module.start(QHostAddress("127.0.0.4"), testPort(1) + 1));
        int ended = 0;
        ModuleConnectionRepositoryWebsocket conn("127.0.0.4", testPort(1) + 1, 1, timings, [&] { ++ended; });
        runTask(conn.initialize());
        // The client may be ready before the simulator lists the connection; ending it too early
        // could find nothing to end.
        ASSERT_TRUE(waitUntil([&] { return module.connections().size() == 1; }, 2s));
        if (c.end) {
            c.end(module);
            // Waits for at least one report, not exactly one, so that a second report, including
            // one set off by the close that follows, shows in the count afterwards.
            EXPECT_TRUE(waitUntil([&] { return ended > 0; }, 5s));
            runTask(conn.close());
            EXPECT_EQ(ended, 1);
        } else {
            runTask(conn.close());
            // Waiting until the module has seen the connection go gives a wrong report time to
            // arrive before the count is checked.
            EXPECT_TRUE(waitUntil([&] { return module.connections().isEmpty(); }, 2s));
            EXPECT_EQ(ended, 0);
        }
    }
}

// A device's socket is read in frames while connected (a module's carries its
// meters; a host's stays out of the loop's poll array), and no more once it
// ended, however it ended (its descriptor may be reused).
TEST(ModuleConnection, ItsSocketIsReadInFramesWhileConnected)
{
    const ConnectionSettings timings = shortTimings();
    auto cases = morvi::sim::connectionEnds();
    cases.append(morvi::sim::ConnectionEnd{"closed by its owner", {}});
    auto host = startHost(testPort(9), "127.0.0.5");
    HostConnectionRepositoryWebSocket hostConn("127.0.0.5", testPort(9), {}, {}, timings);
    runTask(hostConn.initialize());
    const auto descriptorOf = [](WebSocketService &service) { return service.webSocketChannel()->socketDescriptor(); };
    // The number is copied while the connection is up, since webSocketChannel() throws once the
    // service is closed and the checks after the end still need it.
    const int hostFd = descriptorOf(hostConn.webSocketService());
    ASSERT_GE(hostFd, 0);
    EXPECT_TRUE(morvi::readsInFrames(hostFd));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        morvi::sim::SimModule module(morvi::sim::ModuleConfig{}, 1);
        ASSERT_TRUE(module.start(QHostAddress("127.0.0.5"), testPort(9) + 1));
        int ended = 0;
        ModuleConnectionRepositoryWebsocket conn("127.0.0.5", testPort(9) + 1, 1, timings, [&] { ++ended; });
        runTask(conn.initialize());
        const int fd = descriptorOf(conn.webSocketService());
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(morvi::readsInFrames(fd));
        if (c.end) {
            c.end(module);
            ASSERT_TRUE(waitUntil([&] { return ended > 0; }, 5s));
            // Checked before close() is called, so the ending itself has to take the descriptor
            // out. A number left behind could be given to the next round's socket and make its
            // check pass for the wrong reason.
            EXPECT_FALSE(morvi::readsInFrames(fd));
        }
        runTask(conn.close());
        EXPECT_FALSE(morvi::readsInFrames(fd));
    }
    // The host connection stays open through all the module rounds and is closed last, so its own
    // removal is checked separately.
    runTask(hostConn.close());
    EXPECT_FALSE(morvi::readsInFrames(hostFd));
}

TEST(Connections, SecondInitializeNamesTheField)
{
    const ConnectionSettings timings = shortTimings();
    auto host = startHost(testPort(7));
    HostConnectionRepositoryWebSocket conn("127.0.0.2", testPort(7), {}, {}, timings);
    runTask(conn.initialize());
    try {
        runTask(conn.initialize());
        FAIL();
    } catch (const std::logic_error &e) {
        // Only the field's name is looked for, which leaves the rest of the message free to
        // change.
        EXPECT_NE(std::string(e.what()).find("webSocketService"), std::string::npos);
    }
    runTask(conn.close());
}

namespace {
// Starts initialize, closes during the held handshake and reports how
// initialize ended: "closed", "other: ..." or "success".
template<typename Connection>
std::string closeWhileConnecting(Connection &conn)
{
    // Empty means that initialize has not ended yet; each way out of the coroutine sets a
    // non-empty text, which the wait below relies on.
    std::string outcome;
    // The coroutine reaches its captures through this lambda object, so the lambda is a named
    // local and the function waits for the outcome before it returns.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await conn.initialize();
            outcome = "success";
        } catch (const WebSocketClosedError &) {
            outcome = "closed";
        } catch (const std::exception &e) {
            outcome = std::string("other: ") + e.what();
        }
    };
    // Spawned instead of run to its end, because close has to be called while initialize is still
    // suspended.
    morvi::spawn(run(), "closeWhileConnecting");
    spin(100ms);
    runTask(conn.close());
    EXPECT_TRUE(waitUntil([&] { return !outcome.empty(); }, 5s));
    return outcome;
}
}  // namespace

// A close while the connection is still being made ends the attempt at once:
// initialize fails as closed, nothing is retried and no socket stays open.
TEST(Connections, CloseWhileConnectingFailsInitializeAndLeavesNoSocket)
{
    ConnectionSettings timings = shortTimings();
    // Long enough that the close, made after about 100 ms, falls well inside the first ready wait;
    // an attempt that merely timed out would end much later.
    timings.readyTimeout = 1000ms;
    // Leaves attempts to spare, so a close wrongly treated as a failed try would lead to another
    // connection.
    timings.attempts = 3;
    for (const bool isHost : {true, false}) {
        SCOPED_TRACE(isHost ? "host connection" : "module connection");
        auto host = startHost(testPort(8));
        host->server()->setHoldHandshakes(true);
        LogCapture log;
        std::string outcome;
        if (isHost) {
            HostConnectionRepositoryWebSocket conn("127.0.0.2", testPort(8), {}, {}, timings);
            outcome = closeWhileConnecting(conn);
            // No heartbeat exists because initialize did not get through, unlike a connection that
            // was once ready, whose heartbeat remains but no longer sends.
            EXPECT_EQ(conn.heartbeat(), nullptr);
        } else {
            // Dials the host simulator as well: the handshake is held, so no device frames are
            // exchanged and one server does for both kinds.
            ModuleConnectionRepositoryWebsocket conn("127.0.0.2", testPort(8), 1, timings);
            outcome = closeWhileConnecting(conn);
            EXPECT_EQ(conn.heartbeat(), nullptr);
        }
        EXPECT_EQ(outcome, "closed");
        spin(1200ms);  // past the ready wait the attempt would have run out
        // A retry would have been accepted as a second held socket by now.
        EXPECT_EQ(host->server()->heldSocketsAccepted(), 1);
        EXPECT_TRUE(waitUntil([&] { return host->server()->heldSocketCount() == 0; }, 2s));
        for (const auto &w : log.messages(LogLevel::warning))
            EXPECT_FALSE(w.contains(QStringLiteral("retrying"))) << w.toStdString();
    }
}

// Each way a connection fails carries its kind through the retry loop.
TEST(WebSocketService, EachFailureCarriesItsKind)
{
    const ConnectionSettings timings = shortTimings();
    QTcpServer silent;  // accepts TCP, never answers the upgrade
    ASSERT_TRUE(silent.listen(QHostAddress("127.0.0.3"), testPort(9)));
    const struct {
        const char *name;
        QString url;
        TransportFailureKind kind;
    } cases[] = {
        {"malformed URL", QStringLiteral("ws//nowhere"), TransportFailureKind::protocol},
        {"nobody listening", QStringLiteral("ws://127.0.0.4:%1/v0").arg(testPort(9)), TransportFailureKind::refused},
        {"handshake never answered", QStringLiteral("ws://127.0.0.3:%1/v0").arg(testPort(9)), TransportFailureKind::timeout},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        WebSocketService service(c.url, 2, 3, {}, timings);
        // Keeps the exception beyond the catch block, whatever its type, because
        // transportFailureKind works on an exception_ptr; one that is still null means initialize
        // succeeded.
        std::exception_ptr error;
        try {
            runTask(service.initialize());
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(transportFailureKind(error), c.kind);
    }
    // The closed kind has no row in the table, as it takes a close during connecting, so it is
    // checked on an exception made by hand.
    EXPECT_EQ(transportFailureKind(std::make_exception_ptr(WebSocketClosedError("closed"))), TransportFailureKind::closed);
    // An exception from elsewhere gives no kind at all instead of falling back to one of the known
    // ones.
    EXPECT_EQ(transportFailureKind(std::make_exception_ptr(std::runtime_error("other"))), std::nullopt);
}
