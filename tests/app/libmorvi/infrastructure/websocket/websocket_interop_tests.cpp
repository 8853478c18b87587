// The devices' WebSocket client against an independent server: Debian's
// python3-websockets on loopback (websocket_peer.py), started once for these
// tests and stopped after them. It frames what it sends with its own code,
// checks the client's masking, and says what close code it got.
#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include "support/run_task.h"
#include "support/test_paths.h"
#include "websocket_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace websocket_interop_tests {
using websocket_test_support::Client;

QByteArray pattern(qsizetype n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(i % 251);
    return out;
}

// The python server: its port and the lines it prints.
class Peer {
public:
    // Empty when it listens, else why it cannot.
    QString start()
    {
        const QString python = qEnvironmentVariable("MORVI_PYTHON3", QStringLiteral("python3"));
        m_process.setProgram(python);
        m_process.setArguments(
            {testing_support::sourceDir() + QStringLiteral("/tests/app/libmorvi/infrastructure/websocket/websocket_peer.py")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("cannot start %1: %2").arg(python, m_process.errorString());
        while (m_process.state() == QProcess::Running && !m_process.canReadLine())
            if (!m_process.waitForReadyRead(20000))
                break;
        const QByteArray first = m_process.readLine().trimmed();
        if (first.startsWith("missing"))
            return QStringLiteral("python3-websockets is missing for %1 (apt-get install python3-websockets)").arg(python);
        if (!first.startsWith("port "))
            return QStringLiteral("the python peer did not start: ") + QString::fromUtf8(first);
        port = quint16(first.mid(5).toUInt());
        return {};
    }
    // Closing its input ends it; a peer that does not end is killed.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Whether it printed the line (since it started).
    bool said(const QByteArray &line)
    {
        while (m_process.canReadLine())
            m_lines << m_process.readLine().trimmed();
        return m_lines.contains(line);
    }

    quint16 port = 0;

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};

class WebSocketInterop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_peer = std::make_unique<Peer>();
        s_skip = s_peer->start();
    }
    static void TearDownTestSuite()
    {
        s_peer->stop();
        s_peer.reset();
    }
    void SetUp() override
    {
        if (!s_skip.isEmpty())
            GTEST_SKIP() << s_skip.toStdString();
    }
    static Peer &peer() { return *s_peer; }
    static quint16 port() { return s_peer->port; }

    static inline std::unique_ptr<Peer> s_peer;
    static inline QString s_skip;
};

// Every length form the server's framing picks, text with characters of
// two and four bytes.
TEST_F(WebSocketInterop, TakesMessagesOfEveryLengthForm)
{
    Client client;
    ASSERT_TRUE(client.openTo(port(), QStringLiteral("/lengths")));
    ASSERT_TRUE(waitUntil([&] { return client.binary.size() == 8 && client.text.size() == 1; }, 10s));
    QList<QByteArray> expected;
    for (qsizetype n : {0, 1, 125, 126, 127, 65535, 65536, 100000})
        expected << pattern(n);
    EXPECT_EQ(client.binary, expected);
    EXPECT_EQ(client.text, QStringList{QStringLiteral("caf\u00E9 \U0001F600")});
    EXPECT_TRUE(client.closeCleanly());
    EXPECT_TRUE(waitUntil([&] { return peer().said("lengths closed 1000"); }, 10s));
}

// A ping and an unasked pong between the fragments of a message, and text
// cut inside a character: the messages come whole and the ping is answered
// with its payload (the server checks it).
TEST_F(WebSocketInterop, TakesFragmentsWithControlFramesBetweenThem)
{
    Client client;
    ASSERT_TRUE(client.openTo(port(), QStringLiteral("/fragments")));
    ASSERT_TRUE(waitUntil([&] { return client.binary.size() == 1 && client.text.size() == 1; }, 10s));
    EXPECT_EQ(client.binary.first(), "fragments");
    EXPECT_EQ(client.text.first(), QStringLiteral("caf\u00E9"));
    EXPECT_TRUE(waitUntil([&] { return peer().said("fragments pong"); }, 10s));
    EXPECT_TRUE(client.closeCleanly());
    EXPECT_TRUE(waitUntil([&] { return peer().said("fragments closed 1000"); }, 10s));
}

// What the client sends comes back whole: the server takes only masked
// frames, in each length form.
TEST_F(WebSocketInterop, SendsMaskedFramesOfEveryLengthForm)
{
    Client client;
    ASSERT_TRUE(client.openTo(port(), QStringLiteral("/echo")));
    QList<QByteArray> sent;
    for (qsizetype n : {0, 1, 125, 126, 65535, 65536, 200000})
        sent << pattern(n);
    for (const auto &m : sent)
        client.socket.sendBinaryMessage(m);
    ASSERT_TRUE(waitUntil([&] { return client.binary.size() == sent.size() || client.disconnected > 0; }, 10s));
    EXPECT_EQ(client.binary, sent);
    EXPECT_TRUE(client.closeCleanly());
    EXPECT_TRUE(waitUntil([&] { return peer().said("echo closed 1000"); }, 10s));
}

