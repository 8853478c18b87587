/*
 * Drives the base bloc through its events and checks the states, prompts, log entries and files
 * that result. The fixture supplies fakes for connectivity and network data, a fixed clock and a
 * replaceable source of log rows. Handling is asynchronous, so a test sends an event, lets the
 * event loop run, and then looks at the state. The network tests follow a watch that takes a
 * baseline on its first item and ends after one report; the export tests follow a log file from
 * request to result.
 */
#include "base_fakes.h"
#include "feature/base/base_bloc.h"

#include "core/log/log_capture.h"
#include "feature/device_manager/device_manager.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

class BaseBlocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformServices::instance().clear();
        manager = std::make_unique<DeviceManager>();
        // Collects the prompts for the whole test; the export tests use them to tell a silent
        // success from an announced failure.
        promptSub = manager->promptRepository().promptStream().listen([this](const Prompt &p) { prompts.push_back(p); });
    }
    void TearDown() override
    {
        // Not every path creates a bloc, so it may be null. The bloc keeps a reference to the
        // manager, so it is closed and destroyed before the manager goes.
        if (bloc)
            bloc->close();
        bloc.reset();
        promptSub.cancel();
        manager.reset();
    }
    // Builds the bloc under test in place of the one before. The new one is constructed before the
    // old one is destroyed, so a loop closes its bloc at the end of each row to keep two from
    // listening at once. The fakes are passed by address and stay the same across calls.
    BaseBloc &make(QStringList rows = {QStringLiteral("r1"), QStringLiteral("r2")}, bool hasLogBox = true)
    {
        BaseBlocServices services;
        services.connectivity = &connectivity;
        services.networkInfo = &networkInfo;
        services.readLogRows = [rows, hasLogBox]() -> QStringList {
            // Throwing stands for a run without a log box, which the export has to turn into a
            // prompt.
            if (!hasLogBox)
                throw std::runtime_error("this run has no log box");
            return rows;
        };
        // The fixed time decides the name of the exported file: 4 March 2026, 05:06:07 gives
        // 20260304T050607.
        services.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        bloc = std::make_unique<BaseBloc>(*manager, services);
        return *bloc;
    }
    // Lets the event loop run for a moment. It serves where nothing is expected to happen and so
    // there is no condition to wait for.
    void settle() { spin(20ms); }

    FakeConnectivity connectivity;
    FakeNetworkInfo networkInfo;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<BaseBloc> bloc;
    std::vector<Prompt> prompts;
    morvi::Subscription promptSub;
    LogCapture log;
};

TEST_F(BaseBlocTest, InitialStateTextAndJsonKeepTheFieldOrderAndSpellings)
{
    make();
    const BaseState s = bloc->state();
    EXPECT_EQ(s, BaseState{});
    // The text form writes enums with their type name and an empty string as nothing, while the
    // JSON below has the bare enum name and "". The member spellings, "Proccessed" included, are
    // part of both formats, so correcting one would change the output.
    EXPECT_EQ(s.toString(),
              QStringLiteral("BaseState(isModuleDialogShowedFromCreatorGrid: false, hasNetworkChanged: false, appVersion: no version, "
                             "preventClientClosing: false, sortingCriteria: SortingCriteria.host, sortingOrder: SortingOrder.asc, "
                             "currentClientTab: ClientTab.creator, searchValue: null, moduleFullscreenWindowId: 0, "
                             "modulePathIndex: null, moduleBlocIndex: null, isSearchIconPressed: false, logFilePath: , "
                             "isLogFileBeingProccessed: false, logFileName: , isModuleGangDialogShown: false, "
                             "isPresetsDialogShown: false, isPresetShownFromCreator: false)"));
    EXPECT_EQ(s.toJson().dump(),
              R"({"isModuleDialogShowedFromCreatorGrid":false,"hasNetworkChanged":false,"appVersion":"no version",)"
              R"("preventClientClosing":false,"sortingCriteria":"host","sortingOrder":"asc","currentClientTab":"creator",)"
              R"("searchValue":null,"moduleFullscreenWindowId":0,"modulePathIndex":null,"moduleBlocIndex":null,)"
              R"("isSearchIconPressed":false,"logFilePath":"","isLogFileBeingProccessed":false,"logFileName":"",)"
              R"("isModuleGangDialogShown":false,"isPresetsDialogShown":false,"isPresetShownFromCreator":false})");
    EXPECT_EQ(&bloc->deviceManager(), manager.get());
    // Events are handled one after another, which the tests that send several in a row build on.
    EXPECT_EQ(bloc->policy(), morvi::EventPolicy::sequential);
}

