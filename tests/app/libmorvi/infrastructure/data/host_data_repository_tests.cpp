/*
 * Runs the WebSocket host repository against a simulated host in the same process, on a loopback
 * address and port picked by the test's number. HostFixture starts the sim, connects, and builds
 * the repository on the connection's service; fault tests mostly run initialize() first, so that
 * its reads are answered before the sim starts to drop, delay or garble. Requests run as
 * coroutines whose end is caught in an Outcome or a list of names while the test turns the event
 * loop. pendingCount() is the recurring check that no request is left behind. The rest covers
 * plain HTTP, the restricted-port rule and a long run.
 */
#include "data_test_support.h"

#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/log/log_capture.h"
#include "libmorvi/infrastructure/data/device_http.h"
#include "libmorvi/infrastructure/data/host_data_repository.h"
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"
#include "sim/sim_host.h"
#include "support/run_task.h"

#include <QFile>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using namespace morvi::sim;
using data_test::shortTimings;
using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Holds one sim, one connection and one repository for a test. The close callback captures this,
// so the fixture must stay where it was built; its unique_ptr members and its own destructor rule
// out copying and moving.
struct HostFixture {
    std::unique_ptr<SimHost> sim;
    int closes = 0;
    std::unique_ptr<HostConnectionRepositoryWebSocket> connection;
    std::unique_ptr<HostDataRepositoryWebSocket> repo;

    // The order is fixed: the sim must listen before the connection is initialized, and the
    // repository needs the service of a connection that is up. A sim that cannot start throws,
    // because a fatal gtest assertion cannot be used in a constructor.
    explicit HostFixture(int n, HostConfig config = {}, ConnectionSettings timings = {})
    {
        const QString address = data_test::address(n);
        config.address = QHostAddress(address);
        config.port = data_test::port(n);
        sim = std::make_unique<SimHost>(config);
        if (!sim->start())
            throw std::runtime_error(sim->errorString().toStdString());
        connection = std::make_unique<HostConnectionRepositoryWebSocket>(
            address, config.port, [this] { ++closes; }, std::function<void()>{}, timings);
        runTask(connection->initialize());
        repo = std::make_unique<HostDataRepositoryWebSocket>(address, config.port, connection->webSocketService());
    }
    // The repository goes before the connection whose service it uses. Some tests have already
    // closed the connection or reset the repository themselves, so both steps may run a second
    // time.
    ~HostFixture()
    {
        repo.reset();
        runTask(connection->close());
    }
    // Requests made through this object go out by the repository's own send function, so they
    // count in pendingCount() like those sent directly.
    AES70Get get() const { return AES70Get(repo->sendFunction()); }
};

// Records when a task ends, in the order tasks end.
template<typename T>
QCoro::Task<> recordEnd(QCoro::Task<T> task, QString name, std::shared_ptr<QStringList> ends)
{
    // A QCoro task starts at once and runs on when its handle is dropped, so callers ignore the
    // returned task. The parameters are taken by value and live in the coroutine's frame; catching
    // everything keeps a failure from vanishing in a task nobody awaits.
    try {
        co_await task;
        ends->append(name);
    } catch (...) {
        ends->append(name + QStringLiteral(" failed"));
    }
}

// Where a request started in the background leaves its end. After done turns true, either message
// holds the response or error is set.
struct Outcome {
    bool done = false;
    QByteArray message;
    std::exception_ptr error;
};

// Starts a request without waiting for it. The task and the shared Outcome are parameters by
// value, so they outlive the calling statement; done is set last, after the message or the error
// is in place.
QCoro::Task<> into(QCoro::Task<QByteArray> task, std::shared_ptr<Outcome> out)
{
    try {
        out->message = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Rethrows the error to learn its type, as an exception_ptr cannot be looked into otherwise. The
// tests here expect transport, so the serializeCommand returned for a foreign exception makes
// their comparison fail. The pointer must not be null, since rethrowing a null one is undefined.
OcpExceptionCategory categoryOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OcpException &e) {
        return e.category;
    } catch (...) {
    }
    return OcpExceptionCategory::serializeCommand;
}

// The handle goes into the bytes here and is passed to send() once more as the key of the pending
// request, so the two must be equal for the response to find it. Handles from 900001 up are picked
// by the tests, which lets them build matching responses by hand.
QByteArray commandPdu(quint32 handle, quint32 target)
{
    Command c;
    c.handle = handle;
    c.target = target;
    c.method = MethodId{3, 3};
    return encodeCommandPdu({c});
}

