#include "app_entry.h"

#include "core/platform/platform_services.h"
#include "core/startup/app_startup.h"
#include "morvi_app.h"

#include "async/broadcast.h"
#include "async/detached.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include <exception>
#include <functional>
#include <memory>

const char *morviAppTitle()
{
    return "MORVI Control";
}

namespace {

struct StartOutcome {
    bool done = false;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};

// The root component lives until the event loop ends or the window goes,
// whichever comes first.
std::unique_ptr<MorviApp> &root()
{
    static std::unique_ptr<MorviApp> app;
    return app;
}

void showRoot(QPointer<QMainWindow> window)
{
    if (!window)
        return;
    window->setWindowTitle(QString::fromUtf8(morviAppTitle()));
    root() = std::make_unique<MorviApp>(window);
    root()->build();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { root().reset(); });
    QObject::connect(window, &QObject::destroyed, [] {
        if (root())
            root()->forgetWindow();
        root().reset();
    });
    window->show();
}

QCoro::Task<> start(std::shared_ptr<StartOutcome> outcome, QPointer<QMainWindow> window)
{
    // Named, not a temporary inside the co_await: GCC 12 may destroy such
    // temporaries twice.
    std::function<void()> root = [window] { showRoot(window); };
    try {
        co_await AppStartup::run(std::move(root));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

void morviAppMain(QMainWindow *window)
{
    auto outcome = std::make_shared<StartOutcome>();
    start(outcome, window);
    if (!outcome->done) {
        // The start steps wait on platform calls: run the loop until they end.
        QEventLoop loop;
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    if (outcome->error) {
        // Nothing is shown; the process ends rather than staying up without a window.
        qCritical().noquote() << QStringLiteral("Start-up failed: ") + describe(outcome->error);
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    }
}
