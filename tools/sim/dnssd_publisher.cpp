/*
 * Keeps a list of named services and registers them with the avahi daemon as one entry group. The
 * client runs on avahi's own thread, so the list, the group and the count are shared between that
 * thread and the caller. The callbacks run with the poll lock held, and the public methods take it
 * themselves. start() has to succeed before publish() has an effect. A publish(), a client that
 * starts running and a name collision all end in registerAll(), which rebuilds the whole group
 * from the list.
 */
#include "sim/dnssd_publisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <cstdio>

namespace morvi::sim {

namespace {
constexpr const char *kServiceType = "_ocaws._tcp";
}

DnssdPublisher::~DnssdPublisher()
{
    // The thread stops first so that no callback can run while the client is being freed. The poll
    // goes last because the client is built on it.
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client);  // frees its groups too
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
}

bool DnssdPublisher::start(QString *error)
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll) {
        if (error)
            *error = QStringLiteral("avahi_threaded_poll_new failed");
        return false;
    }
    int err = 0;
    m_client = avahi_client_new(
        avahi_threaded_poll_get(m_poll), AvahiClientFlags(0),
        [](AvahiClient *c, AvahiClientState s, void *self) { clientCallback(c, int(s), self); }, this, &err);
    if (!m_client) {
        if (error)
            *error = QString::fromUtf8(avahi_strerror(err));
        // The thread has not started yet, so there is nothing to stop. With the pointer back at
        // null, publish() and publishedCount() return early and the destructor skips the poll.
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        return false;
    }
    avahi_threaded_poll_start(m_poll);
    return true;
}

void DnssdPublisher::publish(const QString &name, quint16 port)
{
    if (!m_poll)
        return;
    avahi_threaded_poll_lock(m_poll);
    m_services.append(Service{name, port});
    // Does nothing while the client is not running yet; the service stays in the list and
    // clientCallback() registers it later.
    registerAll();
    avahi_threaded_poll_unlock(m_poll);
}

int DnssdPublisher::publishedCount() const
{
    if (!m_poll)
        return 0;
    avahi_threaded_poll_lock(m_poll);
    const int n = m_established;
    avahi_threaded_poll_unlock(m_poll);
    return n;
}

void DnssdPublisher::clientCallback(AvahiClient *client, int state, void *self)
{
    auto *me = static_cast<DnssdPublisher *>(self);
    if (state == AVAHI_CLIENT_S_RUNNING) {
        // avahi can call back before avahi_client_new() has returned, when start() has not
        // assigned m_client yet; registerAll() needs it here.
        me->m_client = client;
        me->registerAll();
    } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
        if (me->m_group)
            avahi_entry_group_reset(me->m_group);
    }
}

void DnssdPublisher::groupCallback(AvahiEntryGroup *, int state, void *self)
{
    auto *me = static_cast<DnssdPublisher *>(self);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
        me->m_established = int(me->m_services.size());
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        for (auto &s : me->m_services) {
            // avahi makes the next name, for example "Name" to "Name #2". The string belongs to
            // the caller and goes back through avahi_free.
            char *alt = avahi_alternative_service_name(s.name.toUtf8().constData());
            s.name = QString::fromUtf8(alt);
            avahi_free(alt);
        }
        me->registerAll();
    }
}

void DnssdPublisher::registerAll()
{
    if (!m_client || avahi_client_get_state(m_client) != AVAHI_CLIENT_S_RUNNING)
        return;
    if (!m_group) {
        m_group = avahi_entry_group_new(
            m_client, [](AvahiEntryGroup *g, AvahiEntryGroupState s, void *self) { groupCallback(g, int(s), self); }, this);
        if (!m_group)
            return;
    }
    // Emptying the group first lets the loop add every service again without duplicates, and a
    // committed group takes no new entries until it is reset.
    avahi_entry_group_reset(m_group);
    m_established = 0;
    for (const auto &s : m_services) {
        const int rc = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                     s.name.toUtf8().constData(), kServiceType, nullptr, nullptr, s.port, nullptr);
        if (rc < 0)
            std::fprintf(stderr, "morvi-sim: avahi add service %s: %s\n", qPrintable(s.name), avahi_strerror(rc));
    }
    if (!m_services.isEmpty())
        avahi_entry_group_commit(m_group);
}

}  // namespace morvi::sim
