#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace morvi {

// A callable queued for a later turn. Small ones (a few pointers and a
// value) live inside it: posting them allocates nothing, which matters at
// the rate meter messages come in.
class PostedCall {
public:
    PostedCall() = default;
    template<typename F, typename Fn = std::decay_t<F>, typename = std::enable_if_t<!std::is_same_v<Fn, PostedCall>>>
    PostedCall(F &&f)  // NOLINT(google-explicit-constructor): callables convert as std::function's do
    {
        if constexpr (sizeof(Fn) <= kInline && alignof(Fn) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<Fn>) {
            ::new (static_cast<void *>(m_storage)) Fn(std::forward<F>(f));
            m_ops = &inlineOps<Fn>;
        } else {
            *reinterpret_cast<Fn **>(m_storage) = new Fn(std::forward<F>(f));
            m_ops = &heapOps<Fn>;
        }
    }
    PostedCall(PostedCall &&o) noexcept { take(o); }
    PostedCall &operator=(PostedCall &&o) noexcept
    {
        if (this != &o) {
            reset();
            take(o);
        }
        return *this;
    }
    PostedCall(const PostedCall &) = delete;
    PostedCall &operator=(const PostedCall &) = delete;
    ~PostedCall() { reset(); }

    explicit operator bool() const { return m_ops != nullptr; }
    void operator()() { m_ops->call(m_storage); }

private:
    static constexpr std::size_t kInline = 64;
    struct Ops {
        void (*call)(void *);
        void (*move)(void *from, void *to);
        void (*destroy)(void *);
    };
    template<typename Fn>
    static constexpr Ops inlineOps{
        [](void *p) { (*static_cast<Fn *>(p))(); },
        [](void *from, void *to) {
            ::new (to) Fn(std::move(*static_cast<Fn *>(from)));
            static_cast<Fn *>(from)->~Fn();
        },
        [](void *p) { static_cast<Fn *>(p)->~Fn(); },
    };
    template<typename Fn>
    static constexpr Ops heapOps{
        [](void *p) { (**static_cast<Fn **>(p))(); },
        [](void *from, void *to) { *static_cast<Fn **>(to) = *static_cast<Fn **>(from); },
        [](void *p) { delete *static_cast<Fn **>(p); },
    };

    void take(PostedCall &o) noexcept
    {
        if (o.m_ops) {
            o.m_ops->move(o.m_storage, m_storage);
            m_ops = std::exchange(o.m_ops, nullptr);
        }
    }
    void reset() noexcept
    {
        if (m_ops)
            std::exchange(m_ops, nullptr)->destroy(m_storage);
    }

    alignas(std::max_align_t) unsigned char m_storage[kInline];
    const Ops *m_ops = nullptr;
};

// Runs callbacks on a later turn of the event loop of the thread that owns the
// QCoreApplication, strictly in the order they were posted. Everything the kit
// delivers (awaiter resumption, broadcast items) goes through this one queue,
// so that delivery order is publication order across all streams.
void post(PostedCall fn);

// Bulk work that may wait (many hosts starting at once): runs after what
// post() queued, only while the turn has time left and at least one per
// turn, in the order it was paced. See pace.h.
void postPaced(PostedCall fn);
// True when paced work may go on at once: inside a turn that has time left,
// with none waiting.
bool pacedMayRunNow();
// True inside a turn that has used up its time for posted calls: a loop
// running inside one should give up the turn (`nextTurn`).
bool turnIsOver();

// Number of callbacks posted or paced and not run yet (for tests).
int pendingPosts();

// Handler for exceptions that would otherwise be lost (detached tasks,
// listeners). Defaults to qWarning; the App installs its logger.
using ErrorHandler = std::function<void(const char *what, const char *message)>;
ErrorHandler setErrorHandler(ErrorHandler handler);
void reportError(const char *what, const char *message);

}  // namespace morvi
