/*
 * Checks how the repository derives gangs from the labels that slots carry, changes gangs by
 * writing new labels, and passes a control change on one member to the others. Tests add hosts,
 * modules and labels, call start(), act, settle, and then compare the writes the hosts recorded
 * with the gangs published. A write alone does not change a gang: the host echoes the new label,
 * and the gangs are rebuilt from what the slots then carry. The derived fixtures add a ready gang
 * for write tests and a three-member gang with controls for propagation tests.
 */
#include "label_host.h"

#include "core/log/log_capture.h"
#include "support/run_task.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/module/application/module_repository_absent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Write = LabelHost::Write;

class GangRepositoryTest : public ::testing::Test {
protected:
    // Hosts must be added before start(), which hands the list to the repository. The fixture
    // shares ownership, so a test can drop its own pointer.
    std::shared_ptr<LabelHost> addHost(QString address, int port = 65000)
    {
        auto h = LabelHost::make(std::move(address), port);
        hosts << h;
        return h;
    }
    QList<ModuleRepositoryPtr> allModules() const
    {
        QList<ModuleRepositoryPtr> out;
        for (const auto &h : hosts)
            out << h->moduleRepositories();
        return out;
    }
    // Builds the repository and delivers the host list as the device manager does.
    GangRepository &start()
    {
        // Tests that loop over cases call start() again; this replaces the previous repository,
        // and the count and subscription below then belong to the new one.
        repo = std::make_unique<GangRepository>(hostStream, hostList(), moduleStream, allModules(), snapshotStream);
        published = 0;
        sub = repo->gangStream().listen([this](const QList<Gang> &) { ++published; });
        hostStream.add(hostList());
        settle();
        return *repo;
    }
    QList<HostRepositoryPtr> hostList() const { return QList<HostRepositoryPtr>(hosts.begin(), hosts.end()); }
    int totalWrites() const
    {
        int n = 0;
        for (const auto &h : hosts)
            n += h->writes.size();
        return n;
    }

    QList<std::shared_ptr<LabelHost>> hosts;
    morvi::Broadcast<QList<HostRepositoryPtr>> hostStream;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> moduleStream;
    morvi::Broadcast<Snapshot> snapshotStream;
    std::unique_ptr<GangRepository> repo;
    morvi::Subscription sub;
    // Includes what start() itself causes to be published, so tests compare with an earlier value
    // or ask for a minimum.
    int published = 0;
};

TEST_F(GangRepositoryTest, LabelsOnTwoHostsMakeOneGangOfTheirModules)
{
    auto a = addHost("10.0.0.1"), b = addHost("10.0.0.2");
    const GUID g = modelGuid(1);
    a->addModule(1, g)->m_facePlate = "PNG-A";
    b->addModule(5, g);
    a->carry(1, gangLabelOf(g, 2, 1));
    b->carry(5, gangLabelOf(g, 2, 1));
    start();
    ASSERT_EQ(repo->gangs().size(), 1);
    const Gang &gang = repo->gangs().first();
    EXPECT_EQ(gang.id, GangLabel::idFor(g));
    EXPECT_EQ(gang.faceplate, QByteArray("PNG-A"));
    EXPECT_EQ(gang.data.guid, g);
    EXPECT_EQ(gang.data.gangColorId, 2);
    EXPECT_EQ(gang.data.type, GangType::relative);
    // Members come in host order, each with its own slot number, so the two slots need not match.
    EXPECT_EQ(gang.data.moduleSerialNumbers, (QList<GangedModule>{{a->deviceUrl(), 1}, {b->deviceUrl(), 5}}));
    // The number of publications during start is left open; what matters is that there is one.
    // Reading labels that already agree must cause no write.
    EXPECT_GE(published, 1);
    EXPECT_EQ(totalWrites(), 0);
}

TEST_F(GangRepositoryTest, EveryLabelEventPublishesEvenWithoutChange)
{
    auto a = addHost("10.0.0.1");
    a->addModule(1, modelGuid(1));
    start();
    const int before = published;
    // Slot 2 has no module and "x" is no gang label, so the gangs stay the same, yet the event
    // still counts as one publication. Passing true makes the host announce the label.
    a->carry(2, QStringLiteral("x"), true);
    settle();
    EXPECT_EQ(published, before + 1);
    moduleStream.add(allModules());
    settle();
    EXPECT_EQ(published, before + 2);
}