// The value is written as a 32-bit float. Figures such as 1.5 or 2.5 are exact in that form, so
// the tests can compare them as doubles without a tolerance. The context byte 6 goes with float
// values; a test that needs another kind overwrites context and value.
Notification floatNotification(quint32 target, double value)
{
    Notification n;
    n.target = target;
    n.method = MethodId{5, 1};
    n.context = QByteArray(1, char(6));
    n.emitter = target;
    n.propertyId = MethodId{4, 1};
    n.value = Writer().f32(value).data();
    return n;
}

}  // namespace

TEST(HostDataRepository, InitializeReadsInOrderAndBuildsTheHost)
{
    HostFixture f(0);
    const libmorvi::Host host = runTask(f.repo->initialize());

    // The five first reads go out together, then the valid matrix, the model
    // description and the identification state.
    QList<QPair<quint32, QString>> seen;
    for (const auto &c : f.sim->commands())
        seen.append({c.target, QStringLiteral("%1.%2").arg(c.method.level).arg(c.method.index)});
    // Five first reads, at least one crosspoint and the last two make eight. Asserting this keeps
    // the index arithmetic below within the list.
    ASSERT_GE(seen.size(), 8);
    const QList<QPair<quint32, QString>> first{{10000, "3.5"}, {100, "2.5"}, {100, "3.5"}, {1, "3.3"}, {1, "3.2"}};
    EXPECT_EQ(seen.mid(0, 5), first);
    // The number of crosspoint reads depends on the sim's matrix, so the loop takes whatever lies
    // between the first five commands and the last two and checks the method alone.
    for (qsizetype i = 5; i < seen.size() - 2; ++i)
        EXPECT_EQ(seen[i].second, "2.1") << i;
    EXPECT_EQ(seen[seen.size() - 2], (QPair<quint32, QString>{1, "3.6"}));
    EXPECT_EQ(seen.last(), (QPair<quint32, QString>{40001, "4.1"}));

    EXPECT_EQ(host.slotMembers, (QList<int>{20001, 20002, 20003, 20004, 20005, 20006}));
    EXPECT_EQ(host.serialNumber, f.sim->serialNumber());
    EXPECT_EQ(host.modelDescription, libmorvi::ModelDescription("MORVI", "Sim Host", "1.0.0"));
    EXPECT_EQ(host.guid, libmorvi::GUID({0, 0, 0x1D}, {0, 0, 1, 0}, {0}));
    EXPECT_EQ(host.ports.size(), 16);
    // With six slots, port 1 reads row 12, so ports 7 and 8 belong to rows 18 and 19; the
    // RestrictedPorts test below works through the rule.
    EXPECT_EQ(host.restrictedPorts, (QList<int>{7, 8}));
    EXPECT_EQ(host.matrixMembers.size(), f.sim->rows());
    EXPECT_EQ(host.matrixMembers[0][0], 10101u);
    EXPECT_EQ(host.validMatrix.size(), f.sim->rows());
    EXPECT_TRUE(host.validMatrixRead);
    EXPECT_FALSE(host.identificationState);
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

// A crosspoint whose validity answers an error leaves the valid matrix
// unread, not the crosspoint taken as absent; the rest of the host is had.
TEST(HostDataRepository, AValidMatrixNotReadWholeIsToldAndTheHostStillBuilt)
{
    HostFixture f(0);
    // One failing crosspoint is enough to leave the whole matrix empty instead of partly filled,
    // and validMatrixRead is what tells this from a matrix that was read.
    f.sim->faults().statusFor.insert(morvi::sim::crosspointONo(12, 0), morvi::sim::Status::DeviceError);
    const libmorvi::Host host = runTask(f.repo->initialize());
    EXPECT_FALSE(host.validMatrixRead);
    EXPECT_TRUE(host.validMatrix.isEmpty());
    EXPECT_EQ(host.serialNumber, f.sim->serialNumber());
    EXPECT_EQ(host.matrixMembers.size(), f.sim->rows());
}

// A host may answer any count up to 65535 honestly; beyond the bound the
// app would build and route that many paths.
TEST(HostDataRepository, PortCountsOverTheBoundAreRefused)
{
    const int bound = HostDataRepositoryBase::kMaxPorts;
    // The bound itself must pass and one more must fail; 65535 is the largest count a 16-bit field
    // can hold.
    for (const int count : {bound, bound + 1, 65535}) {
        SCOPED_TRACE(count);
        HostConfig config;
        // Alternating the mode and raising the id every second port keeps each pair distinct: i =
        // 0 gives mode 1, id 1; i = 1 gives mode 2, id 1; i = 2 gives mode 1, id 2. The last id,
        // 65534 / 2 + 1 = 32768, still fits into 16 bits.
        for (int i = 0; i < count; ++i)
            config.ports.append(PortConfig{quint8(i % 2 ? 2 : 1), quint16(i / 2 + 1), {}, 100});
        HostFixture f(1, config);
        if (count <= bound) {
            EXPECT_EQ(runTask(f.repo->initialize()).ports.size(), count);
            continue;
        }
        try {
            runTask(f.repo->initialize());
            // ADD_FAILURE does not leave the test, so the remaining counts are still tried.
            ADD_FAILURE() << "taken";
        } catch (const DeviceDataError &e) {
            // The bound is spelled out as 1024 in the expected text, so a change of kMaxPorts has
            // to be carried over here.
            EXPECT_EQ(std::string(e.what()), "the host reports " + std::to_string(count) + " ports, more than the 1024 taken");
        } catch (const OcpException &e) {
            // 65535 ports (9 bytes each) are more than a device's message may
            // hold: the connection ends as on any protocol fault.
            EXPECT_GT(count * 9, WebSocketFrameReader::maxMessageSize);
            EXPECT_EQ(e.category, OcpExceptionCategory::transport);
            EXPECT_NE(std::string(e.what()).find("connection error: the device sent a message over"), std::string::npos) << e.what();
        }
        EXPECT_EQ(f.repo->pendingCount(), 0);
    }
}

TEST(HostDataRepository, TwoRequestsCompleteInTheOrderTheirResponsesArrive)
{
    HostFixture f(1);
    runTask(f.repo->initialize());
    // The delay is keyed by object number. The serial number is read from object 1 and the member
    // list from another, so the request sent first is answered last.
    f.sim->faults().delayFor.insert(1, 300);
    auto ends = std::make_shared<QStringList>();
    recordEnd(f.get().getSerialNumber(), "serial", ends);
    recordEnd(f.get().getHostMembers(), "members", ends);
    ASSERT_TRUE(waitUntil([&] { return ends->size() == 2; }, 5s));
    EXPECT_EQ(*ends, (QStringList{"members", "serial"}));
    f.sim->faults().delayFor.clear();
    // Both requests are repeated without the delay to show that the overtaking left no answer
    // assigned to the wrong request.
    EXPECT_EQ(runTask(f.get().getSerialNumber()), f.sim->serialNumber());
    EXPECT_TRUE(runTask(f.get().getHostMembers()).contains(20001));
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

TEST(HostDataRepository, AMultiResponsePduCompletesOnlyItsFirstHandlesRequestAndCloseFailsTheRest)
{
    HostFixture f(2);
    runTask(f.repo->initialize());
    // Commands to object 777 are recorded by the sim but not answered, so both requests stay
    // pending until the test sends a response of its own.
    f.sim->faults().dropFor.insert(777);
    auto a = std::make_shared<Outcome>();
    auto b = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900001, 777), 900001), a);
    into(f.repo->send(commandPdu(900002, 777), 900002), b);
    ASSERT_TRUE(waitUntil([&] { return f.sim->commands(777).size() == 2; }, 3s));
    EXPECT_EQ(f.repo->pendingCount(), 2);

    Response r1, r2;
    r1.handle = 900001;
    r2.handle = 900002;
    // r2 stands first although its request was sent second. Completing b therefore shows that the
    // first handle in the PDU decides, not the order of sending.
    const QByteArray both = encodeResponsePdu({r2, r1});
    f.sim->sendRaw(both);
    ASSERT_TRUE(waitUntil([&] { return b->done; }, 3s));
    // The request is handed the PDU as received, with both responses still in it.
    EXPECT_EQ(b->message, both);
    // Gives a wrong completion of a time to show itself; without the wait the check would pass
    // merely by being early.
    spin(100ms);
    EXPECT_FALSE(a->done);
    EXPECT_EQ(f.repo->pendingCount(), 1);

    // A second response for a completed handle changes nothing.
    f.sim->sendRaw(encodeResponsePdu({r2}));
    spin(50ms);
    EXPECT_FALSE(a->done);

    runTask(f.connection->close());
    ASSERT_TRUE(waitUntil([&] { return a->done; }, 3s));
    ASSERT_TRUE(a->error);
    EXPECT_EQ(categoryOf(a->error), OcpExceptionCategory::transport);
    EXPECT_EQ(f.repo->pendingCount(), 0);
    // After close the service has no channel: its state error.
    auto late = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900003, 777), 900003), late);
    ASSERT_TRUE(waitUntil([&] { return late->done; }, 1s));
    try {
        // Any exception other than the expected state error leaves this block and fails the test.
        std::rethrow_exception(late->error);
    } catch (const WebSocketStateError &e) {
        EXPECT_STREQ(e.what(), "WebSocketService.webSocketChannel called before initialize().");
    }
}

