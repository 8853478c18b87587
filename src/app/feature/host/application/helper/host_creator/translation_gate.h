#pragma once

#include "async/completer.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>

// Lets one translation at a time change a host's modules; later ones wait
// in arrival order.
class TranslationGate {
public:
    class Pass {
    public:
        explicit Pass(TranslationGate *gate) : m_gate(gate) {}
        Pass(Pass &&o) noexcept : m_gate(o.m_gate) { o.m_gate = nullptr; }
        Pass(const Pass &) = delete;
        ~Pass()
        {
            if (m_gate)
                m_gate->release();
        }

    private:
        TranslationGate *m_gate;
    };

    QCoro::Task<Pass> enter();
    bool isBusy() const { return m_busy; }

private:
    void release();
    bool m_busy = false;
    std::deque<morvi::Completer<void>> m_waiting;
};
