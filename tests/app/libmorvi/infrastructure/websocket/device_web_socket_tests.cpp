// The devices' WebSocket client against a raw peer on loopback that answers
// the upgrade (or not) and then writes whatever frames a case needs.
#include "async/framed_reads.h"
#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include "support/run_task.h"
#include "websocket_test_support.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {
using websocket_test_support::frame;
using websocket_test_support::Client;

// A loopback port that refuses connections: bound, so nothing else takes it,
// but never listening.
class RefusingPort {
public:
    RefusingPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), length) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~RefusingPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    quint16 port = 0;
};

// The header of a binary frame with a 64-bit length.
QByteArray header64(quint64 length)
{
    QByteArray h("\x82\x7F", 2);
    for (int i = 7; i >= 0; --i)
        h += char((length >> (8 * i)) & 0xFF);
    return h;
}

// What the client sent, unmasked: opcode and payload of each frame.
struct ClientFrame {
    int opcode;
    QByteArray payload;
};

QList<ClientFrame> clientFrames(QByteArray bytes)
{
    QList<ClientFrame> out;
    while (bytes.size() >= 6) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        qsizetype length = p[1] & 0x7F, at = 2;
        if (length == 126) {
            length = (p[2] << 8) | p[3];
            at = 4;
        }
        if (!(p[1] & 0x80) || bytes.size() < at + 4 + length)
            break;
        QByteArray payload = bytes.mid(at + 4, length);
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ p[at + (i & 3)]);
        out << ClientFrame{p[0] & 0x0F, payload};
        bytes.remove(0, at + 4 + length);
    }
    return out;
}

class RawPeer {
public:
    RawPeer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            socket.reset(server.nextPendingConnection());
            QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [this] { onRead(); });
        });
    }
    ~RawPeer()
    {
        if (socket)
            socket->disconnect();
    }
    void onRead()
    {
        const QByteArray in = socket->readAll();
        if (upgraded) {
            received += in;
            return;
        }
        request += in;
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        QByteArray key;
        for (const auto &line : request.left(end).split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        received = request.mid(end + 4);
        upgraded = true;
        socket->write(answer ? answer(key) : accept(key));
        socket->flush();
    }
    static QByteArray acceptOf(const QByteArray &key)
    {
        return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    }
    static QByteArray accept(const QByteArray &key)
    {
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + acceptOf(key) +
            "\r\n\r\n";
    }
    void send(const QByteArray &bytes)
    {
        socket->write(bytes);
        socket->flush();
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> socket;
    std::function<QByteArray(const QByteArray &key)> answer;
    QByteArray request;
    QByteArray received;
    bool upgraded = false;
};

}  // namespace

// Messages as the device frames them: whole, fragmented, long, with control
// frames between fragments, several in one write and one split over writes.
TEST(DeviceWebSocket, TakesTheDevicesMessagesHoweverTheyAreFramed)
{
    RawPeer peer;
    Client client;
    ASSERT_TRUE(client.openTo(peer.server.serverPort()));
    EXPECT_TRUE(client.socket.state() == QAbstractSocket::ConnectedState);
    EXPECT_TRUE(peer.request.startsWith("GET /v0 HTTP/1.1\r\n"));

    const QByteArray big(70000, 'x');
    const QByteArray medium(300, 'm');
    QByteArray all = frame(2, "one") + frame(2, "tw", false) + frame(9, "p") + frame(0, "o") + frame(1, "text", false) +
        frame(0, QByteArray("\xC3", 1), false) + frame(0, QByteArray("\xA9", 1)) + frame(2, medium) + frame(2, big);
    // Split inside a header and inside a payload.
    peer.send(all.left(5));
    ASSERT_TRUE(waitUntil([&] { return client.binary.size() == 1; }, 5s));
    peer.send(all.mid(5, 2000));
    peer.send(all.mid(2005));
    ASSERT_TRUE(waitUntil([&] { return client.binary.size() == 4; }, 5s));
    EXPECT_EQ(client.binary, (QList<QByteArray>{"one", "two", medium, big}));
    EXPECT_EQ(client.text, QStringList{QStringLiteral("text\u00E9")});
    // The ping was answered with its payload.
    ASSERT_TRUE(waitUntil([&] { return !clientFrames(peer.received).isEmpty(); }, 5s));
    EXPECT_EQ(clientFrames(peer.received).first().opcode, 0xA);
    EXPECT_EQ(clientFrames(peer.received).first().payload, "p");
    EXPECT_TRUE(client.errors.isEmpty());
}

