// The morvi-sim executable: "ready" once listening, --record lines, clean
// stop on SIGTERM.
#include "sim/sim_client.h"
#include "sim/sim_host.h"
#include "sim/sim_device.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace morvi::sim;

namespace {

// ctest names the program in the environment, so that no unit carries its path.
QString simExe()
{
    // An unset variable adds a test failure but still returns the empty name, because ADD_FAILURE
    // does not leave the function. The process then fails to start, and the caller's own assertion
    // ends the test.
    const QString exe = qEnvironmentVariable("MORVI_SIM_EXE");
    if (exe.isEmpty())
        ADD_FAILURE() << "MORVI_SIM_EXE names no program (ctest sets it)";
    return exe;
}

// One run of the simulator as a child process. When an assertion leaves a test early, the
// destructor of QProcess kills the child, so no simulator stays behind holding the addresses.
struct Sim {
    QProcess process;
    QByteArray out;
    bool start(const QStringList &args)
    {
        process.setProgram(simExe());
        process.setArguments(args);
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        // The condition also drains the pipe: output may come in pieces, so it is gathered in
        // `out` before the search for "ready". A process that has already ended stops the wait at
        // once instead of using up the 20 s.
        waitUntil(
            [&] {
                out += process.readAllStandardOutput();
                return out.contains("ready\n") || process.state() == QProcess::NotRunning;
            },
            20000);
        // The wait ends on success, on an early exit and on the time limit alike, so its result
        // says nothing. Both conditions are checked again here.
        return out.contains("ready\n") && process.state() == QProcess::Running;
    }
    // Returns the exit code after SIGTERM, -1 when the process had to be killed after 10 s, and -2
    // when it ended by a crash or an unhandled signal. Comparing with 0 therefore covers all
    // three.
    int terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(2000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
};

TEST(SimExecutable, ReadyRecordAndCleanStop)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--address"), QStringLiteral("127.79.0.1"), QStringLiteral("--record"), record,
                           QStringLiteral("--static-ip-port"), QStringLiteral("-1")}))
        << sim.process.readAllStandardError().toStdString();
    SimClient host, module;
    ASSERT_TRUE(host.open(QUrl(QStringLiteral("ws://127.79.0.1:65000/v0"))));
    ASSERT_TRUE(module.open(QUrl(QStringLiteral("ws://127.79.0.1:65003/v0"))));  // default stereo module in slot 3
    host.send(encodeKeepAlive(5));
    ASSERT_TRUE(host.waitForMessages(1));
    ASSERT_TRUE(module.request({makeCommand(1, 1, {3, 3})}));
    host.close();
    module.close();
    // The record is read only after the process has ended, so lines written late, even during the
    // stop, are in the file.
    EXPECT_EQ(sim.terminate(), 0);

    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    const QList<QByteArray> first = lines[0].split(' ');
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(first.value(0)), Qt::ISODateWithMs).isValid());
    EXPECT_EQ(first.value(1), QByteArray("127.79.0.1:65000"));
    // Skips the time, the address and the two spaces after them. The twelve bytes are the
    // keep-alive sent above: 0B is 11, the length without the leading 3B, 04 is the message type
    // and 00 05 the 5 given to encodeKeepAlive.
    EXPECT_EQ(lines[0].mid(first[0].size() + first[1].size() + 2), QByteArray("3B 00 00 00 00 00 0B 04 00 01 00 05"));
    EXPECT_TRUE(lines[1].split(' ').value(1) == QByteArray("127.79.0.1:65003"));
}

TEST(SimExecutable, SeveralHostsOnLoopbackAddresses)
{
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--hosts"), QStringLiteral("3"), QStringLiteral("--address"), QStringLiteral("127.79.1.253"),
                           QStringLiteral("--port"), QStringLiteral("64000"), QStringLiteral("--slots"), QStringLiteral("none"),
                           QStringLiteral("--static-ip-port"), QStringLiteral("-1")}));
    for (const char *a : {"127.79.1.253", "127.79.1.254", "127.79.2.1"}) {
        SimClient c;
        EXPECT_TRUE(c.open(QUrl(QStringLiteral("ws://%1:64000/v0").arg(QLatin1String(a))))) << a;
    }
    EXPECT_EQ(sim.terminate(), 0);
}

