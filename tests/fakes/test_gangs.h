#pragma once

#include "feature/module/presentation/rive/module_dialog_board.h"

#include <QMap>
#include <QPair>

// Gangs made and removed as the root publishes them to the module views: a
// colour per host URL and slot, and one change after each new gang list.
class TestGangs {
public:
    TestGangs()
    {
        ModuleGangColors::source() = [this](const QString &hostUrl, int slot) -> std::optional<quint32> {
            const auto it = m_colors.constFind(qMakePair(hostUrl, slot));
            return it == m_colors.cend() ? std::nullopt : std::optional<quint32>(*it);
        };
    }
    ~TestGangs() { ModuleGangColors::source() = nullptr; }
    TestGangs(const TestGangs &) = delete;
    TestGangs &operator=(const TestGangs &) = delete;

    void create(const QString &hostUrl, const QList<int> &slots, quint32 color)
    {
        for (int slot : slots)
            m_colors[qMakePair(hostUrl, slot)] = color;
        ModuleGangColors::changes().add(0);
    }
    void removeAll()
    {
        m_colors.clear();
        ModuleGangColors::changes().add(0);
    }

private:
    QMap<QPair<QString, int>, quint32> m_colors;
};
