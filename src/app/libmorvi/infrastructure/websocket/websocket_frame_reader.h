#pragma once

#include <QByteArray>
#include <QString>

// Reads what a device sends on a WebSocket connection (RFC 6455, client
// side, no extensions): the answer to the upgrade request, then its frames.
// Bytes are read into its buffer in place (space(), then wrote()); take()
// parses what is whole and tells its listener. It owns no socket, so the
// fuzzer runs the very code that reads the devices.
class WebSocketFrameReader {
public:
    // Calls that return false stop the reader at once: the owner ended the
    // connection or is gone, and the reader with it. After one of the
    // three calls that end the connection nothing more is read until
    // start().
    class Listener {
    public:
        virtual bool answerAccepted() = 0;
        virtual bool messageRead(const QByteArray &payload, bool isText) = 0;
        virtual bool pingRead(const char *payload, qsizetype size) = 0;
        // The device's close frame: empty, or its status code and reason.
        virtual void closeRead(const char *payload, qsizetype size) = 0;
        virtual void answerRefused(const QString &text) = 0;
        // The close code the client answers with, and what went wrong.
        virtual void protocolFault(int code, const QString &text) = 0;

    protected:
        ~Listener() = default;
    };

    enum Opcode { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };

    // The largest message a device may send; a longer one ends the
    // connection (1009). The largest answer the app asks for is one read of
    // every crosspoint of a host's matrix: crosspoint numbers (10101 + 100 x
    // column + row, below the slot blocks at 20000) allow at most 99 x 99,
    // 11 bytes each in the answer, about 105 KiB. The matrix's members (4
    // bytes a crosspoint), a host's ports with their names and a module's
    // control reads (22 bytes a control) are smaller, and description files
    // come over HTTP. A quarter MiB leaves more than twice that, and is all a
    // device can make a socket hold while a message is incomplete.
    static constexpr qsizetype maxMessageSize = 256 * 1024;
    // The most its owner reads into space() at a time.
    static constexpr qsizetype readChunk = 16 * 1024;
    // The most a reader holds: a message being put together, and a buffer
    // with the frame under way and one read.
    static constexpr qsizetype maxHeld = 2 * maxMessageSize + 2 * readChunk;

    // A new connection: what comes first is the answer to an upgrade
    // request made with this Sec-WebSocket-Key.
    void start(const QByteArray &key);
    // Drops what is held, the buffer's memory too.
    void reset();

    // Room for at least `size` more bytes after those held; what was parsed
    // is dropped first. Then wrote() says how many were put there.
    char *space(qsizetype size);
    void wrote(qsizetype size) { m_inEnd += size; }
    // Parses what is whole: the answer, then frames. False when the listener
    // stopped it or the connection ended.
    bool take(Listener &listener);

    bool handshaken() const { return m_handshaken; }
    // Bytes of memory held now.
    qsizetype held() const { return m_in.capacity() + m_message.capacity(); }

private:
    bool takeAnswer(Listener &listener);
    bool takeFrames(Listener &listener);
    bool takeClose(Listener &listener, const char *payload, qsizetype size);
    void fault(Listener &listener, int code, const QString &text);

    QByteArray m_accept;  // the Sec-WebSocket-Accept value expected
    bool m_handshaken = false;
    bool m_ended = false;
    qsizetype m_answerSearched = 0;  // bytes of the answer searched for its end
    // Bytes read and not parsed yet, from m_inStart to m_inEnd; the buffer
    // is kept between reads while it is no larger than two.
    QByteArray m_in;
    qsizetype m_inStart = 0;
    qsizetype m_inEnd = 0;
    // A fragmented message being put together.
    QByteArray m_message;
    int m_messageOpcode = -1;
};
