#pragma once

#include <QColor>

#include <cstdint>

namespace ColorHelper {
// The colour as 32-bit ARGB (alpha in the top byte); each channel is its
// fraction times 255, rounded half away from zero.
std::uint32_t toInt(const QColor &colour);
}  // namespace ColorHelper
