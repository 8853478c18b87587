// Publishes simulated hosts as "_ocaws._tcp" services through avahi.
#pragma once

#include <QList>
#include <QString>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

namespace morvi::sim {

class DnssdPublisher {
public:
    DnssdPublisher() = default;
    ~DnssdPublisher();
    DnssdPublisher(const DnssdPublisher &) = delete;
    DnssdPublisher &operator=(const DnssdPublisher &) = delete;

    // Connects to the avahi daemon; false (with the reason) when none runs.
    bool start(QString *error = nullptr);
    void publish(const QString &name, quint16 port);
    int publishedCount() const;  // services the daemon has established

private:
    struct Service {
        QString name;
        quint16 port;
    };
    static void clientCallback(AvahiClient *client, int state, void *self);
    static void groupCallback(AvahiEntryGroup *group, int state, void *self);
    void registerAll();  // with the poll lock held

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    QList<Service> m_services;
    int m_established = 0;
};

}  // namespace morvi::sim
