// avahi's main-loop interface on the Qt event loop: watches are socket
// notifiers, timeouts are object timers. avahi's own Qt glue is for Qt 5 only.
#pragma once

#include <avahi-common/watch.h>

#include <memory>

namespace morvi::dnssd {

class QtAvahiPoll {
public:
    QtAvahiPoll();
    // Frees what avahi left allocated; free every avahi object on this poll first.
    ~QtAvahiPoll();
    QtAvahiPoll(const QtAvahiPoll &) = delete;
    QtAvahiPoll &operator=(const QtAvahiPoll &) = delete;

    const AvahiPoll *get() const { return &m_poll; }

    int watchCount() const;  // watches not yet freed
    int timeoutCount() const;  // timeouts not yet freed

    struct Impl;

private:
    AvahiPoll m_poll{};
    std::unique_ptr<Impl> m_impl;
};

}  // namespace morvi::dnssd
