/*
 * Runs one input through the WebSocket frame reader twice, with different read sizes, and demands
 * that both runs tell the same story. run() takes the first byte as the mode, and feed() copies
 * the rest piece by piece into the reader's buffer. Recorder listens to the reader, logs each call
 * and checks its order and limits. A broken rule throws Failure out through the reader to run(),
 * which returns its text; null means that every check held.
 */
#include "websocket_fuzz_input.h"

#include "libmorvi/infrastructure/websocket/websocket_frame_reader.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace websocket_fuzz {
namespace {

// The key and accept value of RFC 6455's own example.
const QByteArray kKey = QByteArrayLiteral("dGhlIHNhbXBsZSBub25jZQ==");
// The accept value is computed from kKey, with which feed() starts the reader, so the two can only
// change together. The blank line ends the answer, and what follows is read as frames.
const QByteArray kAnswer = QByteArrayLiteral(
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");

// Holds only the pointer. The checks pass string literals, so it stays valid after the throw and
// run() can return it.
struct Failure {
    const char *what;
};

// Thrown through the reader: the run stops at the first failure.
void check(bool holds, const char *what)
{
    if (!holds)
        throw Failure{what};
}

// Writes down what the reader tells, in order, and checks the order.
class Recorder final : public WebSocketFrameReader::Listener {
public:
    // One entry per call, a kind letter and then its bytes, so comparing two lists compares order,
    // kind and content.
    QList<QByteArray> told;
    bool ended = false;

    bool answerAccepted() override
    {
        check(!m_accepted, "the answer was accepted twice");
        m_accepted = true;
        note('A', {});
        return true;
    }
    bool messageRead(const QByteArray &payload, bool isText) override
    {
        check(m_accepted, "a message before the answer");
        check(payload.size() <= WebSocketFrameReader::maxMessageSize, "a message over the bound");
        note(isText ? 'T' : 'B', payload);
        return true;
    }
    bool pingRead(const char *payload, qsizetype size) override
    {
        check(m_accepted && size >= 0 && size <= 125, "a ping out of place or too long");
        note('P', QByteArray(payload, size));
        return true;
    }
    void closeRead(const char *payload, qsizetype size) override
    {
        check(m_accepted && size >= 0 && size <= 125, "a close out of place or too long");
        const auto *p = reinterpret_cast<const uchar *>(payload);
        // The code is big-endian: 0x03 0xE8 gives 1000. An empty close counts as 1000; a single
        // byte would too, but the size test below rejects it. 1005 and 1006 are reserved and must
        // not appear in a close frame.
        const int code = size >= 2 ? (p[0] << 8) | p[1] : 1000;
        check(size != 1 && code >= 1000 && code < 5000 && code != 1005 && code != 1006, "a close the protocol does not allow");
        note('C', QByteArray(payload, size));
        // Set after note(), which fails once ended is true.
        ended = true;
    }
    void answerRefused(const QString &text) override
    {
        check(!m_accepted, "a refusal after the answer was accepted");
        note('R', text.toUtf8());
        ended = true;
    }
    void protocolFault(int code, const QString &text) override
    {
        check(m_accepted, "a frame fault before the answer");
        check(code == 1002 || code == 1007 || code == 1009, "a fault with an unexpected code");
        note('F', QByteArray::number(code) + ' ' + text.toUtf8());
        ended = true;
    }

private:
    void note(char kind, const QByteArray &bytes)
    {
        check(!ended, "told after the connection ended");
        told << kind + bytes;
    }
    bool m_accepted = false;
};

// Feeds the bytes in reads whose sizes `cut` chooses, as the socket does.
Recorder feed(const QByteArray &bytes, int cut)
{
    WebSocketFrameReader reader;
    reader.start(kKey);
    Recorder recorder;
    quint32 state = quint32(cut) * 2654435761u;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A cut of 0 reads whole chunks and 1 to 63 is a fixed size. From 64 on sizes vary: 1 to 9
        // bytes for an even cut, 1 to 700 for an odd one. The sequence is seeded from the cut
        // alone, so a failing input fails again the same way.
        qsizetype n = WebSocketFrameReader::readChunk;
        if (cut > 0 && cut < 64) {
            n = cut;
        } else if (cut >= 64) {
            state = state * 1103515245u + 12345u;
            n = 1 + qsizetype((state >> 16) % ((cut & 1) ? 700 : 9));
        }
        // Stays within both the bytes left and the space asked of the reader below.
        n = std::min({n, bytes.size() - at, WebSocketFrameReader::readChunk});
        char *to = reader.space(WebSocketFrameReader::readChunk);
        std::memcpy(to, bytes.constData() + at, size_t(n));
        reader.wrote(n);
        at += n;
        const bool goOn = reader.take(recorder);
        check(reader.held() <= WebSocketFrameReader::maxHeld, "the reader held more than its bound");
        // take() must return false exactly when the recorder has seen a close, a refusal or a
        // fault.
        check(goOn == !recorder.ended, "the reader stopped without an end, or went on after one");
        if (!goOn)
            break;
    }
    // Nothing more once it ended, nor from reading again.
    (void)reader.take(recorder);
    return recorder;
}

}  // namespace

const char *run(const uint8_t *data, size_t size)
{
    if (size == 0)
        return nullptr;
    // The top bit puts the valid answer in front and the low seven bits are the cut: 0x85 means
    // answer included, reads of 5 bytes. Without the bit, the input must bring its own answer.
    const int mode = data[0];
    QByteArray bytes = (mode & 0x80) ? kAnswer : QByteArray();
    bytes.append(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        const Recorder cut = feed(bytes, mode & 0x7F);
        const Recorder whole = feed(bytes, 0);
        check(cut.told == whole.told, "how the bytes were cut into reads changed what was read");
    } catch (const Failure &f) {
        return f.what;
    }
    return nullptr;
}

}  // namespace websocket_fuzz
