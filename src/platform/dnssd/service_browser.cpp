/*
 * Browses the network for one service type through the avahi daemon and keeps a merged list of
 * what it finds. start() creates a client and a browser; each new sighting gets its own resolver,
 * whose results fill in host, port and address. Sightings of the same name, type and domain share
 * one entry, and list() folds them into one ServiceInfo. Changes and failures are signalled from
 * queued calls, never from inside an avahi callback. Those calls carry the generation they were
 * made in and do nothing once teardown() has raised it.
 */
#include "dnssd/service_browser.h"

#include "dnssd/qt_avahi_poll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <QMetaObject>

#include <arpa/inet.h>
#include <net/if.h>

#include <vector>

namespace morvi::dnssd {

// Adds the interface to a link-local IPv6 address, which is ambiguous without it: on interface 2,
// named eth0, the suffix is %eth0. An address that already has a zone, is not IPv6 or is not
// link-local comes back unchanged.
QString withZone(const QString &address, int interfaceIndex)
{
    if (address.contains(u'%'))
        return address;
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, address.toLatin1().constData(), bytes) != 1)
        return address;
    // Tests the ten-bit prefix fe80::/10: a second byte of 0xbf masks to 0x80 and passes, 0xc0
    // does not.
    const bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    if (!linkLocal || interfaceIndex <= 0)
        return address;
    char name[IF_NAMESIZE] = {};
    if (if_indextoname(unsigned(interfaceIndex), name))
        return address + u'%' + QString::fromLocal8Bit(name);
    // The index has no name, for instance because the interface has gone, so the number itself
    // serves as the zone.
    return address + u'%' + QString::number(interfaceIndex);
}

namespace {

// One sighting of a service: avahi reports each (interface, protocol) apart.
struct Instance {
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
    // Belongs to the client and goes with it at the latest; null when it could not be created or
    // has been freed after a failure.
    AvahiServiceResolver *resolver = nullptr;
    bool resolved = false;
    QString host;
    int port = 0;
    QString address;
};

// One service, however many interfaces and protocols it is seen on. It leaves the list with its
// last instance.
struct Entry {
    QString name;
    QString type;
    QString domain;
    std::vector<Instance> instances;
};

}  // namespace

struct ServiceBrowser::Impl {
    ServiceBrowser *q = nullptr;
    QtAvahiPoll poll;
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;
    QString type;
    std::vector<Entry> entries;
    quint64 generation = 0;  // bumped by stop(): deferred calls of an older browse do nothing
    bool changePending = false;

    // Runs before the members are destroyed, so poll still exists while avahi frees its watches
    // and timeouts through it.
    ~Impl() { teardown(); }

    void teardown()
    {
        ++generation;
        // A queued call of the old generation returns without clearing this flag; left set, it
        // would keep changed() from queuing anything for the next browse.
        changePending = false;
        // Freeing the client frees its browser and resolvers, and then its watches.
        if (client)
            avahi_client_free(client);
        client = nullptr;
        browser = nullptr;
        entries.clear();
    }

    QList<ServiceInfo> list() const
    {
        QList<ServiceInfo> out;
        out.reserve(qsizetype(entries.size()));
        for (const auto &e : entries) {
            ServiceInfo s{e.name, e.type, e.domain, {}, 0, {}};
            // Host and port come from the first resolved instance that has them, and each address
            // is listed once. A service with no resolved instance is still listed, with an empty
            // host, port 0 and no addresses.
            for (const auto &i : e.instances) {
                if (!i.resolved)
                    continue;
                if (s.host.isEmpty())
                    s.host = i.host;
                if (s.port == 0)
                    s.port = i.port;
                if (!i.address.isEmpty() && !s.addresses.contains(i.address))
                    s.addresses.append(i.address);
            }
            out.append(std::move(s));
        }
        return out;
    }

