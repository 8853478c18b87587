/*
 * Covers the path of the changelog text from its source to the state that listeners see. The
 * repository tests read real files and expect either the text or one fixed error text. Most bloc
 * tests replace the repository with a reader that waits on a completer, so the test decides when
 * the answer arrives and can look at the loading state first. Work runs as coroutines, so the
 * tests wait for a state rather than expect it straight after a call.
 */
#include "libmorvi/application/changelog/changelog_bloc.h"
#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

TEST(ChangelogRepository, ReadsTheTextAsset)
{
    const auto text = runTask(ChangelogRepository().readChangelog());
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->startsWith(QStringLiteral("# MORVI Control")));
}

TEST(ChangelogRepository, UnreadableAssetGivesTheErrorText)
{
    QTemporaryDir dir;
    const QString badUtf8 = dir.filePath(QStringLiteral("bad.txt"));
    QFile f(badUtf8);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte C3 opens a two-byte UTF-8 sequence, and the file ends before the second byte, so
    // the content cannot be decoded strictly.
    f.write("caf\xC3");
    f.close();
    for (const QString &path : {QStringLiteral(":/assets/text/missing.txt"), dir.path(), badUtf8}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(runTask(ChangelogRepository(path).readChangelog()), QStringLiteral("Error loading changelog."));
    }
}

// A reader whose answer the test gives.
struct ControlledReader {
    // Shared with each reader made from this object, so completing it in the test wakes a read
    // that is already waiting.
    std::shared_ptr<morvi::Completer<std::optional<QString>>> answer = std::make_shared<morvi::Completer<std::optional<QString>>>();
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    ChangelogBloc::Reader reader()
    {
        return [answer = answer, calls = calls]() -> QCoro::Task<std::optional<QString>> {
            // Counted before the wait, so a read that never gets its answer still shows up.
            ++*calls;
            co_return co_await *answer;
        };
    }
};

TEST(ChangelogBloc, ReadLoadsThenHoldsTheText)
{
    ControlledReader r;
    ChangelogBloc bloc(r.reader());
    std::vector<ChangelogState> states;
    auto sub = bloc.listen([&](const ChangelogState &s) { states.push_back(s); });
    EXPECT_EQ(bloc.state(), ChangelogState::initial());
    bloc.read();
    ASSERT_TRUE(waitUntil([&] { return bloc.state().isLoading(); }));
    bloc.read();  // ignored while loading
    // Gives a wrongly started second read time to raise the call count before the answer is
    // released.
    testing_support::spin(std::chrono::milliseconds(20));
    r.answer->complete(QStringLiteral("# Notes"));
    ASSERT_TRUE(waitUntil([&] { return bloc.state().isLoaded(); }));
    EXPECT_EQ(*r.calls, 1);
    EXPECT_EQ(bloc.state(), ChangelogState::loaded(QStringLiteral("# Notes")));
    // The listener may hear of a change later than state() shows it, hence a second wait. The
    // initial state is not delivered to it.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector{ChangelogState::loading(), ChangelogState::loaded(QStringLiteral("# Notes"))}));
    bloc.close();
}

TEST(ChangelogBloc, AReaderThatGivesNothingEndsLoadedAndEmpty)
{
    ControlledReader r;
    r.answer->complete(std::nullopt);
    ChangelogBloc bloc(r.reader());
    bloc.read();
    ASSERT_TRUE(waitUntil([&] { return bloc.state().isLoaded(); }));
    EXPECT_EQ(bloc.state().text(), QString());
}

TEST(ChangelogBloc, DefaultReaderLoadsTheAsset)
{
    ChangelogBloc bloc;
    bloc.read();
    ASSERT_TRUE(waitUntil([&] { return bloc.state().isLoaded(); }));
    EXPECT_TRUE(bloc.state().text().startsWith(QStringLiteral("# MORVI Control")));
}

TEST(ChangelogBloc, ClosedWhileReadingEmitsNothingMore)
{
    ControlledReader r;
    auto bloc = std::make_unique<ChangelogBloc>(r.reader());
    bloc->read();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().isLoading(); }));
    bloc->close();
    // The answer arrives after close(), so the waiting read resumes on a closed bloc and must
    // leave the state at loading.
    r.answer->complete(QStringLiteral("late"));
    testing_support::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(bloc->state().isLoading());
    bloc.reset();
    testing_support::spin(std::chrono::milliseconds(10));
}

}  // namespace
