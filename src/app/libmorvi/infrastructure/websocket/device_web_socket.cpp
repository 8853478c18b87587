/*
 * Runs the client side of a WebSocket connection on a non-blocking descriptor driven by the Qt
 * event loop. Opening resolves the host, starts a TCP connect and sends the upgrade request once
 * the write notifier reports the outcome; after that, incoming bytes go to the frame reader, which
 * calls back with the handshake's answer, messages and control frames. Outgoing bytes gather in
 * one buffer, and the write notifier is on only while the kernel won't take the rest. Each ending
 * passes through closeSocket(), which resets the per-connection fields. Queued work compares a
 * generation number, so that it can't act on a later connection.
 */
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr qsizetype kReadChunk = WebSocketFrameReader::readChunk;
// Reads per wake-up: a device that floods gives the loop back between them.
constexpr int kReadsPerWakeUp = 16;
DeviceWebSocket::Traffic g_traffic;

#ifdef MSG_NOSIGNAL
// A write to a connection the peer has dropped then returns EPIPE instead of raising SIGPIPE,
// which by default ends the process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

// Unlisted codes become UnknownSocketError, which is also what open() sets before anything has
// failed, so for these only the error text tells what happened.
QAbstractSocket::SocketError errorOf(int e)
{
    switch (e) {
    case ECONNREFUSED: return QAbstractSocket::ConnectionRefusedError;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL: return QAbstractSocket::NetworkError;
    case ETIMEDOUT: return QAbstractSocket::SocketTimeoutError;
    case ECONNRESET:
    case EPIPE: return QAbstractSocket::RemoteHostClosedError;
    default: return QAbstractSocket::UnknownSocketError;
    }
}

QString textOf(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// A socket closed with bytes unread is reset, and the peer may lose the
// close frame we sent before it: the write side ends first and what has
// come in is read away (a bounded amount, without waiting).
void endAfterClose(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char sink[16384];
    // 64 reads of 16 KiB stop this at 1 MiB, so a device that keeps sending can't hold the loop
    // here.
    for (int i = 0; i < 64; ++i) {
        ssize_t n = 0;
        do
            n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            break;
    }
}

}  // namespace

DeviceWebSocket::DeviceWebSocket(QObject *parent) : QObject(parent) {}

DeviceWebSocket::Traffic DeviceWebSocket::traffic()
{
    return g_traffic;
}

DeviceWebSocket::~DeviceWebSocket()
{
    // Closed first, so that a call further up the stack, whose receiver deleted this object, finds
    // its token dead. closeSocket() emits no signal, so no receiver is called from the destructor.
    m_lifetime.close();
    closeSocket();
}

void DeviceWebSocket::open(const QUrl &url)
{
    // If an earlier connection was open, its disconnected() is emitted from here, before the new
    // address and state are set.
    abort();
    m_url = url;
    m_error = QAbstractSocket::UnknownSocketError;
    m_errorString.clear();
    setState(QAbstractSocket::HostLookupState);
    const quint64 generation = ++m_generation;
    const QString host = url.host();
    QHostAddress address;
    // A literal address needs no lookup but still connects on a later turn, so that a connect()
    // that fails at once isn't reported inside open().
    if (address.setAddress(host)) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, address] {
                if (generation == m_generation && m_state == QAbstractSocket::HostLookupState)
                    connectTo(address);
            },
            Qt::QueuedConnection);
        return;
    }
    QHostInfo::lookupHost(host, this, [this, generation](const QHostInfo &info) {
        // An abort() or another open() since the lookup began has raised the generation, and the
        // late answer is dropped.
        if (generation != m_generation || m_state != QAbstractSocket::HostLookupState)
            return;
        for (const auto &a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol || a.protocol() == QAbstractSocket::IPv6Protocol) {
                // The first IPv4 or IPv6 address decides the attempt; the others aren't tried if
                // it fails.
                connectTo(a);
                return;
            }
        fail(QAbstractSocket::HostNotFoundError, QStringLiteral("Host not found"));
    });
}

void DeviceWebSocket::connectTo(const QHostAddress &address)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    const quint16 port = quint16(m_url.port(80));
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
        in6->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    m_fd = ::socket(storage.ss_family, SOCK_STREAM, 0);
    if (m_fd < 0) {
        // Copied at once, because building either argument of fail() may change errno before the
        // other has read it.
        const int e = errno;
        fail(errorOf(e), textOf(e));
        return;
    }
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // Requests and keep-alives are small: none waits behind another's ack.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
#ifdef SO_NOSIGPIPE
    ::setsockopt(m_fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
    setState(QAbstractSocket::ConnectingState);
    int r = 0;
    do
        r = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&storage), length);
    while (r < 0 && errno == EINTR);
    // EINPROGRESS is the usual start of a non-blocking connect. An immediate success takes the
    // same path, since a connected socket is writable and the notifier then fires.
    if (r < 0 && errno != EINPROGRESS) {
        const int e = errno;
        fail(errorOf(e), textOf(e));
        return;
    }
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    // One notifier serves two phases, told apart by m_key: it is empty until connectFinished() has
    // seen the TCP connect succeed, and closeSocket() empties it again.
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        if (m_key.isEmpty())
            connectFinished();
        else
            writePending();
    });
}