    // Signals leave avahi's callbacks on a later turn, so that a listener may
    // stop or restart the browse.
    void changed()
    {
        // Several changes before the queued call runs give one signal. The list is built when that
        // call runs, so it holds them all.
        if (changePending)
            return;
        changePending = true;
        // With q as the context, Qt drops the call if q is destroyed first, so the captured this
        // is not used after its end.
        QMetaObject::invokeMethod(
            q,
            [this, gen = generation] {
                if (gen != generation || !changePending)
                    return;
                // Cleared before the signal, so a change made while listeners run queues a new
                // one.
                changePending = false;
                Q_EMIT q->servicesChanged(list());
            },
            Qt::QueuedConnection);
    }

    // Queued because teardown() frees the client, and avahi is still inside one of its callbacks
    // here. If two failures are queued, the first raises the generation and the second does
    // nothing, so listeners hear of one.
    void fail(const QString &error)
    {
        QMetaObject::invokeMethod(
            q,
            [this, gen = generation, error] {
                if (gen != generation)
                    return;
                const bool hadServices = !entries.empty();
                teardown();
                // Read after teardown(), which raises it: from 4 it becomes 5, and a listener that
                // calls start() makes it 6, so the old error is not reported against the new
                // browse.
                const quint64 now = generation;
                if (hadServices)
                    Q_EMIT q->servicesChanged({});
                if (now == generation)  // unless a listener started a new browse
                    Q_EMIT q->failed(error);
            },
            Qt::QueuedConnection);
    }

    // The pointer leads into the entries vector and holds only until an entry is added or removed.
    Entry *findEntry(const QString &name, const QString &t, const QString &domain)
    {
        for (auto &e : entries)
            if (e.name == name && e.type == t && e.domain == domain)
                return &e;
        return nullptr;
    }

    // Instances move when their vectors grow or shrink, so the resolver handle, not an Instance
    // pointer, ties a result to its sighting.
    Instance *findByResolver(AvahiServiceResolver *r)
    {
        for (auto &e : entries)
            for (auto &i : e.instances)
                if (i.resolver == r)
                    return &i;
        return nullptr;
    }

    void onItemNew(AvahiIfIndex interface, AvahiProtocol protocol, const char *name, const char *t, const char *domain)
    {
        const QString n = QString::fromUtf8(name), ty = QString::fromUtf8(t), d = QString::fromUtf8(domain);
        Entry *e = findEntry(n, ty, d);
        if (!e) {
            entries.push_back(Entry{n, ty, d, {}});
            e = &entries.back();
        }
        // A sighting already known for this interface and protocol keeps its resolver; a second
        // one would make a duplicate instance.
        for (const auto &i : e->instances)
            if (i.interface == interface && i.protocol == protocol)
                return;
        Instance inst;
        inst.interface = interface;
        inst.protocol = protocol;
        // Each sighting resolves the address of its own protocol, so a service
        // seen over IPv4 and IPv6 gets both addresses.
        inst.resolver = avahi_service_resolver_new(client, interface, protocol, name, t, domain, protocol, AvahiLookupFlags(0),
                                                   &Impl::resolveCallback, this);
        // If the resolver could not be created, the sighting is kept all the same and the service
        // is listed unresolved.
        e->instances.push_back(inst);
        changed();
    }

    void onItemRemove(AvahiIfIndex interface, AvahiProtocol protocol, const char *name, const char *t, const char *domain)
    {
        Entry *e = findEntry(QString::fromUtf8(name), QString::fromUtf8(t), QString::fromUtf8(domain));
        if (!e)
            return;
        for (auto it = e->instances.begin(); it != e->instances.end(); ++it) {
            if (it->interface == interface && it->protocol == protocol) {
                // Without its resolver, no late result can arrive for a sighting that is gone.
                if (it->resolver)
                    avahi_service_resolver_free(it->resolver);
                e->instances.erase(it);
                break;
            }
        }
        // The entry is matched by address, since e points into entries; e must not be used after
        // this.
        if (e->instances.empty())
            std::erase_if(entries, [e](const Entry &x) { return &x == e; });
        changed();
    }

    // Takes the error from c, not from self->client: avahi can call this before avahi_client_new()
    // has returned, when that member is still null.
    static void clientCallback(AvahiClient *c, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<Impl *>(userdata);
        if (state == AVAHI_CLIENT_FAILURE)
            self->fail(QString::fromUtf8(avahi_strerror(avahi_client_errno(c))));
    }