TEST(HostDataRepository, NotificationsArriveAsOneListPerPduInPduOrder)
{
    HostFixture f(3);
    runTask(f.repo->initialize());
    QList<DeviceNotificationList> lists;
    auto sub = f.repo->deviceNotificationStream().listen([&](const DeviceNotificationList &l) { lists.append(l); });
    LogCapture log;

    // Starts from a float notification and replaces the context code and the value, which turns it
    // into a true for object 40001.
    Notification bool1 = floatNotification(40001, 0);
    bool1.context = QByteArray(1, char(1));
    bool1.value = QByteArray(1, char(1));
    Notification broken = floatNotification(10104, 0);
    broken.context = QByteArray(1, char(9));  // no decoder has this code
    const double nan = std::numeric_limits<double>::quiet_NaN();

    f.sim->sendRaw(encodeNotificationPdu({floatNotification(10101, 1.5), floatNotification(10102, 2.5), floatNotification(10103, 3.5)}));
    f.sim->sendRaw(encodeNotificationPdu({bool1}));
    // A non-finite value is left out alone, so 10101 and 10103 still arrive. In the next PDU the
    // undecodable entry ends the reading: 10101 is kept, while 10103 behind it is lost.
    f.sim->sendRaw(encodeNotificationPdu({floatNotification(10101, 4), floatNotification(10102, nan), floatNotification(10103, 5)}));
    f.sim->sendRaw(encodeNotificationPdu({floatNotification(10101, 6), broken, floatNotification(10103, 7)}));
    // With nothing decoded, no list is emitted, not even an empty one; the keep-alive after it
    // gives none either. Five notification PDUs thus make four lists.
    f.sim->sendRaw(encodeNotificationPdu({broken}));
    f.sim->sendRaw(encodeKeepAlive(5));
    ASSERT_TRUE(waitUntil([&] { return lists.size() >= 4; }, 3s));
    // Leaves room for a fifth list to turn up before the exact count is asserted.
    spin(100ms);
    ASSERT_EQ(lists.size(), 4);
    using N = libmorvi::DeviceNotification;
    EXPECT_EQ(lists[0], (DeviceNotificationList{N(10101, 1.5), N(10102, 2.5), N(10103, 3.5)}));
    EXPECT_EQ(lists[1], (DeviceNotificationList{N(40001, true)}));
    EXPECT_EQ(lists[2], (DeviceNotificationList{N(10101, 4.0), N(10103, 5.0)}));
    EXPECT_EQ(lists[3], (DeviceNotificationList{N(10101, 6.0)}));
    const QStringList warnings = log.messages(LogLevel::warning);
    EXPECT_TRUE(warnings.filter("non-finite").size() == 1) << warnings.join('\n').toStdString();
    // "1 kept" belongs to the fourth PDU, where one value was decoded before the broken entry.
    EXPECT_EQ(warnings.filter("failed to decode, 1 kept").size(), 1) << warnings.join('\n').toStdString();
}

