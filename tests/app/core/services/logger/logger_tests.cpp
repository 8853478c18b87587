/*
 * Follows log records from the Log front end through LogFileOutput into the log box and onto the
 * console. Most tests use an in-memory box with a fixed clock and a collected console, and check
 * the CSV row, the call stack field and which records are echoed. Others run against Qt's real
 * message handler or the Hive store, and the rest cover export, clean-up of old boxes, the bloc
 * observer and the debug line format. The log sink, Qt's message handler and its filter rules
 * belong to the whole process, so tests that change them put them back.
 */
#include "async/dispatcher.h"
#include "core/log/log_capture.h"
#include "core/services/hive/hive_service.h"
#include "core/services/logger/client_bloc_observer.h"
#include "core/services/logger/client_logger.h"
#include "core/services/logger/debug_log.h"
#include "state/cubit.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::spin;

namespace {

class MemoryBox : public LogBox {
public:
    void add(const QString &row) override { rows << row; }
    void flush() override { ++flushes; }
    QStringList values() override { return rows; }
    void close() override { closed = true; }
    QStringList rows;
    int flushes = 0;
    bool closed = false;
};

// Hands ownership of the box to the output and keeps a raw pointer for the test to look through.
// That pointer is valid only while the output keeps the box alive; after a failed opening it stays
// null.
class MemoryOpener : public LogBoxOpener {
public:
    std::unique_ptr<LogBox> openLogBox(const QString &name) override
    {
        if (fail)
            throw std::runtime_error("disk full");
        opened = name;
        auto b = std::make_unique<MemoryBox>();
        box = b.get();
        return b;
    }
    bool fail = false;
    QString opened;
    MemoryBox *box = nullptr;
};

// The opener is declared before the output because creating the output already opens the box. The
// console callback captures this, so a fixture must not be copied or moved.
struct OutputFixture {
    MemoryOpener opener;
    std::unique_ptr<LogFileOutput> out = LogFileOutput::create("morvi-client-log test", opener);
    QStringList console;
    OutputFixture()
    {
        out->now = [] { return QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12)); };
        out->console = [this](const QString &l) { console << l; };
    }
};

}  // namespace

