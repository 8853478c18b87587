// The frame reader alone, as tables of raw bytes and what it tells, each fed
// whole, a byte at a time and in odd pieces; then the fuzzer's seeds and the
// inputs it once failed on.
#include "libmorvi/infrastructure/websocket/websocket_frame_reader.h"
#include "support/test_paths.h"
#include "websocket_fuzz_input.h"
#include "websocket_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace websocket_frame_reader_tests {
using websocket_test_support::frame;

using R = WebSocketFrameReader;

const QByteArray kKey = QByteArrayLiteral("dGhlIHNhbXBsZSBub25jZQ==");
const QByteArray kUpgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
const QByteArray kAccept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
const QByteArray kAnswer = "HTTP/1.1 101 Switching Protocols\r\n" + kUpgrade + kAccept + "\r\n";

QByteArray code(int c)
{
    return QByteArray(1, char(c >> 8)) + char(c & 0xFF);
}

// What the reader told, one line each: "accepted", "binary <payload>",
// "text <payload>", "ping <payload>", "close <payload>", "refused",
// "fault <code>".
struct Told : WebSocketFrameReader::Listener {
    QList<QByteArray> lines;
    bool answerAccepted() override { return note("accepted"); }
    bool messageRead(const QByteArray &payload, bool isText) override { return note((isText ? "text " : "binary ") + payload); }
    bool pingRead(const char *payload, qsizetype size) override { return note("ping " + QByteArray(payload, size)); }
    void closeRead(const char *payload, qsizetype size) override { note("close " + QByteArray(payload, size)); }
    void answerRefused(const QString &) override { note("refused"); }
    void protocolFault(int code, const QString &) override { note("fault " + QByteArray::number(code)); }
    bool note(const QByteArray &line)
    {
        lines << line;
        return true;
    }
};

QList<QByteArray> read(const QByteArray &bytes, qsizetype piece, R &reader)
{
    reader.start(kKey);
    Told told;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype n = std::min(piece, bytes.size() - at);
        std::memcpy(reader.space(R::readChunk), bytes.constData() + at, size_t(n));
        reader.wrote(n);
        if (!reader.take(told))
            break;
    }
    return told.lines;
}

// Whole, byte by byte and in pieces of 7: each must tell the same.
QList<QByteArray> readAllWays(const QByteArray &bytes)
{
    R reader;
    const auto whole = read(bytes, R::readChunk, reader);
    EXPECT_EQ(read(bytes, 1, reader), whole) << "byte by byte";
    EXPECT_EQ(read(bytes, 7, reader), whole) << "in pieces of 7";
    return whole;
}

struct Case {
    const char *name;
    QByteArray bytes;
    QList<QByteArray> told;
};

// Each case's bytes after the upgrade's answer tell "accepted", then `told`.
void expectAfterTheAnswer(const QList<Case> &cases)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = c.told;
        expected.prepend("accepted");
        EXPECT_EQ(readAllWays(kAnswer + c.bytes), expected);
    }
}

// Messages however the device frames them: every length form, fragments
// with control frames between them, empty ones, text cut inside a character.
TEST(WebSocketFrameReader, TakesMessagesInEveryForm)
{
    const QByteArray e("\xC3\xA9", 2);
    const QByteArray b125(125, 'a'), b126(126, 'b'), b65535(65535, 'c'), b65536(65536, 'd');
    const QList<Case> cases{
        {"7-bit lengths", frame(2, "one") + frame(2, b125), {"binary one", "binary " + b125}},
        {"16-bit lengths", frame(2, b126) + frame(2, b65535), {"binary " + b126, "binary " + b65535}},
        {"a 64-bit length", frame(2, b65536), {"binary " + b65536}},
        {"a longer form than needed", QByteArray("\x82\x7E\x00\x02hi\x82\x7F\x00\x00\x00\x00\x00\x00\x00\x01!", 17),
         {"binary hi", "binary !"}},
        {"empty messages", frame(2, {}) + frame(1, {}), {"binary ", "text "}},
        {"fragments with a ping and a pong between",
         frame(2, "tw", false) + frame(9, "p") + frame(0, {}, false) + frame(10, "q") + frame(0, "o"), {"ping p", "binary two"}},
        {"text cut inside a character", frame(1, "caf" + e.left(1), false) + frame(0, e.mid(1)), {"text caf" + e}},
        {"a four-byte character", frame(1, "\xF0\x9F\x98\x80"), {"text \xF0\x9F\x98\x80"}},
        {"the longest ping", frame(9, QByteArray(125, 'p')), {"ping " + QByteArray(125, 'p')}},
        {"half a header", frame(2, "x") + "\x82\x7E\x01", {"binary x"}},
    };
    expectAfterTheAnswer(cases);
}