TEST(HostDataRepository, EveryMalformedMessageLeavesTheConnectionUsable)
{
    // The short request timeout matters here: a garbled answer may leave its request waiting, and
    // it then fails after 400 ms, well within the 5 s given to runTask.
    ConnectionSettings timings = shortTimings();
    HostFixture f(4, {}, timings);
    runTask(f.repo->initialize());
    LogCapture log;
    for (Malform m : {Malform::Short, Malform::TooShort, Malform::WrongSize, Malform::UnknownType, Malform::BadStatus}) {
        f.sim->faults().malformFor.insert(1, m);
        try {
            // Whether the garbled answer fails the request or is dropped until the time-out is
            // left open. What counts is that the next request succeeds and nothing stays pending.
            runTask(f.get().getSerialNumber(), 5s);
        } catch (const OcpException &) {
        }
        f.sim->faults().malformFor.clear();
        EXPECT_EQ(runTask(f.get().getSerialNumber(), 5s), f.sim->serialNumber()) << int(m);
        EXPECT_EQ(f.repo->pendingCount(), 0) << int(m);
    }
    // Raw junk of every kind: short, incomplete, empty counts, bad header
    // bytes, a huge notification count, text.
    const QList<QByteArray> junk{
        QByteArray::fromHex("3B"),
        QByteArray::fromHex("3B0000000000"),
        QByteArray::fromHex("3B0000000000FF03000100"),  // PduSize beyond the bytes
        QByteArray::fromHex("3B00000000000903 0000"),  // response without responses
        QByteArray::fromHex("3B00000000000B03 0001 0000"),  // response too short for its handle
        QByteArray::fromHex("3B00000000000902 FFFF"),  // 65535 notifications, none there
        QByteArray::fromHex("3B000000000009 09 0001"),  // unknown type
        QByteArray(4096, char(0xFF)),
    };
    for (const QByteArray &bytes : junk)
        f.sim->sendRaw(bytes);
    for (int c : f.sim->connections())
        f.sim->server()->sendText(c, QStringLiteral("hello"));
    spin(200ms);
    EXPECT_EQ(runTask(f.get().getSerialNumber(), 5s), f.sim->serialNumber());
    // Of the junk, the response too short for its handle is the one with 12 bytes: 8 + 2 + 2.
    EXPECT_FALSE(log.messages(LogLevel::warning).filter("dropped a message of 12 bytes").isEmpty())
        << log.messages(LogLevel::warning).join('\n').toStdString();
    // The close callback has not run, so the connection outlived all of the above.
    EXPECT_EQ(f.closes, 0);
}

