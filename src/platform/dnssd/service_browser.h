// A DNS-SD browse of one service type through the avahi daemon, on the Qt
// event loop: every service found is resolved on each interface and protocol
// it shows up on, and the whole list is presented again on every change.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace morvi::dnssd {

struct ServiceInfo {
    QString name;
    QString type;
    QString domain;
    QString host;  // empty until resolved
    int port = 0;  // 0 until resolved
    QStringList addresses;  // IPv6 link-local ones with their zone: "fe80::1%eth0"
    bool operator==(const ServiceInfo &) const = default;
};

class ServiceBrowser : public QObject {
    Q_OBJECT
public:
    explicit ServiceBrowser(QObject *parent = nullptr);
    ~ServiceBrowser() override;

    // Connects to the daemon (over the D-Bus system bus) and starts browsing;
    // a running browse is stopped first. False, with the reason in *error,
    // when the daemon cannot be reached or refuses the browse.
    bool start(const QString &serviceType, QString *error = nullptr);
    // Ends the browse; no signal is emitted after it.
    void stop();
    bool isRunning() const;
    QString serviceType() const;

    // In the order the services were first seen.
    QList<ServiceInfo> services() const;

Q_SIGNALS:
    // The whole list, at most once per turn of the event loop.
    void servicesChanged(const QList<ServiceInfo> &services);
    // The daemon went away or the browse failed; the browse has ended.
    void failed(const QString &error);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// "fe80::1" on interface 2 named "eth0" gives "fe80::1%eth0"; other addresses
// come back unchanged. The index is used when the interface has no name.
QString withZone(const QString &address, int interfaceIndex);

}  // namespace morvi::dnssd
