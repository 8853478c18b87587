/*
 * Builds the fuzzer's starting inputs: byte strings that begin with a mode byte and go on with
 * what a WebSocket server would send. Small helpers encode unmasked frames, closes and upgrade
 * answers, and seeds() combines them in three groups. The first holds frames that follow a
 * ready-made valid answer, the second writes the answer out itself, and the third is two
 * fragmented messages at the reader's size bound and one byte over it. The first and third set the
 * mode's top bit; the second leaves it clear.
 */
#include "websocket_fuzz_input.h"

#include "libmorvi/infrastructure/websocket/websocket_frame_reader.h"

namespace websocket_fuzz {
namespace {

using R = WebSocketFrameReader;

// Or-ed with the cut, which therefore has to stay below 0x80.
constexpr int kPrefixed = 0x80;

enum class Length { shortest, form16, form64 };

// The opcode is not checked and rsv is given as its bits within the first byte (0x40, 0x20, 0x10),
// so that reserved opcodes and bits can be written too. Opcode 2 with three payload bytes starts
// 0x82 0x03.
QByteArray frame(int opcode, const QByteArray &payload, bool fin = true, int rsv = 0, Length form = Length::shortest)
{
    QByteArray f;
    f += char((fin ? 0x80 : 0) | rsv | opcode);
    const quint64 size = quint64(payload.size());
    // The form is a minimum, not a promise: form16 turns a one-byte payload into the overlong 126,
    // 0, 1, but a size above 0xFFFF still takes the 64-bit form, so the written length is never
    // cut off. A payload of 300 gives 126, 0x01, 0x2C.
    if (form == Length::shortest && size < 126) {
        f += char(size);
    } else if (form != Length::form64 && size <= 0xFFFF) {
        f += char(126);
        f += char(size >> 8);
        f += char(size & 0xFF);
    } else {
        f += char(127);
        // Most significant byte first: 0x10000 becomes 00 00 00 00 00 01 00 00.
        for (int i = 7; i >= 0; --i)
            f += char((size >> (8 * i)) & 0xFF);
    }
    return f + payload;
}

QByteArray close(int code, const QByteArray &reason = {})
{
    // The code goes out high byte first, 1000 as 0x03 0xE8. The first byte is wrapped in a
    // QByteArray because char + char would add the two as integers.
    return frame(R::close, QByteArray(1, char(code >> 8)) + char(code & 0xFF) + reason);
}

QByteArray answer(const QByteArray &status, const QByteArray &headers)
{
    // Adds only the blank line that ends the head, so the headers passed in must bring their own
    // line ends.
    return status + "\r\n" + headers + "\r\n";
}

const QByteArray kUpgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
// An accept value is derived from the key in the client's request, so this one fits only a reader
// that expects the matching key.
const QByteArray kAccept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";

}  // namespace

QList<QByteArray> seeds()
{
    // Sizes on the edges of the length forms: 0xFFFF is the last that fits 16 bits, 0x10000 the
    // first that needs 64.
    const QByteArray medium(300, 'm'), long16(0xFFFF, 'l'), long64(0x10000, 'L');
    // One character of two bytes, which lets a text message be split in the middle of it.
    const QByteArray e = QByteArray("\xC3\xA9", 2);
    // After a valid answer, each with a cut of its own.
    const QList<QPair<int, QByteArray>> frames{
        {0, frame(R::binary, "one")},
        {1, frame(R::binary, QByteArray(125, 'b')) + frame(R::binary, QByteArray(126, 'c'))},
        {3, frame(R::binary, medium) + frame(R::text, "text")},
        {0, frame(R::binary, long16)},
        {0, frame(R::binary, long64)},
        {65, frame(R::binary, "x", true, 0, Length::form16) + frame(R::binary, "y", true, 0, Length::form64)},
        {2, frame(R::text, "caf" + e) + frame(R::text, {})},
        {1, frame(R::text, "ab", false) + frame(R::ping, "p") + frame(R::continuation, e.left(1), false) + frame(R::pong, {}) +
                frame(R::continuation, e.mid(1))},
        {7, frame(R::binary, "tw", false) + frame(R::continuation, {}, false) + frame(R::continuation, "o")},
        {0, frame(R::ping, {}) + frame(R::ping, QByteArray(125, 'p')) + frame(R::pong, "q")},
        {1, frame(R::close, {})},
        {0, close(1000)},
        {2, close(1001, "going away") + frame(R::binary, "after")},
        {1, frame(R::close, "\x03")},
        {0, close(999) + close(1005) + close(5000)},
        {0, close(1000, "\xFF")},
        // Frames a client refuses.
        {0, QByteArray("\x82\x81\x00\x00\x00\x00x", 7)},
        {1, frame(R::binary, "x", true, 0x40) + frame(R::binary, "x", true, 0x20) + frame(R::binary, "x", true, 0x10)},
        {0, frame(3, "x")},
        {0, frame(0xB, "x")},
        {0, frame(R::ping, "x", false)},
        {0, frame(R::ping, QByteArray(126, 'p'))},
        {0, frame(R::continuation, "x")},
        {0, frame(R::binary, "a", false) + frame(R::text, "b")},
        {0, frame(R::text, "\xFF\xFE")},
        {0, frame(R::text, "\xC0\x80")},
        {0, frame(R::text, "\xED\xA0\x80")},
        {0, frame(R::text, "\xF4\x90\x80\x80")},
        {1, frame(R::text, "\xF0\x9F", false) + frame(R::continuation, "\x98\x80")},
        {0, QByteArray("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10)},
        {0, QByteArray("\x82\x7F\x00\x00\x00\x00\x10\x00\x00\x00", 10)},
        {0, QByteArray("\x82\x7E", 2)},
        {0, QByteArray("\x82", 1)},
    };
    QList<QByteArray> out;
    // A cut of 65 becomes mode byte 0xC1: answer in front, reads of varying size.
    for (const auto &[cut, bytes] : frames)
        out << char(kPrefixed | cut) + bytes;
    // The answer itself, cut in several ways, with frames in its last read.
    const QList<QPair<int, QByteArray>> answers{
        {0, answer("HTTP/1.1 101 Switching Protocols", kUpgrade + kAccept) + frame(R::binary, "now")},
        {1, answer("HTTP/1.1 101 Switching Protocols", "upgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n"
                                                        "sec-websocket-accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")},
        {66, answer("HTTP/1.1 403 Forbidden", "Content-Length: 0\r\n")},
        {0, answer("HTTP/1.1 101 Switching Protocols", kUpgrade + "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n")},
        {0, answer("HTTP/1.1 101 Switching Protocols", "Connection: Upgrade\r\n" + kAccept)},
        {0, answer("HTTP/1.1 101 Switching Protocols", "Upgrade: websocket\r\n" + kAccept)},
        {0, answer("HTTP/1.1 101", kUpgrade + kAccept + "Sec-WebSocket-Extensions: permessage-deflate\r\n")},
        {0, answer("HTTP/1.1 101", kUpgrade + kAccept + "Sec-WebSocket-Protocol: chat\r\n")},
        {0, "HTTP/1.1 101 Switching Protocols\r\n" + QByteArray(20000, 'h')},
        {0, answer("HTTP/1.1 101 Switching Protocols", kUpgrade + kAccept + "X-Long: " + QByteArray(16300, 'h') + "\r\n")},
    };
    // No top bit here, so the reader has to parse these answers itself: a cut of 66 stays 0x42.
    for (const auto &[cut, bytes] : answers)
        out << char(cut) + bytes;
    // Both sides of the bound, in fragments.
    const qsizetype half = R::maxMessageSize / 2;
    // The second part is the bound minus the first, not another half, so the sum is exact even for
    // an odd bound.
    const QByteArray atBound = frame(R::binary, QByteArray(half, 'a'), false) + frame(R::continuation, QByteArray(R::maxMessageSize - half, 'b'));
    out << char(kPrefixed) + atBound;
    // Neither fragment is over the bound alone; only their running total is, by one byte.
    out << char(kPrefixed) + frame(R::binary, QByteArray(half, 'a'), false) + frame(R::continuation, QByteArray(R::maxMessageSize - half + 1, 'b'));
    return out;
}

}  // namespace websocket_fuzz
