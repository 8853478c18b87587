#pragma once

#include "core/aes70/helper/oca_text.h"
#include "core/aes70/ocp1/binary_stream.h"

#include <QList>

#include <functional>

// uint16 count, then count items read by the decoder the caller names.
template<class T>
class OcaList {
public:
    int count = 0;
    QList<T> items;

    // `minItemSize` is the fewest bytes one item can take; the count is
    // checked against the bytes left before anything is allocated.
    static OcaList deserialize(BinaryStream &stream, const std::function<T(BinaryStream &)> &itemDecoder, int minItemSize = 1)
    {
        OcaList list;
        list.count = stream.readUint16();
        stream.requireItems(list.count, minItemSize);
        list.items.reserve(list.count);
        for (int i = 0; i < list.count; ++i)
            list.items.append(itemDecoder(stream));
        return list;
    }

    QString toString() const { return QStringLiteral("OcaList {count: %1, items: %2}").arg(count).arg(ocaText(items)); }
    static QString typeName() { return QStringLiteral("OcaList<%1>").arg(ocaTypeName<T>()); }

    friend bool operator==(const OcaList &, const OcaList &) = default;
};
