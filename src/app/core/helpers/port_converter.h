#pragma once

#include <QString>

#include <stdexcept>

// Port names as shown: 1 to 6 are numbers, the restricted inputs from 7 on are
// letters.
namespace PortConverterInt {
// Below 7 the decimal number; from 7 on the letter with code n + 58 ("A" for 7).
QString convertPortToStringDisplay(int n);
}  // namespace PortConverterInt

namespace PortConverter {
// A decimal text gives its number; otherwise the first character c gives
// ((c - 65) / 2) * 8 + (c - 65) mod 2 + 7 ("A" 7, "B" 8, "C" 15).
// Throws std::invalid_argument for an empty text.
int convertPortToIntIndex(const QString &text);
}  // namespace PortConverter