// A comma or a line break causes quoting; a quote mark alone does not. Inner quotes are doubled
// only once the field is quoted, so say "hi" stays untouched until a comma is added to it.
TEST(LogCsv, QuotingRule)
{
    const std::pair<QString, QString> cases[] = {
        {"plain", "plain"},
        {"x,y", "\"x,y\""},
        {"say \"hi\"", "say \"hi\""},
        {"say \"hi\",", "\"say \"\"hi\"\",\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto &[in, expected] : cases)
        EXPECT_EQ(LogFileOutput::_formatCsvValue(in), expected) << in.toStdString();
}

// The hour after midnight is written as 24 under the same date: 00:30:05 on 1 May gives
// "2024-05-01 – 24:30:05", not the day before.
TEST(LogCsv, TimeFieldUsesEnDashAndHour1To24)
{
    const std::pair<QTime, QString> cases[] = {
        {QTime(0, 30, 5), QString::fromUtf8("2024-05-01 \u2013 24:30:05")},
        {QTime(1, 0, 0), QString::fromUtf8("2024-05-01 \u2013 01:00:00")},
        {QTime(13, 45, 12), QString::fromUtf8("2024-05-01 \u2013 13:45:12")},
        {QTime(23, 59, 59), QString::fromUtf8("2024-05-01 \u2013 23:59:59")},
    };
    for (const auto &[t, expected] : cases)
        EXPECT_EQ(LogFileOutput::formatTime(QDateTime(QDate(2024, 5, 1), t)), expected);
}

TEST(LogCsv, RowOfADebugRecord)
{
    OutputFixture f;
    f.out->output(LogRecord{LogLevel::debug, "Logger initialized successfully", {}});
    ASSERT_EQ(f.opener.box->rows.size(), 1);
    // The message gets a closing line feed, which is why it ends up quoted although it holds no
    // comma. A debug record has no stack, so its last field is a lone quoted line feed.
    EXPECT_EQ(f.opener.box->rows[0], QString::fromUtf8("2024-05-01 \u2013 13:45:12,debug,\"Logger initialized successfully\n\",\"\n\""));
    // Flushing is looked for after the event loop has had a chance to turn, and one row must cause
    // one flush.
    spin(std::chrono::milliseconds(10));
    EXPECT_EQ(f.opener.box->flushes, 1);
}

TEST(LogCsv, ErrorRecordKeepsTheErrorTextAndQuotesQuotes)
{
    OutputFixture f;
    f.out->output(LogRecord{LogLevel::error, "Thing.run error: said \"no\"", QStringLiteral("socket closed")});
    ASSERT_EQ(f.opener.box->rows.size(), 1);
    const auto row = f.opener.box->rows[0];
    // The error's own text comes before the message, each ended by a line feed. The match stops at
    // the last comma because the stack that follows depends on the build.
    EXPECT_TRUE(row.contains(",error,\"socket closed\nThing.run error: said \"\"no\"\"\n\",")) << row.toStdString();
}

namespace {
// Captures the frames at the bottom of a real recursion that never enters a logging call.
QString stackAtDepth(int depth)
{
    if (depth > 0)
        return stackAtDepth(depth - 1);
    return LogFileOutput::callStackField(LogFileOutput::currentFrames());
}
}  // namespace

TEST(LogCsv, CallStackField)
{
    // Everything up to and including the logging call is dropped, then at most twelve frames are
    // kept: here frame0 to frame11 out of forty.
    QStringList frames{"capture", "Log::write(LogLevel, QString const&)"};
    for (int i = 0; i < 40; ++i)
        frames << QStringLiteral("frame%1").arg(i);
    const auto s = LogFileOutput::callStackField(frames);
    EXPECT_EQ(s.split('\n').size(), 12);
    EXPECT_TRUE(s.startsWith("frame0\nframe1"));
    // Neither list has a frame after a logging call, and both give the fixed sentence instead of
    // an empty field.
    EXPECT_EQ(LogFileOutput::callStackField({"a", "b"}), "Error has no stack trace available.");
    EXPECT_EQ(LogFileOutput::callStackField({"a", "Log::write"}), "Error has no stack trace available.");
    // A real chain without a logging call in it.
    EXPECT_EQ(stackAtDepth(3), "Error has no stack trace available.");
}

TEST(LogCsv, RealErrorRecordCarriesAStackOfAtMostTwelveFrames)
{
    OutputFixture f;
    auto previous = Log::setSink([&](const LogRecord &r) { f.out->output(r); });
    // A lambda cannot name itself, so it recurses through the std::function it captures by
    // reference.
    std::function<void(int)> deep = [&](int n) {
        if (n > 0)
            return deep(n - 1);
        Log::e("Deep.call error: x");
    };
    // Forty nested calls make the real stack longer than the limit, so the cap is truly reached.
    deep(40);
    // The sink refers to the local fixture, so it is replaced before an assertion can leave the
    // test early.
    Log::setSink(previous);
    ASSERT_EQ(f.opener.box->rows.size(), 1);
    const auto row = f.opener.box->rows[0];
    // The last comma followed by a quote opens the stack field, and adding 2 steps over both
    // characters.
    const auto stack = row.mid(row.lastIndexOf(",\"") + 2).chopped(2);  // strip quotes and final line feed
    EXPECT_EQ(stack.split('\n').size(), 12) << row.toStdString();
}

// Creating the output must swallow the opener's exception. Logging then goes on without a box, so
// callers need no special case for a full disk.
TEST(Logger, ABoxThatCannotBeOpenedStillEchoesToTheConsole)
{
    MemoryOpener opener;
    opener.fail = true;
    auto out = LogFileOutput::create("x", opener);
    QStringList console;
    out->console = [&](const QString &l) { console << l; };
    EXPECT_FALSE(out->hasBox());
    out->output(LogRecord{LogLevel::warning, "still seen", {}});
    EXPECT_EQ(console, QStringList{"still seen"});
}

// Every record goes into the box; the console gets warnings and errors,
// an error without its call stack.
TEST(LogConsole, WarningsAndErrorsOnlyEachWithoutItsStack)
{
    OutputFixture f;
    const std::pair<LogLevel, bool> levels[] = {
        {LogLevel::trace, false}, {LogLevel::debug, false}, {LogLevel::info, false},
        {LogLevel::warning, true}, {LogLevel::error, true},   {LogLevel::fatal, true},
    };
    QStringList expected;
    for (const auto &[level, shown] : levels) {
        // The level's name makes each text different, so the console's merging of repeated
        // failures cannot hide a line here. The line feed at the end shows that the console prints
        // the text trimmed.
        const QString text = QStringLiteral("Thing.run: %1 happened\n").arg(logLevelName(level));
        auto previous = Log::setSink([&](const LogRecord &r) { f.out->output(r); });
        Log::write(level, text);
        Log::setSink(previous);
        if (shown)
            expected << text.trimmed();
    }
    EXPECT_EQ(f.opener.box->rows.size(), 6);
    EXPECT_EQ(f.console, expected);
    // The error's row keeps its call stack.
    EXPECT_FALSE(f.opener.box->rows[4].endsWith(QStringLiteral(",\"\n\"")));
    // An error object's text comes first, as in the box.
    f.console.clear();
    f.out->output(LogRecord{LogLevel::error, "Socket.read error", QStringLiteral("peer reset")});
    EXPECT_EQ(f.console, QStringList{"peer reset\nSocket.read error"});
}

// A failure that its caller passes on and logs again is one console line,
// as both records stay in the box; in a later turn it counts anew.
TEST(LogConsole, AFailurePassedOnIsOneLine)
{
    OutputFixture f;
    // The cause holds ": " itself, so it has to be taken from the end of the lead and not from the
    // last colon. Both messages then share one cause despite their different leads.
    const QString cause = QStringLiteral("DNS-SD discovery of _ocaws._tcp failed: cannot reach the avahi daemon: Daemon not running");
    const auto start = [&] {
        f.out->output(LogRecord{LogLevel::error, QStringLiteral("DeviceManager.startDiscovery() error: ") + cause, {}});
        f.out->output(LogRecord{LogLevel::error, QStringLiteral("DeviceManager.init() error: ") + cause, {}});
    };
    start();
    EXPECT_EQ(f.opener.box->rows.size(), 2);
    EXPECT_EQ(f.console, QStringList{QStringLiteral("DeviceManager.startDiscovery() error: ") + cause});
    // Another failure in the same turn is its own line.
    f.out->output(LogRecord{LogLevel::warning, QStringLiteral("Host.connect: refused"), {}});
    EXPECT_EQ(f.console.size(), 2);
    // Once the posted work has run, the turn is over and the causes already shown are forgotten.
    // The second start() therefore adds one line, 2 to 3, and two rows, 3 to 5.
    ASSERT_TRUE(testing_support::waitUntil([] { return morvi::pendingPosts() == 0; }, std::chrono::seconds(2)));
    start();
    EXPECT_EQ(f.console.size(), 3);
    EXPECT_EQ(f.opener.box->rows.size(), 5);
}

// A refused connection reported by each layer it passes is one line: the
// reporter's lead ends at its own ": ", not at one inside the details it
// names in brackets.
TEST(LogConsole, ARefusedConnectionPassedOnThroughThreeLayersIsOneLine)
{
    OutputFixture f;
    // The colons inside the address have no space after them, and the one in "(serial: )" is
    // inside brackets, so neither ends a lead. Each message comes down to "Connection refused",
    // and the first reporter's line is the one shown.
    const QStringList messages = {
        QStringLiteral("WebSocketService.initialize() failed for ws://127.0.0.9:65000/v0 after 3 attempts: Connection refused"),
        QStringLiteral("DeviceManager._enqueueHostInitialization failed for 127.0.0.9:65000 (serial: ). Error: Connection refused"),
        QStringLiteral("AsyncMethodQueue.runNext() Error: Connection refused"),
    };
    for (const auto &m : messages)
        f.out->output(LogRecord{LogLevel::error, m, {}});
    EXPECT_EQ(f.console, QStringList{messages.first()});
    EXPECT_EQ(f.opener.box->rows.size(), 3);
    struct Case {
        const char *message;
        const char *cause;
    };
    // Round and square brackets both hide a ": ". A closing bracket without an opening one, met
    // after the lead has ended, changes nothing, and a message without a lead is its own cause.
    const Case cases[] = {
        {"A.b() failed for x (serial: 1). Error: gone", "gone"},
        {"A.b() [slot: 3] error: gone", "gone"},
        {"A.b(): unbalanced) rest: gone", "unbalanced) rest: gone"},
        {"no lead at all", "no lead at all"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConsoleFilter::causeOf(LogRecord{LogLevel::error, QString::fromUtf8(c.message), {}}), QString::fromUtf8(c.cause))
            << c.message;
}

namespace {
// What reaches Qt's console while alive.
struct ConsoleCapture {
    // Qt takes a plain function pointer, so the handler cannot capture anything and needs static
    // storage. The list is therefore shared between captures, and the constructor empties it.
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous;
    ConsoleCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; });
    }
    ~ConsoleCapture() { qInstallMessageHandler(previous); }
};
}  // namespace

