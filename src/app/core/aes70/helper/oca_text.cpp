/*
 * Writes a QVariant as log text; an invalid one reads "null", not an empty string.
 */
#include "core/aes70/helper/oca_text.h"

QString ocaVariantText(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}
