/*
 * Passes DNS-SD browse results to a callback in short time slices. Each published list is filtered
 * and appended to a backlog, which is drained in order across event-loop turns. Initialising
 * subscribes and then starts the browse; disposing ends the subscription, drops what is still
 * waiting and stops the browse.
 */
#include "feature/device_manager/discovery_service.h"

#include "core/helpers/ip_address/ip_address_utils.h"
#include "core/platform/platform_services.h"

#include <chrono>
#include <stdexcept>

namespace {
// Each reported service starts a connection: a farm of hosts found at once
// must not start them all in one turn.
constexpr std::chrono::microseconds reportBudget{4000};
}  // namespace

DiscoveryServiceNsd::DiscoveryServiceNsd(OnDiscover onDiscover, DnsSdService *dnsSd) : m_onDiscover(std::move(onDiscover)), m_dnsSd(dnsSd)
{
}

DiscoveryServiceNsd::~DiscoveryServiceNsd()
{
    m_subscription.cancel();
}

QCoro::Task<void> DiscoveryServiceNsd::initialize()
{
    auto token = m_lifetime.token();
    DnsSdService *service = m_dnsSd ? m_dnsSd : PlatformServices::instance().get<DnsSdService>();
    if (!service)
        throw std::runtime_error("no DNS-SD service available");
    // Listen first: the first list may come while the browse starts.
    m_subscription = service->services().listen([this](const std::vector<DnsSdServiceInfo> &list) { serviceListener(list); });
    const QString type = QString::fromLatin1(serviceType);
    try {
        co_await morvi::guard(token, service->startDiscovery(type));
    } catch (const morvi::OwnerClosed &) {
        // The owner is gone here, so its members must not be touched; the general handler below
        // would cancel the subscription.
        throw;
    } catch (...) {
        m_subscription.cancel();
        throw;
    }
    // Set only once the browse has started, so dispose does not stop one that failed to start.
    _serviceDiscovery = service;
}

QCoro::Task<void> DiscoveryServiceNsd::dispose()
{
    m_subscription.cancel();
    m_backlog.clear();
    auto *service = _serviceDiscovery;
    // Cleared before the await, so a second dispose does not stop the service again.
    _serviceDiscovery = nullptr;
    if (service)
        co_await service->stopDiscovery();
}

void DiscoveryServiceNsd::serviceListener(const std::vector<DnsSdServiceInfo> &services)
{
    // Must be read before the loop, which fills the backlog itself.
    const bool idle = m_backlog.empty();
    for (const auto &service : services) {
        if (service.port <= 0)
            continue;
        if (service.addresses.isEmpty())
            continue;  // not resolved yet
        m_backlog.push_back({IpAddressUtils::extractServiceAddress(service), service.port, service.name});
    }
    // Otherwise a later turn is reporting already.
    if (idle)
        reportBacklog();
}

void DiscoveryServiceNsd::reportBacklog()
{
    const auto token = m_lifetime.token();
    const auto until = std::chrono::steady_clock::now() + reportBudget;
    while (!m_backlog.empty()) {
        // Moved out and removed before the callback, which may change the backlog or destroy this
        // object; the local token then tells whether members may still be used.
        const Found next = std::move(m_backlog.front());
        m_backlog.pop_front();
        m_onDiscover(next.address, next.port, next.name);
        if (!token.isAlive())
            return;
        // Checked after reporting, so a turn handles at least one service even when a single
        // callback uses up the budget.
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    if (!m_backlog.empty())
        morvi::post([this, token] {
            if (token.isAlive())
                reportBacklog();
        });
}

DiscoveryServiceFactory DiscoveryServiceNsd::factory(DnsSdService *dnsSd)
{
    return [dnsSd](DiscoveryService::OnDiscover onDiscover) -> std::unique_ptr<DiscoveryService> {
        return std::make_unique<DiscoveryServiceNsd>(std::move(onDiscover), dnsSd);
    };
}
