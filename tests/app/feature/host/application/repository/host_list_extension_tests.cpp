/*
 * Checks the functions that work on a list of hosts, along with the digital-host test, the
 * duplicate-host exception text and the slot label view, all on in-memory stubs. A test sets a
 * stub's public fields directly, then passes the stubs as HostRepositoryPtr and compares the
 * result. Each test builds its own stubs, so no state carries over from one to the next.
 */
#include "fakes/stub_host_repository.h"

#include <gtest/gtest.h>

namespace {

// Only what the list operations read.
class StubHost : public StubHostRepository {
public:
    StubHost(QString address, int port) : StubHostRepository(std::move(address), port)
    {
        // The serial comes from the port alone, so stubs on the same port share one: port 65000
        // gives S65000 whatever the address.
        serial = QStringLiteral("S") + QString::number(port);
    }
};

std::shared_ptr<StubHost> stub(const QString &a, int p)
{
    return std::make_shared<StubHost>(a, p);
}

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
    // One host out of two is enough to turn the answer for the whole list true.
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
    // The index decides the order across hosts: b0 with 0 comes before a0 with 2, although its
    // host is second in the list. p1 never gets an index and is left out.
    const auto paths = HostRepositoryExtension::paths({a, b});
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0].label, "b0");
    EXPECT_EQ(paths[1].label, "a0");
    EXPECT_EQ(HostRepositoryExtension::serialNumbers({a}), QStringList{"S65000"});

    struct Case {
        QList<int> modelCode;
        bool digital;
    };
    // An empty code must give false rather than read past its end. A 1 in the third place does not
    // count, but a 1 in the fourth does.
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
    // Built while the map is still empty, so the labels expected below can only be seen through
    // the shared pointer.
    const HostSlotLabels labels(map);
    map->insert(5, "E");
    map->insert(2, "B");
    // Inserting key 5 again replaces its value but keeps its first position, hence E2 before B.
    map->insert(5, "E2");
    EXPECT_EQ(labels.allLabels(), (QStringList{"E2", "B"}));
    EXPECT_EQ(labels.hostSlotLabelMap().keys(), (QList<int>{5, 2}));
}
