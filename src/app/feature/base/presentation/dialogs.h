#pragma once

#include "async/broadcast.h"

#include <QCoroTask>

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>

class BaseBloc;

// A message with one text button per choice; the chosen text goes to the
// callback. Shown over the blurred and tinted window.
class DialogWithChoices : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "dialog_with_choices";
    static constexpr const char *messageKey = "dialog_with_choices_message";
    // "dialog_with_choices_" followed by the choice in lower case.
    static QString choiceKey(const QString &choice);

    DialogWithChoices(QString message, QString firstChoice, QString secondChoice, std::function<void(const QString &)> callback,
                      QWidget *parent = nullptr);

    // Shows the dialog over context's window; a tap beside it closes it
    // without a choice and calls nothing.
    void revealDialog(QWidget *context);

private:
    std::function<void(const QString &)> m_callback;
};

// The closing question. "Yes" ends the process with status 0 through the
// event loop (ShellSettings::exit) and nothing else runs; "No" calls `then`.
// Off the desktop it does nothing.
void showClientClosingDialog(QWidget *context, std::function<void()> then = {}, std::function<void(int)> exit = {});

class ConfirmationDialogButton : public QPushButton {
    Q_OBJECT
public:
    ConfirmationDialogButton(std::function<void()> onTap, QColor background, QString text, QWidget *parent = nullptr);
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
};

// Asks before an action; "Yes" calls the confirm callback once, then closes.
class ConfirmationDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "module_dialog_confirmation_dialog";
    static constexpr const char *yesKey = "module_dialog_confirmation_dialog_yes_button";
    static constexpr const char *noKey = "module_dialog_confirmation_dialog_no_button";
    static constexpr const char *closeKey = "module_dialog_confirmation_dialog_close_button";

    ConfirmationDialog(QString title, QString message, std::function<void()> onConfirm, QWidget *parent = nullptr);

    // Opens a confirmation dialog over context's window.
    static ConfirmationDialog *show(QWidget *context, QString title, QString message, std::function<void()> onConfirm);
    // Opens one and waits for it to close: true when "Yes" closed it.
    static QCoro::Task<bool> ask(QWidget *context, QString title, QString message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void closeDialog();
    std::function<void()> m_onConfirm;
};

// The folder box of the log-file dialog: the path, or the placeholder while
// the path is empty, followed by a folder icon; a tap picks a folder.
class LogFileFolderBox : public QWidget {
    Q_OBJECT
public:
    explicit LogFileFolderBox(QWidget *parent = nullptr);
    void setPath(const QString &path);
    const QString &path() const { return m_path; }
    static QString placeholder();

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_path;
};

// Picks the folder of the log export, which the base state holder runs.
class LogFileDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "log_file_dialog";
    static constexpr const char *folderKey = "log_file_dialog_folder_box";
    static constexpr const char *exportKey = "log_file_dialog_export_button";
    static constexpr const char *cancelKey = "log_file_dialog_cancel_button";
    static constexpr const char *exportSpinnerKey = "log_file_dialog_export_spinner";

    explicit LogFileDialog(BaseBloc &baseBloc, QWidget *parent = nullptr);
    ~LogFileDialog() override;

    // Opens the dialog over context's window.
    static LogFileDialog *show(QWidget *context, BaseBloc &baseBloc);

    // The folder-path text.
    QString folderPath() const;
    bool isShowingSpinner() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pickFolder();
    void setProcessing(bool processing);
    void closeDialog();

    BaseBloc &m_baseBloc;
    LogFileFolderBox *m_folder;
    QPushButton *m_export;
    QWidget *m_spinner;
    bool m_processing = false;
    morvi::Subscription m_subscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
