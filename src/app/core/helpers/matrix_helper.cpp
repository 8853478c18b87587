/*
 * Compares, copies and lists the cells of routing matrices, and renders them as text tables for
 * the log. The true cells of a matrix become column and row pairs, which the difference and
 * containment checks then handle as plain lists without seeing the matrix again. The table
 * overloads share one template and supply only the text of a cell.
 */
#include "core/helpers/matrix_helper.h"

#include "core/log/log.h"

#include <QStringList>

#include <functional>

bool compareMatrix(const BoolMatrix &a, const BoolMatrix &b)
{
    // Rows and cells compare element-wise; differing lengths are unequal.
    return a == b;
}

BoolMatrix copyMatrix(const BoolMatrix &m)
{
    BoolMatrix copy;
    copy.reserve(m.size());
    for (const auto &row : m)
        copy.emplace_back(row.begin(), row.end());
    return copy;
}

// The outer index is the row, yet the column goes first into the coordinate: a true m[0][2] gives
// column 2, row 0.
std::vector<MatrixCoordinate> getMuteStateCoordinates(const BoolMatrix &m)
{
    std::vector<MatrixCoordinate> out;
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = 0; c < m[r].size(); ++c)
            if (m[r][c])
                out.push_back(MatrixCoordinate{static_cast<int>(c), static_cast<int>(r)});
    return out;
}

// The result is one-sided, so finding both added and removed cells takes a second call with the
// arguments swapped.
std::vector<MatrixCoordinate> getDifferenceInCoordinates(const std::vector<MatrixCoordinate> &a, const std::vector<MatrixCoordinate> &b)
{
    std::vector<MatrixCoordinate> out;
    for (const auto &c : a)
        if (std::find(b.begin(), b.end(), c) == b.end())
            out.push_back(c);
    return out;
}

bool areCoordinatesValid(const std::vector<MatrixCoordinate> &a, const std::vector<MatrixCoordinate> &b)
{
    return std::all_of(a.begin(), a.end(), [&](const MatrixCoordinate &c) { return std::find(b.begin(), b.end(), c) != b.end(); });
}

namespace {

template<typename Row>
QString matrixText(const std::vector<Row> &m, const std::function<QString(const typename Row::value_type &)> &cellText)
{
    // The first row sets the width of the table; extra cells in longer rows are not printed.
    const std::size_t columns = m.empty() ? 0 : m.front().size();
    QStringList header;
    for (std::size_t c = 1; c <= columns; ++c)
        header << QString::number(c).leftJustified(2, QLatin1Char(' '));
    QStringList lines;
    // Each heading takes 2 + 4 characters and each cell below 5 + 1, so both advance by six per
    // column. Padding never shortens, so a longer cell text pushes the rest of its row right.
    lines << QStringLiteral("    ") + header.join(QStringLiteral("    "));
    for (std::size_t r = 0; r < m.size(); ++r) {
        QStringList cells;
        // A row shorter than the first prints what it has.
        const std::size_t n = std::min(columns, m[r].size());
        for (std::size_t c = 0; c < n; ++c)
            cells << cellText(m[r][c]).leftJustified(5, QLatin1Char(' '));
        // Labels count from 1, so coordinate row 0 is printed as row 1.
        lines << QString::number(r + 1).leftJustified(2, QLatin1Char(' ')) + QLatin1Char(' ') + cells.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

QString boolText(bool v)
{
    return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

}  // namespace

QString nativeMatrixText(const BoolMatrix &m)
{
    return matrixText<std::vector<bool>>(m, [](const bool &v) { return boolText(v); });
}

QString nativeMatrixText(const ObjectNumberMatrix &m)
{
    return matrixText<std::vector<OcaONo>>(m, [](const OcaONo &v) { return QString::number(v.value); });
}

QString nativeMatrixText(const OptionalObjectNumberMatrix &m)
{
    return matrixText<std::vector<std::optional<OcaONo>>>(
        m, [](const std::optional<OcaONo> &v) { return v ? QString::number(v->value) : QStringLiteral("null"); });
}

void nativeMatrixPrinter(const BoolMatrix &m)
{
    Log::i(nativeMatrixText(m));
}
void nativeMatrixPrinter(const ObjectNumberMatrix &m)
{
    Log::i(nativeMatrixText(m));
}
void nativeMatrixPrinter(const OptionalObjectNumberMatrix &m)
{
    Log::i(nativeMatrixText(m));
}
