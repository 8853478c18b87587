#pragma once

#include "async/dispatcher.h"

#include <coroutine>

namespace morvi {

// co_await nextTurn(): the coroutine goes on in a later turn, behind what is
// posted now; for long loops that should let other work in.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        post([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

inline NextTurn nextTurn()
{
    return {};
}

}  // namespace morvi