void DeviceWebSocket::connectFinished()
{
    // Becoming writable only says that the connect has ended; SO_ERROR says how, with 0 for
    // success.
    int e = 0;
    socklen_t size = sizeof(e);
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &e, &size) < 0)
        e = errno;
    if (e != 0) {
        fail(errorOf(e), textOf(e));
        return;
    }
    // An idle connected socket is nearly always writable, so a notifier left on would wake the
    // loop over and over. writePending() turns it on when the kernel is full.
    m_writeNotifier->setEnabled(false);
    // Four random 32-bit numbers fill the 16 bytes, which make 24 characters of base64.
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
    m_key = nonce.toBase64();
    m_reader.start(m_key);
    QByteArray path = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    if (m_url.hasQuery())
        path += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without the brackets that the Host header needs: ::1 with port 8080
    // becomes [::1]:8080. A port the URL doesn't name is left out.
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() >= 0)
        host += ':' + QByteArray::number(m_url.port());
    m_out += "GET " + path + " HTTP/1.1\r\nHost: " + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &DeviceWebSocket::readReady);
    writePending();
}

void DeviceWebSocket::readReady()
{
    // A message callback may run an event loop of its own and get here again while take() is still
    // at work on the buffer; the nested call must not read.
    if (m_reading || m_fd < 0)
        return;
    m_reading = true;
    ++g_traffic.reads;
    const auto self = m_lifetime.token();
    bool ended = false;
    int endError = 0;
    for (int n = 0; n < kReadsPerWakeUp; ++n) {
        char *at = m_reader.space(kReadChunk);
        ssize_t got = 0;
        do
            got = ::recv(m_fd, at, size_t(kReadChunk), 0);
        while (got < 0 && errno == EINTR);
        const int e = errno;
        // Zero is the peer's orderly end. EAGAIN below only means that nothing is left for now, so
        // it leaves `ended` unset.
        if (got == 0) {
            ended = true;
            break;
        }
        if (got < 0) {
            if (e != EAGAIN && e != EWOULDBLOCK) {
                ended = true;
                endError = e;
            }
            break;
        }
        m_reader.wrote(got);
        // Parsed as read: the buffer holds a read beyond the message under way.
        if (!m_reader.take(*this)) {
            // If a callback deleted this object, not even m_reading may be written. If it only
            // closed the socket, the flag must still be cleared, or the next connection would
            // never read.
            if (!self.isAlive())
                return;
            break;
        }
        // A short read has most likely emptied the kernel's buffer, so this saves a recv() that
        // would only return EAGAIN.
        if (got < kReadChunk)
            break;
    }
    m_reading = false;
    if (!ended || m_fd < 0)
        return;
    // Once we are closing, an end or a reset is the expected finish and no error; before that,
    // either one is reported as closed by the remote host. Other errors are reported even while
    // closing.
    if (endError != 0 && endError != ECONNRESET)
        fail(errorOf(endError), textOf(endError));
    else if (m_state == QAbstractSocket::ClosingState)
        finish();
    else
        fail(QAbstractSocket::RemoteHostClosedError, QStringLiteral("The remote host closed the connection"));
}

// Returning false tells the reader to stop, because a receiver of connected() has closed or
// deleted this socket. The token is asked first, since m_fd can't be read from a deleted object.
bool DeviceWebSocket::answerAccepted()
{
    setState(QAbstractSocket::ConnectedState);
    const auto self = m_lifetime.token();
    Q_EMIT connected();
    return self.isAlive() && m_fd >= 0;
}

void DeviceWebSocket::answerRefused(const QString &text)
{
    fail(QAbstractSocket::ConnectionRefusedError, text);
}

// A handler replaces both signals, so a message is delivered once. It gets text as the raw UTF-8
// bytes, while the signal path converts them to a QString.
bool DeviceWebSocket::messageRead(const QByteArray &payload, bool isText)
{
    ++g_traffic.messages;
    const auto self = m_lifetime.token();
    if (m_onMessage)
        m_onMessage(payload, isText);
    else if (isText)
        Q_EMIT textMessageReceived(QString::fromUtf8(payload));
    else
        Q_EMIT binaryMessageReceived(payload);
    return self.isAlive() && m_fd >= 0;
}

