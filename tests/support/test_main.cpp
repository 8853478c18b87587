#include <QApplication>

#include <gtest/gtest.h>

// Every test executable gets a QApplication (headless via the offscreen
// platform) so that event loops, timers, sockets and widgets work.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the last test handed to deleteLater goes now; the application's
    // destructor would drop those requests and leave the objects as leaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
