#pragma once

#include <QAccessibleWidget>
#include <QHash>

// An accessibility description read from the widget when a client asks,
// for values that change at the meter rate: setting the description on
// every change would send an accessibility event each time.
namespace pulled_accessible_description {

using Read = QString (*)(const QWidget *);

namespace detail {
inline QHash<QString, Read> &readers()
{
    static QHash<QString, Read> r;
    return r;
}

class Interface : public QAccessibleWidget {
public:
    Interface(QWidget *widget, Read read) : QAccessibleWidget(widget, QAccessible::Client), m_read(read) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return m_read(widget());
        return QAccessibleWidget::text(t);
    }

private:
    Read m_read;
};

inline QAccessibleInterface *factory(const QString &className, QObject *object)
{
    const auto it = readers().constFind(className);
    if (it == readers().cend() || !object || !object->isWidgetType())
        return nullptr;
    return new Interface(static_cast<QWidget *>(object), *it);
}
}  // namespace detail

// Widgets of the class (its metaobject's name) describe themselves with read().
inline void install(const QString &className, Read read)
{
    static const bool installed = (QAccessible::installFactory(detail::factory), true);
    Q_UNUSED(installed);
    detail::readers().insert(className, read);
}

// Widgets of class W describe themselves with W::read; a call per widget
// made costs a check only.
template<typename W, QString (W::*read)() const>
void describe()
{
    static const bool once = (install(QString::fromLatin1(W::staticMetaObject.className()),
                                      [](const QWidget *w) { return (static_cast<const W *>(w)->*read)(); }),
                              true);
    Q_UNUSED(once);
}

}  // namespace pulled_accessible_description
