#pragma once

#include <QString>

// One crosspoint of a host's routing matrix, by 0-based column and row.
struct MatrixCoordinate {
    int column = 0;
    int row = 0;

    friend bool operator==(const MatrixCoordinate &, const MatrixCoordinate &) = default;
    QString toString() const { return QStringLiteral("MatrixCoordinate(column: %1, row: %2)").arg(column).arg(row); }
};