TEST_F(BaseBlocTest, EventsChangeOnlyTheirFields)
{
    make();
    struct Case {
        const char *name;
        std::function<void(BaseBloc &)> send;
        // Applies the one expected change to a state kept beside the bloc's.
        std::function<void(BaseState &)> expect;
    };
    // Each case runs on the state the ones before left.
    const std::vector<Case> cases{
        {"name acquired", [](BaseBloc &b) { b.add(BaseLogFileNameAcquired(QStringLiteral("run.log"))); },
         [](BaseState &s) { s.logFileName = QStringLiteral("run.log"); }},
        {"tab changed", [](BaseBloc &b) { b.add(BaseClientTabChanged(ClientTab::dashboard)); },
         [](BaseState &s) { s.currentClientTab = ClientTab::dashboard; }},
        {"search once", [](BaseBloc &b) { b.add(BaseSearchIconPressed()); }, [](BaseState &s) { s.isSearchIconPressed = true; }},
        {"search twice", [](BaseBloc &b) { b.add(BaseSearchIconPressed()); }, [](BaseState &s) { s.isSearchIconPressed = false; }},
        {"gang shown", [](BaseBloc &b) { b.add(BaseModuleGangDialogShowed()); }, [](BaseState &s) { s.isModuleGangDialogShown = true; }},
        {"gang hidden", [](BaseBloc &b) { b.add(BaseModuleGangDialogUnShowed()); },
         [](BaseState &s) { s.isModuleGangDialogShown = false; }},
        {"presets hidden", [](BaseBloc &b) { b.add(BasePresetsDialogUnshowed()); }, [](BaseState &) {}},
        {"network", [](BaseBloc &b) { b.add(BaseNetworkHasChanged(true)); }, [](BaseState &s) { s.hasNetworkChanged = true; }},
    };
    // Carried along through all rows and compared as a whole, so an event that touches any further
    // field fails. "presets hidden" has an empty change because the flag is already false, and the
    // second search press must undo the first.
    BaseState expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.send(*bloc);
        c.expect(expected);
        settle();
        EXPECT_EQ(bloc->state(), expected) << bloc->state().toString().toStdString();
    }
}