TEST_F(GangRepositoryTest, NineLabelPairsGiveTheFirstEightGangs)
{
    auto a = addHost("10.0.0.1"), b = addHost("10.0.0.2");
    for (int i = 0; i < 9; ++i) {
        const GUID g = modelGuid(10 * (i + 1));
        a->addModule(i + 1, g);
        b->addModule(i + 1, g);
        // Colours run 1 to 8 for the first eight models; the ninth (i = 8) gets (8 % 8) + 1 = 1
        // again, the colour of the first. If it were treated as a clash, a rewrite would show up
        // in the writes.
        a->carry(i + 1, gangLabelOf(g, (i % 8) + 1, 0));
        b->carry(i + 1, gangLabelOf(g, (i % 8) + 1, 0));
    }
    start();
    ASSERT_EQ(repo->gangs().size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(repo->gangs()[i].id, GangLabel::idFor(modelGuid(10 * (i + 1))));
    // The ninth is skipped, not pushed into a clash.
    EXPECT_EQ(totalWrites(), 0);
}

TEST_F(GangRepositoryTest, LabelsThatAreNoGangLabelsAreIgnored)
{
    const GUID g = modelGuid(1);
    const QString id = GangLabel::idFor(g);
    struct Case {
        const char *name;
        QString label;
        // A gang label is ten characters: an id of eight, a colour digit and a type digit. A wrong
        // length is passed over silently, while ten characters with a bad digit are logged as an
        // error. So id + "15" has a valid colour 1 but a type of 5, and is logged.
        bool logged;
    } cases[] = {
        {"nine characters", id + "1", false},    {"eleven characters", id + "101", false}, {"single space", " ", false},
        {"colour not a digit", id + "x0", true}, {"type not a digit", id + "5x", true},    {"type above 2", id + "15", true},
        {"one carrier only", QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hosts.clear();
        auto a = addHost("10.0.0.1");
        a->addModule(1, g);
        a->addModule(2, g);
        // An empty label marks the last case: slot 1 gets a valid label and slot 2 a space, since
        // one carrier does not make a gang. Otherwise both slots carry the label under test, so
        // its form is the reason no gang appears.
        a->carry(1, c.label.isEmpty() ? id + "10" : c.label);
        a->carry(2, c.label.isEmpty() ? QStringLiteral(" ") : c.label);
        // Labels are read during start(), so the capture must begin before it.
        LogCapture log;
        start();
        EXPECT_TRUE(repo->gangs().isEmpty());
        EXPECT_EQ(log.messages(LogLevel::error).isEmpty(), !c.logged) << log.messages().join("\n").toStdString();
    }
}

TEST_F(GangRepositoryTest, ACarrierOfAnotherModelIsNoMemberWhereverItIsFound)
{
    const GUID x = modelGuid(1), y = modelGuid(50);
    const QString label = gangLabelOf(x, 3, 0);
    for (const bool foreignFirst : {true, false}) {
        SCOPED_TRACE(foreignFirst ? "foreign carrier first" : "foreign carrier last");
        hosts.clear();
        auto a = addHost("10.0.0.1");
        if (foreignFirst)
            a->addModule(1, y);
        a->addModule(2, x);
        a->addModule(3, x);
        if (!foreignFirst)
            a->addModule(4, y);
        // Four slots are labelled although three hold modules: slot 4 is empty in the first round
        // and slot 1 in the second. A label on an empty slot therefore adds no member either.
        for (int slot = 1; slot <= 4; ++slot)
            a->carry(slot, label);
        start();
        ASSERT_EQ(repo->gangs().size(), 1);
        EXPECT_EQ(repo->gangs().first().data.moduleSerialNumbers, (QList<GangedModule>{{a->deviceUrl(), 2}, {a->deviceUrl(), 3}}));
        // The model must come from the label's id, not from whichever carrier is met first.
        EXPECT_EQ(repo->gangs().first().data.guid, x);
    }
}

TEST_F(GangRepositoryTest, TwoHostsOnOneAddressKeepTheirOwnLabels)
{
    const GUID g = modelGuid(1);
    // The hosts differ only in port, so looking up a slot by address alone would mix them up.
    auto a = addHost("127.0.0.1", 65000), b = addHost("127.0.0.1", 65010);
    a->addModule(1, g);
    b->addModule(1, g);
    b->addModule(2, g);
    // Only host b's slot 2 carries the label: host a's slot 1 is not b's.
    a->carry(1, QStringLiteral(" "));
    b->carry(1, QStringLiteral(" "));
    b->carry(2, gangLabelOf(g, 1, 0));
    start();
    // One carrier is left, which is too few for a gang. Taking a's slot 1 for b's would change the
    // labels seen here.
    EXPECT_TRUE(repo->gangs().isEmpty());

    // With nullopt the repository picks the colour; no gang exists, so it is 1.
    repo->createGang(std::nullopt, g.string(), {b->modules[0]->serialNumber(), b->modules[1]->serialNumber()}, GangType::absolute);
    settle();
    EXPECT_TRUE(a->writes.isEmpty());
    // Slot 2 already carries this very label and is written all the same.
    EXPECT_EQ(b->writes, (QList<Write>{{gangLabelOf(g, 1, 0), 1}, {gangLabelOf(g, 1, 0), 2}}));
    ASSERT_EQ(repo->gangs().size(), 1);
    EXPECT_EQ(repo->gangs().first().data.moduleSerialNumbers, (QList<GangedModule>{{b->deviceUrl(), 1}, {b->deviceUrl(), 2}}));
}

TEST_F(GangRepositoryTest, AColourClashCostsOneRewritePerSlotAndNoLoop)
{
    auto a = addHost("10.0.0.1"), b = addHost("10.0.0.2");
    const GUID x = modelGuid(1), y = modelGuid(50);
    a->addModule(1, x);
    b->addModule(1, x);
    a->addModule(2, y);
    b->addModule(2, y);
    a->carry(1, gangLabelOf(x, 3, 0));
    b->carry(1, gangLabelOf(x, 3, 0));
    a->carry(2, gangLabelOf(y, 3, 1));
    b->carry(2, gangLabelOf(y, 3, 1));
    start();
    // The first gang met keeps colour 3. The second moves to the lowest free colour, 1, and keeps
    // its type digit 1, so only its two slots are written.
    EXPECT_EQ(a->writes, (QList<Write>{{gangLabelOf(y, 1, 1), 2}}));
    EXPECT_EQ(b->writes, (QList<Write>{{gangLabelOf(y, 1, 1), 2}}));
    ASSERT_EQ(repo->gangs().size(), 2);
    EXPECT_EQ(repo->gangs()[0].data.gangColorId, 3);
    EXPECT_EQ(repo->gangs()[1].data.gangColorId, 1);
    // An idle repository shows that the echoes of the rewrite have not set off another one.
    EXPECT_TRUE(repo->isIdle());
}

TEST_F(GangRepositoryTest, AHostThatNeverEchoesGetsOneWritePerSlot)
{
    auto a = addHost("10.0.0.1");
    // Without echoes the slots go on showing the old label, so the clash is still visible on each
    // rebuild. The repository must remember what it has already written, or it would write again
    // without end.
    a->echoes = false;
    const GUID x = modelGuid(1), y = modelGuid(50);
    for (int slot = 1; slot <= 2; ++slot) {
        a->addModule(slot, x);
        // The model x takes slots 1 and 2 and y takes 3 and 4, all with colour 4, so y has to
        // move.
        a->carry(slot, gangLabelOf(x, 4, 0));
        a->addModule(slot + 2, y);
        a->carry(slot + 2, gangLabelOf(y, 4, 0));
    }
    start();
    EXPECT_EQ(a->writes, (QList<Write>{{gangLabelOf(y, 1, 0), 3}, {gangLabelOf(y, 1, 0), 4}}));
    // The rewritten gang is not counted until its new label comes back; x alone is published.
    EXPECT_EQ(repo->gangs().size(), 1);
}

class GangWritesTest : public GangRepositoryTest {
protected:
    void SetUp() override
    {
        a = addHost("10.0.0.1");
        b = addHost("10.0.0.2");
        for (int slot = 1; slot <= 3; ++slot) {
            a->addModule(slot, x);
            b->addModule(slot, x);
        }
        // This module is of another model, so slot 4 is no member even when it carries the gang's
        // label, but writes still reach it.
        a->addModule(4, y);
        a->carry(1, gangLabelOf(x, 2, 0));
        b->carry(1, gangLabelOf(x, 2, 0));
        // A stale carrier on another model: rewritten with the gang all the same.
        a->carry(4, gangLabelOf(x, 2, 0));
        start();
        ASSERT_EQ(repo->gangs().size(), 1);
    }
    // Matches the serial numbers of hosts made with the default port; a host on another port would
    // need its own form.
    QString serial(const std::shared_ptr<LabelHost> &h, int slot) const
    {
        return QStringLiteral("%1:65000/%2").arg(h->hostAddress).arg(slot);
    }

    const GUID x = modelGuid(1), y = modelGuid(50);
    std::shared_ptr<LabelHost> a, b;
};

TEST_F(GangWritesTest, TypeColourAndDeleteRewriteEverySlotCarryingTheExactLabel)
{
    const GangKey key{GangLabel::idFor(x), 2};
    struct Case {
        const char *name;
        std::function<void(GangRepository &)> run;
        QString expected;
    } cases[] = {
        {"type", [&](GangRepository &r) { r.updateType(key, GangType::relative); }, gangLabelOf(x, 2, 1)},
        {"colour", [&](GangRepository &r) { r.updateColorId(key, 7); }, gangLabelOf(x, 7, 0)},
        {"delete", [&](GangRepository &r) { r.deleteGang(key); }, QStringLiteral(" ")},
    };
    // Each round puts the old label back before it acts, so the cases do not depend on one
    // another. The final check after the loop does rely on the deletion being last.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto &h : hosts) {
            h->writes.clear();
            h->carry(1, gangLabelOf(x, 2, 0));
        }
        // The last label is announced, so the gangs are rebuilt once the others have been set as
        // well.
        a->carry(4, gangLabelOf(x, 2, 0), true);
        settle();
        c.run(*repo);
        settle();
        // Slot 4 is written although its module is not a member: the choice goes by the label
        // carried, not by membership.
        EXPECT_EQ(a->writes, (QList<Write>{{c.expected, 1}, {c.expected, 4}}));
        EXPECT_EQ(b->writes, (QList<Write>{{c.expected, 1}}));
    }
    EXPECT_TRUE(repo->gangs().isEmpty());
}

