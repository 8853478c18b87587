#pragma once

#include "feature/gang/domain/gang_data.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A gang as the system shows and uses it, rebuilt from the slot labels.
struct Gang {
    // When this value was built; keeps gangs in the order a rebuild made them.
    QDateTime createdAt = QDateTime::currentDateTime();
    // The first 8 characters of the slot label: the same for every gang of a model.
    QString id;
    QByteArray faceplate;  // PNG bytes of the first member's faceplate
    GangData data;

    bool isActive() const { return data.isActive(); }
    QString toString() const;

    // Only the data counts: a rebuild gives equal gangs.
    friend bool operator==(const Gang &a, const Gang &b) { return a.data == b.data; }
};