    static void browseCallback(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                               const char *name, const char *t, const char *domain, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<Impl *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: self->onItemNew(interface, protocol, name, t, domain); break;
        case AVAHI_BROWSER_REMOVE: self->onItemRemove(interface, protocol, name, t, domain); break;
        case AVAHI_BROWSER_FAILURE: self->fail(QString::fromUtf8(avahi_strerror(avahi_client_errno(self->client)))); break;
        // These only mark progress in the browse and change nothing in the list.
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED: break;
        }
    }

    static void resolveCallback(AvahiServiceResolver *r, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event, const char *,
                                const char *, const char *, const char *hostName, const AvahiAddress *address, uint16_t port,
                                AvahiStringList *, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<Impl *>(userdata);
        Instance *i = self->findByResolver(r);
        if (!i)
            return;
        if (event == AVAHI_RESOLVER_FOUND) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            if (address)
                avahi_address_snprint(text, sizeof text, address);
            // The same result can be reported again, so the old state is kept for comparison and
            // listeners hear only of real differences.
            const Instance before = *i;
            i->resolved = true;
            i->host = QString::fromUtf8(hostName ? hostName : "");
            i->port = port;
            // Without an address the text stays empty; the instance still counts as resolved for
            // host and port, and list() skips the empty address.
            i->address = text[0] ? withZone(QString::fromLatin1(text), interface) : QString();
            if (!before.resolved || before.host != i->host || before.port != i->port || before.address != i->address)
                self->changed();
            return;
        }
        // A time-out or a vanished record: the service stays listed, unresolved,
        // until the browse removes it.
        avahi_service_resolver_free(r);
        // Keeps onItemRemove() from freeing the resolver a second time.
        i->resolver = nullptr;
        if (i->resolved) {
            i->resolved = false;
            self->changed();
        }
    }
};

ServiceBrowser::ServiceBrowser(QObject *parent) : QObject(parent), m_impl(std::make_unique<Impl>())
{
    m_impl->q = this;
}

ServiceBrowser::~ServiceBrowser() = default;

bool ServiceBrowser::start(const QString &serviceType, QString *error)
{
    // Ends an earlier browse first, so a start that fails leaves nothing running.
    stop();
    auto setError = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    int err = 0;
    m_impl->client = avahi_client_new(m_impl->poll.get(), AvahiClientFlags(0), &Impl::clientCallback, m_impl.get(), &err);
    if (!m_impl->client) {
        // Also raises the generation, so a failure that clientCallback() queued during creation is
        // not signalled on top of the returned error.
        m_impl->teardown();
        return setError(QStringLiteral("cannot reach the avahi daemon: ") + QString::fromUtf8(avahi_strerror(err)));
    }
    const QByteArray type = serviceType.toUtf8();
    m_impl->type = serviceType;
    // Covers all interfaces and both IP protocols; the null domain means the daemon's default one.
    m_impl->browser = avahi_service_browser_new(m_impl->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(), nullptr,
                                                AvahiLookupFlags(0), &Impl::browseCallback, m_impl.get());
    if (!m_impl->browser) {
        // Read before teardown(), which frees the client that holds the error.
        const QString why = QString::fromUtf8(avahi_strerror(avahi_client_errno(m_impl->client)));
        m_impl->teardown();
        return setError(QStringLiteral("cannot browse ") + serviceType + QStringLiteral(": ") + why);
    }
    return true;
}

void ServiceBrowser::stop()
{
    m_impl->teardown();
}

bool ServiceBrowser::isRunning() const
{
    // After a failure this stays true until the queued call of fail() has run teardown().
    return m_impl->browser != nullptr;
}

QString ServiceBrowser::serviceType() const
{
    // teardown() does not clear the type, so it can still be read after stop().
    return m_impl->type;
}

QList<ServiceInfo> ServiceBrowser::services() const
{
    return m_impl->list();
}

}  // namespace morvi::dnssd