// Two gangs of one model share the id; an operation reaches the one whose
// colour it names and leaves the other's slots alone.
TEST_F(GangWritesTest, OperationsReachTheGangOfTheColourTheyName)
{
    // Shares its id with the gang from setup, which has colour 2; the colour alone tells them
    // apart.
    const GangKey second{GangLabel::idFor(x), 5};
    struct Case {
        const char *name;
        std::function<void(GangRepository &)> run;
        QList<Write> onA, onB;
    } cases[] = {
        {"type", [&](GangRepository &r) { r.updateType(second, GangType::relative); }, {{gangLabelOf(x, 5, 1), 2}},
         {{gangLabelOf(x, 5, 1), 2}}},
        {"colour", [&](GangRepository &r) { r.updateColorId(second, 7); }, {{gangLabelOf(x, 7, 0), 2}}, {{gangLabelOf(x, 7, 0), 2}}},
        {"add", [&](GangRepository &r) { r.addModulesToGang(second, {serial(a, 3)}); }, {{gangLabelOf(x, 5, 0), 3}}, {}},
        {"delete", [&](GangRepository &r) { r.deleteGang(second); }, {{" ", 2}}, {{" ", 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto &h : hosts) {
            // The case that adds a module writes slot 3, so it is blanked again before the next
            // case.
            h->carry(3, QStringLiteral(" "));
            h->carry(1, gangLabelOf(x, 2, 0));
            h->carry(2, gangLabelOf(x, 5, 0), true);
        }
        settle();
        ASSERT_EQ(repo->gangs().size(), 2);
        // Cleared only after the setup has settled, so that the comparison below covers just the
        // operation under test.
        for (auto &h : hosts)
            h->writes.clear();
        c.run(*repo);
        settle();
        EXPECT_EQ(a->writes, c.onA);
        EXPECT_EQ(b->writes, c.onB);
        // The first gang must come through with its label intact in every case, deletion included.
        EXPECT_EQ(a->labelOf(1), gangLabelOf(x, 2, 0));
        EXPECT_EQ(b->labelOf(1), gangLabelOf(x, 2, 0));
    }
}

TEST_F(GangWritesTest, CreateAndAddWriteTheLabelToTheChosenSlots)
{
    // An unknown serial number is skipped and does not hold back the others.
    repo->addModulesToGang(GangKey{GangLabel::idFor(x), 2}, {serial(a, 2), serial(b, 3), QStringLiteral("unknown")});
    settle();
    EXPECT_EQ(a->writes, (QList<Write>{{gangLabelOf(x, 2, 0), 2}}));
    EXPECT_EQ(b->writes, (QList<Write>{{gangLabelOf(x, 2, 0), 3}}));
    ASSERT_EQ(repo->gangs().size(), 1);
    // Two members from setup plus the two added slots.
    EXPECT_EQ(repo->gangs().first().data.moduleSerialNumbers.size(), 4);

    // Several models: nothing is written.
    a->writes.clear();
    b->writes.clear();
    // Slot 3 holds model x and slot 4 model y, so the request is dropped as a whole; slot 3 is not
    // written either.
    repo->createGang(5, x.string(), {serial(a, 3), serial(a, 4)}, GangType::absolute);
    settle();
    EXPECT_EQ(totalWrites(), 0);
}

TEST_F(GangWritesTest, UngangWritesASpaceAndFailsWithTheFirstRefusalAfterAllWrites)
{
    b->refusedSlot = 1;
    a->echoes = false;
    // The refusing slot is put first on purpose: if the task gave up at the first failure, a's
    // write would be missing. The refused attempt is recorded on b too.
    auto task = repo->ungangModules({serial(b, 1), serial(a, 1), QStringLiteral("unknown")});
    EXPECT_THROW(testing_support::runTask(std::move(task)), std::runtime_error);
    EXPECT_EQ(b->writes, (QList<Write>{{" ", 1}}));
    EXPECT_EQ(a->writes, (QList<Write>{{" ", 1}}));
}

TEST_F(GangWritesTest, GangingWithNoColourFreeWritesNothing)
{
    // Eight active gangs of other models take every colour.
    for (int i = 0; i < 7; ++i) {
        const GUID g = modelGuid(100 + 10 * i);
        for (auto &h : {a, b}) {
            h->addModule(10 + i, g);
            // For i from 0 to 5 the colours are 3 to 8; for i = 6 the sum is 9, so it becomes 1.
            // With colour 2 from setup, all eight are taken.
            h->carry(10 + i, gangLabelOf(g, i + 3 > 8 ? 1 : i + 3, 0));
        }
    }
    // The modules were added after start(), so the list has to be published again before their
    // labels can form gangs.
    moduleStream.add(allModules());
    settle();
    ASSERT_EQ(repo->gangs().size(), 8);
    for (auto &h : hosts)
        h->writes.clear();
    // The error reaches the caller through the task, and the check below shows that it comes
    // before anything is written.
    EXPECT_THROW(testing_support::runTask(repo->createGang(std::nullopt, x.string(), {serial(a, 2), serial(a, 3)}, GangType::absolute)),
                 NoGangColorFreeError);
    settle();
    EXPECT_EQ(totalWrites(), 0);
}

TEST_F(GangWritesTest, ASnapshotReplacesEveryGang)
{
    struct Case {
        const char *name;
        QList<GangData> gangs;
        QStringList expectedA;  // labels of a's slots 1..4 afterwards
        bool warned;
    } cases[] = {
        {"no gangs", {}, {" ", " ", " ", " "}, false},
        {"one gang",
         {GangData{{{a->deviceUrl(), 2}, {b->deviceUrl(), 2}}, x, 6, GangType::relative}},
         {" ", gangLabelOf(x, 6, 1), " ", " "},
         false},
        {"colour out of range",
         {GangData{{{a->deviceUrl(), 3}, {b->deviceUrl(), 3}}, x, 11, GangType::absolute}},
         {" ", " ", gangLabelOf(x, 1, 0), " "},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case, so a warning from one snapshot is not counted for the next.
        LogCapture log;
        Snapshot s;
        s.gangDatas = c.gangs;
        snapshotStream.add(s);
        settle();
        QStringList labels;
        for (int slot = 1; slot <= 4; ++slot)
            labels << a->labelOf(slot);
        EXPECT_EQ(labels, c.expectedA);
        EXPECT_EQ(log.messages(LogLevel::warning).size() == 1, c.warned);
    }
}

// A colour or type change rewrites the hosts one by one, each answering and
// then echoing: while one host carries the new label and the other the old,
// the gang stays published as it was; once every slot has come back it
// shows the change. A refused write or a deletion are not held back.
TEST_F(GangWritesTest, AGangBeingRewrittenIsNeverPublishedAsGone)
{
    const GangKey key{GangLabel::idFor(x), 2};
    struct Case {
        const char *name;
        std::function<void(GangRepository &)> change;
        QString expected;  // every carrier's label afterwards
        bool refusedOnB;
        bool stays;  // the gang is there at the end
    } cases[] = {
        {"colour", [&](GangRepository &r) { r.updateColorId(key, 7); }, gangLabelOf(x, 7, 0), false, true},
        {"type", [&](GangRepository &r) { r.updateType(key, GangType::relative); }, gangLabelOf(x, 2, 1), false, true},
        {"colour, refused on one host", [&](GangRepository &r) { r.updateColorId(key, 7); }, gangLabelOf(x, 7, 0), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto &h : hosts) {
            // Undoes the previous round's hold and refusal; otherwise the starting gang could not
            // be restored.
            h->holdWrites = false;
            h->refusedSlot = -1;
            h->writes.clear();
            h->carry(1, gangLabelOf(x, 2, 0));
        }
        a->carry(4, gangLabelOf(x, 2, 0), true);
        settle();
        ASSERT_EQ(repo->gangs().size(), 1);
        // A copy, because the repository's own list changes while the test runs.
        const Gang before = repo->gangs().first();
        QList<QList<Gang>> lists;
        auto watch = repo->gangStream().listen([&](const QList<Gang> &g) { lists << g; });
        // From here a write waits for answerWrites(), and its echo waits for sendEchoes(). That
        // lets the test stop at the moment when one host has changed and the other has not.
        a->holdWrites = b->holdWrites = true;
        if (c.refusedOnB)
            b->refusedSlot = 1;
        c.change(*repo);
        settle();
        a->answerWrites();
        settle();
        a->sendEchoes();
        settle();
        // Guards the scenario itself: without one new and one old label, the checks below would
        // prove nothing about a half-written gang.
        ASSERT_EQ(a->labelOf(1), c.expected);
        ASSERT_NE(b->labelOf(1), c.expected);
        EXPECT_FALSE(lists.isEmpty()) << "a's echo is published";
        // Covers the lists published in between as well, since a listener would see even a short
        // disappearance.
        for (const auto &list : lists) {
            ASSERT_EQ(list.size(), 1) << "half-written, the gang went";
            EXPECT_EQ(list.first().data, before.data) << "shown as it was";
        }
        b->answerWrites();
        settle();
        b->sendEchoes();
        settle();
        ASSERT_FALSE(lists.isEmpty());
        if (c.stays) {
            EXPECT_EQ(b->labelOf(1), c.expected);
            ASSERT_EQ(lists.last().size(), 1);
            // The label rebuilt from the published gang must equal the one on the slots, which
            // checks id, colour and type together.
            EXPECT_EQ(gangCurrentLabel(lists.last().first()), c.expected);
            EXPECT_EQ(lists.last().first().data.moduleSerialNumbers, before.data.moduleSerialNumbers);
        } else {
            // One host at each label: the hosts' real state, no gang.
            EXPECT_EQ(b->labelOf(1), gangLabelOf(x, 2, 0));
            // Slot 4 on a also carries the new label but holds another model, so each of the two
            // labels has a single member.
            EXPECT_TRUE(lists.last().isEmpty());
        }
        // The listener fills this round's list, so it must stop before that list goes out of
        // scope.
        watch.cancel();
    }
}

// A second change before the first has come back reaches every slot, also
// those the first already rewrote; a deletion then clears them all.
TEST_F(GangWritesTest, AChangeOnAChangeUnderWayReachesEverySlot)
{
    const QString id = GangLabel::idFor(x);
    QList<QList<Gang>> lists;
    auto watch = repo->gangStream().listen([&](const QList<Gang> &g) { lists << g; });
    a->holdWrites = b->holdWrites = true;
    // Only a is answered and echoed next, so a then carries colour 3 while b still shows 2.
    repo->updateColorId(GangKey{id, 2}, 3);
    settle();
    a->answerWrites();
    settle();
    a->sendEchoes();
    settle();
    // The gang still shows colour 2; its dialog offers 4.
    ASSERT_EQ(repo->gangs().size(), 1);
    ASSERT_EQ(repo->gangs().first().data.gangColorId, 2);
    // The key names colour 2, as published, though a's slots already carry 3. Choosing slots by
    // the published label alone would miss them and leave the hosts split between two colours.
    repo->updateColorId(GangKey{id, 2}, 4);
    settle();
    // Answers what both hosts still hold, including b's writes from the first change; the later
    // colour must win.
    for (auto &h : {a, b})
        h->answerWrites();
    settle();
    for (auto &h : {a, b})
        h->sendEchoes();
    settle();
    EXPECT_EQ(a->labelOf(1), gangLabelOf(x, 4, 0));
    EXPECT_EQ(a->labelOf(4), gangLabelOf(x, 4, 0));
    EXPECT_EQ(b->labelOf(1), gangLabelOf(x, 4, 0));
    ASSERT_EQ(repo->gangs().size(), 1);
    EXPECT_EQ(repo->gangs().first().data.gangColorId, 4);
    // The gang must never vanish or appear twice, even with two changes overlapping.
    for (const auto &list : lists)
        EXPECT_EQ(list.size(), 1);

    // Deleting while a change is under way clears both labels.
    repo->updateType(GangKey{id, 4}, GangType::relative);
    settle();
    a->answerWrites();
    settle();
    a->sendEchoes();
    settle();
    // At this point a carries type 1 and b still type 0, both under colour 4. The key has no type
    // in it, so the deletion has to find both labels.
    repo->deleteGang(GangKey{id, 4});
    settle();
    for (auto &h : {a, b})
        h->answerWrites();
    settle();
    for (auto &h : {a, b})
        h->sendEchoes();
    settle();
    EXPECT_EQ(a->labelOf(1), " ");
    EXPECT_EQ(a->labelOf(4), " ");
    EXPECT_EQ(b->labelOf(1), " ");
    EXPECT_TRUE(repo->gangs().isEmpty());
    watch.cancel();
}

TEST(GangRepositoryStatic, SerialNumbersOfGangedModulesKeepTheMembersOrder)
{
    auto m1 = FakeModuleRepository::make(1, 2, {}, DeviceUrl("10.0.0.1", 65000));
    auto m2 = FakeModuleRepository::make(2, 2, {}, DeviceUrl("10.0.0.2", 65000));
    const QList<ModuleRepositoryPtr> modules{m1, m2};
    // The result follows the order of the members, not that of the module list. The second
    // member's host has no module in the list, so it is left out instead of giving an empty entry.
    EXPECT_EQ(GangRepository::getSerialNumbersFromGangedModules(
                  modules, {{"ws://10.0.0.2:65000/v0", 2}, {"ws://10.0.0.3:65000/v0", 2}, {"ws://10.0.0.1:65000/v0", 2}}),
              (QStringList{"SN2", "SN1"}));
}

// Propagation: a relative gang of two knobs and a fixed-value button.
class GangPropagationTest : public GangRepositoryTest {
protected:
    static RiveControl control(QString name, ControlType type, double value, int min = 0, int max = 1, double fixed = 0)
    {
        RiveControl c;
        c.name = std::move(name);
        c.controlType = type;
        c.value = value;
        c.minValue = min;
        c.maxValue = max;
        c.fixedValue = fixed;
        return c;
    }
    static RiveDatum board(QList<RiveControl> controls)
    {
        RiveDatum d;
        d.riveControls = std::move(controls);
        return d;
    }
    // Makes a gang of colour 1 with one source on a and two targets on b; type is the label's last
    // digit. The targets differ deliberately: t1 has its own fixed value of 0.75, while t2 sits
    // near its maximum and has no control "on".
    void build(int type, int sourceSlot = 1)
    {
        a = addHost("10.0.0.1");
        b = addHost("10.0.0.2");
        src = a->addModule(sourceSlot, g);
        t1 = b->addModule(1, g);
        t2 = b->addModule(2, g);
        src->setBoards({board({control("gain", ControlType::knob, 0.2), control("on", ControlType::fixedValueButton, 0, 0, 1, 1)})});
        t1->setBoards({board({control("gain", ControlType::knob, 0.5), control("on", ControlType::fixedValueButton, 0, 0, 1, 0.75)})});
        t2->setBoards({board({control("gain", ControlType::knob, 0.95)})});
        for (auto &[h, slot] : {std::pair{a, sourceSlot}, {b, 1}, {b, 2}})
            h->carry(slot, gangLabelOf(g, 1, type));
        start();
        ASSERT_EQ(repo->gangs().size(), 1);
    }
    const GUID g = modelGuid(1);
    std::shared_ptr<LabelHost> a, b;
    std::shared_ptr<FakeModuleRepository> src, t1, t2;
};

TEST_F(GangPropagationTest, ValueRulesPerGangType)
{
    using Call = FakeModuleRepository::ControlCall;
    struct Case {
        const char *name;
        int type;
        QString control;
        double from, to;
        QList<Call> t1, t2;
    } cases[] = {
        {"relative knob", 1, "gain", 0.2, 0.3, {{"gain", true, 0, 0.6}}, {{"gain", true, 0, 1.0}}},
        {"absolute knob", 0, "gain", 0.2, 0.3, {{"gain", true, 0, 0.3}}, {{"gain", true, 0, 0.3}}},
        {"fixed value, relative", 1, "on", 0, 1, {{"on", true, 0, 0.75}}, {}},
        {"fixed value, absolute", 0, "on", 0, 1, {{"on", true, 0, 0.75}}, {}},
        {"none", 2, "gain", 0.2, 0.3, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hosts.clear();
        build(c.type);
        // This stands for a user's change on the source, so suppress is false.
        src->riveControlValueChanged(c.control, false, 0, GangType::absolute, c.to);
        settle();
        ASSERT_EQ(t1->controlCalls.size(), c.t1.size());
        for (int i = 0; i < c.t1.size(); ++i) {
            EXPECT_EQ(t1->controlCalls[i].name, c.t1[i].name);
            // Forwarded values carry suppress as true, which tells them apart from a member's own
            // change; without that distinction, members could keep answering one another.
            EXPECT_TRUE(t1->controlCalls[i].suppress);
            EXPECT_NEAR(t1->controlCalls[i].value, c.t1[i].value, 1e-9);
        }
        ASSERT_EQ(t2->controlCalls.size(), c.t2.size());
        for (int i = 0; i < c.t2.size(); ++i)
            EXPECT_NEAR(t2->controlCalls[i].value, c.t2[i].value, 1e-9);
        // Nothing comes back to the source.
        EXPECT_EQ(src->controlCalls.size(), 1);
    }
}

// A rebuild published just before a change (a label echo, a module list)
// must not swallow the change on its way to the repository.
TEST_F(GangPropagationTest, AChangeRightAfterARebuildStillReachesTheOthers)
{
    build(0);
    // Not settled on purpose, so that the change below arrives while the rebuild is still pending.
    morvi::spawn(repo->updateGangData(), "test rebuild");
    src->riveControlValueChanged("gain", false, 0, GangType::absolute, 0.3);
    settle();
    ASSERT_EQ(t1->controlCalls.size(), 1);
    EXPECT_DOUBLE_EQ(t1->controlCalls[0].value, 0.3);
    ASSERT_EQ(t2->controlCalls.size(), 1);
    // A module that leaves the list is no longer listened to.
    moduleStream.add({src, t2});
    settle();
    t1->riveControlValueChanged("gain", false, 0, GangType::absolute, 0.1);
    settle();
    // Both counts are left from the first change: t1's change was passed to nobody.
    EXPECT_EQ(src->controlCalls.size(), 1);
    EXPECT_EQ(t2->controlCalls.size(), 1);
}

TEST_F(GangPropagationTest, TargetsWithoutTheControlOrBoardAreSkippedOthersStillGetIt)
{
    build(0);
    // Leaves t1 in the gang but without boards, so it can take neither of the two changes, while
    // t2 lacks just the button.
    t1->setBoards({});
    src->riveControlValueChanged("on", false, 0, GangType::absolute, 1);
    settle();
    EXPECT_TRUE(t1->controlCalls.isEmpty());
    EXPECT_TRUE(t2->controlCalls.isEmpty());  // no control "on"
    src->riveControlValueChanged("gain", false, 0, GangType::absolute, 0.4);
    settle();
    EXPECT_TRUE(t1->controlCalls.isEmpty());
    ASSERT_EQ(t2->controlCalls.size(), 1);
    EXPECT_DOUBLE_EQ(t2->controlCalls[0].value, 0.4);
}

TEST_F(GangPropagationTest, ARelativeTargetWithItsLimitsUpsideDownGetsNothing)
{
    build(1);
    // Minimum 1 and maximum 0 leave no range to cap a relative value to, so the target is skipped
    // with a warning and t2 still gets its value.
    t1->setBoards({board({control("gain", ControlType::knob, 0.5, 1, 0)})});
    LogCapture log;
    src->riveControlValueChanged("gain", false, 0, GangType::absolute, 0.3);
    settle();
    EXPECT_TRUE(t1->controlCalls.isEmpty());
    EXPECT_EQ(t2->controlCalls.size(), 1);
    EXPECT_EQ(log.messages(LogLevel::warning).size(), 1);
}

TEST_F(GangPropagationTest, AModuleOutsideEveryGangOrHostSendsNothing)
{
    build(0);
    // Same model and host as the members, but its slot carries no label, so it belongs to no gang.
    auto loose = b->addModule(3, g);
    loose->setBoards(t1->riveData() ? *t1->riveData() : QList<RiveDatum>{});
    // Publishing the list makes the repository listen to the new module; otherwise its silence
    // would prove nothing.
    moduleStream.add(allModules());
    settle();
    loose->riveControlValueChanged("gain", false, 0, GangType::absolute, 0.9);
    settle();
    EXPECT_TRUE(t1->controlCalls.isEmpty());
    EXPECT_TRUE(src->controlCalls.isEmpty());

    // A module no host holds.
    b->modules.removeAll(loose);
    LogCapture log;
    loose->riveControlValueChanged("gain", false, 0, GangType::absolute, 0.1);
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("A module with serial number ") + loose->serialNumber() + " has no host.", LogLevel::error));
    EXPECT_TRUE(t1->controlCalls.isEmpty());
}

}  // namespace

// A member whose module is away stands in its slot: a change on another
// member sends it nothing and still reaches the rest, and a gang change still
// writes its slot's label, which its host holds.
TEST_F(GangPropagationTest, AMemberAwayGetsNoValueAndItsSlotLabelIsStillWritten)
{
    build(0);
    const auto standIn = ModuleRepositoryAbsent::of(*t1);
    b->modules.replace(b->modules.indexOf(t1), standIn);
    moduleStream.add(allModules());
    settle();
    ASSERT_EQ(repo->gangs().size(), 1);
    // The member away still counts, because the slot and its label are still there.
    EXPECT_EQ(repo->gangs().first().data.moduleSerialNumbers.size(), 3);
    src->riveControlValueChanged("gain", false, 0, GangType::absolute, 0.4);
    settle();
    EXPECT_TRUE(t1->controlCalls.isEmpty());
    ASSERT_EQ(t2->controlCalls.size(), 1);
    EXPECT_DOUBLE_EQ(t2->controlCalls[0].value, 0.4);

    // Drops earlier writes so that the checks below can only match the type change.
    b->writes.clear();
    repo->updateType(repo->gangs().first().key(), GangType::relative);
    settle();
    // The label belongs to the slot on the host, so it is written even though no module is there
    // to take a value. Leaving it out would split the gang once the module returned.
    EXPECT_TRUE(b->writes.contains(Write{gangLabelOf(g, 1, 1), 1}));
    EXPECT_TRUE(b->writes.contains(Write{gangLabelOf(g, 1, 1), 2}));
}
