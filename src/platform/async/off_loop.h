#pragma once

#include "async/completer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace morvi {

namespace detail {
// Plain function: GCC 12 mishandles lambdas inside coroutine frames.
template<class F, class T>
void startOffLoop(F work, Completer<T> done, QObject *loop)
{
    QThreadPool::globalInstance()->start([work = std::move(work), done, loop]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        // The completer is only ever touched on the loop's thread.
        QMetaObject::invokeMethod(
            loop,
            [done, value = std::move(value), error]() mutable {
                if (error)
                    done.fail(error);
                else
                    done.complete(std::move(*value));
            },
            Qt::QueuedConnection);
    });
}
}  // namespace detail

// The value of `work`, computed on a pool thread while the loop goes on.
// Only for work on values it owns (decoding downloaded bytes), which would
// otherwise hold the loop for as long as the input is large. Without an
// application object it runs in place.
template<class F>
QCoro::Task<std::invoke_result_t<F &>> offLoop(F work)
{
    using T = std::invoke_result_t<F &>;
    QObject *loop = QCoreApplication::instance();
    if (!loop)
        co_return work();
    Completer<T> done;
    detail::startOffLoop(std::move(work), done, loop);
    co_return co_await done;
}

}  // namespace morvi
