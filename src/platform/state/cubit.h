#pragma once

#include "async/broadcast.h"
#include "state/bloc_base.h"
#include "state/type_name.h"

#include <memory>

namespace morvi {

// A state holder that emits directly. A state equal to the current one is not
// emitted. Listeners receive states on later turns of the event loop.
template<typename State>
class Cubit : public BlocBase {
public:
    explicit Cubit(State initial) : m_state(std::move(initial)) {}
    ~Cubit() override
    {
        if (!m_closed)
            m_stream.close();
    }

    const State &state() const { return m_state; }
    Broadcast<State> &stream() { return m_stream; }
    Subscription listen(std::function<void(const State &)> fn) { return m_stream.listen(std::move(fn)); }

    // Returns false when nothing changed or the holder is closed.
    bool emit(State next)
    {
        if (m_closed || next == m_state)
            return false;
        notifyChange(changeInfo(m_state, next));
        m_state = std::move(next);
        m_stream.add(m_state);
        return true;
    }

    virtual void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        m_stream.close();
        notifyClose();
    }

protected:
    static ChangeInfo changeInfo(const State &current, const State &next)
    {
        return ChangeInfo{morvi::typeName<State>(), [current] { return describe(current); }, [next] { return describe(next); }};
    }

    State m_state;
    Broadcast<State> m_stream;
};

}  // namespace morvi