// The device's close ends the reading; what follows it is not read.
TEST(WebSocketFrameReader, EndsWithTheDevicesClose)
{
    const QList<Case> cases{
        {"an empty close", frame(8, {}) + frame(2, "after"), {"close "}},
        {"a status code", frame(8, code(1000)), {"close " + code(1000)}},
        {"a code and a reason", frame(8, code(1001) + "going away") + frame(2, "after"), {"close " + code(1001) + "going away"}},
        {"the last registered code", frame(8, code(1014)), {"close " + code(1014)}},
        {"the first code of libraries", frame(8, code(3000)), {"close " + code(3000)}},
        {"the last code of applications", frame(8, code(4999)), {"close " + code(4999)}},
    };
    expectAfterTheAnswer(cases);
}

// Frames a client must refuse end the reading with the code it answers;
// nothing after them is read.
TEST(WebSocketFrameReader, RefusesFramesThatBreakTheProtocol)
{
    const QList<Case> cases{
        {"a masked frame", QByteArray("\x82\x81\x00\x00\x00\x00x", 7), {"fault 1002"}},
        {"reserved bit 1", frame(2, "x", true, 0x40), {"fault 1002"}},
        {"reserved bit 2", frame(2, "x", true, 0x20), {"fault 1002"}},
        {"reserved bit 3", frame(2, "x", true, 0x10), {"fault 1002"}},
        {"data opcode 3", frame(3, "x"), {"fault 1002"}},
        {"data opcode 7", frame(7, "x"), {"fault 1002"}},
        {"control opcode 11", frame(11, "x"), {"fault 1002"}},
        {"control opcode 15", frame(15, "x"), {"fault 1002"}},
        {"a fragmented ping", frame(9, "x", false), {"fault 1002"}},
        {"a ping over 125 bytes", frame(9, QByteArray(126, 'p')), {"fault 1002"}},
        {"a close over 125 bytes", frame(8, code(1000) + QByteArray(124, 'r')), {"fault 1002"}},
        {"a close of one byte", frame(8, "\x03"), {"fault 1002"}},
        {"close code 999", frame(8, code(999)), {"fault 1002"}},
        {"close code 1004", frame(8, code(1004)), {"fault 1002"}},
        {"close code 1005, never sent", frame(8, code(1005)), {"fault 1002"}},
        {"close code 1006, never sent", frame(8, code(1006)), {"fault 1002"}},
        {"close code 1015, never sent", frame(8, code(1015)), {"fault 1002"}},
        {"close code 2999", frame(8, code(2999)), {"fault 1002"}},
        {"close code 5000", frame(8, code(5000)), {"fault 1002"}},
        {"a close reason that is not UTF-8", frame(8, code(1000) + "\xFF"), {"fault 1007"}},
        {"a continuation of nothing", frame(0, "x"), {"fault 1002"}},
        {"a message inside another", frame(2, "a", false) + frame(1, "b"), {"fault 1002"}},
        {"a fault after a message", frame(2, "ok") + frame(3, "x") + frame(2, "never"), {"binary ok", "fault 1002"}},
        {"bytes that are not UTF-8", frame(1, "\xFF\xFE"), {"fault 1007"}},
        {"an overlong form", frame(1, "\xC0\x80"), {"fault 1007"}},
        {"a surrogate", frame(1, "\xED\xA0\x80"), {"fault 1007"}},
        {"past U+10FFFF", frame(1, "\xF4\x90\x80\x80"), {"fault 1007"}},
        {"a character cut at the message's end", frame(1, "ab\xE2\x82"), {"fault 1007"}},
        {"bad UTF-8 in fragments", frame(1, "ok", false) + frame(0, "\xFF"), {"fault 1007"}},
    };
    expectAfterTheAnswer(cases);
}