TEST(HostDataRepository, APendingRequestFailsAfterTheRequestTimeout)
{
    ConnectionSettings timings = shortTimings();
    HostFixture f(5, {}, timings);
    runTask(f.repo->initialize());
    // Set after initialize(), which itself reads from object 1 and would otherwise time out.
    f.sim->faults().dropFor.insert(1);
    try {
        runTask(f.get().getSerialNumber(), 5s);
        FAIL() << "no failure";
    } catch (const OcpException &e) {
        EXPECT_EQ(e.category, OcpExceptionCategory::transport);
        EXPECT_NE(e.toString().indexOf("no response within 400 ms"), -1) << e.toString().toStdString();
        EXPECT_EQ(e.failureKind(), TransportFailureKind::timeout);
    }
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

TEST(HostDataRepository, ARequestAfterAnsweredOnesTimesOutOnItsOwnDeadline)
{
    // The deadline timer stays set for the answered requests of the
    // initialisation; it must still bring down a later one, and not early.
    ConnectionSettings timings = shortTimings();
    HostFixture f(14, {}, timings);
    runTask(f.repo->initialize());
    EXPECT_EQ(runTask(f.get().getSerialNumber()), f.sim->serialNumber());
    // Sets the new request clearly apart from the earlier ones. A deadline left over from them
    // would strike at most about 400 - 150 = 250 ms into the new request.
    runTask(QCoro::sleepFor(150ms));
    f.sim->faults().dropFor.insert(1);
    QElapsedTimer clock;
    clock.start();
    try {
        runTask(f.get().getSerialNumber(), 5s);
        FAIL() << "no failure";
    } catch (const OcpException &e) {
        EXPECT_EQ(e.failureKind(), TransportFailureKind::timeout);
    }
    // The limit lies between that 250 ms and the true 400 ms, with 50 ms of slack for timer and
    // clock rounding.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

TEST(HostDataRepository, ASilentHostIsClosedAndItsPendingRequestsFail)
{
    ConnectionSettings timings = shortTimings();
    // With 10 s for a request, a failure within the 3 s wait below must come from the 400 ms
    // receive timeout and not from the request's own deadline.
    timings.requestTimeout = 10s;
    timings.hostKeepAlivePeriod = 150ms;
    timings.hostReceiveTimeout = 400ms;
    HostFixture f(6, {}, timings);
    runTask(f.repo->initialize());
    f.sim->faults().silent = true;
    auto out = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900010, 1), 900010), out);
    ASSERT_TRUE(waitUntil([&] { return out->done; }, 3s));
    // The owner is told of the close once, though a request was pending as well.
    EXPECT_EQ(f.closes, 1);
    EXPECT_EQ(categoryOf(out->error), OcpExceptionCategory::transport);
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

