#pragma once

#include "core/helpers/matrix_coordinate.h"

#include <QList>

#include <optional>
#include <vector>

// Crosspoint objects: 10101 + 100 x column + row.
namespace MatrixCoordinates {
constexpr int firstCrosspoint = 10101;

inline int objectNumber(const MatrixCoordinate &c)
{
    return firstCrosspoint + 100 * c.column + c.row;
}
std::vector<int> objectNumbers(const std::vector<MatrixCoordinate> &coordinates);
// None for a number that names no crosspoint (below 10101, or a row or
// column part of 0), so a stray notification never indexes a matrix.
std::optional<MatrixCoordinate> fromObjectNumber(int objectNumber);
// The coordinate lies inside a matrix of that many rows and row length.
bool isInside(const MatrixCoordinate &c, std::size_t rows, std::size_t columns);
}  // namespace MatrixCoordinates
