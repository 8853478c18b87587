#pragma once

#include <QtGlobal>

// Crosspoint object numbers of a host's routing matrix: 10101 + 100 x column
// + row, column and row from 0. The routing model's MatrixCoordinate is
// built on these two functions.
struct MatrixCoordinateNumber {
    int column = 0;
    int row = 0;

    friend bool operator==(const MatrixCoordinateNumber &, const MatrixCoordinateNumber &) = default;
};

// With a = n - 10000: column = a / 100 truncated, minus 1; row = the
// non-negative remainder of a / 100, minus 1.
MatrixCoordinateNumber matrixCoordinateFromObjectNumber(qint64 objectNumber);
qint64 crosspointObjectNumber(int column, int row);
