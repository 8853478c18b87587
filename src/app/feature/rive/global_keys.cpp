/*
 * Looks up shared widget keys by name in one process-wide table and reports a key's widget size
 * while it is visible.
 */
#include "feature/rive/global_keys.h"

#include <QHash>

std::optional<QSize> GlobalKey::size() const
{
    if (!m_widget || !m_widget->isVisible())
        return std::nullopt;
    return m_widget->size();
}

std::shared_ptr<GlobalKey> GlobalKeys::getKey(const QString &name)
{
    static QHash<QString, std::shared_ptr<GlobalKey>> keys;
    auto &key = keys[name];
    if (!key)
        key = std::make_shared<GlobalKey>(name);
    return key;
}
