#pragma once

#include "core/aes70/helper/oca_text.h"
#include "core/aes70/oca/data_types/oca_status.h"
#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/oca_deserializer_utils.h"
#include "core/aes70/ocp1/ocp1_header.h"

#include <QList>

#include <optional>

namespace Ocp1Walk {
// The fixed part of a response: size, handle, status, parameter count.
constexpr qint64 responseFixedSize = 10;

// Where the next item starts: the declared end, so that one short or long
// item does not shift the ones after it. A declared size smaller than the
// fixed part cannot be right; then the walk goes on from where it is.
qsizetype nextItemStart(qsizetype itemStart, qint64 declaredSize, qint64 fixedSize, qsizetype readIndex);

// Size warnings; dropped while no logger is set up.
void warnSize(const QString &where, const QString &what, qint64 expected, qint64 read);
}  // namespace Ocp1Walk

template<class T>
class Ocp1Response {
public:
    quint32 responseSize = 0;
    quint32 handle = 0;
    OcaStatus status = OcaStatus::ok;
    int parameterCount = 0;
    std::optional<T> parameters;

    Ocp1Response copyWith(std::optional<std::optional<T>> newParameters = std::nullopt) const
    {
        Ocp1Response r = *this;
        if (newParameters)
            r.parameters = *newParameters;
        return r;
    }

    QString toString() const
    {
        return QStringLiteral("Ocp1Response {responseSize: %1, handle: %2, status: %3, parameterCount: %4, parameters: %5}")
            .arg(responseSize)
            .arg(handle)
            .arg(::toString(status))
            .arg(parameterCount)
            .arg(ocaText(parameters));
    }
};

template<class T>
class Ocp1ResponsePDU {
public:
    quint8 syncVal = SyncVal;
    Ocp1ResponseHeader header;
    QList<Ocp1Response<T>> responses;

    Ocp1ResponsePDU() = default;

    // Decodes a whole response PDU; a decoder is used only for responses that
    // carry parameters. Size differences are logged, not fatal; any read
    // error fails the whole decode.
    Ocp1ResponsePDU(const OcaResponseDecoder<T> *decoder, BinaryStream &stream)
    {
        syncVal = stream.readUint8();
        const qsizetype pduStart = stream.readIndex;
        header = Ocp1ResponseHeader::deserialize(stream);
        for (int i = 0; i < header.messageCount; ++i)
            readResponse(decoder, stream, responses.emplaceBack());
        const qint64 read = stream.readIndex - pduStart;
        if (read != header.pduSize)
            Ocp1Walk::warnSize(QStringLiteral("Error in deserialize Ocp1ResponsePDU: "), QStringLiteral("Malformed response pdu"),
                               header.pduSize, read);
    }

    Ocp1ResponsePDU copyWith(QList<Ocp1Response<T>> newResponses) const
    {
        Ocp1ResponsePDU p = *this;
        p.responses = std::move(newResponses);
        return p;
    }

private:
    // Fills the response in place: a failed read fails the whole PDU anyway.
    static void readResponse(const OcaResponseDecoder<T> *decoder, BinaryStream &stream, Ocp1Response<T> &r)
    {
        const qsizetype start = stream.readIndex;
        r.responseSize = stream.readUint32();
        r.handle = stream.readUint32();
        r.status = ocaStatusFromIndex(stream.readUint8());
        r.parameterCount = stream.readUint8();
        if (decoder && *decoder && r.parameterCount > 0)
            r.parameters = (*decoder)(stream, r.parameterCount);
        const qint64 read = stream.readIndex - start;
        if (read != r.responseSize)
            Ocp1Walk::warnSize(QStringLiteral("Error in readResponse Ocp1ResponsePDU: "), QStringLiteral("Malformed response message"),
                               r.responseSize, read);
        stream.readIndex = Ocp1Walk::nextItemStart(start, r.responseSize, Ocp1Walk::responseFixedSize, stream.readIndex);
    }
};
