#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

// The widgets of a row by what they show, for a row that keeps what a new
// state did not change: take() hands back one that shows the same face,
// and what nobody took is deleted.
class WidgetsByFace {
public:
    WidgetsByFace(const QList<QWidget *> &widgets, const QList<QString> &faces)
    {
        for (int i = 0; i < widgets.size(); ++i)
            if (widgets[i])
                m_spare[faces.value(i)].append(widgets[i]);
    }
    ~WidgetsByFace() { deleteRest(); }
    WidgetsByFace(const WidgetsByFace &) = delete;
    WidgetsByFace &operator=(const WidgetsByFace &) = delete;

    QWidget *take(const QString &face)
    {
        auto it = m_spare.find(face);
        return it != m_spare.end() && !it->isEmpty() ? it->takeFirst() : nullptr;
    }
    // Any one left, whatever it shows.
    QWidget *takeAny()
    {
        for (auto it = m_spare.begin(); it != m_spare.end(); it = m_spare.erase(it))
            if (!it->isEmpty())
                return it->takeFirst();
        return nullptr;
    }
    // What nobody took, handed over instead of deleted.
    QList<QWidget *> takeRest()
    {
        QList<QWidget *> out;
        for (const auto &left : std::as_const(m_spare))
            out += left;
        m_spare.clear();
        return out;
    }
    void deleteRest()
    {
        for (const auto &left : std::as_const(m_spare))
            qDeleteAll(left);
        m_spare.clear();
    }

private:
    QHash<QString, QList<QWidget *>> m_spare;
};
