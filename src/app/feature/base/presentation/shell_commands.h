#pragma once

#include <QString>

class AppProviders;
class DeviceManager;
class QWidget;

// Commands of the shell that several screens share.
namespace ShellCommands {

// Whether a manual host address dialog is open (its key names a widget that
// is not closing).
bool isManualIpDialogOpen();
// Opens ManualIpDialog over window through the dialog host.
void openManualIpDialog(QWidget *window, DeviceManager &deviceManager, bool showCancelButton);
// Closes the open manual host address dialog, if any.
void closeManualIpDialog();
// The drawer's "Add host" and the menu's "Add Host Manually": nothing while a
// dialog is open; otherwise the dialog, with "Cancel" only when some host is
// known.
void addHost(QWidget *window, DeviceManager &deviceManager);
// The changelog dialog over window, following the changelog state holder.
inline constexpr const char *changelogDialogName = "changelog_dialog";
void showChangelog(QWidget *window, AppProviders &providers);
// "v" followed by the application's version as read at start ("v" alone
// before that).
QString versionText();

}  // namespace ShellCommands
