/*
 * Fills avahi's table of poll functions with ones that run on Qt's event loop. A watch becomes a
 * pair of socket notifiers that call dispatch(), and a timeout becomes a one-shot timer handled in
 * timerEvent(); both hand control to avahi's callback. avahi holds raw pointers, while the tables
 * in Impl own the objects. Because a callback may free the very object it was called for, the free
 * functions only mark it then, and the dispatching code drops it once the callback has returned.
 */
#include "dnssd/qt_avahi_poll.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/time.h>

#include <climits>
#include <memory>

// avahi only ever sees these as opaque pointers; ours are these two classes.
namespace {

using morvi::dnssd::QtAvahiPoll;

struct Watch {
    QtAvahiPoll::Impl *owner = nullptr;
    int fd = -1;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    AvahiWatchEvent current = AvahiWatchEvent(0);  // the event being dispatched
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    // These two flags put off the release: a watch freed in its own callback is dropped by
    // dispatch() afterwards.
    bool inCallback = false;
    bool freed = false;
};

struct Timeout {
    QtAvahiPoll::Impl *owner = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    // 0 while no timer runs.
    int timerId = 0;
    bool inCallback = false;
    bool freed = false;
};

Watch *fromAvahi(AvahiWatch *w)
{
    return reinterpret_cast<Watch *>(w);
}
AvahiWatch *toAvahi(Watch *w)
{
    return reinterpret_cast<AvahiWatch *>(w);
}
Timeout *fromAvahi(AvahiTimeout *t)
{
    return reinterpret_cast<Timeout *>(t);
}
AvahiTimeout *toAvahi(Timeout *t)
{
    return reinterpret_cast<AvahiTimeout *>(t);
}

// avahi gives absolute wall-clock times (gettimeofday).
int msUntil(const struct timeval *tv)
{
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // From 10.9 s to 12.1 s this is 2000000 - 800000 = 1200000 us; a negative microsecond part
    // needs no separate borrow.
    const long long us = (long long)(tv->tv_sec - now.tv_sec) * 1000000LL + (tv->tv_usec - now.tv_usec);
    if (us <= 0)
        return 0;
    // Rounded up so that the timer is not set short: 1500 us gives 2 ms, not 1.
    const long long ms = (us + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

}  // namespace

namespace morvi::dnssd {

struct QtAvahiPoll::Impl : QObject {
    QHash<Watch *, std::shared_ptr<Watch>> watches;
    QHash<int, Timeout *> timers;  // running timers by id
    QHash<Timeout *, std::shared_ptr<Timeout>> timeouts;

    ~Impl() override
    {
        for (auto *t : std::as_const(timers))
            killTimer(t->timerId);
        // Deleting a notifier takes it off our list of children, so ~QObject does not delete it
        // again.
        for (const auto &w : std::as_const(watches)) {
            delete w->read;
            delete w->write;
        }
    }

    void applyEvents(Watch *w)
    {
        w->read->setEnabled(!w->freed && (w->wanted & AVAHI_WATCH_IN));
        w->write->setEnabled(!w->freed && (w->wanted & AVAHI_WATCH_OUT));
    }

    void dispatch(Watch *w, AvahiWatchEvent event)
    {
        auto keep = watches.value(w);  // stays valid even if avahi frees it inside the callback
        // A missing entry ends the test before w is read, since w would then point to a destroyed
        // watch.
        if (!keep || w->freed)
            return;
        w->inCallback = true;
        w->current = event;
        w->callback(toAvahi(w), w->fd, event, w->userdata);
        w->current = AvahiWatchEvent(0);
        w->inCallback = false;
        if (w->freed)
            release(w);
    }

    // The notifiers may be mid-signal: they go on a later turn (they are our
    // children, so they go at the latest with us).
    void release(Watch *w)
    {
        for (QSocketNotifier *n : {w->read, w->write}) {
            n->setEnabled(false);
            // The connected lambdas hold the raw Watch pointer, so they are cut off before the
            // watch goes.
            QObject::disconnect(n, nullptr, nullptr, nullptr);
            n->deleteLater();
        }
        w->read = w->write = nullptr;
        watches.remove(w);
    }

    void arm(Timeout *t, const struct timeval *tv)
    {
        // At most one timer runs per timeout, so the old one goes first; a null tv stops there.
        if (t->timerId) {
            killTimer(t->timerId);
            timers.remove(t->timerId);
            t->timerId = 0;
        }
        if (!tv || t->freed)
            return;
        t->timerId = startTimer(msUntil(tv), Qt::PreciseTimer);
        if (t->timerId)
            timers.insert(t->timerId, t);
    }

    void timerEvent(QTimerEvent *e) override
    {
        Timeout *t = timers.take(e->timerId());
        // Qt timers repeat, and the callback may start a new one, so the old id is killed before
        // the callback runs.
        killTimer(e->timerId());
        if (!t)
            return;
        t->timerId = 0;  // one-shot: avahi re-arms with update when it wants more
        // Holds the timeout through the callback; timeoutFree() leaves the table entry in place
        // meanwhile, and it is removed below.
        auto keep = timeouts.value(t);
        t->inCallback = true;
        t->callback(toAvahi(t), t->userdata);
        t->inCallback = false;
        if (t->freed)
            timeouts.remove(t);
    }
};

namespace {

QtAvahiPoll::Impl *implOf(const AvahiPoll *api)
{
    return static_cast<QtAvahiPoll::Impl *>(api->userdata);
}

AvahiWatch *watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void *userdata)
{
    auto *impl = implOf(api);
    auto w = std::make_shared<Watch>();
    w->owner = impl;
    w->fd = fd;
    w->wanted = event;
    w->callback = callback;
    w->userdata = userdata;
    w->read = new QSocketNotifier(fd, QSocketNotifier::Read, impl);
    w->write = new QSocketNotifier(fd, QSocketNotifier::Write, impl);
    Watch *raw = w.get();
    QObject::connect(w->read, &QSocketNotifier::activated, impl, [impl, raw] { impl->dispatch(raw, AVAHI_WATCH_IN); });
    QObject::connect(w->write, &QSocketNotifier::activated, impl, [impl, raw] { impl->dispatch(raw, AVAHI_WATCH_OUT); });
    impl->watches.insert(raw, std::move(w));
    // New notifiers start enabled; this switches off the directions avahi did not ask for.
    impl->applyEvents(raw);
    return toAvahi(raw);
}

void watchUpdate(AvahiWatch *aw, AvahiWatchEvent event)
{
    Watch *w = fromAvahi(aw);
    if (w->freed)
        return;
    w->wanted = event;
    w->owner->applyEvents(w);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *aw)
{
    // Nonzero only while the watch's callback runs.
    return fromAvahi(aw)->current;
}

void watchFree(AvahiWatch *aw)
{
    Watch *w = fromAvahi(aw);
    if (w->freed)
        return;
    w->freed = true;
    if (w->inCallback) {
        w->owner->applyEvents(w);  // released once the callback returns
        return;
    }
    w->owner->release(w);
}

AvahiTimeout *timeoutNew(const AvahiPoll *api, const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata)
{
    auto *impl = implOf(api);
    auto t = std::make_shared<Timeout>();
    t->owner = impl;
    t->callback = callback;
    t->userdata = userdata;
    Timeout *raw = t.get();
    impl->timeouts.insert(raw, std::move(t));
    impl->arm(raw, tv);
    return toAvahi(raw);
}

void timeoutUpdate(AvahiTimeout *at, const struct timeval *tv)
{
    Timeout *t = fromAvahi(at);
    t->owner->arm(t, tv);
}

void timeoutFree(AvahiTimeout *at)
{
    Timeout *t = fromAvahi(at);
    if (t->freed)
        return;
    // Stops a running timer so that no later event finds this timeout; once freed is set, arm()
    // starts no other.
    t->owner->arm(t, nullptr);
    t->freed = true;
    if (!t->inCallback)
        t->owner->timeouts.remove(t);
}

}  // namespace

QtAvahiPoll::QtAvahiPoll() : m_impl(std::make_unique<Impl>())
{
    // watchNew and timeoutNew reach the Impl through this pointer; updates and frees use the owner
    // stored in the object.
    m_poll.userdata = m_impl.get();
    m_poll.watch_new = watchNew;
    m_poll.watch_update = watchUpdate;
    m_poll.watch_get_events = watchGetEvents;
    m_poll.watch_free = watchFree;
    m_poll.timeout_new = timeoutNew;
    m_poll.timeout_update = timeoutUpdate;
    m_poll.timeout_free = timeoutFree;
}

// Defined here because deleting m_impl needs the complete Impl, which the header only declares.
QtAvahiPoll::~QtAvahiPoll() = default;

int QtAvahiPoll::watchCount() const
{
    return int(m_impl->watches.size());
}

int QtAvahiPoll::timeoutCount() const
{
    int n = 0;
    // A timeout freed in its own callback stays in the table until that returns, so its flag keeps
    // it out of the count.
    for (const auto &t : std::as_const(m_impl->timeouts))
        n += t->freed ? 0 : 1;
    return n;
}

}  // namespace morvi::dnssd
