#pragma once

#include "async/broadcast.h"

#include <QDialog>

#include <memory>

class AllHostsBloc;
class DeviceManager;
class QLineEdit;
class QPushButton;

// Connects hosts typed in by address, host name or CIDR range.
class ManualIpDialog : public QDialog {
    Q_OBJECT
public:
    // The name the main window and the menus find an open dialog by.
    static constexpr const char *manualIpDialogKey = "manualIpDialogKey";
    static constexpr const char *ipAddressFieldName = "manual_ip_dialog_ip_address_field";
    static constexpr const char *portFieldName = "manual_ip_dialog_port_field";
    static constexpr const char *pathFieldName = "manual_ip_dialog_path_field";
    static constexpr const char *discoverButtonName = "manual_ip_dialog_discover_button";
    static constexpr const char *cancelButtonName = "manual_ip_dialog_cancel_button";

    ManualIpDialog(DeviceManager &deviceManager, bool showCancelButton, QWidget *parent = nullptr);
    ~ManualIpDialog() override;

    // Expands the address, connects every address and closes; stays open
    // when the address or the port cannot be used.
    void submit();
    bool isDiscoverEnabled() const;

private:
    void updateDiscoverButton();

    DeviceManager &m_deviceManager;
    QLineEdit *m_ipAddress;
    QLineEdit *m_port;
    QLineEdit *m_path;
    QPushButton *m_discover;
    // The dialog's own follower of the host list.
    std::unique_ptr<AllHostsBloc> m_allHostsBloc;
    morvi::Subscription m_hostListener;
};
