#include "async/descriptors.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

namespace {

// The length of this process's descriptor table, as Linux reports it.
long tableSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("FDSize:"))
            return line.mid(7).trimmed().toLong();
    return -1;
}

}  // namespace

// From a low soft limit, the limit goes up to the hard one and the table is
// as long as asked (or as the limit allows) before any socket is made.
TEST(Descriptors, TheLimitRisesAndTheTableIsGrownAtOnce)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const long before = tableSize();
    if (before < 0)
        GTEST_SKIP() << "no descriptor table size to read here";
    // Past what the table holds already (it never shrinks).
    const int reserve = int(std::max<long>(4096, 2 * before));
    rlimit low = limit;
    low.rlim_cur = std::min<rlim_t>(limit.rlim_max, 300);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    morvi::prepareDescriptors(reserve);

    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, limit.rlim_max);
    EXPECT_GE(tableSize(), long(std::min<rlim_t>(limit.rlim_max, rlim_t(reserve))));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}
