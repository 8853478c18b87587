#pragma once

#include "async/completer.h"
#include "fakes/stub_host_repository.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <functional>
#include <memory>
#include <stdexcept>

// A host without a device whose streams, flags and operations a test drives:
// each stream is its own, operations are counted and can wait or fail.
class ScriptedHost : public StubHostRepository {
public:
    ScriptedHost(QString address, int port, QString serialNumber) : StubHostRepository(std::move(address), port)
    {
        serial = std::move(serialNumber);
    }

    // The matrix translation: what it gives, or that it fails.
    HostCreatorData translated;
    bool translationFails = false;
    int translations = 0;
    bool identify = false;
    bool processingLast = false;
    QList<bool> processingLastWrites;
    int pushes = 0;
    int undoPushes = 0;
    int pulls = 0;
    QStringList ipChanges;
    // Set: changeIpAddress fails with this text.
    QString ipChangeError;
    // Set: changeIpAddress waits for it.
    std::optional<morvi::Completer<void>> ipChangeGate;
    // Set: the next translation takes a copy of `translated` at once, then
    // waits for it (the gate is used up).
    std::optional<morvi::Completer<void>> translationGate;
    std::function<void()> onIpChanged;
    // Set: the connection (init) waits for it, and fails when it fails.
    std::optional<morvi::Completer<void>> initGate;

    QCoro::Task<void> init() override
    {
        if (initGate)
            co_await *initGate;
    }

    // As a connected host does: its modules and paths learn its new place.
    void setIndex(int index) override
    {
        StubHostRepository::setIndex(index);
        for (const auto &m : modules)
            m->updateStateData(m->stateData().copyWith({.hostIndex = index}));
        for (auto &p : data.paths)
            p.hostPathIndex = index;
    }

    void setModules(QList<ModuleRepositoryPtr> list)
    {
        modules = std::move(list);
        m_modules.add(modules);
    }
    void publishCreatorData(HostCreatorData d)
    {
        data = std::move(d);
        m_data.add(data);
    }
    void signalRoutingChange() { m_dash.add(DashboardUpdate{}); }
    void setCanPush(bool v)
    {
        canPush = v;
        m_canPush.add(v);
    }
    void setAvailable(bool v)
    {
        available = v;
        m_available.add(v);
    }
    void reportLoading(bool v) { m_loading.add(v); }

    morvi::Broadcast<bool> &canPushHostUpdateStream() override { return m_canPush; }
    morvi::Broadcast<bool> &hostUpdateAvailableStream() override { return m_available; }
    morvi::Broadcast<bool> &loadingStream() override { return m_loading; }
    morvi::Broadcast<bool> &isIdentifierActiveStream() override { return m_identify; }
    bool isIdentifierActive() const override { return identify; }
    void setIsIdentifierActive(bool v) override
    {
        identify = v;
        m_identify.add(v);
    }
    bool isProcessingLastPushedMatrix() const override { return processingLast; }
    void setIsProcessingLastPushedMatrix(bool v) override
    {
        processingLast = v;
        processingLastWrites << v;
    }

    QCoro::Task<HostCreatorData> hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing() override
    {
        ++translations;
        if (translationFails)
            throw std::runtime_error("matrix does not translate");
        if (translationGate) {
            auto gate = *translationGate;
            translationGate.reset();
            HostCreatorData early(translated);
            co_await gate;
            co_return early;
        }
        co_return HostCreatorData(translated);  // a copy: co_return moves from an lvalue
    }
    QCoro::Task<void> pushCurrentStateIntoHost(bool useLast) override
    {
        ++(useLast ? undoPushes : pushes);
        co_return;
    }
    QCoro::Task<void> setUpdatedStateFromCurrentMatrix() override
    {
        ++pulls;
        co_return;
    }
    QCoro::Task<void> changeIpAddress(QString ip) override
    {
        ipChanges << ip;
        // A network call takes a few turns of the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (ipChangeGate)
            co_await *ipChangeGate;
        if (!ipChangeError.isEmpty())
            throw std::runtime_error(ipChangeError.toStdString());
        if (onIpChanged)
            onIpChanged();
    }

private:
    morvi::Broadcast<bool> m_canPush;
    morvi::Broadcast<bool> m_available;
    morvi::Broadcast<bool> m_loading;
    morvi::Broadcast<bool> m_identify;
};
