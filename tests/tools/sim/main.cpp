/*
 * Raises the soft open-file limit to the hard limit, then runs the GoogleTest tests inside one
 * QCoreApplication.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    // Many simulated hosts need many sockets.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
