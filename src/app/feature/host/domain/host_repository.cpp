/*
 * Answers questions about a list of hosts by gathering or testing what each one reports, such as
 * its paths, modules, snapshot or pending update. Nothing is cached between calls, and sortHosts
 * alone changes the caller's list. Host pointers are used unchecked, so the lists must not hold
 * null. The text of the duplicate-host error and two small questions about a single host are
 * settled here as well.
 */
#include "feature/host/domain/host_repository.h"

#include "core/helpers/ip_address/ip_address_sort_helper.h"

#include <algorithm>

HostInstanceDuplicatedException::HostInstanceDuplicatedException(QString deviceUrl, QString serialNumber)
    : deviceUrl(std::move(deviceUrl)), serialNumber(std::move(serialNumber))
{
    // The parameters have the members' names and are already moved from, so this-> is needed to
    // read the text.
    m_text = QStringLiteral("HostInstanceDuplicatedException for ") + this->deviceUrl + QStringLiteral(": A host with serialNumber ") +
        this->serialNumber + QStringLiteral(" already exists.");
    m_utf8 = m_text.toStdString();
}

bool HostRepository::isDigitalHost() const
{
    const auto code = modelGuid().modelCode;
    // The empty check comes first because last() needs an element. Only the final entry counts:
    // {4, 1} is digital, {1, 4} is not.
    return !code.isEmpty() && code.last() == 1;
}

namespace HostRepositoryExtension {

void sortHosts(QList<HostRepositoryPtr> &hosts)
{
    // Stable, so hosts with equal address and port keep their order.
    std::stable_sort(hosts.begin(), hosts.end(), [](const HostRepositoryPtr &x, const HostRepositoryPtr &y) {
        const int c = IpAddressSortHelper::compare(x->address(), y->address());
        // The port decides only between hosts at the same address.
        if (c != 0)
            return c < 0;
        return x->port() < y->port();
    });
}

QStringList serialNumbers(const QList<HostRepositoryPtr> &hosts)
{
    QStringList out;
    for (const auto &h : hosts)
        out << h->serialNumber();
    return out;
}

QStringList deviceUrls(const QList<HostRepositoryPtr> &hosts)
{
    QStringList out;
    for (const auto &h : hosts)
        out << h->deviceUrl();
    return out;
}

QList<Path> paths(const QList<HostRepositoryPtr> &hosts)
{
    // Sorted as places, then copied once: a studio shows thousands of paths.
    QList<const Path *> shown;
    QList<HostCreatorData> held;  // keeps the hosts' lists alive while sorting
    held.reserve(hosts.size());
    for (const auto &h : hosts) {
        held << h->hostCreatorData();
        // The pointers lead into the lists in held. as_const keeps the loop from detaching a list
        // shared with the host, which would copy all its paths.
        for (const auto &p : std::as_const(held.last().paths))
            if (p.creatorPathIndex != -1)
                shown << &p;
    }
    // Index -1 was left out above, so hosts with indexes {2, -1} and {0} give the paths 0, 2.
    // Paths with equal indexes stay in host order.
    std::stable_sort(shown.begin(), shown.end(), [](const Path *a, const Path *b) { return a->creatorPathIndex < b->creatorPathIndex; });
    QList<Path> out;
    out.reserve(shown.size());
    for (const Path *p : shown)
        out << *p;
    return out;
}

QList<ModuleRepositoryPtr> moduleRepositories(const QList<HostRepositoryPtr> &hosts)
{
    QList<ModuleRepositoryPtr> out;
    for (const auto &h : hosts)
        out << h->moduleRepositories();
    return out;
}

bool anyHostCanPushUpdate(const QList<HostRepositoryPtr> &hosts)
{
    // False for an empty list, as with the two checks below.
    return std::any_of(hosts.begin(), hosts.end(), [](const HostRepositoryPtr &h) { return h->canPushHostUpdate(); });
}

bool anyHostUpdateAvailable(const QList<HostRepositoryPtr> &hosts)
{
    return std::any_of(hosts.begin(), hosts.end(), [](const HostRepositoryPtr &h) { return h->hostUpdateAvailable(); });
}

bool anyHostHasLastPushedMatrix(const QList<HostRepositoryPtr> &hosts)
{
    return std::any_of(hosts.begin(), hosts.end(), [](const HostRepositoryPtr &h) {
        const HostMatrix last = h->lastPushedMatrix();
        // last is tested before it is dereferenced, as a host may have no pushed matrix. An empty
        // matrix does not count either, nor does one equal to the current matrix.
        return last && !last->empty() && last != h->currentHostMatrix();
    });
}

QList<SnapshotHost> snapshotHosts(const QList<HostRepositoryPtr> &hosts)
{
    QList<SnapshotHost> out;
    for (const auto &h : hosts)
        out << h->snapshotHost();
    return out;
}

}  // namespace HostRepositoryExtension

namespace HostRepoSingle {

QString deviceUrlTrimmed(const HostRepository &host)
{
    QString url = host.deviceUrl();
    url.remove(QStringLiteral("ws://"));
    url.remove(QStringLiteral("/v0"));
    return url;
}

}  // namespace HostRepoSingle
