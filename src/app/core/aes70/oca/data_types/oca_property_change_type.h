#pragma once

#include <QString>

enum class OcaPropertyChangeType : quint8 {
    currentChanged = 1,
    minChanged = 2,
    maxChanged = 3,
    itemAdded = 4,
    itemChanged = 5,
    itemDeleted = 6,
};

// The first change type whose value equals the byte; any other byte fails.
OcaPropertyChangeType ocaPropertyChangeTypeFromValue(int value);
QString toString(OcaPropertyChangeType type);
