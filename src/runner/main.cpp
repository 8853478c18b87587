#include "app_entry.h"
#include "async/descriptors.h"
#include "core/platform/platform_services.h"
#include "main_window.h"
#include "plugin_registrant.h"
#include "single_instance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFds[2] = {-1, -1};
bool g_terminated = false;

void onTerminate(int)
{
    char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFds[0], &c, 1);
}

// SIGTERM and SIGINT end the event loop normally, so everything is torn down
// in order and the stores and the log are flushed. exit(), not quit(): quit()
// first asks the window to close, which the closing question refuses.
void installQuitOnSignals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFds[1], &c, 1);
        g_terminated = true;
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
}  // namespace

int main(int argc, char **argv)
{
    morvi::prepareDescriptors();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(MORVI_APP_NAME));
    QApplication::setOrganizationName(QStringLiteral("MORVI"));
    QApplication::setOrganizationDomain(QStringLiteral("morvi.control"));
    QApplication::setApplicationVersion(QStringLiteral(MORVI_APP_VERSION));
    // Closing the last window does not end the process; quitting is App's.
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitOnSignals(app);
    // A second start on the same data folder says so and ends before it
    // writes anything: no store, no log, no window geometry.
    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    switch (instance.acquire()) {
    case SingleInstance::Outcome::acquired: break;
    case SingleInstance::Outcome::heldByAnother: SingleInstance::tellAlreadyRunning(); return 1;
    case SingleInstance::Outcome::unavailable:
        qWarning("The data folder cannot be locked; another start on it will not be noticed.");
        break;
    }

    MainWindow window;
    registerGeneratedPlugins(PlatformServices::instance(), &window);
    morviAppMain(&window);
    // A signal during the start steps only ended their loop: end the main one
    // as soon as it runs.
    if (g_terminated)
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    const int rc = app.exec();
    PlatformServices::instance().clear();
    return rc;
}
