#pragma once

#include "async/detached.h"
#include "async/framed_reads.h"
#include "libmorvi/infrastructure/websocket/websocket_frame_reader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QHostAddress;
class QSocketNotifier;

// A WebSocket client (RFC 6455, no extensions) on a socket of its own,
// for the devices' plain ws:// connections. QWebSocket costs several posted
// events, a fresh read-buffer chunk and a walk through QAbstractSocket for
// each message; at hundreds of module sockets each sending thirty messages
// a second that was most of the app's CPU. This one reads what the kernel
// holds into one kept buffer when its descriptor is ready and hands each
// message over as it parses it. Its signals and state follow QWebSocket's,
// which is what its callers and tests expect.
class DeviceWebSocket : public QObject, private morvi::FramedReader, private WebSocketFrameReader::Listener {
    Q_OBJECT
public:
    explicit DeviceWebSocket(QObject *parent = nullptr);
    ~DeviceWebSocket() override;

    // Connects and shakes hands; the outcome comes as connected() or as
    // errorOccurred() then disconnected(), never inside this call.
    void open(const QUrl &url);
    // Sends a close frame; the connection ends when the device answers it
    // (or closes). Nothing is sent once closing.
    void close();
    // Drops the connection at once, without a handshake.
    void abort();

    qint64 sendBinaryMessage(const QByteArray &data);
    // Writes what the kernel takes now; false if some is left.
    bool flush();
    qint64 bytesToWrite() const { return m_out.size() - m_outSent; }

    QAbstractSocket::SocketState state() const { return m_state; }
    QAbstractSocket::SocketError error() const { return m_error; }
    QString errorString() const { return m_errorString; }
    int socketDescriptor() const { return m_fd; }
    // Once connected: the socket is read in frames (morvi::readInFrames),
    // through the shared epoll set where there is one, until it ends.
    void readInFrames();

    // Takes each message in place of the two message signals (which a
    // test may still emit): a call per message instead of a signal.
    using MessageHandler = std::function<void(const QByteArray &message, bool isText)>;
    void setMessageHandler(MessageHandler handler) { m_onMessage = std::move(handler); }

    // What every device socket (all on the loop thread) took in so far: messages
    // handed over and wake-ups that read a socket. Benchmarks compare them
    // with what the devices were asked to send.
    struct Traffic {
        quint64 messages = 0;
        quint64 reads = 0;
    };
    static Traffic traffic();

Q_SIGNALS:
    void connected();
    void disconnected();
    void errorOccurred(QAbstractSocket::SocketError error);
    void stateChanged(QAbstractSocket::SocketState state);
    void binaryMessageReceived(const QByteArray &message);
    void textMessageReceived(const QString &message);

private:
    void connectTo(const QHostAddress &address);
    void connectFinished();
    void readReady();
    void readable() override { readReady(); }
    void stopReading();
    bool answerAccepted() override;
    bool messageRead(const QByteArray &payload, bool isText) override;
    bool pingRead(const char *payload, qsizetype size) override;
    void closeRead(const char *payload, qsizetype size) override;
    void answerRefused(const QString &text) override;
    void protocolFault(int code, const QString &text) override;
    void sendFrame(int opcode, const char *data, qsizetype size);
    // Closes with the status code, then fails with the text.
    void writePending();
    // Ends the connection with the error, if any, then disconnected().
    void fail(QAbstractSocket::SocketError error, const QString &text);
    void closeSocket();
    void setState(QAbstractSocket::SocketState state);
    void finish();

    QUrl m_url;
    QByteArray m_key;  // the handshake's Sec-WebSocket-Key
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QAbstractSocket::SocketState m_state = QAbstractSocket::UnconnectedState;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    QString m_errorString;
    bool m_closeSent = false;
    bool m_reading = false;
    bool m_watched = false;  // in the shared set
    bool m_marked = false;   // read in frames by its own notifier
    bool m_writeFailed = false;
    // Bumped whenever the connection is dropped: late lookups and queued
    // reports of an earlier one find a different number.
    quint64 m_generation = 0;
    WebSocketFrameReader m_reader;
    MessageHandler m_onMessage;
    // Tells a call that emitted whether this socket is still there: a
    // receiver may delete it.
    morvi::Lifetime m_lifetime;
    QByteArray m_out;
    qsizetype m_outSent = 0;
};
