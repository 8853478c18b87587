/*
 * Converts between bytes and readable hex, and assembles response and notification messages byte
 * by byte in big-endian order, so that expected data does not depend on the codec being tested.
 */
#include "aes70_test_support.h"

#include <QtEndian>

QByteArray hex(const char *text)
{
    QByteArray compact(text);
    compact.replace(' ', "").replace('\n', "");
    return QByteArray::fromHex(compact);
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

namespace {
void put32(QByteArray &b, quint32 v)
{
    char buf[4];
    qToBigEndian(v, buf);
    b.append(buf, 4);
}
void put16(QByteArray &b, quint16 v)
{
    char buf[2];
    qToBigEndian(v, buf);
    b.append(buf, 2);
}
QByteArray frame(int type, int count, const QByteArray &body)
{
    QByteArray out;
    out.append(char(0x3B));
    put16(out, 0);
    // The size counts what follows the sync byte: version 2, size 4, type 1 and count 2 make 9,
    // plus the body.
    put32(out, 9 + body.size());
    out.append(char(type));
    put16(out, count);
    return out + body;
}
}  // namespace

QByteArray responsePdu(const QList<RspSpec> &responses)
{
    QByteArray body;
    for (const auto &r : responses) {
        // Size 4, handle 4, status 1 and parameter count 1 make 10. The override lets a test
        // announce a size that does not match the content.
        put32(body, r.sizeOverride.value_or(10 + r.parameters.size()));
        put32(body, r.handle);
        body.append(char(r.status));
        body.append(char(r.parameterCount));
        body.append(r.parameters);
    }
    return frame(3, responses.size(), body);
}

QByteArray notificationPdu(const QList<NtfSpec> &notifications)
{
    QByteArray body;
    for (const auto &n : notifications) {
        QByteArray one;
        put32(one, n.target);
        put16(one, 5);
        put16(one, 1);
        one.append(char(2));
        put16(one, n.context.size());
        one.append(n.context);
        put32(one, n.emitter);
        put16(one, 1);
        put16(one, 1);
        put16(one, 4);
        put16(one, 1);
        one.append(n.value);
        one.append(char(n.changeType));
        // The size field counts its own four bytes.
        put32(body, 4 + one.size());
        body.append(one);
    }
    return frame(2, notifications.size(), body);
}
