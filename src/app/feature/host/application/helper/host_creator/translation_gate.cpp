/*
 * Queues coroutines on one completer each, so destroying a pass wakes the longest waiter.
 */
#include "feature/host/application/helper/host_creator/translation_gate.h"

QCoro::Task<TranslationGate::Pass> TranslationGate::enter()
{
    if (m_busy) {
        morvi::Completer<void> turn;
        m_waiting.push_back(turn);
        co_await turn;  // the releasing pass hands the gate over still busy
    }
    m_busy = true;
    co_return Pass(this);
}

void TranslationGate::release()
{
    // Only an empty queue clears m_busy; otherwise newcomers could overtake the woken waiter.
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    auto next = m_waiting.front();
    m_waiting.pop_front();
    next.complete();
}
