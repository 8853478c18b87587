#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include "support/test_paths.h"

#include <cstdlib>

// Sample files of the format notes are read where they lie and never copied.
inline QString rivSamplesDir()
{
    return testing_support::sharedDir() + QStringLiteral("/rive-format/samples");
}

inline QByteArray readRivSample(const QString &name)
{
    QFile f(rivSamplesDir() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Channels within tolerance of an expected colour (anti-aliasing, float mixes).
inline bool near(QRgb actual, QRgb expected, int tolerance = 3)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance && std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}
