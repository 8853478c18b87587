#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace pixel_check {

// What the widget itself draws (no ancestor background), at device pixel
// ratio 1, unpremultiplied.
inline QImage render(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Colour within `tolerance` per channel, alpha included.
inline ::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 8)
{
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(qAlpha(actual), qAlpha(expected)) <= tolerance && d(qRed(actual), qRed(expected)) <= tolerance &&
        d(qGreen(actual), qGreen(expected)) <= tolerance && d(qBlue(actual), qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << QColor::fromRgba(actual).name(QColor::HexArgb).toStdString() << " expected "
                                         << QColor::fromRgba(expected).name(QColor::HexArgb).toStdString();
}

inline ::testing::AssertionResult pixelNear(const QImage &image, QPoint at, QRgb expected, int tolerance = 8)
{
    return near(image.pixel(at), expected, tolerance);
}

// Whether every pixel of the area is the colour, within the tolerance.
inline bool isUniform(const QImage &image, QRect area, QRgb colour, int tolerance = 8)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(image.pixel(x, y), colour, tolerance))
                return false;
    return true;
}

}  // namespace pixel_check
