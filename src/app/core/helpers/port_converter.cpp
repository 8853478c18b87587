/*
 * Turns port numbers into the names shown for them, and names back into numbers.
 */
#include "core/helpers/port_converter.h"

#include <QRegularExpression>

namespace PortConverterInt {
QString convertPortToStringDisplay(int n)
{
    if (n < 7)
        return QString::number(n);
    const char32_t code = static_cast<char32_t>(n) + 58;
    return QString::fromUcs4(&code, 1);
}
}  // namespace PortConverterInt

namespace PortConverter {
int convertPortToIntIndex(const QString &text)
{
    if (text.isEmpty())
        throw std::invalid_argument("PortConverter.convertPortToIntIndex: empty port name");
    // The pattern is tested first because toInt alone would also take surrounding spaces.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (decimal.match(text).hasMatch()) {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (ok)
            return value;
    }
    const int offset = static_cast<int>(text.at(0).unicode()) - 65;
    // Truncating division with a non-negative remainder, as for the letters.
    const int remainder = ((offset % 2) + 2) % 2;
    // For "D" the offset is 3, so 1 * 8 + 1 + 7 = 16: letters go in pairs, eight numbers apart.
    return (offset / 2) * 8 + remainder + 7;
}
}  // namespace PortConverter
