#pragma once

#include "async/dispatcher.h"

#include <coroutine>

namespace morvi {

// co_await pace(): bulk work goes on at once while the turn has time left,
// else on a later turn, behind other paced work. What the user waits for
// does not pace itself, so it is never held behind the bulk.
struct Pace {
    bool await_ready() const noexcept { return pacedMayRunNow(); }
    void await_suspend(std::coroutine_handle<> h) const
    {
        postPaced([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

inline Pace pace()
{
    return {};
}

}  // namespace morvi
