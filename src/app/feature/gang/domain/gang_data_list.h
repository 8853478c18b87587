#pragma once

#include "feature/gang/domain/gang_data.h"

#include <QDateTime>
#include <QList>

// Gangs with a time stamp; only its store adapter uses it.
struct GangDataList {
    QList<GangData> gangDatas;
    QDateTime timestamp;

    friend bool operator==(const GangDataList &, const GangDataList &) = default;
};