// The server's close with a status and a reason: the client echoes the
// status and ends without an error.
TEST_F(WebSocketInterop, AnswersTheServersClose)
{
    Client client;
    ASSERT_TRUE(client.openTo(port(), QStringLiteral("/close")));
    ASSERT_TRUE(waitUntil([&] { return client.disconnected > 0; }, 10s));
    EXPECT_TRUE(client.errors.isEmpty());
    EXPECT_EQ(client.socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(waitUntil([&] { return peer().said("close echoed 1001"); }, 10s));
}

// Half a header and then silence: nothing is told until the rest comes.
TEST_F(WebSocketInterop, WaitsForTheRestOfAHeader)
{
    Client client;
    ASSERT_TRUE(client.openTo(port(), QStringLiteral("/half")));
    ASSERT_TRUE(waitUntil([&] { return peer().said("half sent"); }, 10s));
    EXPECT_TRUE(client.binary.isEmpty());
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
    client.socket.sendBinaryMessage("go");
    ASSERT_TRUE(waitUntil([&] { return !client.binary.isEmpty() || client.disconnected > 0; }, 10s));
    EXPECT_EQ(client.binary, QList<QByteArray>{pattern(257)});
    EXPECT_TRUE(client.closeCleanly());
}

// A message at the bound comes, whole or in fragments; one byte more ends
// the connection with 1009, told as any protocol fault.
TEST_F(WebSocketInterop, TakesMessagesUpToTheBound)
{
    const qsizetype bound = WebSocketFrameReader::maxMessageSize, half = bound / 2;
    const struct {
        qsizetype first, second;
        bool taken;
    } cases[]{{bound, 0, true}, {half, bound - half, true}, {bound + 1, 0, false}, {half, bound - half + 1, false}};
    for (const auto &c : cases) {
        const QString path = QStringLiteral("/send/%1/%2").arg(c.first).arg(c.second);
        SCOPED_TRACE(path.toStdString());
        Client client;
        ASSERT_TRUE(client.openTo(port(), path));
        if (c.taken) {
            ASSERT_TRUE(waitUntil([&] { return !client.binary.isEmpty() || client.disconnected > 0; }, 10s));
            EXPECT_EQ(client.binary, QList<QByteArray>{QByteArray(c.first, 'a') + QByteArray(c.second, 'b')});
            EXPECT_TRUE(client.closeCleanly());
            EXPECT_TRUE(waitUntil([&] { return peer().said(path.toUtf8() + " closed 1000"); }, 10s));
        } else {
            ASSERT_TRUE(waitUntil([&] { return client.disconnected > 0; }, 10s));
            EXPECT_TRUE(client.binary.isEmpty());
            EXPECT_EQ(client.errors, QList<QAbstractSocket::SocketError>{QAbstractSocket::UnknownSocketError});
            EXPECT_TRUE(waitUntil([&] { return peer().said(path.toUtf8() + " closed 1009"); }, 10s));
        }
    }
}

// Frames a client must refuse end the connection with the close code the
// protocol names, which the server receives.
TEST_F(WebSocketInterop, RefusesFramesThatBreakTheProtocol)
{
    const struct {
        const char *path;
        int code;
    } cases[]{
        {"/fault/masked", 1002},
        {"/fault/rsv1", 1002},
        {"/fault/rsv3", 1002},
        {"/fault/opcode3", 1002},
        {"/fault/opcode11", 1002},
        {"/fault/utf8", 1007},
        {"/fault/close-one-byte", 1002},
        {"/fault/close-code-1005", 1002},
        {"/fault/close-code-999", 1002},
        {"/fault/close-reason", 1007},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Client client;
        ASSERT_TRUE(client.openTo(port(), QString::fromLatin1(c.path)));
        ASSERT_TRUE(waitUntil([&] { return client.disconnected > 0; }, 10s));
        EXPECT_EQ(client.errors, QList<QAbstractSocket::SocketError>{QAbstractSocket::UnknownSocketError});
        EXPECT_TRUE(client.binary.isEmpty() && client.text.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return peer().said(QByteArray(c.path) + " closed " + QByteArray::number(c.code)); }, 10s));
    }
}

// A wrong answer to the upgrade fails the attempt as refused.
TEST_F(WebSocketInterop, FailsOnAWrongAnswerToTheUpgrade)
{
    for (const char *path : {"/refuse", "/wrong-accept", "/no-upgrade"}) {
        SCOPED_TRACE(path);
        Client client;
        EXPECT_FALSE(client.openTo(port(), QString::fromLatin1(path)));
        EXPECT_EQ(client.connected, 0);
        EXPECT_EQ(client.errors, QList<QAbstractSocket::SocketError>{QAbstractSocket::ConnectionRefusedError});
        EXPECT_EQ(client.disconnected, 1);
    }
}

}  // namespace websocket_interop_tests
