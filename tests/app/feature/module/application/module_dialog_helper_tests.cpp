// The module dialog's stereo-pair resolver and side-chain bus count.
#include "fakes/fake_module_repository.h"
#include "fakes/stub_host_repository.h"
#include "feature/module/application/dialog_helper/default_stereo_resolver.h"
#include "feature/module/application/dialog_helper/side_chain_helper.h"

#include <gtest/gtest.h>

namespace {

// A host that only has an address, modules and editor data.
using DialogStubHost = StubHostRepository;

const DeviceUrl hostA(QStringLiteral("10.0.0.1"), 50000);
// Same port as hostA, so only the address tells the two hosts apart.
const DeviceUrl hostB(QStringLiteral("10.0.0.2"), 50000);

// Slot 4 is the second-slot instance of the module in slot 3.
std::shared_ptr<FakeModuleRepository> secondSlotOf(const std::shared_ptr<FakeModuleRepository> &m)
{
    // Same id and host, one slot up, with the original slot pointing back: id 7 in slot 3 gives id
    // 7 in slot 4 with original slot 3.
    auto s = FakeModuleRepository::make(m->m_id, m->m_slot + 1, m->m_ports, m->m_host);
    s->m_originalSlot = m->m_slot;
    return s;
}

}  // namespace

TEST(DefaultStereoResolverTest, PairsByDeviceUrlLowerSlotFirst)
{
    auto mono = FakeModuleRepository::make(1, 1, {}, hostA);
    auto three = FakeModuleRepository::make(7, 3, {}, hostA);
    auto four = secondSlotOf(three);
    // Also in slot 3, but on the other host, so a match by slot alone would pair the wrong
    // modules.
    auto elsewhere = FakeModuleRepository::make(9, 3, {}, hostB);
    auto elsewhereFour = secondSlotOf(elsewhere);
    auto host = std::make_shared<DialogStubHost>(hostA.address, hostA.port);
    host->modules = {mono, three, four};
    Path path;
    // The pair on hostB is found only here, since that host is not in the list given to the
    // resolver.
    path.moduleRepositories = {nullptr, elsewhere, nullptr, elsewhereFour};
    const QList<HostRepositoryPtr> hosts{host};

    struct Case {
        const char *what;
        ModuleRepositoryPtr module;
        StereoPair expected;
    };
    // The pair comes out lower slot first whichever half is asked about, and the flag tells
    // whether that half was the second. A module without a partner gets a null second.
    const QList<Case> cases = {
        {"second of the pair 3/4", four, {three, four, true}},
        {"first of the pair 3/4", three, {three, four, false}},
        {"no partner", mono, {mono, nullptr, false}},
        {"host not listed: the editor's paths, gaps skipped", elsewhereFour, {elsewhere, elsewhereFour, true}},
    };
    const DefaultStereoResolver resolver;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resolver.resolve(c.module, hosts, {path}), c.expected);
    }
}

TEST(SideChainHelperTest, CountsTheBussesAPathFeeds)
{
    auto a = std::make_shared<DialogStubHost>(hostA.address, hostA.port);
    // Busses 1 and 3 have a feeding path, which makes 2, and path index 0 counts as set. Bus 4 is
    // only read by paths 1 and 2, so it is left out.
    a->data.busses = {Bus(1, 0, 0), Bus(2, 0), Bus(3, 0, 4), Bus(4, 0, std::nullopt, {1, 2})};
    auto b = std::make_shared<DialogStubHost>(hostB.address, hostB.port);
    const QList<HostRepositoryPtr> hosts{a, b};
    EXPECT_EQ(SideChainHelper::getBussesCount(hosts, hostA), 2);
    EXPECT_EQ(SideChainHelper::getBussesCount(hosts, hostB), 0);
    // A host that is not in the list gives 0 rather than an error.
    EXPECT_EQ(SideChainHelper::getBussesCount(hosts, DeviceUrl(QStringLiteral("10.0.0.3"), 50000)), 0);
}