// Without a test's console the output prints through Qt: the observer's
// debug records and the debugging lines print nothing, an error one line.
TEST(LogConsole, DebugLinesStayOffTheRealConsole)
{
    MemoryOpener opener;
    auto out = LogFileOutput::create("x", opener);
    ConsoleCapture capture;
    out->output(LogRecord{LogLevel::debug, "BlocObserver onEvent -- bloc: CreatorBloc, event: Updated\n", {}});
    // This line goes straight to the console category and makes no record, which is why the box
    // holds two rows further down: the observer's and the error's.
    Log::console(QStringLiteral("AllHostsBloc state updated"));
    EXPECT_TRUE(ConsoleCapture::lines().isEmpty()) << ConsoleCapture::lines().join('\n').toStdString();
    auto previous = Log::setSink([&](const LogRecord &r) { out->output(r); });
    Log::e(QStringLiteral("Thing.run error: broke"));
    Log::setSink(previous);
    ASSERT_EQ(ConsoleCapture::lines().size(), 1);
    // Compared by its end, which leaves open what the output prints in front of the message.
    EXPECT_TRUE(ConsoleCapture::lines()[0].endsWith(QStringLiteral("Thing.run error: broke"))) << ConsoleCapture::lines()[0].toStdString();
    EXPECT_EQ(opener.box->rows.size(), 2);
    // Asked for with the logging rule, they print.
    QLoggingCategory::setFilterRules(QStringLiteral("morvi.debug.debug=true"));
    ConsoleCapture::lines().clear();
    out->output(LogRecord{LogLevel::debug, "BlocObserver onEvent -- bloc: CreatorBloc, event: Updated\n", {}});
    Log::console(QStringLiteral("AllHostsBloc state updated"));
    // Filter rules apply to the whole process, so they are reset before the assertions, which
    // could return early.
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(ConsoleCapture::lines().size(), 2);
    EXPECT_TRUE(ConsoleCapture::lines()[0].endsWith(QStringLiteral("event: Updated")));
    EXPECT_EQ(ConsoleCapture::lines()[1], QStringLiteral("AllHostsBloc state updated"));
}

