#pragma once

// A 5 x 58 bar animation for the creator's meters.
#include "riv/riv_file.h"
#include "riv/riv_writer.h"

#include <gtest/gtest.h>

#include <memory>

// The bar with a number input of the given name.
inline std::shared_ptr<const morvi::riv::File> meterFile(const QString &input = QStringLiteral("Value"))
{
    using morvi::riv::ControlLayout;
    morvi::riv::FaceplateLayout face{QStringLiteral("Meter"), QSizeF(5, 58), 0xFF101010, {}};
    face.controls.push_back({ControlLayout::Kind::Meter, input, QRectF(0, 0, 5, 58), 0, 100, 0});
    QString error;
    auto file = morvi::riv::File::decode(morvi::riv::writeFaceplates({face}), &error);
    EXPECT_TRUE(file) << error.toStdString();
    return file;
}
