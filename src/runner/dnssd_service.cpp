/*
 * Browses for DNS-SD services and republishes each changed list as plain values on m_services.
 * startDiscovery wires up a new ServiceBrowser whose signals feed that stream or the log, and
 * stopDiscovery destroys it; the stream itself stays open between browses.
 */
#include "dnssd_service.h"

#include "core/log/log.h"
#include "dnssd/service_browser.h"

#include <QObject>

#include <stdexcept>

AvahiDnsSdService::AvahiDnsSdService() = default;

AvahiDnsSdService::~AvahiDnsSdService() = default;

DnsSdServiceInfo AvahiDnsSdService::toServiceInfo(const morvi::dnssd::ServiceInfo &service)
{
    return DnsSdServiceInfo{service.name, service.type, service.host, service.port, service.addresses};
}

QCoro::Task<> AvahiDnsSdService::startDiscovery(QString serviceType)
{
    // The old browse ends first, so a failed start leaves none running.
    m_browser.reset();
    auto browser = std::make_unique<morvi::dnssd::ServiceBrowser>();
    // The browser is also the context object, so the connection ends with it.
    QObject::connect(browser.get(), &morvi::dnssd::ServiceBrowser::servicesChanged, browser.get(),
                     [this](const QList<morvi::dnssd::ServiceInfo> &list) {
                         std::vector<DnsSdServiceInfo> out;
                         out.reserve(size_t(list.size()));
                         for (const auto &s : list)
                             out.push_back(toServiceInfo(s));
                         m_services.add(std::move(out));
                     });
    QObject::connect(browser.get(), &morvi::dnssd::ServiceBrowser::failed, browser.get(), [serviceType](const QString &error) {
        Log::e(QStringLiteral("AvahiDnsSdService.startDiscovery: the browse for %1 ended").arg(serviceType), error);
    });
    QString error;
    // Throwing here destroys the local browser, and the coroutine delivers the exception when its
    // task is awaited.
    if (!browser->start(serviceType, &error))
        throw std::runtime_error(("DNS-SD discovery of " + serviceType + " failed: " + error).toStdString());
    m_browser = std::move(browser);
    co_return;
}

QCoro::Task<> AvahiDnsSdService::stopDiscovery()
{
    m_browser.reset();
    co_return;
}