TEST(Logger, RecordsBeforeInitializeAreDroppedAndBoxHoldsRowsAfter)
{
    QTemporaryDir dir;
    // An empty sink is the state before initialization; the record logged next must vanish rather
    // than be held back for the box.
    Log::setSink({});
    Log::i("dropped");
    auto &hive = HiveService::instance();
    hive.reset();
    hive.initWithDirectory(dir.path(), {});
    // Initialization installs the sink and logs a line itself, so the box holds that line first
    // and "Second line" after it.
    ClientLogger::initialize(hive, dir.path(), QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12)));
    EXPECT_EQ(ClientLogger::logBoxName(), "morvi-client-log 20240501T134512");
    Log::i("Second line");
    spin(std::chrono::milliseconds(20));
    auto box = hive.openBox(ClientLogger::logBoxName());
    ASSERT_EQ(box->values().size(), 2u);
    EXPECT_TRUE(box->values()[0].toText().contains("Logger initialized successfully"));
    EXPECT_TRUE(box->values()[1].toText().contains("Second line"));
    // The box name has a capital T in its time stamp, but the file on disk is in lower case. Code
    // that looks for log files by name has to allow for this.
    EXPECT_TRUE(QFile::exists(dir.filePath("morvi-client-log 20240501t134512.hive")));
    ClientLogger::dispose();
    Log::setSink({});
    hive.reset();
}

TEST(Logger, ExportHoldsTheHeaderAndTheRowsInOrder)
{
    // Rows arrive already formatted, so they are joined as they are, line breaks inside quotes
    // included. Quoting them again would spoil the fields.
    const QStringList rows{"r1,\"a\n\",\"\n\"", "r2", "r3"};
    EXPECT_EQ(LogExport::csv(rows), "Time,Level,Message,Callstack\nr1,\"a\n\",\"\n\"\nr2\nr3\n");
    EXPECT_EQ(LogExport::fileName(QDateTime(QDate(2024, 5, 1), QTime(9, 5, 1))), "MORVI Logs 20240501T090501");
}

