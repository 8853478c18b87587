#pragma once

#include "core/aes70/oca/data_types/oca_o_no.h"
#include "core/helpers/matrix_coordinate.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

// Routing matrices as rows of cells: [row][column].
using BoolMatrix = std::vector<std::vector<bool>>;
using ObjectNumberMatrix = std::vector<std::vector<OcaONo>>;
// Cells that may be missing print as "null".
using OptionalObjectNumberMatrix = std::vector<std::vector<std::optional<OcaONo>>>;

// Same shape and the same cells.
bool compareMatrix(const BoolMatrix &a, const BoolMatrix &b);
BoolMatrix copyMatrix(const BoolMatrix &m);

// Splits `list` into exactly `n` consecutive pieces of ceil(size / n)
// elements; the last piece ends at the list's end. Pieces that would start or
// end past the end are cut there (so they may be short or empty). n == 0 is
// refused, as no split exists.
template<typename T>
std::vector<std::vector<T>> chunk(const std::vector<T> &list, std::size_t n)
{
    if (n == 0)
        throw std::invalid_argument("chunk: piece count must be at least 1");
    const std::size_t length = list.size();
    const std::size_t size = (length + n - 1) / n;
    std::vector<std::vector<T>> pieces;
    pieces.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t begin = std::min(size * i, length);
        const std::size_t end = i + 1 == n ? length : std::min(size * (i + 1), length);
        pieces.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(begin),
                            list.begin() + static_cast<std::ptrdiff_t>(std::max(begin, end)));
    }
    return pieces;
}

// Every true cell, row by row, then by column.
std::vector<MatrixCoordinate> getMuteStateCoordinates(const BoolMatrix &m);
// The coordinates of `a` missing from `b`, in a's order.
std::vector<MatrixCoordinate> getDifferenceInCoordinates(const std::vector<MatrixCoordinate> &a, const std::vector<MatrixCoordinate> &b);
// Every coordinate of `a` is in `b` (true for an empty a).
bool areCoordinatesValid(const std::vector<MatrixCoordinate> &a, const std::vector<MatrixCoordinate> &b);

// The text that nativeMatrixPrinter logs.
QString nativeMatrixText(const BoolMatrix &m);
QString nativeMatrixText(const ObjectNumberMatrix &m);
QString nativeMatrixText(const OptionalObjectNumberMatrix &m);

// Logs the matrix at info level as a table.
void nativeMatrixPrinter(const BoolMatrix &m);
void nativeMatrixPrinter(const ObjectNumberMatrix &m);
void nativeMatrixPrinter(const OptionalObjectNumberMatrix &m);
