#pragma once

#include "feature/setup/application/setup_hosts_state.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// The page's rules, apart from the widgets.
namespace setup_layout {

// Present or pending records first, then the missing ones without a
// pending change, each group in the state's address order.
QList<SetupHostRecord> cardOrder(const SetupHostsState &state);
HostRepositoryPtr connectedHost(const SetupHostsState &state, const QString &serialNumber);

struct Column {
    ModuleRepositoryPtr module;  // none: an empty tile
    bool shown = false;  // false: the column shows nothing
    bool wide = false;
};
// The six tile columns. The tiles show no module while the card has a
// status; the info row shows them always and counts a formerly stereo
// module as wide too.
std::array<Column, 6> columns(const QList<ModuleRepositoryPtr> &modules, bool hasStatus, bool forInfo = false);
// Slots 1 to 6, occupied by a module or by the stereo module before it.
std::array<bool, 6> occupiedSlots(const QList<ModuleRepositoryPtr> &modules);
// The occupied slots that only a stand-in holds (its module is not there).
std::array<bool, 6> awaySlots(const QList<ModuleRepositoryPtr> &modules);

bool isBusy(std::optional<SetupHostConnectionStatus> status);
bool isFailed(std::optional<SetupHostConnectionStatus> status);

struct ErrorContent {
    QString title;
    QString body;  // before the "retry connection" link
};
std::optional<ErrorContent> errorContent(std::optional<SetupHostConnectionStatus> status, const std::optional<QString> &desiredAddress,
                                         const QString &cardAddress);
// The record's port, else the connected host's, else 65000.
int retryPort(const SetupHostRecord &record, const HostRepositoryPtr &host);

}  // namespace setup_layout
