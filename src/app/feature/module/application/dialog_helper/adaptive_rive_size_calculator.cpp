/*
 * Picks the board width from four bands of screen width, then divides it by the aspect ratio to
 * get the height.
 */
#include "feature/module/application/dialog_helper/adaptive_rive_size_calculator.h"

#include <algorithm>

QSizeF AdaptiveRiveSizeCalculator::calculate(double w) const
{
    // The bands meet without a jump: 1512 * 0.55754 is about 843, and at 900 both clamps give 720.
    double width = 0;
    if (w > 1512)
        width = w * 0.55754;
    else if (w >= 1100)
        width = 843;
    else if (w >= 900)
        width = std::clamp(w * 0.8, 720.0, 843.0);
    else
        width = std::clamp(w * 0.9, 612.0, 720.0);
    return QSizeF(width, width / aspectRatio);
}
