/*
 * Parses a command PDU and answers it the way a device would. send records the request first, may
 * then wait in the event loop, and ends in one of three ways, tried in this order: it throws,
 * returns the raw reply, or builds one response per decoded command, each with that command's
 * handle.
 */
#include "fake_device.h"

#include "aes70_test_support.h"

#include <QtEndian>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

QList<SeenCommand> decodeCommandPdu(const QByteArray &pdu)
{
    QList<SeenCommand> out;
    const auto *p = reinterpret_cast<const uchar *>(pdu.constData());
    if (pdu.size() < 10 || p[0] != 0x3B || p[7] != 1)
        return out;
    const int count = qFromBigEndian<quint16>(p + 8);
    qsizetype at = 10;
    for (int i = 0; i < count && at + 17 <= pdu.size(); ++i) {
        const quint32 size = qFromBigEndian<quint32>(p + at);
        SeenCommand c;
        c.handle = qFromBigEndian<quint32>(p + at + 4);
        c.target = qFromBigEndian<quint32>(p + at + 8);
        c.defLevel = qFromBigEndian<quint16>(p + at + 12);
        c.methodIndex = qFromBigEndian<quint16>(p + at + 14);
        c.parameterCount = p[at + 16];
        // The size field counts itself, so 17 of its bytes are fixed: a size of 18 leaves one
        // parameter byte.
        c.parameters = pdu.mid(at + 17, qsizetype(size) - 17);
        out.append(c);
        at += size;
    }
    return out;
}

QCoro::Task<QByteArray> FakeDevice::send(QByteArray data, quint32 handleId)
{
    sent.append({data, handleId, answered});
    const auto answersNow = answers;  // the answer is decided when the request arrives
    const auto answerOfNow = answerOf;
    if (suspend)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Counted before the throw, so a failed send also raises answered.
    ++answered;
    if (failWith)
        throw std::runtime_error(failWith->toStdString());
    if (rawReply)
        co_return *rawReply;
    QList<RspSpec> responses;
    for (const auto &c : decodeCommandPdu(data)) {
        const Answer a = answerOfNow ? answerOfNow(c) : answersNow.value(c.target);
        responses.append({c.handle, a.status, a.parameterCount, a.parameters});
    }
    co_return responsePdu(responses);
}