// One scenario per row: the kinds reported at start, then the changes
// delivered, each with the Wi-Fi address in force while it is handled.
TEST_F(BaseBlocTest, NetworkWatchReportsOneChangeOfTheNetworkId)
{
    // The address is part of the step because it is read while the item is handled, not when the
    // bloc is made.
    struct Step {
        QStringList kinds;
        std::optional<QString> wifiIp;
    };
    struct Case {
        const char *name;
        QStringList atStart;
        std::vector<Step> changes;
        bool reported;
    };
    const QString a = QStringLiteral("192.168.1.5");
    const QString b = QStringLiteral("10.0.0.7");
    // The first item only triggers a check of the current kinds, and the baseline comes from that
    // answer; later items are compared with it. The first kind alone decides, and the address
    // counts only for wifi. So start wifi with address a, then wifi with b, is a change, whereas
    // ethernet followed by ethernet and wifi with b is none. In the repeated row the second wifi
    // would differ from the ethernet baseline, but it never gets compared.
    const std::vector<Case> cases{
        {"first item only sets the baseline", {"ethernet"}, {{{"wifi"}, a}}, false},
        {"wifi to wifi, same address", {"wifi"}, {{{"none"}, a}, {{"wifi"}, a}}, false},
        {"wifi to another address", {"wifi"}, {{{"none"}, a}, {{"wifi"}, b}}, true},
        {"wifi to ethernet", {"wifi"}, {{{"none"}, a}, {{"ethernet"}, a}}, true},
        {"ethernet to ethernet", {"ethernet"}, {{{"none"}, a}, {{"ethernet"}, a}}, false},
        {"wifi without an address both times", {"wifi"}, {{{"none"}, std::nullopt}, {{"wifi"}, std::nullopt}}, false},
        {"absent address to an address", {"wifi"}, {{{"none"}, std::nullopt}, {{"wifi"}, a}}, true},
        {"repeated item is not delivered", {"ethernet"}, {{{"wifi"}, a}, {{"wifi"}, b}}, false},
        {"no kinds at start", {}, {{{"none"}, a}, {{"ethernet"}, a}}, true},
        {"first kind decides", {"ethernet", "wifi"}, {{{"none"}, a}, {{"ethernet", "wifi"}, b}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectivity.current = c.atStart;
        make();
        for (const auto &step : c.changes) {
            // Set before the change is sent, so the handler already finds the new address.
            networkInfo.wifiIp = step.wifiIp;
            connectivity.change(step.kinds);
            settle();
        }
        EXPECT_EQ(bloc->state().hasNetworkChanged, c.reported);
        // One report ends the watch; without a report it goes on.
        EXPECT_EQ(bloc->isWatchingNetwork(), !c.reported);
        bloc->close();
    }
}

TEST_F(BaseBlocTest, AfterOneReportFurtherChangesAreIgnored)
{
    connectivity.current = {QStringLiteral("ethernet")};
    make();
    int emitted = 0;
    auto sub = bloc->listen([&](const BaseState &) { ++emitted; });
    // "none" takes the baseline, ethernet; "ethernet" equals it; "wifi" differs and is reported.
    // The last two differ from the item before them but must not cause another state.
    for (const char *kinds : {"none", "ethernet", "wifi", "mobile", "ethernet"}) {
        connectivity.change({QString::fromLatin1(kinds)});
        settle();
    }
    EXPECT_TRUE(bloc->state().hasNetworkChanged);
    EXPECT_EQ(emitted, 1);
    // Only the first item asks for the current kinds; the later ones bring their own.
    EXPECT_EQ(connectivity.checks, 1);
}

TEST_F(BaseBlocTest, AFailedConnectivityCheckDoesNotEndTheWatch)
{
    connectivity.current = {QStringLiteral("wifi")};
    networkInfo.wifiIp = QStringLiteral("192.168.1.5");
    // Makes just the first check fail, so the first item cannot set a baseline.
    connectivity.failingChecks = 1;
    make();
    connectivity.change({QStringLiteral("none")});
    // Waits until the failure has been handled; sending the next item earlier could mix the two.
    ASSERT_TRUE(waitUntil([&] { return !log.messages(LogLevel::warning).isEmpty(); }, 2s));
    // The next item takes the baseline afresh, the one after it is compared.
    connectivity.change({QStringLiteral("mobile")});
    // The failed check counts as well, so 2 means that the second item has asked again.
    ASSERT_TRUE(waitUntil([&] { return connectivity.checks == 2; }, 2s));
    connectivity.change({QStringLiteral("ethernet")});
    EXPECT_TRUE(waitUntil([&] { return bloc->state().hasNetworkChanged; }, 2s));
}

TEST_F(BaseBlocTest, CloseEndsTheWatch)
{
    make();
    bloc->close();
    EXPECT_FALSE(bloc->isWatchingNetwork());
    connectivity.change({QStringLiteral("none")});
    settle();
    // No check was made, so the item sent after closing did not reach the handler.
    EXPECT_EQ(connectivity.checks, 0);
}

TEST_F(BaseBlocTest, ExportWritesTheCsvAndRemembersTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The first row has a dash outside ASCII, which shows whether the file is written as UTF-8.
    make({QStringLiteral("2026-03-04 – 05:06:07,INFO,hello,"), QStringLiteral("x,y,z,")});
    std::vector<BaseState> seen;
    auto sub = bloc->listen([&](const BaseState &s) { seen.push_back(s); });
    bloc->add(BaseLogFileProduced(dir.path()));
    // Two states are expected: one when the export begins and one when it ends. The folder is
    // remembered only with the second, once the file has been written.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }, 2s));
    EXPECT_TRUE(seen[0].isLogFileBeingProccessed);
    EXPECT_EQ(seen[0].logFilePath, QString());
    EXPECT_FALSE(seen[1].isLogFileBeingProccessed);
    EXPECT_EQ(seen[1].logFilePath, dir.path());
    QFile file(dir.path() + QStringLiteral("/MORVI Logs 20260304T050607.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The header comes first, and every row ends in a line break, the last one too. Rows are
    // written as they come, so the trailing commas stay.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Time,Level,Message,Callstack\n2026-03-04 – 05:06:07,INFO,hello,\nx,y,z,\n"));
    // Gives a late prompt time to arrive before its absence is checked.
    settle();
    EXPECT_TRUE(prompts.empty());  // success is not announced
}

TEST_F(BaseBlocTest, ExportFailuresKeepThePathAndPrompt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString readOnly = dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkdir(readOnly));
    // Leaves the owner read and execute rights only, so no file can be created in the folder.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Where permissions do not bind the user, the export would succeed, so that row is added only
    // if the folder is really not writable.
    const bool canWriteAnyway = QFileInfo(readOnly).isWritable();  // root ignores permissions

    struct Case {
        const char *name;
        QString folder;
        bool hasLogBox;
    };
    std::vector<Case> cases{
        {"empty folder path", QString(), true},
        {"folder that does not exist", dir.path() + QStringLiteral("/missing/deeper"), true},
        {"no log box of this run", dir.path(), false},
    };
    if (!canWriteAnyway)
        cases.push_back({"unwritable folder", readOnly, true});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        log.clear();
        make({QStringLiteral("row")}, c.hasLogBox);
        // A folder of an earlier success stays.
        bloc->add(BaseLogFileProduced(dir.path()));
        // With a log box, this waits for the first export to succeed. Without one that export
        // fails too and the path never changes, so the wait ends at once and settle() gives the
        // failure time to arrive.
        ASSERT_TRUE(waitUntil([&] { return bloc->state().logFilePath == dir.path() || !c.hasLogBox; }, 2s));
        settle();
        // The folder of the successful export, or empty in the row without a log box; the failure
        // must leave either as it is.
        const QString before = bloc->state().logFilePath;
        // Drops the prompt that the first export causes in the row without a log box, so that the
        // wait below can only end on the second.
        prompts.clear();
        bloc->add(BaseLogFileProduced(c.folder));
        ASSERT_TRUE(waitUntil([&] { return !prompts.empty(); }, 2s));
        settle();
        EXPECT_EQ(prompts.back(), (Prompt{QStringLiteral("Failed to produce log file"), PromptType::error}));
        EXPECT_EQ(bloc->state().logFilePath, before);
        EXPECT_FALSE(bloc->state().isLogFileBeingProccessed);
        EXPECT_TRUE(log.contains(QStringLiteral("BaseBloc._logFileProduced Error: "), LogLevel::error));
        // An empty folder joined with "/" and the file name would point at the root of the file
        // system; nothing may be written there.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/MORVI Logs 20260304T050607.csv")));
        bloc->close();
    }
    // Gives the write permission back before the temporary folder is removed at the end of the
    // test.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace
