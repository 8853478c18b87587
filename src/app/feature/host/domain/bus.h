#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>

#include <optional>

// A bus: the last module output of its feeding path, fanned out to readers.
class Bus {
public:
    Bus() = default;
    Bus(int number, qint64 colorValue, std::optional<int> pathIndex = std::nullopt, QList<int> inputPathIndexes = {})
        : number(number), colorValue(colorValue), pathIndex(pathIndex), inputPathIndexes(std::move(inputPathIndexes))
    {
    }

    int number = 0;  // from 1
    qint64 colorValue = 0;  // ARGB, held wide: opaque colours exceed 31 bits
    std::optional<int> pathIndex;  // the feeding path
    QList<int> inputPathIndexes;  // the reading paths

    // Given to Path::copyWith as bus or inputBus, it clears that field.
    static Bus clearing() { return Bus(-1, -1); }

    struct Changes {
        std::optional<int> pathIndex = std::nullopt;  // -1 clears
        std::optional<QList<int>> inputPathIndexes = std::nullopt;
    };
    Bus copyWith(const Changes &c) const;

    Json toJson() const;
    static Bus fromJson(const Json &map);
    QString toString() const;

    friend bool operator==(const Bus &, const Bus &) = default;
};
