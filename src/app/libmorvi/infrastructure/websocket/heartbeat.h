#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// Settings of a keep-alive: the send period, the receive time-out and what to
// run for each.
class HeartbeatBase {
public:
    HeartbeatBase(std::chrono::milliseconds sendPeriod, std::chrono::milliseconds receiveTimeout, std::function<void()> send,
                  std::function<void()> onTimeout)
        : sendPeriod(sendPeriod), receiveTimeout(receiveTimeout), sendAction(std::move(send)), timeoutAction(std::move(onTimeout))
    {
    }
    virtual ~HeartbeatBase() = default;

    const std::chrono::milliseconds sendPeriod;
    const std::chrono::milliseconds receiveTimeout;
    const std::function<void()> sendAction;
    const std::function<void()> timeoutAction;
};

class SharedTick;

// A heartbeat's place on a shared tick: each tick calls back every member
// once, a slice of members per loop turn, from the first tick at or after
// `firstTick`.
struct SharedTickMember {
    std::function<void()> onTick;
    SharedTick *tick = nullptr;
    std::size_t index = 0;
    long firstTick = 0;
};

// The periodic send (keep-alive) and the receive watchdog. Thousands of
// connections each with timers of their own would wake the loop thousands
// of times a second, each wake-up a poll over every socket; so all
// heartbeats with the same period send on one shared tick, and the
// watchdogs are deadlines that one coarser shared tick checks.
class Heartbeat : public HeartbeatBase {
public:
    using HeartbeatBase::HeartbeatBase;
    ~Heartbeat() override { dispose(); }
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // Restarts the periodic send: the first send comes one period from now
    // at the earliest and before two periods; then one every period.
    void resetPeriodicSendTimer();
    // Restarts the receive time-out: the time-out action runs once the
    // time-out has passed without another reset, within one check period.
    void resetReceiveTimer();
    void cancelPeriodicSendTimer();
    void cancelReceiveTimer();
    void dispose();

    bool isSending() const { return m_send.tick != nullptr; }
    bool isWatching() const { return m_watch.tick != nullptr; }

    // How often a watchdog with this time-out is checked.
    static std::chrono::milliseconds checkPeriod(std::chrono::milliseconds receiveTimeout);
    // Shared ticks now running, over all heartbeats (for tests).
    static int runningTicks();
    // How many members a tick calls in one loop turn.
    static std::size_t membersPerTurn();

private:
    void check();

    SharedTickMember m_send;
    SharedTickMember m_watch;
    std::int64_t m_deadlineMs = 0;
};
