#pragma once

#include "feature/host/domain/host_repository.h"

#include <QCoroTask>

#include <memory>

// A host without a device: every member answers from the public fields or
// with an empty value. Test fakes derive from it and override what they test.
class StubHostRepository : public HostRepository {
public:
    StubHostRepository(QString address, int port) : hostAddress(std::move(address)), hostPort(port) {}

    QString hostAddress;
    int hostPort = 0;
    QString serial;
    GUID guid;
    int hostIndex = -1;
    QList<ModuleRepositoryPtr> modules;
    HostCreatorData data;
    bool canPush = false;
    bool available = false;
    HostMatrix current = std::make_shared<const BoolMatrix>();
    HostMatrix last = std::make_shared<const BoolMatrix>();

    QString address() const override { return hostAddress; }
    int port() const override { return hostPort; }
    QString deviceUrl() const override { return QStringLiteral("ws://%1:%2/v0").arg(address()).arg(port()); }
    QString serialNumber() const override { return serial; }
    GUID modelGuid() const override { return guid; }
    ModelDescription modelDescription() const override { return {}; }
    QList<DevicePort> ports() const override { return {}; }
    int index() const override { return hostIndex; }
    void setIndex(int index) override { hostIndex = index; }
    QList<ModuleRepositoryPtr> moduleRepositories() const override { return modules; }
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleRepositoriesStream() override { return m_modules; }
    HostCreatorData hostCreatorData() const override { return data; }
    void setHostCreatorData(const HostCreatorData &d) override { data = d; }
    morvi::Broadcast<HostCreatorData> &hostCreatorDataStream() override { return m_data; }
    bool canPushHostUpdate() const override { return canPush; }
    morvi::Broadcast<bool> &canPushHostUpdateStream() override { return m_bool; }
    bool hostUpdateAvailable() const override { return available; }
    morvi::Broadcast<bool> &hostUpdateAvailableStream() override { return m_bool; }
    HostMatrix lastPushedMatrix() const override { return last; }
    bool isProcessingLastPushedMatrix() const override { return false; }
    void setIsProcessingLastPushedMatrix(bool) override {}
    HostMatrix currentHostMatrix() const override { return current; }
    BoolMatrix currentStateHostMatrix() const override { return {}; }
    QCoro::Task<HostCreatorData> hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing() override { co_return HostCreatorData{}; }
    bool isIdentifierActive() const override { return false; }
    void setIsIdentifierActive(bool) override {}
    morvi::Broadcast<bool> &isIdentifierActiveStream() override { return m_bool; }
    HostSlotLabels hostSlotLabels() const override { return HostSlotLabels(std::make_shared<SlotLabelMap>()); }
    morvi::Broadcast<HostSlotLabels> &hostSlotLabelsStream() override { return m_labels; }
    QCoro::Task<void> setSlotLabel(QString, int) override { co_return; }
    morvi::Broadcast<DashboardUpdate> &updateDashboardStream() override { return m_dash; }
    morvi::Broadcast<bool> &loadingStream() override { return m_bool; }
    SnapshotHost snapshotHost() const override { return {}; }
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> close() override { co_return; }
    QCoro::Task<void> pushCurrentStateIntoHost(bool) override { co_return; }
    QCoro::Task<void> setUpdatedStateFromCurrentMatrix() override { co_return; }
    QCoro::Task<void> changeIpAddress(QString) override { co_return; }

protected:
    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_modules;
    morvi::Broadcast<HostCreatorData> m_data;
    morvi::Broadcast<bool> m_bool;
    morvi::Broadcast<HostSlotLabels> m_labels;
    morvi::Broadcast<DashboardUpdate> m_dash;
};