// Lines on standard input switch faults: each is answered, and a refused
// module takes no connection until it is let in again.
TEST(SimExecutable, SwitchesTypedOnStandardInput)
{
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--address"), QStringLiteral("127.79.3.1"), QStringLiteral("--static-ip-port"), QStringLiteral("-1")}));
    // Sends one line and returns the reply. Old output is cleared first, or an earlier line would
    // end the wait at once. Without a reply in 5 s the result is empty and the comparison fails.
    const auto answer = [&](const QByteArray &line) {
        sim.out.clear();
        sim.process.write(line + '\n');
        waitUntil(
            [&] {
                sim.out += sim.process.readAllStandardOutput();
                return sim.out.contains('\n');
            },
            5000);
        return sim.out.trimmed();
    };
    EXPECT_EQ(answer("refuse 1 1 on"), QByteArray("ok"));
    {
        SimClient refused;
        EXPECT_FALSE(refused.open(QUrl(QStringLiteral("ws://127.79.3.1:65001/v0"))));
    }
    EXPECT_EQ(answer("refuse 1 1 off"), QByteArray("ok"));
    {
        SimClient back;
        EXPECT_TRUE(back.open(QUrl(QStringLiteral("ws://127.79.3.1:65001/v0"))));
    }
    EXPECT_EQ(answer("insert 1 2 channel S9"), QByteArray("ok"));
    {
        SimClient inserted;
        EXPECT_TRUE(inserted.open(QUrl(QStringLiteral("ws://127.79.3.1:65002/v0"))));
    }
    // A host object's faults: every command to it answers the status given, 0 clears it.
    {
        SimClient host;
        ASSERT_TRUE(host.open(QUrl(QStringLiteral("ws://127.79.3.1:65000/v0"))));
        quint32 handle = 100;
        // Asks an object for its role and returns the status of the answer, or -1 when none came,
        // which no status byte can equal.
        const auto roleStatus = [&](quint32 object) -> int {
            const auto pdu = host.request({makeCommand(++handle, object, {1, 5})});
            return pdu && !pdu->responses.isEmpty() ? pdu->responses[0].status : -1;
        };
        EXPECT_EQ(answer("slot-status 1 1 2"), QByteArray("ok"));
        EXPECT_EQ(roleStatus(slotONo(1)), 2);
        EXPECT_EQ(answer("slot-status 1 1 0"), QByteArray("ok"));
        EXPECT_EQ(roleStatus(slotONo(1)), 0);
        EXPECT_EQ(answer("crosspoint-status 1 12 0 3"), QByteArray("ok"));
        EXPECT_EQ(roleStatus(crosspointONo(12, 0)), 3);
        EXPECT_EQ(answer("crosspoint-status 1 12 0 0"), QByteArray("ok"));
        EXPECT_EQ(answer("crosspoint-malform 1 12 0 on"), QByteArray("ok"));
        EXPECT_EQ(answer("crosspoint-malform 1 12 0 off"), QByteArray("ok"));
        EXPECT_EQ(answer("slot-status 1 1 99"), QByteArray("error: slot-status H S CODE"));
        EXPECT_EQ(answer("crosspoint-malform 1 12 0 maybe"), QByteArray("error: crosspoint-malform H ROW COL on|off"));
    }
    EXPECT_EQ(answer("bogus 1"), QByteArray("error: unknown command bogus"));
    EXPECT_EQ(answer("drop 7 1"), QByteArray("error: no host 7"));
    EXPECT_EQ(answer("refuse 1 6 on"), QByteArray("error: no module in slot 6"));
    EXPECT_EQ(sim.terminate(), 0);
}

TEST(SimExecutable, BadOptionsFail)
{
    // Started without Sim::start, since this run is expected to end by itself and never to say
    // "ready".
    QProcess p;
    p.start(simExe(), {QStringLiteral("--slots"), QStringLiteral("1=bogus")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("bad slot entry"));
}

}  // namespace
