/*
 * Opens, finds and closes the dialogs that the shell's menus share, and builds the version text.
 * No pointer to the manual address dialog is kept here: each check or close looks it up again
 * through its global key. DialogHost puts both dialogs over the window, and closing goes through
 * the host where there is one.
 */
#include "feature/base/presentation/shell_commands.h"

#include "feature/base/presentation/app_providers.h"
#include "presentation_2/theme.h"

#include "core/startup/package_info_service.h"
#include "feature/device_manager/device_manager.h"
#include "feature/device_manager/presentation/manual_ip_dialog.h"
#include "feature/rive/global_keys.h"
#include "feature/widgets/changelog_widget.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "presentation_2/dialog_host.h"

#include <QPointer>

#include <memory>

namespace {
QWidget *openDialogWidget()
{
    return GlobalKeys::getKey(QString::fromLatin1(ManualIpDialog::manualIpDialogKey))->widget();
}
}  // namespace

namespace ShellCommands {

// A dialog whose host is already closing counts as closed, so a new one can be opened while the
// old one is still going away. A dialog without a host counts as open.
bool isManualIpDialogOpen()
{
    auto *dialog = openDialogWidget();
    if (!dialog)
        return false;
    auto *host = DialogHost::of(dialog);
    return !host || !host->isClosing();
}

void openManualIpDialog(QWidget *window, DeviceManager &deviceManager, bool showCancelButton)
{
    // Checked before the dialog is made, so a null window leaves no ownerless widget behind.
    if (!window)
        return;
    auto *dialog = new ManualIpDialog(deviceManager, showCancelButton);
    dialog->setAutoFillBackground(true);
    // Set before adjustSize(), which then cannot settle on a width below 420.
    dialog->setMinimumWidth(420);
    dialog->adjustSize();
    auto *host = DialogHost::open(window, dialog);
    // "Discover" and "Cancel" end the dialog; the host then deletes it.
    QObject::connect(dialog, &QDialog::finished, host, [host] { host->close(); });
}

void closeManualIpDialog()
{
    auto *dialog = openDialogWidget();
    if (!dialog)
        return;
    // Without a host the dialog is deleted from the event loop, so a call from one of its own
    // signal handlers can still return through it.
    if (auto *host = DialogHost::of(dialog))
        host->close();
    else
        dialog->deleteLater();
}

// The check for an open dialog is made here only; openManualIpDialog() called directly would put a
// second one on top.
void addHost(QWidget *window, DeviceManager &deviceManager)
{
    if (isManualIpDialogOpen())
        return;
    openManualIpDialog(window, deviceManager, !deviceManager.hosts().isEmpty());
}

void showChangelog(QWidget *window, AppProviders &providers)
{
    if (!window)
        return;
    // The content is made first and handed its host's close once open.
    auto hostRef = std::make_shared<QPointer<DialogHost>>();
    // The callback shares a QPointer that is null until the host exists and again after the host
    // is deleted, so a call at either time does nothing.
    auto *content = new ChangelogWidget(providers.changelogBloc(), [hostRef] {
        if (*hostRef)
            (*hostRef)->close();
    });
    const QSize size = shell_theme::size::changelogDialog;
    const int spacing = shell_theme::size::changelogSpacing;
    // The height goes in before the width: 265, then 380.
    auto *box = new MorviDialogBox(content, size.height(), size.width(), QMargins(spacing, spacing, spacing, spacing));
    box->setObjectName(QString::fromLatin1(changelogDialogName));
    *hostRef = DialogHost::open(window, box);
}

QString versionText()
{
    QString version;
    try {
        version = PackageInfoService::packageInfo().version;
    } catch (const std::exception &) {
    }
    return QStringLiteral("v") + version;
}

}  // namespace ShellCommands