// The answer to the upgrade: a 101 with the upgrade headers and the accept
// value of our key, not longer than 16 KiB (however the reads cut it);
// frames may follow it in the same read.
TEST(WebSocketFrameReader, ChecksTheAnswerToTheUpgrade)
{
    const QByteArray status = "HTTP/1.1 101 Switching Protocols\r\n";
    // A header that makes the answer's block exactly this long.
    const auto padded = [&](qsizetype length) {
        const QByteArray head = status + kUpgrade + kAccept + "X-Pad: ";
        return head + QByteArray(length - head.size() - 4, 'p') + "\r\n\r\n";
    };
    const QList<Case> cases{
        {"a valid answer and a frame", kAnswer + frame(2, "now"), {"accepted", "binary now"}},
        {"headers in any case", status + "upgrade: WebSocket\r\nconnection: keep-alive, Upgrade\r\nsec-websocket-accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         {"accepted"}},
        {"an answer of 16 KiB", padded(16 * 1024), {"accepted"}},
        {"an answer a byte longer", padded(16 * 1024 + 1), {"refused"}},
        {"no end in sight", status + QByteArray(20000, 'h'), {"refused"}},
        {"a refusal", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", {"refused"}},
        {"a wrong accept value", status + kUpgrade + "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n", {"refused"}},
        {"no accept value", status + kUpgrade + "\r\n", {"refused"}},
        {"no Upgrade", status + "Connection: Upgrade\r\n" + kAccept + "\r\n", {"refused"}},
        {"no Connection", status + "Upgrade: websocket\r\n" + kAccept + "\r\n", {"refused"}},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n" + kUpgrade + kAccept + "\r\n", {"refused"}},
        {"half an answer", status + kUpgrade, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAllWays(c.bytes), c.told);
    }
}

// A message of the bound is taken, whole or in fragments; one byte more
// ends the connection with 1009 as soon as a header says so. What the
// reader holds stays within its bound, and a buffer grown for a long
// message goes once it is read.
TEST(WebSocketFrameReader, BoundsTheMessageAndWhatItHolds)
{
    const qsizetype bound = R::maxMessageSize, half = bound / 2;
    const QByteArray a(half, 'a'), b(bound - half, 'b');
    const QList<Case> cases{
        {"a message of the bound", frame(2, a + b), {"binary " + a + b}},
        {"fragments up to the bound", frame(2, a, false) + frame(9, "p") + frame(0, b), {"ping p", "binary " + a + b}},
        {"a header one byte over", frame(2, a + b + 'c').left(10), {"fault 1009"}},
        {"a fragment one byte over", frame(2, a, false) + frame(0, b + 'c').left(10), {"fault 1009"}},
        {"a header far over", QByteArray("\x82\x7F\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), {"fault 1009"}},
    };
    expectAfterTheAnswer(cases);
    // Fed as the socket does, a message of the bound, then a short one.
    R reader;
    reader.start(kKey);
    Told told;
    const QByteArray bytes = kAnswer + frame(2, a, false) + frame(0, b) + frame(2, "after");
    qsizetype most = 0;
    for (qsizetype at = 0; at < bytes.size(); at += R::readChunk) {
        const qsizetype n = std::min(R::readChunk, bytes.size() - at);
        std::memcpy(reader.space(R::readChunk), bytes.constData() + at, size_t(n));
        reader.wrote(n);
        ASSERT_TRUE(reader.take(told));
        most = std::max(most, reader.held());
    }
    EXPECT_EQ(told.lines, (QList<QByteArray>{"accepted", "binary " + a + b, "binary after"}));
    EXPECT_GE(most, bound);
    EXPECT_LE(most, R::maxHeld);
    reader.space(R::readChunk);
    EXPECT_LE(reader.held(), 2 * R::readChunk);
}

// The fuzzer's seeds and every input it once failed on read alike however
// they are cut, within the reader's bounds.
TEST(WebSocketFrameReader, ReadsTheFuzzersSeedsAndFindings)
{
    QList<QPair<QString, QByteArray>> inputs;
    const auto seeds = websocket_fuzz::seeds();
    for (qsizetype i = 0; i < seeds.size(); ++i)
        inputs << qMakePair(QStringLiteral("seed %1").arg(i), seeds[i]);
    const QDir found(testing_support::sourceDir() + QStringLiteral("/fuzz/websocket/found"));
    ASSERT_TRUE(found.exists()) << found.path().toStdString();
    for (const auto &name : found.entryList(QDir::Files)) {
        QFile f(found.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        inputs << qMakePair(name, f.readAll());
    }
    for (const auto &[name, bytes] : inputs) {
        // Every cut, not only the one the input names.
        for (int cut : {-1, 0, 1, 2, 5, 64, 65}) {
            QByteArray input = bytes;
            if (cut >= 0 && !input.isEmpty())
                input[0] = char((uchar(input[0]) & 0x80) | cut);
            const char *failed = websocket_fuzz::run(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
            EXPECT_EQ(failed, nullptr) << name.toStdString() << ", cut " << cut << ": " << (failed ? failed : "");
        }
    }
}

}  // namespace websocket_frame_reader_tests
