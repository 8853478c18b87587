#include "feature/host/domain/host_repository.h"

#include <gtest/gtest.h>

namespace {

// Only what the list operations read.
class StubHost : public HostRepository {
public:
    StubHost(QString address, int port) : m_address(std::move(address)), m_port(port) {}
    QString address() const override { return m_address; }
    int port() const override { return m_port; }
    QString deviceUrl() const override { return QStringLiteral("ws://%1:%2/v0").arg(m_address).arg(m_port); }
    QString serialNumber() const override { return QStringLiteral("S") + QString::number(m_port); }
    GUID modelGuid() const override { return guid; }
    ModelDescription modelDescription() const override { return {}; }
    QList<DevicePort> ports() const override { return {}; }
    int index() const override { return -1; }
    void setIndex(int) override {}
    QList<ModuleRepositoryPtr> moduleRepositories() const override { return {}; }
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

    GUID guid;
    HostCreatorData data;
    bool canPush = false;
    bool available = false;
    HostMatrix current = std::make_shared<const BoolMatrix>();
    HostMatrix last = std::make_shared<const BoolMatrix>();

private:
    QString m_address;
    int m_port;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_modules;
    morvi::Broadcast<HostCreatorData> m_data;
    morvi::Broadcast<bool> m_bool;
    morvi::Broadcast<HostSlotLabels> m_labels;
    morvi::Broadcast<DashboardUpdate> m_dash;
};

std::shared_ptr<StubHost> stub(const QString &a, int p) { return std::make_shared<StubHost>(a, p); }

}  // namespace

TEST(HostRepositoryExtension, SortsByAddressThenPort)
{
    QList<HostRepositoryPtr> hosts{stub("10.0.0.2", 65010), stub("10.0.0.10", 65000), stub("10.0.0.2", 65000), stub("[::1]", 65000)};
    HostRepositoryExtension::sortHosts(hosts);
    EXPECT_EQ(HostRepositoryExtension::deviceUrls(hosts),
              (QStringList{"ws://10.0.0.2:65000/v0", "ws://10.0.0.2:65010/v0", "ws://10.0.0.10:65000/v0", "ws://[::1]:65000/v0"}));
    EXPECT_EQ(HostRepoSingle::deviceUrlTrimmed(*hosts[0]), QStringLiteral("10.0.0.2:65000"));
}

TEST(HostRepositoryExtension, FlagsOverTheList)
{
    auto a = stub("10.0.0.1", 65000);
    auto b = stub("10.0.0.2", 65000);
    const QList<HostRepositoryPtr> hosts{a, b};
    EXPECT_FALSE(HostRepositoryExtension::anyHostCanPushUpdate({}));
    EXPECT_FALSE(HostRepositoryExtension::anyHostCanPushUpdate(hosts));
    b->canPush = true;
    EXPECT_TRUE(HostRepositoryExtension::anyHostCanPushUpdate(hosts));
    EXPECT_FALSE(HostRepositoryExtension::anyHostUpdateAvailable(hosts));
    a->available = true;
    EXPECT_TRUE(HostRepositoryExtension::anyHostUpdateAvailable(hosts));

    // The same instance as the device matrix offers no undo; an equal copy does.
    EXPECT_FALSE(HostRepositoryExtension::anyHostHasLastPushedMatrix(hosts));
    a->current = std::make_shared<const BoolMatrix>(BoolMatrix{{true}});
    a->last = a->current;
    EXPECT_FALSE(HostRepositoryExtension::anyHostHasLastPushedMatrix(hosts));
    a->last = std::make_shared<const BoolMatrix>(BoolMatrix{{true}});
    EXPECT_TRUE(HostRepositoryExtension::anyHostHasLastPushedMatrix(hosts));
}

TEST(HostRepositoryExtension, PathsInEditorOrderAndDigitalHost)
{
    auto a = stub("10.0.0.1", 65000);
    auto b = stub("10.0.0.2", 65000);
    Path p0, p1, p2;
    p0.label = "a0";
    p0.creatorPathIndex = 2;
    p1.label = "a1";  // hidden
    p2.label = "b0";
    p2.creatorPathIndex = 0;
    a->data.paths = {p0, p1};
    b->data.paths = {p2};
    const auto paths = HostRepositoryExtension::paths({a, b});
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0].label, "b0");
    EXPECT_EQ(paths[1].label, "a0");
    EXPECT_EQ(HostRepositoryExtension::serialNumbers({a}), QStringList{"S65000"});

    struct Case {
        QList<int> modelCode;
        bool digital;
    };
    for (const auto &c : QList<Case>{{{}, false}, {{0, 0, 1, 0}, false}, {{0, 0, 0, 1}, true}}) {
        a->guid.modelCode = c.modelCode;
        EXPECT_EQ(a->isDigitalHost(), c.digital);
    }
}

TEST(HostInstanceDuplicatedException, Text)
{
    const HostInstanceDuplicatedException e("ws://10.0.0.1:65000/v0", "X1");
    EXPECT_EQ(e.toString(), "HostInstanceDuplicatedException for ws://10.0.0.1:65000/v0: A host with serialNumber X1 already exists.");
    EXPECT_STREQ(e.what(), "HostInstanceDuplicatedException for ws://10.0.0.1:65000/v0: A host with serialNumber X1 already exists.");
}

TEST(HostSlotLabels, KeepsInsertionOrderAndSharesTheMap)
{
    auto map = std::make_shared<SlotLabelMap>();
    const HostSlotLabels labels(map);
    map->insert(5, "E");
    map->insert(2, "B");
    map->insert(5, "E2");
    EXPECT_EQ(labels.allLabels(), (QStringList{"E2", "B"}));
    EXPECT_EQ(labels.hostSlotLabelMap().keys(), (QList<int>{5, 2}));
}
