/*
 * Renders a change notification as one line of text, turning the held variant into text
 * recursively so that nested lists stay readable.
 */
#include "libmorvi/domain/device_notification.h"

#include <QStringList>

namespace libmorvi {

namespace {

QString variantText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &v : value.toList())
            parts << variantText(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return value.toString();
}

}  // namespace

QString DeviceNotification::toString() const
{
    // The number goes in first, so a "%1" inside the value's text is not taken for a placeholder.
    return QStringLiteral("DeviceNotification(targetNumber: %1, data: %2)").arg(targetNumber).arg(variantText(value));
}

}  // namespace libmorvi
