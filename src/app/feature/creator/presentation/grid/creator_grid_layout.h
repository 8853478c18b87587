#pragma once

#include "feature/creator/application/creator_state.h"

#include <QRect>

#include <algorithm>
#include <limits>
#include <utility>

// Sizes of the creator grid, logical pixels. One column is 180 wide with an
// 8 gap (pitch 188); one row 66 high with an 8 gap (pitch 74).
namespace creator_grid {
inline constexpr int columnWidth = 180;
inline constexpr int columnPitch = 188;
inline constexpr int rowHeight = 66;
inline constexpr int rowPitch = 74;
inline constexpr int gap = 8;
inline constexpr int buttonRowHeight = 40;
inline constexpr int insetLeft = 10;
inline constexpr int insetTop = 10;
inline constexpr int insetRight = 5;
inline constexpr int insetBottom = 18;
inline constexpr int placeholderGap = 10;
// Labels row, two button rows, three gaps and the top inset.
inline constexpr double nonGridHeight = 154;
// The same plus the bottom inset.
inline constexpr double nonGridHeightWithInsets = 172;
inline constexpr int stereoTileWidth = 2 * columnWidth + gap;
inline constexpr int feedbackStereoWidth = 370;
inline constexpr QRgb cellColor = 0xFF1E1E1E;
inline constexpr QRgb dashColor = 0xFF757575;
inline constexpr QRgb accent = 0xFF05D3FF;

// The largest module-slot count of all paths: rows of the grid, its layout
// and the placeholder alike.
int rowCount(const CreatorData &data);

// The part of a row's x that is in view or near it. Widgets outside it
// stay hidden: showing the Creator shows only those, and a widget that was
// never shown was never polished nor built.
struct ShownRange {
    int left = std::numeric_limits<int>::min();
    int right = std::numeric_limits<int>::max();
    bool contains(const QRect &r) const { return r.right() >= left && r.left() <= right; }
    friend bool operator==(const ShownRange &, const ShownRange &) = default;
    // The columns (of `count`) whose one-column rect reaches into the range;
    // first > last when none does.
    std::pair<int, int> columns(int count) const
    {
        const auto floorDiv = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        const long long first = std::max<long long>(0, floorDiv(static_cast<long long>(left) - columnWidth, columnPitch) + 1);
        const long long last = std::min<long long>(count - 1, floorDiv(right, columnPitch));
        return {int(first), int(last)};
    }
};

// Calls `f(column)` for every column that may have come into the range or
// left it: those of the old range and those of the new one.
template<typename F>
void forColumnsChanged(const ShownRange &from, const ShownRange &to, int count, F f)
{
    const auto [a0, a1] = from.columns(count);
    const auto [b0, b1] = to.columns(count);
    for (int c = a0; c <= a1; ++c)
        f(c);
    for (int c = b0; c <= b1; ++c)
        if (c < a0 || c > a1)
            f(c);
}
}  // namespace creator_grid

// `_GridLayout`: computed on every layout of the grid.
struct CreatorGridLayout {
    double childHeight = 0;
    double parentHeight = 0;
    double availableHeight = 0;
    double childWidth = 0;
    double parentWidth = 0;
    double gridWidth = 0;
    double computedNonGridHeight = creator_grid::nonGridHeight;

    // rows: slot rows; paths: columns; contentHeight: the height given to the
    // grid content; windowWidth: the main window's width.
    static CreatorGridLayout compute(int rows, int paths, double contentHeight, double windowWidth);
    // The placeholder column's height (100 when that is not above 0).
    static double placeholderHeight(int rows, double contentHeight);

    friend bool operator==(const CreatorGridLayout &, const CreatorGridLayout &) = default;
};