// No token is needed here: sendFrame() emits nothing and leaves a failed write to be reported on a
// later turn, so this object is still there afterwards.
bool DeviceWebSocket::pingRead(const char *payload, qsizetype size)
{
    sendFrame(WebSocketFrameReader::pong, payload, size);
    return m_fd >= 0;
}

void DeviceWebSocket::closeRead(const char *payload, qsizetype size)
{
    if (!m_closeSent) {
        // Its status code is echoed, as the protocol asks.
        sendFrame(WebSocketFrameReader::close, payload, std::min<qsizetype>(size, 2));
        // Set only after the frame is queued, as sendFrame() drops everything once this is true.
        // It also makes closeSocket() read the input away, so that a reset doesn't cost the peer
        // our answer.
        m_closeSent = true;
    }
    finish();
}

void DeviceWebSocket::protocolFault(int code, const QString &text)
{
    // Before the handshake is done, or after our own close frame, no close frame can be sent, so
    // the failure is reported at once.
    if (m_closeSent || m_state != QAbstractSocket::ConnectedState) {
        fail(QAbstractSocket::UnknownSocketError, text);
        return;
    }
    // As QWebSocket does: the close goes out and the socket is closing
    // (nothing more is sent or read), then it ends, on the next turn
    // rather than on a device that may never answer.
    const char status[2] = {char(code >> 8), char(code & 0xFF)};
    sendFrame(WebSocketFrameReader::close, status, 2);
    m_closeSent = true;
    stopReading();
    // Taken before setState(), whose receivers may abort or reopen the socket; the queued report
    // then finds another number and does nothing.
    const quint64 generation = m_generation;
    setState(QAbstractSocket::ClosingState);
    QMetaObject::invokeMethod(
        this,
        [this, generation, text] {
            if (generation == m_generation)
                fail(QAbstractSocket::UnknownSocketError, text);
        },
        Qt::QueuedConnection);
}

// The member changes before the signal goes out, so receivers that ask state() see the new value.
// Setting the same state again emits nothing.
void DeviceWebSocket::setState(QAbstractSocket::SocketState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void DeviceWebSocket::sendFrame(int opcode, const char *data, qsizetype size)
{
    if (m_fd < 0 || m_closeSent || m_writeFailed)
        return;
    const qsizetype start = m_out.size();
    // Two fixed bytes, the extended length and the 4-byte mask key: a payload of 125 bytes gets a
    // header of 6, one of 126 gets 8 and one of 65536 gets 14.
    const qsizetype header = 2 + (size > 65535 ? 8 : size > 125 ? 2 : 0) + 4;
    m_out.resize(start + header + size);
    auto *p = reinterpret_cast<uchar *>(m_out.data() + start);
    // 0x80 marks the final frame of a message; each message goes out as a single frame, whatever
    // its size.
    p[0] = uchar(0x80 | opcode);
    qsizetype at = 2;
    if (size > 65535) {
        // Here 0x80 says that the payload is masked, which the protocol demands of clients. The
        // values 127 and 126 announce a length of 8 or 2 bytes, high byte first.
        p[1] = 0x80 | 127;
        for (int i = 0; i < 8; ++i)
            p[2 + i] = uchar(quint64(size) >> (56 - 8 * i));
        at = 10;
    } else if (size > 125) {
        p[1] = 0x80 | 126;
        p[2] = uchar(size >> 8);
        p[3] = uchar(size);
        at = 4;
    } else {
        p[1] = uchar(0x80 | size);
    }
    // Each frame gets a new key. Its byte order doesn't matter, as the same four bytes are sent
    // and used for masking; payload byte 5, for example, uses key[1].
    const quint32 mask = QRandomGenerator::global()->generate();
    uchar key[4];
    std::memcpy(key, &mask, 4);
    std::memcpy(p + at, key, 4);
    at += 4;
    const auto *in = reinterpret_cast<const uchar *>(data);
    for (qsizetype i = 0; i < size; ++i)
        p[at + i] = in[i] ^ key[i & 3];
    writePending();
}

// Returns the payload's size once it is queued, even if the kernel hasn't taken it yet;
// bytesToWrite() tells what waits, frame headers included. A dropped message returns 0.
qint64 DeviceWebSocket::sendBinaryMessage(const QByteArray &data)
{
    if (m_state != QAbstractSocket::ConnectedState || m_closeSent)
        return 0;
    sendFrame(WebSocketFrameReader::binary, data.constData(), data.size());
    return data.size();
}

bool DeviceWebSocket::flush()
{
    writePending();
    return bytesToWrite() == 0;
}

void DeviceWebSocket::writePending()
{
    if (m_fd < 0 || m_writeFailed || m_state == QAbstractSocket::HostLookupState)
        return;
    if (m_state == QAbstractSocket::ConnectingState && m_key.isEmpty())
        return;  // still connecting: the write notifier finishes that first
    while (m_outSent < m_out.size()) {
        ssize_t n = 0;
        do
            n = ::send(m_fd, m_out.constData() + m_outSent, size_t(m_out.size() - m_outSent), kSendFlags);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK) {
                // The notifier calls back when there is room again, and m_outSent keeps the place,
                // so a frame sent in part goes on at its next byte.
                m_writeNotifier->setEnabled(true);
                return;
            }
            // Reported from the loop, not inside the caller's send.
            m_writeFailed = true;
            QMetaObject::invokeMethod(
                this, [this, e, generation = m_generation] {
                    if (generation == m_generation)
                        fail(errorOf(e), textOf(e));
                },
                Qt::QueuedConnection);
            return;
        }
        m_outSent += n;
    }
    // The buffer starts over only when all of it is out; resize(0) keeps its memory for the next
    // frame.
    m_out.resize(0);
    m_outSent = 0;
    if (m_writeNotifier && m_writeNotifier->isEnabled())
        m_writeNotifier->setEnabled(false);
}