// What the client sends reaches the device masked, long ones with their
// extended length; a close goes out once and ends with the device's answer.
TEST(DeviceWebSocket, SendsMaskedMessagesAndClosesWithAHandshake)
{
    RawPeer peer;
    Client client;
    ASSERT_TRUE(client.openTo(peer.server.serverPort()));
    const QByteArray medium(1000, 'q');
    client.socket.sendBinaryMessage("abc");
    client.socket.sendBinaryMessage(medium);
    EXPECT_EQ(client.socket.bytesToWrite(), 0);
    ASSERT_TRUE(waitUntil([&] { return clientFrames(peer.received).size() == 2; }, 5s));
    EXPECT_EQ(clientFrames(peer.received)[0].payload, "abc");
    EXPECT_EQ(clientFrames(peer.received)[1].payload, medium);
    client.socket.close();
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ClosingState);
    EXPECT_EQ(client.socket.sendBinaryMessage("late"), 0);
    ASSERT_TRUE(waitUntil([&] { return clientFrames(peer.received).size() == 3; }, 5s));
    EXPECT_EQ(clientFrames(peer.received)[2].opcode, 0x8);
    EXPECT_EQ(clientFrames(peer.received)[2].payload, QByteArray("\x03\xE8", 2));
    peer.send(frame(8, QByteArray("\x03\xE8", 2)));
    ASSERT_TRUE(waitUntil([&] { return client.disconnected == 1; }, 5s));
    EXPECT_TRUE(client.errors.isEmpty());
    EXPECT_EQ(client.socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(client.socket.socketDescriptor(), -1);
}

// However the device breaks the protocol or the connection, the client
// ends once, with an error, and says so; a close from the device is no error.
TEST(DeviceWebSocket, EndsOnceWhenTheDeviceBreaksTheProtocolOrTheConnection)
{
    struct Case {
        const char *name;
        QByteArray bytes;  // after the upgrade
        bool dropConnection;  // the device closes its socket
        bool error;  // ends with an error
        int closeCode;  // the client's close frame, 0: none
    };
    const QList<Case> cases{
        {"a close from the device", frame(8, QByteArray("\x03\xE9", 2)), false, false, 1001},
        {"a reserved bit", frame(2, "x", true, 0x40), false, true, 1002},
        {"a masked frame", QByteArray("\x82\x81\x00\x00\x00\x00x", 7), false, true, 1002},
        {"an unknown opcode", frame(3, "x"), false, true, 1002},
        {"a fragmented ping", frame(9, "x", false), false, true, 1002},
        {"a continuation with nothing started", frame(0, "x"), false, true, 1002},
        {"a message inside another", frame(2, "a", false) + frame(2, "b"), false, true, 1002},
        {"text that is not UTF-8", frame(1, QByteArray("\xFF\xFE", 2)), false, true, 1007},
        {"a message over the limit", QByteArray("\x82\x7F\x00\x00\x00\x00\x10\x00\x00\x00", 10), false, true, 1009},
        {"a message one byte over the limit", header64(WebSocketFrameReader::maxMessageSize + 1), false, true, 1009},
        {"the connection dropped", {}, true, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        Client client;
        ASSERT_TRUE(client.openTo(peer.server.serverPort()));
        if (!c.bytes.isEmpty())
            peer.send(c.bytes);
        if (c.dropConnection)
            peer.socket->close();
        ASSERT_TRUE(waitUntil([&] { return client.disconnected > 0; }, 5s));
        EXPECT_EQ(client.disconnected, 1);
        // Every fault of the protocol is told alike, as the callers read it.
        const auto told = c.dropConnection ? QAbstractSocket::RemoteHostClosedError : QAbstractSocket::UnknownSocketError;
        EXPECT_EQ(client.errors, c.error ? QList<QAbstractSocket::SocketError>{told} : QList<QAbstractSocket::SocketError>{});
        EXPECT_TRUE(client.binary.isEmpty() && client.text.isEmpty());
        EXPECT_EQ(client.socket.state(), QAbstractSocket::UnconnectedState);
        if (c.closeCode) {
            ASSERT_TRUE(waitUntil([&] { return !clientFrames(peer.received).isEmpty(); }, 5s));
            const auto sent = clientFrames(peer.received).last();
            EXPECT_EQ(sent.opcode, 0x8);
            EXPECT_EQ(sent.payload, QByteArray(1, char(c.closeCode >> 8)) + char(c.closeCode & 0xFF));
        }
        testing_support::spin(20ms);
        EXPECT_EQ(client.disconnected, 1);
    }
}

// The close the client sends on a fault reaches the device with an orderly
// end, not a reset, though the rest of the device's message is still unread.
TEST(DeviceWebSocket, ACloseOnAFaultEndsInOrderWithTheDevicesBytesUnread)
{
    RawPeer peer;
    Client client;
    ASSERT_TRUE(client.openTo(peer.server.serverPort()));
    // The test reads the device's end itself, past what Qt would hide.
    const int fd = ::dup(int(peer.socket->socketDescriptor()));
    ASSERT_GE(fd, 0);
    peer.socket->disconnect();
    peer.socket->abort();
    const QByteArray bytes = header64(WebSocketFrameReader::maxMessageSize + 1) + QByteArray(64 * 1024, 'x');
    ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT), bytes.size());
    ASSERT_TRUE(waitUntil([&] { return client.disconnected > 0; }, 5s));
    QByteArray in;
    int end = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            char b[4096];
            const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
            if (n > 0)
                in.append(b, n);
            else if (n == 0)
                end = 0;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                end = errno;
            return end >= 0;
        },
        5s));
    ::close(fd);
    EXPECT_EQ(end, 0) << std::strerror(end);
    const auto frames = clientFrames(in);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().opcode, 0x8);
    EXPECT_EQ(frames.last().payload, QByteArray("\x03\xF1", 2));
}

