#pragma once

#include "feature/gang/domain/gang_data.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What tells a gang apart in a list: gangs of one model share the id, and a
// rebuild never publishes two gangs of one model in one colour.
struct GangKey {
    QString id;
    int colorId = 0;

    QString toString() const { return id + QLatin1Char('/') + QString::number(colorId); }
    friend bool operator==(const GangKey &, const GangKey &) = default;
};

// A gang as the system shows and uses it, rebuilt from the slot labels.
struct Gang {
    // When this value was built; keeps gangs in the order a rebuild made them.
    QDateTime createdAt = QDateTime::currentDateTime();
    // The first 8 characters of the slot label: the same for every gang of a model.
    QString id;
    QByteArray faceplate;  // PNG bytes of the first member's faceplate
    GangData data;

    bool isActive() const { return data.isActive(); }
    GangKey key() const { return GangKey{id, data.gangColorId}; }
    QString toString() const;

    // Only the data counts: a rebuild gives equal gangs.
    friend bool operator==(const Gang &a, const Gang &b) { return a.data == b.data; }
};
