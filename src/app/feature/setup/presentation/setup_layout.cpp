/*
 * Holds the setup page's decisions as plain functions without widgets: the order of the cards, the
 * layout of the six module columns, the state of the slot dots, the error texts and the port for a
 * retry. They keep no state; the page calls them with the current records, hosts and modules and
 * builds its widgets from the results. Slot numbers run from 1 to 6, while the arrays are indexed
 * from 0.
 */
#include "feature/setup/presentation/setup_layout.h"

namespace setup_layout {

QList<SetupHostRecord> cardOrder(const SetupHostsState &state)
{
    QList<SetupHostRecord> first, later;
    // hosts() is already sorted and both lists are filled in its order, so each group stays
    // sorted.
    for (const auto &r : state.hosts())
        (r.presence == SetupHostPresence::present || r.pendingSince ? first : later) << r;
    return first + later;
}

HostRepositoryPtr connectedHost(const SetupHostsState &state, const QString &serialNumber)
{
    for (const auto &h : state.hostRepositories)
        if (h && h->serialNumber() == serialNumber)
            return h;
    return nullptr;
}

namespace {
ModuleRepositoryPtr moduleInSlot(const QList<ModuleRepositoryPtr> &modules, int slot)
{
    // If two modules claim one slot, the first in the list wins.
    for (const auto &m : modules)
        if (m && m->slotNumber() == slot)
            return m;
    return nullptr;
}
}  // namespace

std::array<Column, 6> columns(const QList<ModuleRepositoryPtr> &modules, bool hasStatus, bool forInfo)
{
    std::array<Column, 6> out;
    int used = 0;
    bool previousWide = false;
    for (int i = 0; i < 6; ++i) {
        // A null module still gives a column, drawn as an empty tile.
        const auto module = (forInfo || !hasStatus) ? moduleInSlot(modules, i + 1) : nullptr;
        // The column after a wide one is covered by it and stays hidden. A wide module in slot 1
        // thus leaves columns 0, 2, 3, 4 and 5 shown, with widths 2 + 1 + 1 + 1 + 1 = 6.
        if (previousWide) {
            previousWide = false;
            continue;
        }
        const bool stereo = module && (module->isStereo() || (forInfo && module->previousIsStereo()));
        const bool wide = stereo && !module->isSingleWidthDualChannel();
        used += wide ? 2 : 1;
        // A wide module in slot 6 would need 5 + 2 = 7 widths, so its column is left out.
        if (used > 6)
            continue;
        out[i] = Column{module, true, wide};
        previousWide = wide;
    }
    return out;
}

namespace {
std::array<bool, 6> slotsOf(const QList<ModuleRepositoryPtr> &modules, bool liveOnly)
{
    std::array<bool, 6> out{};
    for (const auto &m : modules) {
        if (!m || (liveOnly && !m->isLive()))
            continue;
        const int slot = m->slotNumber();
        if (slot >= 1 && slot <= 6)
            out[slot - 1] = true;
        // Index slot is the neighbour on the right: a stereo module in slot 3 sets out[2] and
        // out[3], one in slot 6 sets out[5] alone.
        if ((m->isStereo() || m->previousIsStereo()) && !m->isSingleWidthDualChannel() && slot >= 1 && slot + 1 <= 6)
            out[slot] = true;
    }
    return out;
}
}  // namespace

std::array<bool, 6> occupiedSlots(const QList<ModuleRepositoryPtr> &modules)
{
    return slotsOf(modules, false);
}

std::array<bool, 6> awaySlots(const QList<ModuleRepositoryPtr> &modules)
{
    const auto occupied = slotsOf(modules, false);
    const auto live = slotsOf(modules, true);
    std::array<bool, 6> out{};
    // A live module wins a shared slot: with an absent stereo module in slot 1 and a live one in
    // slot 2, only slot 1 counts as away.
    for (int i = 0; i < 6; ++i)
        out[i] = occupied[i] && !live[i];
    return out;
}

bool isBusy(std::optional<SetupHostConnectionStatus> s)
{
    // An absent status equals neither value, so a card without a status is neither busy nor
    // failed.
    return s == SetupHostConnectionStatus::updatingIp || s == SetupHostConnectionStatus::reconnecting;
}

bool isFailed(std::optional<SetupHostConnectionStatus> s)
{
    return s == SetupHostConnectionStatus::updateIpFailed || s == SetupHostConnectionStatus::ipUnconnected;
}

std::optional<ErrorContent> errorContent(std::optional<SetupHostConnectionStatus> status, const std::optional<QString> &desired,
                                         const QString &cardAddress)
{
    // An empty address would leave a gap in the sentence, so it is named as unknown.
    const auto known = [](const QString &a) { return a.isEmpty() ? QStringLiteral("Unknown") : a; };
    if (status == SetupHostConnectionStatus::updateIpFailed)
        return ErrorContent{QStringLiteral("IP Update Failed"),
                            QStringLiteral("The host could not connect using the new IP address: ") + known(desired.value_or(QString())) +
                                QStringLiteral(".\nIf needed, change to a different IP or revert to the previous IP: ") +
                                known(cardAddress) + QStringLiteral(", then ")};
    if (status == SetupHostConnectionStatus::ipUnconnected)
        return ErrorContent{QStringLiteral("IP Unconnected"),
                            QStringLiteral("This host was discovered on the network, but the software could not establish a connection.\n"
                                           "Check that the host and your computer are on the same network and that no firewall is blocking "
                                           "access, or change its IP if needed, then ")};
    // No content means that no panel opens, as for a busy card.
    return std::nullopt;
}

int retryPort(const SetupHostRecord &record, const HostRepositoryPtr &host)
{
    // Records made from unconnectable hosts carry no port and have no connected host, so they
    // reach the last line.
    if (record.port)
        return *record.port;
    if (host)
        return host->port();
    return 65000;
}

}  // namespace setup_layout
