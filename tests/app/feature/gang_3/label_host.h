#pragma once

#include "async/completer.h"
#include "feature/gang/domain/gang_label.h"
#include "feature/gang_3/gang_repository.h"
#include "fakes/fake_module_repository.h"
#include "fakes/stub_host_repository.h"

#include <QCoreApplication>

#include <memory>
#include <utility>
#include <vector>
#include <stdexcept>

// A host that keeps its own slot labels, records every label write and
// echoes it back on its label stream, as a device does.
class LabelHost : public StubHostRepository {
public:
    struct Write {
        QString label;
        int slot;
        friend bool operator==(const Write &, const Write &) = default;
    };

    LabelHost(QString address, int port) : StubHostRepository(std::move(address), port), m_map(std::make_shared<SlotLabelMap>()) {}
    static std::shared_ptr<LabelHost> make(QString address, int port = 65000)
    {
        return std::make_shared<LabelHost>(std::move(address), port);
    }

    QList<Write> writes;
    bool echoes = true;
    // A write to this slot is refused.
    int refusedSlot = -1;
    // Writes wait for answerWrites(); their echoes then wait for
    // sendEchoes(), as a device answers a write before it notifies it.
    bool holdWrites = false;
    void answerWrites()
    {
        for (auto &answered : std::exchange(m_held, {}))
            answered.complete();
    }
    void sendEchoes()
    {
        for (const auto &w : std::exchange(m_echoes, {}))
            carry(w.slot, w.label, true);
    }

    // Sets a label as if the device had it already (no write recorded).
    void carry(int slot, const QString &label, bool publish = false)
    {
        auto next = std::make_shared<SlotLabelMap>(*m_map);
        next->insert(slot, label);
        m_map = next;
        if (publish)
            m_labels.add(hostSlotLabels());
    }
    QString labelOf(int slot) const { return m_map->value(slot); }

    // A module of this host; serial "<address>:<port>/<slot>" unless given.
    std::shared_ptr<FakeModuleRepository> addModule(int slot, GUID guid, QString serial = {})
    {
        auto m = FakeModuleRepository::make(nextId++, slot, {QStringLiteral("in"), QStringLiteral("out")},
                                            DeviceUrl(hostAddress, hostPort));
        m->m_guid = guid;
        m->m_serial = serial.isEmpty() ? QStringLiteral("%1:%2/%3").arg(hostAddress).arg(hostPort).arg(slot) : serial;
        modules << m;
        return m;
    }

    HostSlotLabels hostSlotLabels() const override { return HostSlotLabels(m_map); }
    QCoro::Task<void> setSlotLabel(QString label, int slot) override
    {
        writes << Write{label, slot};
        if (holdWrites) {
            morvi::Completer<void> answered;
            m_held.push_back(answered);
            co_await answered;
        }
        if (slot == refusedSlot)
            throw std::runtime_error("slot label refused");
        if (echoes && holdWrites)
            m_echoes << Write{label, slot};
        else if (echoes)
            carry(slot, label, true);
    }

    static inline int nextId = 1;

private:
    std::shared_ptr<const SlotLabelMap> m_map;
    std::vector<morvi::Completer<void>> m_held;
    QList<Write> m_echoes;
};

inline GUID modelGuid(int n)
{
    return GUID({n}, {n + 1}, {n + 2});
}
inline QString gangLabelOf(const GUID &guid, int color, int type)
{
    return GangLabel::idFor(guid) + QString::number(color) + QString::number(type);
}

// Runs queued deliveries until nothing more is queued.
inline void settle()
{
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents();
        if (morvi::pendingPosts() == 0 && i > 4)
            return;
    }
}
