#pragma once

#include <QCoroTask>

#include <exception>
#include <vector>

namespace morvi {

// Waits for every task (they already run: QCoro tasks start eagerly). Results
// keep the tasks' order. When any failed, the first failure in that order is
// rethrown, but only after all have finished.
template<typename T>
QCoro::Task<std::vector<T>> whenAll(std::vector<QCoro::Task<T>> tasks)
{
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr first;
    for (auto &t : tasks) {
        try {
            results.push_back(co_await t);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
    co_return results;
}

inline QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr first;
    for (auto &t : tasks) {
        try {
            co_await t;
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

template<typename... Tasks>
QCoro::Task<> whenAllOf(Tasks... tasks)
{
    std::vector<QCoro::Task<>> list;
    (list.push_back(std::move(tasks)), ...);
    co_await whenAll(std::move(list));
}

}  // namespace morvi
