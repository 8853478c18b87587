/*
 * Simulates a host whose start ends in whatever way the test chose, so that the device manager can
 * be tested without a network. The manager's callbacks arrive in the constructor arguments: init()
 * asks one of them whether the serial number is already known, and dropConnection() uses another
 * to report a lost host. Tests read the call counters and set the public fields directly, while
 * the remaining overrides return fixed empty answers.
 */
#pragma once

#include "async/completer.h"
#include "feature/device_manager/device_manager.h"
#include "fakes/stub_host_repository.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

// A host without a connection. init() succeeds, fails or waits as the test
// says; the serial number is checked against the manager like a real host.
class FakeHost : public StubHostRepository {
public:
    // unresolved: its name has no address; answerThenFail: the device
    // answered, then the start failed.
    enum class Mode { succeed, refuse, timeout, hold, unresolved, answerThenFail };

    explicit FakeHost(const HostRepositoryArgs &args, QString serial, Mode mode)
        : StubHostRepository(args.address, args.port), args(args), m_serial(std::move(serial)), mode(mode)
    {
    }

    HostRepositoryArgs args;
    QString m_serial;
    Mode mode;
    // Stays at -1 until setIndex() is called.
    int m_index = -1;
    int initCalls = 0;
    int closeCalls = 0;
    bool inited = false;
    // Set only by Mode::answerThenFail, just before it throws; a successful init() leaves it
    // false.
    bool reached = false;
    morvi::Completer<void> release;  // Mode::hold waits for it
    QList<ModuleRepositoryPtr> modules;

    QString address() const override { return args.address; }
    int port() const override { return args.port; }
    // Empty until init() has succeeded, so a host that failed or is still held does not give out
    // its number.
    QString serialNumber() const override { return inited ? m_serial : QString(); }
    int index() const override { return m_index; }
    bool reachedDevice() const override { return reached; }
    void setIndex(int index) override { m_index = index; }

    QList<ModuleRepositoryPtr> moduleRepositories() const override { return modules; }
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleRepositoriesStream() override { return m_modulesStream; }
    void setModules(QList<ModuleRepositoryPtr> list)
    {
        // The list is stored before it is sent, so a listener that calls moduleRepositories()
        // already gets the new one.
        modules = std::move(list);
        m_modulesStream.add(modules);
    }

    HostCreatorData hostCreatorData() const override { return {}; }
    void setHostCreatorData(const HostCreatorData &) override {}
    morvi::Broadcast<HostCreatorData> &hostCreatorDataStream() override { return m_creatorStream; }
    bool canPushHostUpdate() const override { return false; }
    // Four of the bool streams share this one object, so a value added to it would reach the
    // listeners of all four.
    morvi::Broadcast<bool> &canPushHostUpdateStream() override { return m_boolStream; }
    bool hostUpdateAvailable() const override { return false; }
    morvi::Broadcast<bool> &hostUpdateAvailableStream() override { return m_boolStream; }
    HostMatrix lastPushedMatrix() const override { return {}; }
    HostMatrix currentHostMatrix() const override { return {}; }
    morvi::Broadcast<bool> &isIdentifierActiveStream() override { return m_boolStream; }
    morvi::Broadcast<HostSlotLabels> &hostSlotLabelsStream() override { return m_labelsStream; }
    morvi::Broadcast<DashboardUpdate> &updateDashboardStream() override { return m_dashboardStream; }
    morvi::Broadcast<bool> &loadingStream() override { return m_boolStream; }

    QCoro::Task<void> init() override
    {
        ++initCalls;
        // Once released, a held start goes on through the checks below. If mode is still hold,
        // none of them throws and it ends like succeed; a mode changed in the meantime takes
        // effect.
        if (mode == Mode::hold)
            co_await release;
        if (mode == Mode::refuse)
            throw std::runtime_error("WebSocketConnectError: connection refused");
        if (mode == Mode::timeout)
            throw TimeoutException("TimeoutException: no answer");
        if (mode == Mode::unresolved)
            throw TransportError(TransportFailureKind::unresolved, QStringLiteral("Host not found"));
        if (mode == Mode::answerThenFail) {
            reached = true;
            throw std::runtime_error("Exception: no model description");
        }
        // A known serial number makes the start fail before inited is set, so serialNumber() stays
        // empty for the duplicate. Without the callback the check is skipped.
        if (args.isSerialNumberPresentInTheList && args.isSerialNumberPresentInTheList(m_serial))
            throw HostInstanceDuplicatedException(deviceUrl(), m_serial);
        inited = true;
    }
    QCoro::Task<void> close() override
    {
        // Counts the call and nothing else: the manager is not told, and inited keeps its value.
        ++closeCalls;
        co_return;
    }
    // The host's connection ended: it tells the manager, as a real one does.
    void dropConnection()
    {
        if (args.removeHost)
            args.removeHost(args.address, false);
    }

private:
    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_modulesStream;
    morvi::Broadcast<HostCreatorData> m_creatorStream;
    morvi::Broadcast<bool> m_boolStream;
    morvi::Broadcast<HostSlotLabels> m_labelsStream;
    morvi::Broadcast<DashboardUpdate> m_dashboardStream;
};