void DeviceWebSocket::close()
{
    if (m_state == QAbstractSocket::ConnectedState) {
        // 1000, the status for a normal closure, goes out high byte first as 03 E8.
        const char status[2] = {char(1000 >> 8), char(1000 & 0xFF)};
        sendFrame(WebSocketFrameReader::close, status, 2);
        m_closeSent = true;
        // The end comes later, through closeRead() or readReady(). No timer runs here, so a caller
        // that can't wait for a silent device must call abort() itself.
        setState(QAbstractSocket::ClosingState);
        return;
    }
    if (m_state != QAbstractSocket::ClosingState)
        abort();
}

void DeviceWebSocket::abort()
{
    // Read before the state is reset: an attempt that never connected ends without disconnected(),
    // with only its change of state.
    const bool wasOpen = m_state == QAbstractSocket::ConnectedState || m_state == QAbstractSocket::ClosingState;
    ++m_generation;
    closeSocket();
    setState(QAbstractSocket::UnconnectedState);
    if (wasOpen)
        Q_EMIT disconnected();
}

void DeviceWebSocket::closeSocket()
{
    // The notifiers go before the descriptor: a closed one in the poll set
    // would be reported invalid.
    stopReading();
    m_writeNotifier.reset();
    // Only a close frame that has left m_out completely is worth guarding from a reset; otherwise
    // the descriptor is closed straight away.
    if (m_fd >= 0 && m_closeSent && m_out.size() == m_outSent)
        endAfterClose(m_fd);
    if (m_fd >= 0)
        ::close(m_fd);
    // m_state is left to the callers, which set it after this, so that receivers of its signal
    // find the descriptor already gone.
    m_fd = -1;
    m_closeSent = false;
    m_writeFailed = false;
    m_key.clear();
    m_reader.reset();
    m_out.resize(0);
    m_outSent = 0;
}

void DeviceWebSocket::readInFrames()
{
    if (m_fd < 0 || !m_readNotifier || m_state != QAbstractSocket::ConnectedState)
        return;
    // If the shared set takes the descriptor, it calls readable() from then on and our own
    // notifier must go, or both would wake for the same bytes. Otherwise the notifier stays and
    // the descriptor is only marked.
    if (morvi::watchInFrames(m_fd, this)) {
        m_watched = true;
        m_readNotifier.reset();
        return;
    }
    morvi::readInFrames(m_fd);
    m_marked = true;
}

void DeviceWebSocket::stopReading()
{
    m_readNotifier.reset();
    // Must run while m_fd is still open, since the system may give the number to another socket
    // once it is closed. Clearing the flags makes a second call harmless.
    if (std::exchange(m_watched, false))
        morvi::unwatchInFrames(m_fd);
    if (std::exchange(m_marked, false))
        morvi::stopReadingInFrames(m_fd);
}

// The end without an error: m_error and its text stay as they were, and errorOccurred() isn't
// emitted.
void DeviceWebSocket::finish()
{
    closeSocket();
    setState(QAbstractSocket::UnconnectedState);
    Q_EMIT disconnected();
}

void DeviceWebSocket::fail(QAbstractSocket::SocketError error, const QString &text)
{
    // The connection has already ended and been reported, so the pair of signals isn't emitted a
    // second time.
    if (m_state == QAbstractSocket::UnconnectedState && m_fd < 0)
        return;
    ++m_generation;
    // Stored before any signal goes out, so that receivers of the state change and of
    // errorOccurred() can read error() and errorString().
    m_error = error;
    m_errorString = text;
    closeSocket();
    setState(QAbstractSocket::UnconnectedState);
    const auto self = m_lifetime.token();
    Q_EMIT errorOccurred(error);
    if (self.isAlive())
        Q_EMIT disconnected();
}