TEST(Logger, CleanUpKeepsTheTwentyNewestLogBoxesAndTouchesNothingElse)
{
    QTemporaryDir dir;
    // The assertion returns from the lambda alone, so a failed file is reported but does not stop
    // the test.
    auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // Gives one file for each day from 1 to 25 January, padded to two digits so that sorting by
    // name is sorting by time.
    for (int i = 0; i < 25; ++i)
        touch(QStringLiteral("morvi-client-log 202401%1t000000.hive").arg(i + 1, 2, 10, QLatin1Char('0')));
    // Near misses that must survive: another box, another file type, and a log name with something
    // after its time stamp.
    touch("hostbox.hive");
    touch("morvi-client-log notes.txt");
    touch("morvi-client-log 20240101t000000-copy.hive");
    // The current run's box has no file here but still takes one of the twenty places. That leaves
    // days 7 to 25, so day 6 is the newest one deleted.
    ClientLogger::cleanUpOldLogs(dir.path(), 20, "morvi-client-log 20240201T000000");
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_TRUE(left.contains("hostbox.hive"));
    EXPECT_TRUE(left.contains("morvi-client-log notes.txt"));
    EXPECT_TRUE(left.contains("morvi-client-log 20240101t000000-copy.hive"));
    // 19 old ones plus the current run make 20.
    int logs = 0;
    for (const auto &n : left)
        logs += n.startsWith("morvi-client-log 2024") && n.endsWith("t000000.hive");
    EXPECT_EQ(logs, 19);
    EXPECT_TRUE(left.contains("morvi-client-log 20240125t000000.hive"));
    EXPECT_FALSE(left.contains("morvi-client-log 20240106t000000.hive"));
}

namespace {
struct ModuleRiveControlValueChanged {
    virtual ~ModuleRiveControlValueChanged() = default;
};
// The observer prints the class name without its namespace, so renaming these types changes the
// expected messages.
struct ModuleRiveBloc : morvi::Cubit<int> {
    ModuleRiveBloc() : Cubit(0) {}
};
struct PanelCubit : morvi::Cubit<int> {
    PanelCubit() : Cubit(0) {}
};
}  // namespace

TEST(ClientBlocObserver, LogsEventsAndChangesExceptTheLeftOutOnes)
{
    LogCapture capture;
    ClientBlocObserver observer({"ModuleRiveControlValueChanged"});
    PanelCubit panel;
    ModuleRiveBloc rive;
    // Six calls give four messages. This event is left out by the list given to the observer,
    // while the change from ModuleRiveBloc further down is left out although the list does not
    // name it.
    observer.onEvent(panel, morvi::EventInfo{typeid(ModuleRiveControlValueChanged), "ModuleRiveControlValueChanged", "x"});
    // The message shows the event's text with its value, "PanelOpened(true)", not the bare name
    // beside it.
    observer.onEvent(panel, morvi::EventInfo{typeid(int), "PanelOpened", "PanelOpened(true)"});
    observer.onChange(rive, morvi::ChangeInfo{"int", {}, {}});
    observer.onChange(panel, morvi::ChangeInfo{"PanelState", {}, {}});
    observer.onTransition(panel, morvi::TransitionInfo{morvi::ChangeInfo{"PanelState", {}, {}}, {}});
    observer.onError(panel, "bad");
    EXPECT_EQ(capture.messages(),
              (QStringList{"BlocObserver onEvent -- bloc: PanelCubit, event: PanelOpened(true)\n",
                           "BlocObserver onChange -- bloc: PanelCubit, change: PanelState\n",
                           "BlocObserver onTransition -- bloc: PanelCubit, transition: PanelState\n", "BlocObserver Error: bad"}));
    EXPECT_EQ(capture.records.back().level, LogLevel::error);
}

TEST(DebugLog, LineFormat)
{
    // The 7 milliseconds are printed as six digits, ".007000". The four leading spaces come before
    // the red escape code, and the reset code closes the line.
    const auto line = DebugLog::format(DebugLog::Type::error, "redraw", QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12, 7)), true);
    EXPECT_EQ(line, "    \x1b[31m2024-05-01 13:45:12.007000 | ERROR | redraw\x1b[0m");
}