// The upgrade is checked: a refusal, a wrong accept key or no answer at all
// fail the connection attempt, each as an error before the end.
TEST(DeviceWebSocket, AConnectionAttemptFailsOnARefusedOrWrongUpgrade)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &)> answer;
    };
    const QList<Case> cases{
        {"a refusal", [](const QByteArray &) { return QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"); }},
        {"a wrong accept key",
         [](const QByteArray &) {
             return QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n");
         }},
        {"no upgrade header",
         [](const QByteArray &key) {
             return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + RawPeer::acceptOf(key) +
                 "\r\n\r\n";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        peer.answer = c.answer;
        Client client;
        EXPECT_FALSE(client.openTo(peer.server.serverPort()));
        EXPECT_EQ(client.connected, 0);
        EXPECT_EQ(client.errors, QList<QAbstractSocket::SocketError>{QAbstractSocket::ConnectionRefusedError});
        EXPECT_EQ(client.disconnected, 1);
    }
    // A port nobody listens on.
    RefusingPort nobody;
    ASSERT_NE(nobody.port, 0);
    Client refused;
    EXPECT_FALSE(refused.openTo(nobody.port));
    EXPECT_EQ(refused.errors, QList<QAbstractSocket::SocketError>{QAbstractSocket::ConnectionRefusedError});
}

// Read in frames, a connected socket is in the shared set (or marked) until
// it ends, and its messages still come.
TEST(DeviceWebSocket, ReadInFramesUntilItEnds)
{
    RawPeer peer;
    Client client;
    ASSERT_TRUE(client.openTo(peer.server.serverPort()));
    const int fd = client.socket.socketDescriptor();
    EXPECT_FALSE(morvi::readsInFrames(fd));
    client.socket.readInFrames();
    EXPECT_TRUE(morvi::readsInFrames(fd));
    peer.send(frame(2, "a") + frame(2, "b"));
    ASSERT_TRUE(waitUntil([&] { return client.binary.size() == 2; }, 5s));
    peer.socket->close();
    ASSERT_TRUE(waitUntil([&] { return client.disconnected == 1; }, 5s));
    EXPECT_FALSE(morvi::readsInFrames(fd));
}
