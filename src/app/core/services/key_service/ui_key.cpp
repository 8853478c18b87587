/*
 * Returns a text key's string unchanged, or the text its record builds.
 */
#include "core/services/key_service/ui_key.h"

QString UiKey::toString() const
{
    if (const auto *t = std::get_if<QString>(&m_value))
        return *t;
    return std::visit([](const auto &r) { return r.toString(); }, std::get<Record>(m_value));
}
