#pragma once

#include <QSizeF>

// The size of the module dialog's board for a screen width (logical pixels).
class RiveSizeCalculator {
public:
    virtual ~RiveSizeCalculator() = default;
    virtual QSizeF calculate(double screenWidth) const = 0;
};

// Large screens scale, mid-sized ones keep the design width, small ones
// shrink within fixed bounds; the board keeps its aspect ratio.
class AdaptiveRiveSizeCalculator : public RiveSizeCalculator {
public:
    QSizeF calculate(double screenWidth) const override;

    static constexpr double aspectRatio = 1.60266;
};

// The calculator the dialog holds; forwards to the adaptive one.
class PlatformAdaptiveRiveSizeCalculator : public RiveSizeCalculator {
public:
    QSizeF calculate(double screenWidth) const override { return m_calculator.calculate(screenWidth); }

private:
    AdaptiveRiveSizeCalculator m_calculator;
};