TEST(HostDataRepository, APeerThatClosesFailsThePendingRequests)
{
    ConnectionSettings timings = shortTimings();
    // Longer than the waits below, so the failure seen is that of the closed connection and not a
    // time-out.
    timings.requestTimeout = 10s;
    HostFixture f(7, {}, timings);
    runTask(f.repo->initialize());
    f.sim->faults().dropFor.insert(1);
    auto out = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900020, 1), 900020), out);
    ASSERT_TRUE(waitUntil([&] { return f.sim->commands(1).size() > 0 && f.repo->pendingCount() == 1; }, 3s));
    f.sim->abortConnections();
    ASSERT_TRUE(waitUntil([&] { return out->done; }, 3s));
    EXPECT_EQ(categoryOf(out->error), OcpExceptionCategory::transport);
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

// A response received just before the socket reports its close still
// completes its request: received messages are handled before requests fail.
TEST(HostDataRepository, AResponseReceivedJustBeforeTheCloseCompletesItsRequest)
{
    ConnectionSettings timings = shortTimings();
    timings.requestTimeout = 10s;
    HostFixture f(9, {}, timings);
    runTask(f.repo->initialize());
    f.sim->faults().dropFor.insert(1);
    auto out = std::make_shared<Outcome>();
    auto other = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900040, 1), 900040), out);
    into(f.repo->send(commandPdu(900041, 1), 900041), other);
    ASSERT_TRUE(waitUntil([&] { return f.sim->commands(1).size() >= 2 && f.repo->pendingCount() == 2; }, 3s));
    const QByteArray response = encodeResponsePdu({Response{900040, 0, 1, Writer().string(QStringLiteral("SN")).data()}});
    // As the socket delivers them: the message, then at once the close.
    WebSocketService &service = f.connection->webSocketService();
    // The message is put into the service's stream and the close signalled in the same turn, with
    // no event loop between them. Going through the sim could not fix the two this closely.
    service.dataStream().add(WebSocketMessage{response, false});
    Q_EMIT service.webSocketChannel()->disconnected();
    ASSERT_TRUE(waitUntil([&] { return out->done && other->done; }, 3s));
    EXPECT_FALSE(out->error);
    EXPECT_EQ(out->message, response);
    EXPECT_EQ(categoryOf(other->error), OcpExceptionCategory::transport);  // the unanswered one fails
    // The kind tells a lost connection from a time-out, which has the same transport category.
    EXPECT_EQ(transportFailureKind(other->error), TransportFailureKind::closed);
    EXPECT_EQ(f.repo->pendingCount(), 0);
}

TEST(HostDataRepository, TheRepositoryMayGoWhileTheEndOfTheStreamIsUnderWay)
{
    ConnectionSettings timings = shortTimings();
    timings.requestTimeout = 10s;
    HostFixture f(12, {}, timings);
    // Listens before the repository does, so this runs first at the end of the stream.
    bool ended = false;
    // Destroys the repository while the end of the stream is still being passed on to its
    // listeners, the repository being one of them. The pending request has to fail all the same,
    // without use of the destroyed object.
    auto first = f.connection->webSocketService().dataStream().listen([](const WebSocketMessage &) {},
                                                                      [&] {
                                                                          f.repo.reset();
                                                                          ended = true;
                                                                      });
    runTask(f.repo->initialize());
    f.sim->faults().dropFor.insert(1);
    auto out = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900030, 1), 900030), out);
    runTask(f.connection->close());
    ASSERT_TRUE(waitUntil([&] { return ended && out->done; }, 3s));
    // Lets callbacks that are still queued run while the test can notice them.
    spin(50ms);
    EXPECT_EQ(categoryOf(out->error), OcpExceptionCategory::transport);
}

// While a host starts, its requests are paced: one sent outside a turn goes
// out on a later one; one still waiting when the repository goes fails as
// closed, without touching it.
TEST(HostDataRepository, PacedRequestsGoOutOnALaterTurnAndFailClosedWhenTheRepositoryGoesFirst)
{
    HostFixture f(13);
    runTask(f.repo->initialize());
    f.repo->setPaced(true);
    // initialize() has already sent commands to object 1, so the counts below are taken relative
    // to this one.
    const auto before = f.sim->commands(1).size();
    auto answered = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900050, 1), 900050), answered);
    // send() has run up to its wait for a turn; the request enters the pending table when it goes
    // out, not when it is asked for.
    EXPECT_EQ(f.repo->pendingCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return answered->done; }, 3s));
    EXPECT_FALSE(answered->error);
    EXPECT_EQ(f.sim->commands(1).size(), before + 1);

    auto waiting = std::make_shared<Outcome>();
    into(f.repo->send(commandPdu(900051, 1), 900051), waiting);
    // The event loop has not turned since the send, so the request is still waiting for its turn
    // when the repository goes.
    f.repo.reset();
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }, 3s));
    EXPECT_EQ(categoryOf(waiting->error), OcpExceptionCategory::transport);
    EXPECT_EQ(transportFailureKind(waiting->error), TransportFailureKind::closed);
    spin(50ms);
    // Still one more than before: the answered request reached the sim, the waiting one did not.
    EXPECT_EQ(f.sim->commands(1).size(), before + 1);
}

