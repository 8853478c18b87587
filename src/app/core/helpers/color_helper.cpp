/*
 * Packs a colour into one 32-bit number, converting it to RGB first so that colours given in other
 * models work too.
 */
#include "core/helpers/color_helper.h"

#include <algorithm>
#include <cmath>

namespace {
std::uint32_t channel(float fraction)
{
    // A fraction of 0.5 gives 127.5 and so 128.
    const double v = std::round(static_cast<double>(fraction) * 255.0);
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0));
}
}  // namespace

namespace ColorHelper {
std::uint32_t toInt(const QColor &colour)
{
    const QColor c = colour.toRgb();
    return (channel(c.alphaF()) << 24) | (channel(c.redF()) << 16) | (channel(c.greenF()) << 8) | channel(c.blueF());
}
}  // namespace ColorHelper
