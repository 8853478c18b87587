#pragma once

#include "core/aes70/helper/oca_text.h"
#include "core/aes70/oca/data_types/oca_o_no.h"
#include "core/aes70/ocp1/binary_stream.h"

#include <QList>

// int16 nX, int16 nY, then nX x nY elements, x outer and y inner:
// items[x][y]. The devices only send object numbers in it.
template<class T>
class OcaList2D {
public:
    int nX = 0;
    int nY = 0;
    QList<QList<T>> items;

    static OcaList2D empty() { return {}; }

    // A negative count reads no elements; the element count is checked
    // against the bytes left before the rows are made.
    static OcaList2D deserialize(BinaryStream &stream) requires std::is_same_v<T, OcaONo>
    {
        OcaList2D list;
        list.nX = stream.readInt16();
        list.nY = stream.readInt16();
        const int rows = qMax(0, list.nX);
        const int cells = qMax(0, list.nY);
        stream.requireItems(qint64(rows) * cells, 4);
        list.items.reserve(rows);
        for (int x = 0; x < rows; ++x) {
            QList<T> row;
            row.reserve(cells);
            for (int y = 0; y < cells; ++y)
                row.append(OcaONo::deserialize(stream));
            list.items.append(std::move(row));
        }
        return list;
    }

    QString toString() const { return QStringLiteral("OcaList2D {nX: %1, nY: %2, items: %3}").arg(nX).arg(nY).arg(ocaText(items)); }
    static QString typeName() { return QStringLiteral("OcaList2D<%1>").arg(ocaTypeName<T>()); }

    friend bool operator==(const OcaList2D &, const OcaList2D &) = default;
};
