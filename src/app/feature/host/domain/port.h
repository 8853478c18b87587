#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>

#include <optional>

// An input or output port as the editor uses it.
class Port {
public:
    static QList<int> allSlots() { return {1, 2, 3, 4, 5, 6}; }

    Port() = default;
    Port(QString number, std::optional<int> pathIndex = std::nullopt, int targetNo = 0, QList<int> compatibleSlots = allSlots())
        : number(std::move(number)), pathIndex(pathIndex), targetNo(targetNo), compatibleSlots(std::move(compatibleSlots))
    {
    }

    QString number;  // the port's number text ("1", or a letter for a restricted input)
    std::optional<int> pathIndex;  // the host path using it
    int targetNo = 0;  // phantom-power switch object, 0 for none
    QList<int> compatibleSlots = allSlots();

    struct Changes {
        std::optional<int> pathIndex = std::nullopt;  // -1 clears
        std::optional<QList<int>> compatibleSlots = std::nullopt;
    };
    Port copyWith(const Changes &c) const;

    Json toJson() const;
    static Port fromJson(const Json &map);
    QString toString() const;

    friend bool operator==(const Port &, const Port &) = default;
};