TEST(HostDataRepository, ChangeIpAddressPutsTheNewAddressAsText)
{
    ConnectionSettings timings = shortTimings();
    struct Case {
        int status;
        const char *error;
    };
    for (const Case &c : {Case{200, nullptr}, Case{500, "Failed to change IP address. Status code: 500"}}) {
        // The comparison adds 0 or 1, so the two cases use fixtures 8 and 9 with an address and a
        // port each.
        HostFixture f(8 + (c.status == 500), {}, timings);
        f.sim->setStaticIpStatus(c.status);
        QList<HttpRequest> seen;
        QObject::connect(f.sim->staticIpServer(), &SimServer::httpServed, f.sim.get(), [&](const HttpRequest &r, int) { seen.append(r); });
        try {
            runTask(f.repo->changeIpAddress("192.168.1.77"), 5s);
            // Reached when the call did not throw, which is right just for the case without an
            // expected error text.
            EXPECT_EQ(c.error, nullptr);
        } catch (const DeviceHttpError &e) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_STREQ(e.what(), c.error);
        }
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].method, "PUT");
        EXPECT_EQ(seen[0].path, "/static-ip");
        EXPECT_EQ(seen[0].headers.value("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(seen[0].body, "192.168.1.77");
        // The current address: nothing is sent.
        runTask(f.repo->changeIpAddress(f.repo->address), 5s);
        // Still the one body from the first call, so the second call sent nothing, even after a
        // refused change.
        EXPECT_EQ(f.sim->staticIpBodies().size(), 1);
    }
}

TEST(DeviceHttp, NoRedirectNoProxyAndASilentServerTimesOut)
{
    ConnectionSettings timings = shortTimings();
    const QHostAddress address(data_test::address(10));
    // A server that answers every request with a redirect, and one that never answers.
    QTcpServer redirecting, silent;
    // Ports 0 and 1 of the helper are 10 apart, so both servers can share one address.
    ASSERT_TRUE(redirecting.listen(address, data_test::port(0)));
    ASSERT_TRUE(silent.listen(address, data_test::port(1)));
    QList<QTcpSocket *> held;
    QObject::connect(&redirecting, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = redirecting.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // Nothing useful lies behind the new location, so a client that followed it would not
            // come back with the 301 checked below.
            s->write("HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n\r\n");
        });
    });
    // Accepts the connection and then says nothing, which leaves the client's own time-out as the
    // way out.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
    // A proxy that is not there: device traffic must not go through it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 1));
    const auto url = [&](quint16 p) { return QUrl(QStringLiteral("http://%1:%2/v0/rive.json").arg(address.toString()).arg(p)); };

    const DeviceHttpResponse redirect = runTask(DeviceHttp::get(url(data_test::port(0)), timings.httpTimeout), 5s);
    EXPECT_EQ(redirect.status, 301);
    try {
        runTask(DeviceHttp::get(url(data_test::port(1)), timings.httpTimeout), 5s);
        ADD_FAILURE() << "no time-out";
    } catch (const DeviceHttpError &e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("timed out after 400 ms"), -1) << e.what();
        EXPECT_EQ(e.kind, TransportFailureKind::timeout);
    }
    // One connection in all: the timed-out request was not tried again.
    EXPECT_EQ(held.size(), 1);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // The network thread tears the abandoned connection down once the silent
    // server is gone; at the end of the program that was still under way
    // under load, and its objects showed up as leaks.
    redirecting.close();
    silent.close();
    qDeleteAll(held);
    spin(200ms);
}

