/*
 * Converts blobs to and from a 16-bit count followed by that many bytes, and exposes the code held
 * in a one-byte blob.
 */
#include "core/aes70/oca/data_types/oca_blob.h"

#include "core/aes70/helper/oca_text.h"
#include "core/aes70/ocp1/binary_stream.h"

#include <array>

void OcaBlob::serialize(BinaryStream &stream) const
{
    stream.writeUint16(data.size());
    for (int b : data)
        stream.writeUint8(b);
}

OcaBlob OcaBlob::deserialize(BinaryStream &stream)
{
    const quint16 count = stream.readUint16();
    const QByteArrayView bytes = stream.readView(count);
    // One-byte blobs, the context of every notification, share their list:
    // a message decodes without allocating one.
    if (count == 1) {
        // Built once, on first use. QList is implicitly shared, so the copy handed out only raises
        // a reference count, and a caller that edits it detaches from the table.
        static const std::array<QList<int>, 256> single = [] {
            std::array<QList<int>, 256> lists;
            for (int b = 0; b < 256; ++b)
                lists[b] = QList<int>{b};
            return lists;
        }();
        // Without the cast, a byte such as 0xC8 would index as -56 instead of 200 where char is
        // signed.
        return OcaBlob(single[quint8(bytes[0])]);
    }
    OcaBlob blob;
    blob.data.reserve(count);
    for (char b : bytes)
        blob.data.append(quint8(b));
    return blob;
}

std::optional<int> OcaBlob::getDeserializerCode() const
{
    if (data.size() == 1)
        return data.first();
    return std::nullopt;
}

QString OcaBlob::toString() const
{
    return QStringLiteral("OcaBlob {data: %1}").arg(ocaText(data));
}
