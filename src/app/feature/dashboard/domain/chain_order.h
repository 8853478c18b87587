#pragma once

#include <QList>
#include <QString>

// The dashboard order record of the key-value store. Kept readable for stores
// that hold one; the dashboard itself stores its order as a list of texts.
struct ChainOrder {
    QString title;  // field 0
    QList<int> order;  // field 1

    friend bool operator==(const ChainOrder &, const ChainOrder &) = default;
};
