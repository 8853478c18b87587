#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

// "3B 00 01" -> bytes; spaces and line breaks ignored.
QByteArray hex(const char *text);
// bytes -> "3B 00 01"
QString hexText(const QByteArray &bytes);

// Builders of device answers, written independently of the codec under test.
struct RspSpec {
    quint32 handle = 0;
    int status = 0;
    int parameterCount = 0;
    QByteArray parameters;
    std::optional<quint32> sizeOverride;
};
QByteArray responsePdu(const QList<RspSpec> &responses);

struct NtfSpec {
    quint32 target = 0;
    QByteArray context;  // the context blob's bytes
    quint32 emitter = 0;
    QByteArray value;
    int changeType = 1;
};
QByteArray notificationPdu(const QList<NtfSpec> &notifications);

// Runs a task to completion on a nested event loop, at most `timeoutMs`;
// rethrows its exception. Fails the call when the time is up.
template<class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto t = runner();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, int timeoutMs = 5000)
{
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await t;
        co_return 0;
    };
    runTask(wrap(std::move(task)), timeoutMs);
}
