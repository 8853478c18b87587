/*
 * Converts crosspoint coordinates to object numbers and back, and tests whether a coordinate fits
 * a given matrix size.
 */
#include "feature/host/domain/matrix_coordinates.h"

namespace MatrixCoordinates {
std::vector<int> objectNumbers(const std::vector<MatrixCoordinate> &coordinates)
{
    std::vector<int> out;
    out.reserve(coordinates.size());
    for (const auto &c : coordinates)
        out.push_back(objectNumber(c));
    return out;
}

std::optional<MatrixCoordinate> fromObjectNumber(int n)
{
    const int a = n - 10000;
    if (a <= 0)
        return std::nullopt;
    // 10203 leaves 203, so column 203 / 100 - 1 = 1 and row 203 % 100 - 1 = 2. 10200 gives row -1
    // and is refused.
    const int column = a / 100 - 1;
    const int row = a % 100 - 1;
    if (column < 0 || row < 0)
        return std::nullopt;
    return MatrixCoordinate{column, row};
}

bool isInside(const MatrixCoordinate &c, std::size_t rows, std::size_t columns)
{
    return c.row >= 0 && c.column >= 0 && static_cast<std::size_t>(c.row) < rows && static_cast<std::size_t>(c.column) < columns;
}
}  // namespace MatrixCoordinates
