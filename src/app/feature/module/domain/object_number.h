#pragma once

#include "core/json/json.h"

#include <QString>

// The left and right AES70 object numbers of one control; -1 when absent.
class ObjectNumber {
public:
    ObjectNumber() = default;
    ObjectNumber(int left, int right) : left(left), right(right) {}

    int left = -1;
    int right = -1;

    // [l, r], n, or {"left": l, "right": r}; anything else throws
    // std::invalid_argument "Invalid JSON format for ObjectNumber: <value>".
    static ObjectNumber fromJson(const Json &value);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const ObjectNumber &, const ObjectNumber &) = default;
};