TEST(HostDataRepository, RestrictedPorts)
{
    using libmorvi::DevicePort;
    using libmorvi::DevicePortId;
    const auto inputs = [](int n) {
        QList<DevicePort> ports;
        // An output port stands first, so the function has to pass over it and count inputs by
        // themselves.
        ports.append(DevicePort(DevicePortId(1, PortMode::output), "out", 100));
        for (int i = 1; i <= n; ++i)
            ports.append(DevicePort(DevicePortId(i, PortMode::input), "in", 100));
        return ports;
    };
    // Starts with all crosspoints valid and clears column 11 in the rows not listed. A listed row
    // keeps that column true, which marks its port as restricted. The matrix needs at least 12
    // columns for this.
    const auto matrix = [](int rows, int columns, QList<int> restrictedRows) {
        QList<QList<bool>> m(rows, QList<bool>(columns, true));
        for (int r = 0; r < rows; ++r)
            if (!restrictedRows.contains(r))
                m[r][11] = false;  // the last module channel of six slots
        return m;
    };
    const QList<int> six{20001, 20002, 20003, 20004, 20005, 20006};
    struct Case {
        QList<int> slots;
        int inputCount;
        QList<QList<bool>> valid;
        QList<int> expected;
    };
    // With six slots, port p reads row 12 + p - 1. Rows 13 and 18 thus give ports 2 and 7, and a
    // missing row counts as restricted. The 20-column case shows that column 11 decides, not the
    // last column. Without slots every input is restricted; without inputs the result is empty.
    const QList<Case> cases{
        // Ports 1 to 10 read rows 12 to 21; a 21-row matrix lacks row 21.
        {six, 10, matrix(21, 12, {}), {10}},  {six, 10, matrix(22, 12, {13, 18}), {2, 7}},
        {six, 10, matrix(22, 20, {12}), {1}}, {{}, 2, {}, {1, 2}},
        {six, 0, matrix(22, 12, {}), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HostDataRepositoryBase::getRestrictedPorts(c.slots, inputs(c.inputCount), c.valid), c.expected);
}

namespace {
// The second field of statm is the resident size in pages; with pages of 4096 bytes each counts as
// 4 kB. Where the file is missing the result is 0, which is harmless because the figure is
// reported and not checked.
long residentKb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const auto parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Sends the requests in batches and waits for a whole batch before the next. total should be a
// multiple of inFlight, otherwise the last batch goes beyond it. The counters are shared pointers,
// so they live as long as the coroutine does.
QCoro::Task<> soak(AES70Get get, int total, int inFlight, std::shared_ptr<int> done, std::shared_ptr<int> failed,
                   std::shared_ptr<long> midKb)
{
    for (int sent = 0; sent < total; sent += inFlight) {
        std::vector<QCoro::Task<QString>> batch;
        batch.reserve(inFlight);
        for (int i = 0; i < inFlight; ++i)
            batch.push_back(get.getSerialNumber());
        // All tasks of the batch are already running, as QCoro tasks start when created; awaiting
        // them in turn collects the results. A failure is counted and the rest goes on.
        for (auto &t : batch) {
            try {
                co_await t;
                ++*done;
            } catch (...) {
                ++*failed;
            }
        }
        // True for one batch: with 100000 in batches of 50, when sent is 9950. If a tenth of the
        // total were not a multiple of inFlight, the figure would stay 0.
        if (sent + inFlight == total / 10)
            *midKb = residentKb();
    }
}
}  // namespace

TEST(HostDataRepository, SoakOfOneHundredThousandCommandsEndsWithAnEmptyPendingTable)
{
    HostFixture f(11);
    // The sim lives in this process, so a record of each of the 100000 commands would show up in
    // the memory figures.
    f.sim->setKeepRecords(false);
    runTask(f.repo->initialize());
    constexpr int total = 100000;
    auto done = std::make_shared<int>(0);
    auto failed = std::make_shared<int>(0);
    auto midKb = std::make_shared<long>(0);
    // 2000 batches of 50 requests; the 120 s are an outer guard and not a measure of speed.
    runTask(soak(f.get(), total, 50, done, failed, midKb), 120s);
    const long endKb = residentKb();
    EXPECT_EQ(*done, total);
    EXPECT_EQ(*failed, 0);
    EXPECT_EQ(f.repo->pendingCount(), 0);
    // A figure, not a limit: resident memory after 10% and at the end.
    RecordProperty("rss_kb_after_10_percent", int(*midKb));
    RecordProperty("rss_kb_at_end", int(endKb));
    std::printf("soak: resident %ld kB after 10%%, %ld kB at the end (%+ld kB)\n", *midKb, endKb, endKb - *midKb);
}
