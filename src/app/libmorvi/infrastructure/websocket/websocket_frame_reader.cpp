/*
 * Parses the client side of a WebSocket connection from bytes its owner puts into a buffer, and
 * reports what it finds to a Listener. start() sets the accept value to expect; the owner then
 * repeats space(), a read, wrote() and take(). take() needs the HTTP answer whole and verified
 * before it goes on to frames, which may have come in the same read. Bytes between m_inStart and
 * m_inEnd are unparsed, so an incomplete answer or frame just stays there until more arrives. A
 * listener may destroy the reader, so state is updated before calling it and no member is touched
 * after it returns false.
 */
#include "libmorvi/infrastructure/websocket/websocket_frame_reader.h"

#include <QCryptographicHash>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The answer's header block, its blank line included.
constexpr qsizetype kMaxHandshake = 16 * 1024;
constexpr qsizetype kMaxFrameHeader = 14;
const QByteArray kAcceptGuid = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

quint64 readBigEndian(const uchar *p, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The value of a header in a response's header block, or a null array.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const auto &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

bool isUtf8(const char *data, qsizetype size)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(data, size));  // decodes as it becomes a QString
    return !decoder.hasError();
}

// The codes a peer may close with (RFC 6455 7.4, and the IANA registry).
bool isCloseCode(int code)
{
    // 1004 to 1006 fall between the ranges and are refused, as is everything from 1015 to 2999.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

bool headerHasToken(const QByteArray &value, const char *token)
{
    for (const auto &part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

void WebSocketFrameReader::start(const QByteArray &key)
{
    // Must come first, since reset() clears m_accept. The key is hashed as the text sent in the
    // request, not decoded from base64.
    reset();
    m_accept = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
}

void WebSocketFrameReader::reset()
{
    m_accept.clear();
    m_handshaken = false;
    m_ended = false;
    m_answerSearched = 0;
    m_in = QByteArray();
    m_inStart = 0;
    m_inEnd = 0;
    m_message = QByteArray();
    m_messageOpcode = -1;
}

char *WebSocketFrameReader::space(qsizetype size)
{
    // Moves the unparsed bytes to the front: with start 100 and end 130, 30 bytes move and the end
    // becomes 30. Payload pointers handed out earlier no longer hold after this.
    if (m_inStart > 0) {
        const qsizetype left = m_inEnd - m_inStart;
        if (left > 0)
            std::memmove(m_in.data(), m_in.constData() + m_inStart, size_t(left));
        m_inEnd = left;
        m_inStart = 0;
    }
    // A buffer grown for a long message goes once that is parsed.
    if (m_inEnd == 0 && m_in.capacity() > 2 * readChunk)
        m_in = QByteArray();
    // m_in.size() is only the writable extent; m_inEnd tells how much is held. Growth example:
    // capacity 200000, 195000 held and 16384 asked for need 211384; doubling would give 400000,
    // but the cap reserves 278542.
    const qsizetype need = m_inEnd + size;
    if (m_in.size() < need) {
        // Grows as Qt would, but never past the longest frame and a read.
        if (m_in.capacity() < need)
            m_in.reserve(std::max(need, std::min(2 * m_in.capacity(), maxMessageSize + kMaxFrameHeader + size)));
        m_in.resize(need);
    }
    return m_in.data() + m_inEnd;
}

bool WebSocketFrameReader::take(Listener &listener)
{
    if (m_ended)
        return false;
    if (!m_handshaken) {
        if (!takeAnswer(listener))
            return false;
        // takeAnswer() also returns true when the answer is still incomplete, so only m_handshaken
        // tells whether frames may follow.
        if (!m_handshaken)
            return true;
    }
    return takeFrames(listener);
}

bool WebSocketFrameReader::takeAnswer(Listener &listener)
{
    static const char blank[] = "\r\n\r\n";
    // The answer's length, not how much a read brought, decides whether it
    // is too long; the search goes on where the last one ended.
    const qsizetype held = m_inEnd - m_inStart;
    const char *begin = m_in.constData() + m_inStart, *stop = begin + std::min(held, kMaxHandshake);
    // Steps back three bytes because the blank line may be split between reads: if the first 100
    // bytes end in "\r\n\r", the search resumes at 97 and finds it once "\n" arrives.
    const char *found = std::search(begin + std::max<qsizetype>(0, m_answerSearched - 3), stop, blank, blank + 4);
    if (found == stop) {
        m_answerSearched = stop - begin;
        if (held >= kMaxHandshake) {
            m_ended = true;
            listener.answerRefused(QStringLiteral("the WebSocket handshake's answer is too long"));
            return false;
        }
        return true;
    }
    const QList<QByteArray> lines = QByteArray(begin, found - begin).split('\n');
    // What follows the blank line stays in the buffer as the first frame bytes.
    m_inStart += (found - begin) + 4;
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    // The size test guards status[1]. Upgrade and Connection are token lists compared without
    // case, so "keep-alive, Upgrade" passes, while the accept value must match exactly.
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "101" ||
        !headerHasToken(headerValue(lines, "Upgrade"), "websocket") || !headerHasToken(headerValue(lines, "Connection"), "upgrade") ||
        headerValue(lines, "Sec-WebSocket-Accept") != m_accept) {
        m_ended = true;
        listener.answerRefused(QStringLiteral("the device refused the WebSocket handshake: ") +
                               QString::fromLatin1(lines.value(0).trimmed()));
        return false;
    }
    m_handshaken = true;
    return listener.answerAccepted();
}

bool WebSocketFrameReader::takeClose(Listener &listener, const char *payload, qsizetype size)
{
    // A close says nothing, or its code and then a reason in UTF-8.
    const auto *p = reinterpret_cast<const uchar *>(payload);
    // An empty payload is allowed, but one byte is half a code. The code is big-endian: 0x03 0xE8
    // gives 1000.
    if (size == 1 || (size >= 2 && !isCloseCode((p[0] << 8) | p[1]))) {
        fault(listener, 1002, QStringLiteral("the device sent a close frame that breaks the WebSocket protocol"));
        return false;
    }
    if (size > 2 && !isUtf8(payload + 2, size - 2)) {
        fault(listener, 1007, QStringLiteral("the device closed with a reason that is not UTF-8"));
        return false;
    }
    m_ended = true;
    listener.closeRead(payload, size);
    return false;
}

void WebSocketFrameReader::fault(Listener &listener, int code, const QString &text)
{
    m_ended = true;
    listener.protocolFault(code, text);
}

bool WebSocketFrameReader::takeFrames(Listener &listener)
{
    for (;;) {
        const qsizetype available = m_inEnd - m_inStart;
        // Returning true here and below leaves m_inStart alone, so the next take() reads this
        // frame's header again from its first byte.
        if (available < 2)
            return true;
        const auto *p = reinterpret_cast<const uchar *>(m_in.constData() + m_inStart);
        const bool fin = p[0] & 0x80;
        const int opcode = p[0] & 0x0F;
        const bool masked = p[1] & 0x80;
        quint64 length = p[1] & 0x7F;
        qsizetype header = 2;
        // 126 and 127 are markers for a length in the next 2 or 8 bytes: 126, 0x01, 0x00 means 256
        // bytes of payload after a 4-byte header.
        if (length == 126) {
            if (available < 4)
                return true;
            length = readBigEndian(p + 2, 2);
            header = 4;
        } else if (length == 127) {
            if (available < 10)
                return true;
            length = readBigEndian(p + 2, 8);
            header = 10;
        }
        const bool control = opcode >= close;
        if ((p[0] & 0x70) || masked || (control && (!fin || length > 125)) || (opcode > binary && !control) ||
            (opcode > pong)) {
            fault(listener, 1002, QStringLiteral("the device sent a frame that breaks the WebSocket protocol"));
            return false;
        }
        // Tested before the payload has arrived, so an oversized frame is not buffered first. The
        // unsigned comparison must come first: a length of 2^63 or more would turn negative in the
        // cast and pass the second one.
        if (length > quint64(maxMessageSize) || qint64(length) + m_message.size() > maxMessageSize) {
            fault(listener, 1009, QStringLiteral("the device sent a message over %1 bytes").arg(maxMessageSize));
            return false;
        }
        if (available < header + qsizetype(length))
            return true;
        const char *payload = m_in.constData() + m_inStart + header;
        const qsizetype size = qsizetype(length);
        m_inStart += header + size;
        // Control frames may come between the fragments of a message, so this branch leaves
        // m_message and m_messageOpcode alone. A pong is dropped without a call.
        if (control) {
            if (opcode == ping) {
                if (!listener.pingRead(payload, size))
                    return false;
            } else if (opcode == close) {
                return takeClose(listener, payload, size);
            }
            continue;
        }
        // m_messageOpcode, not the content of m_message, marks an open message, since a first
        // fragment may be empty. Text "Hel" without fin stores opcode 1; a continuation "lo" with
        // fin then completes "Hello".
        if (opcode == continuation) {
            if (m_messageOpcode < 0) {
                fault(listener, 1002, QStringLiteral("the device continued a message it had not started"));
                return false;
            }
            // Grown as Qt would, but never past the bound.
            if (m_message.capacity() < m_message.size() + size)
                m_message.reserve(std::min(maxMessageSize, std::max(m_message.size() + size, 2 * m_message.capacity())));
            m_message.append(payload, size);
            if (!fin)
                continue;
        } else {
            if (m_messageOpcode >= 0) {
                fault(listener, 1002, QStringLiteral("the device started a message inside another"));
                return false;
            }
            if (!fin) {
                m_messageOpcode = opcode;
                m_message = QByteArray(payload, size);
                continue;
            }
        }
        // A continuation's own opcode is 0, so the type comes from the first fragment and must be
        // read before the reset below.
        const bool isText = (opcode == continuation ? m_messageOpcode : opcode) == text;
        const QByteArray message = opcode == continuation ? std::exchange(m_message, {}) : QByteArray(payload, size);
        m_messageOpcode = -1;
        if (isText) {
            // Checked on the whole message, because a character may be split between two
            // fragments.
            if (!isUtf8(message.constData(), message.size())) {
                fault(listener, 1007, QStringLiteral("the device sent a text message that is not UTF-8"));
                return false;
            }
        }
        if (!listener.messageRead(message, isText))
            return false;
    }
}
