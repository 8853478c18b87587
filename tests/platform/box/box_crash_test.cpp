// A writer process killed at random points: reopening keeps every whole frame
// and cuts the torn tail.
#include "box_test_util.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvi::box;
using boxtest::TestStore;

namespace {

constexpr int Runs = 200;
constexpr int MaxFrames = 3000;

// Integer key, text value of n ASCII bytes.
constexpr qsizetype frameLength(qsizetype n)
{
    // Length field, key type, key, value type, text count, the text itself and the checksum. One
    // ASCII letter gives 19 bytes; a character beyond ASCII would take more than one byte and
    // break the sum.
    return 4 + 1 + 4 + 1 + 4 + n + 4;
}

QString textFor(int key, qsizetype n)
{
    return QString(n, QChar(u'a' + key % 26));
}

// Called before the fork, so writer and parent hold the same sizes and the parent can work out
// where frames end.
std::vector<qsizetype> planSizes(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<qsizetype> small(0, 200);
    std::uniform_int_distribution<qsizetype> large(10000, 100000);
    std::vector<qsizetype> sizes(MaxFrames);
    for (auto &s : sizes)
        s = kind(rng) < 7 ? small(rng) : large(rng);
    return sizes;
}

// Runs in the forked child and leaves through _Exit, which skips destructors: the child's copy of
// the QTemporaryDir must not delete the directory the parent still reads. Codes 2 and 3 tell the
// parent about an exception or a failed pipe write.
[[noreturn]] void runWriter(const QString &dir, const std::vector<qsizetype> &sizes, unsigned seed, int readyFd)
{
    try {
        BoxStore store;
        store.setDirectory(dir);
        store.setConsole([](const QString &) {});
        auto b = store.openBox("crash");
        const char ready = 'r';
        if (::write(readyFd, &ready, 1) != 1)
            std::_Exit(3);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> batch(1, 4);
        int key = 0;
        while (key < MaxFrames) {
            Entries entries;
            const int n = std::min(batch(rng), MaxFrames - key);
            for (int i = 0; i < n; ++i, ++key)
                entries.emplace_back(Key(key), Value(textFor(key, sizes[std::size_t(key)])));
            b->putAll(entries);
            if (key % 64 == 0)
                b->flush();
        }
        std::_Exit(0);
    } catch (...) {
        std::_Exit(2);
    }
}

}  // namespace

TEST(BoxCrash, KilledWriterLeavesWholeFramesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hive = dir.path() + "/crash.hive";
    std::mt19937 rng(20240611u);
    std::uniform_int_distribution<int> delayUs(0, 15000);
    int torn = 0;
    int clean = 0;
    for (int run = 0; run < Runs; ++run) {
        SCOPED_TRACE(run);
        const std::vector<qsizetype> sizes = planSizes(rng);
        const unsigned writerSeed = rng();
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            runWriter(dir.path(), sizes, writerSeed, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char ready = 0;
        // Blocks until the box is open. With the parent's write end closed, a child that exits
        // early gives 0 here instead of a wait without end.
        const ssize_t got = ::read(pipeFds[0], &ready, 1);
        ::close(pipeFds[0]);
        ASSERT_EQ(got, 1) << "writer did not open its box";
        ::usleep(useconds_t(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Status 0 counts too: the writer may have put all its frames before the kill came.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "writer failed with status " << status;

        // Whole frames in the file as the writer left it.
        const qsizetype size = QFileInfo(hive).size();
        // Keys run up from 0 without overwrites, so frame k has the length planned for key k. With
        // texts of 10 and 20 bytes in a 50-byte file, the first frame ends at 28 and the second
        // would end at 66: one whole frame, 22 torn bytes.
        int whole = 0;
        qsizetype end = 0;
        while (whole < MaxFrames && end + frameLength(sizes[std::size_t(whole)]) <= size)
            end += frameLength(sizes[std::size_t(whole++)]);
        const bool tornTail = end < size;
        (tornTail ? torn : clean)++;

        TestStore s(dir.path());
        auto b = s.store.openBox("crash");
        ASSERT_EQ(b->length(), std::size_t(whole));
        for (int k = 0; k < whole; ++k)
            ASSERT_EQ(b->get(k), Value(textFor(k, sizes[std::size_t(k)]))) << "key " << k;
        EXPECT_EQ(QFileInfo(hive).size(), end);
        EXPECT_EQ(s.lines, tornTail ? QStringList{"Recovering corrupted box."} : QStringList{});
        b->close();
        // The runs share one directory, and a file left here would put old frames before those of
        // the next writer.
        ASSERT_TRUE(QFile::remove(hive));
    }
    std::cout << "runs with a torn tail: " << torn << ", without: " << clean << "\n";
}
