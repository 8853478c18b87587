#pragma once

#include <utility>

namespace testing_support {

// Gives a process-wide value (connection timings, a factory, a retry pause)
// another value for one scope and puts the old one back when the scope ends,
// also when a test fails half-way.
//
//   ScopedOverride timings(ConnectionSettings::current());
//   timings->readyTimeout = 300ms;
template<class T>
class ScopedOverride {
public:
    explicit ScopedOverride(T &target) : m_target(target), m_saved(target) {}
    ScopedOverride(T &target, T value) : ScopedOverride(target) { m_target = std::move(value); }
    ~ScopedOverride() { m_target = std::move(m_saved); }
    ScopedOverride(const ScopedOverride &) = delete;
    ScopedOverride &operator=(const ScopedOverride &) = delete;

    T &operator*() { return m_target; }
    T *operator->() { return &m_target; }

private:
    T &m_target;
    T m_saved;
};

}  // namespace testing_support
