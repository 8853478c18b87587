/*
 * Builds a modal form for address, port and path and connects the hosts typed into it. Edits and
 * host-list changes both lead to the same check of whether Discover is enabled. Submitting expands
 * the address text into a list, validates the port and hands the addresses to the device manager
 * one by one. Connecting goes on after the dialog has closed, so later failures are reported
 * through the manager's prompts and not through the dialog.
 */
#include "feature/device_manager/presentation/manual_ip_dialog.h"

#include "core/helpers/ip_address/ip_address_utils.h"
#include "core/log/log.h"
#include "feature/device_manager/device_manager.h"
#include "feature/panel/application/all_hosts_bloc.h"
#include "feature/rive/global_keys.h"
#include "presentation_2/client_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adding the widgets to a layout already installed on the dialog makes the dialog their parent, so
// they are deleted with it.
QLineEdit *addField(QVBoxLayout *layout, const QString &label, const QString &text, const QString &hint, const char *name)
{
    auto *title = new QLabel(label);
    auto *field = new ClientTextField(hint);
    field->setText(text);
    field->setObjectName(QString::fromLatin1(name));
    title->setBuddy(field);
    layout->addWidget(title);
    layout->addWidget(field);
    return field;
}

// The error's text without its first "Exception: " and "Error: ".
QString shownError(QString text)
{
    // Each prefix is searched for in the text left by the one before: "Exception: Error: timed
    // out" becomes "Error: timed out", then "timed out".
    for (const auto &prefix : {QStringLiteral("Exception: "), QStringLiteral("Error: ")}) {
        const int at = text.indexOf(prefix);
        if (at >= 0)
            text.remove(at, prefix.size());
    }
    return text;
}

}  // namespace

ManualIpDialog::ManualIpDialog(DeviceManager &deviceManager, bool showCancelButton, QWidget *parent)
    : QDialog(parent), m_deviceManager(deviceManager)
{
    setObjectName(QString::fromLatin1(manualIpDialogKey));
    setWindowTitle(QStringLiteral("Manual Host Discovery"));
    setModal(true);
    GlobalKeys::getKey(QString::fromLatin1(manualIpDialogKey))->attach(this);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Manual Host Discovery"));
    title->setObjectName(QStringLiteral("manual_ip_dialog_title"));
    layout->addWidget(title);
    m_ipAddress = addField(layout, QStringLiteral("IP Address"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                           ipAddressFieldName);
    m_port = addField(layout, QStringLiteral("Port"), QStringLiteral("65000"), QStringLiteral("00000"), portFieldName);
    // Shown and editable; every host is reached under "/v0".
    m_path = addField(layout, QStringLiteral("Path"), QStringLiteral("/v0"), QStringLiteral("v0"), pathFieldName);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_discover = new QPushButton(QStringLiteral("Discover"));
    m_discover->setObjectName(QString::fromLatin1(discoverButtonName));
    m_discover->setDefault(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the address
    // field would then also press Discover instead of just moving the focus on.
    m_discover->setAutoDefault(false);
    buttons->addWidget(m_discover);
    if (showCancelButton) {
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QString::fromLatin1(cancelButtonName));
        cancel->setAutoDefault(false);
        buttons->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    layout->addLayout(buttons);

    connect(m_ipAddress, &QLineEdit::returnPressed, m_port, [this] { m_port->setFocus(); });
    connect(m_port, &QLineEdit::returnPressed, m_path, [this] { m_path->setFocus(); });
    connect(m_path, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_discover, &QPushButton::clicked, this, [this] { submit(); });
    for (auto *field : {m_ipAddress, m_port, m_path})
        connect(field, &QLineEdit::textChanged, this, [this] { updateDiscoverButton(); });

    // Created after the fields and the button, because the listener reads the fields and sets the
    // button.
    m_allHostsBloc = std::make_unique<AllHostsBloc>(m_deviceManager);
    m_hostListener = m_allHostsBloc->listen([this](const AllHostsState &) { updateDiscoverButton(); });
    // The fields got their text before textChanged was connected, so the starting state is worked
    // out here.
    updateDiscoverButton();
}

ManualIpDialog::~ManualIpDialog()
{
    // Cancelled before the bloc closes, so no state change reaches the button during teardown.
    m_hostListener.cancel();
    m_allHostsBloc->close();
}

bool ManualIpDialog::isDiscoverEnabled() const
{
    return m_discover->isEnabled();
}

void ManualIpDialog::updateDiscoverButton()
{
    const QString typed = QStringLiteral("ws://") + m_ipAddress->text() + QLatin1Char(':') + m_port->text() + QStringLiteral("/v0");
    const auto connected = HostRepositoryExtension::deviceUrls(m_allHostsBloc ? m_allHostsBloc->state().hosts : m_deviceManager.hosts());
    m_discover->setEnabled(!connected.contains(typed));
}

void ManualIpDialog::submit()
{
    QStringList addresses;
    try {
        addresses = IpAddressUtils::getUsableAddresses(m_ipAddress->text().trimmed());
    } catch (const IpRangeTooLargeException &e) {
        // The bound is ours: say why nothing happens; the text stays for editing.
        m_deviceManager.promptRepository().addPrompt(Prompt{QString::fromUtf8(e.what()), PromptType::error});
        return;
    } catch (const InvalidIpAddressException &) {
        // Unlike a range that is too large, an invalid address brings up no prompt; the dialog
        // just stays open.
        return;
    }
    // Checked before the loop, so an unusable port starts no connection at all.
    const auto port = IpAddressUtils::parsePort(m_port->text().trimmed());
    if (!port)
        return;
    // Only a lone address prompts on failure; a range can hold many addresses with no host behind
    // them, and a prompt for each would flood the user.
    const bool single = addresses.size() == 1;
    DeviceManager *manager = &m_deviceManager;
    for (const auto &address : std::as_const(addresses)) {
        const QString where = address + QLatin1Char(':') + QString::number(*port);
        DeviceManager::OnError onError;
        // Captures copies and the manager, not the dialog, since the attempt can fail after the
        // dialog is gone.
        if (single)
            onError = [manager, address, port = *port, where](std::exception_ptr) {
                // A device that answered and then failed was told of already,
                // with what failed.
                if (manager->lastFailureWasTold(address, port))
                    return;
                manager->promptRepository().addPrompt(Prompt{QStringLiteral("Unable to connect: ") + where, PromptType::error});
            };
        // Caught per address, so one that throws at once does not keep the rest of the range from
        // being tried.
        try {
            m_deviceManager.addHost(address, *port, std::nullopt, {}, onError);
        } catch (...) {
            if (single)
                manager->promptRepository().addPrompt(Prompt{shownError(errorText(std::current_exception())), PromptType::error});
            else
                Log::console(QStringLiteral("Unable to connect: ") + where);
        }
    }
    // Closes without waiting for any connection to be established.
    accept();
}
