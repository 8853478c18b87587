#pragma once

#include "async/broadcast.h"
#include "feature/creator/application/creator_state.h"
#include "feature/device/domain/device_url.h"
#include "feature/host/domain/bus.h"
#include "feature/host/domain/host_creator_data.h"
#include "feature/host/domain/port.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CreatorBloc;
class DialogHost;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// What the dialog hands the creator on closing; replaced as a whole at each
// recompute. Nothing is sent while hostUrl is empty and the label unchanged.
struct PathDialogResult {
    std::optional<DeviceUrl> hostUrl;  // none: no host chosen
    QString label;
    std::optional<QString> inputPort;  // none: as at opening
    std::optional<QString> outputPort;  // "": cleared while an output bus is in play
    std::optional<int> inputBus;  // -1: the chosen bus was cleared
    std::optional<int> outputBus;

    friend bool operator==(const PathDialogResult &, const PathDialogResult &) = default;
};

// The dialog's choices while it is open; kept across creator states.
struct PathDialogChoices {
    std::optional<DeviceUrl> host;
    int dropdownValue = 0;
    std::optional<QString> inputPort;
    std::optional<QString> outputPort;
    std::optional<int> inputBus;
    std::optional<int> outputBus;
    std::optional<QString> openInputPort;
    std::optional<QString> openOutputPort;
    std::optional<int> openInputBus;
    std::optional<int> openOutputBus;
};

namespace path_dialog {
inline constexpr const char *dialogKey = "creator_path_dialog_dialog";
inline constexpr const char *closeKey = "creator_path_dialog_closeButton";
inline constexpr const char *labelFieldKey = "creator_path_dialog_pathLabelField";
inline constexpr const char *hostDropdownKey = "creator_path_dialog_hostDropdown";
inline constexpr const char *inputSectionKey = "input_ports_busses";
inline constexpr const char *outputSectionKey = "output_ports_busses";
inline constexpr const char *deleteKey = "delete_path";
inline constexpr const char *yesDeleteKey = "yes_delete_path";
inline constexpr const char *noDeleteKey = "no_delete_path";
inline constexpr const char *titleKey = "creator_path_dialog_title";
inline constexpr const char *noHostKey = "creator_path_dialog_noHost";
inline constexpr int width = 380;
inline constexpr int deleteModeHeight = 128;
// Item data role of a host entry's key.
inline constexpr int itemKeyRole = Qt::UserRole + 1;
inline const QString refusedTooltip = QStringLiteral("Input routing on this host model is not supported.");
// The placeholder busses shown without a host.
QList<Bus> placeholderBusses();
}  // namespace path_dialog

// One port or bus of a section.
class PathItemButton : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{39, 39};
    // A port button when `colour` is none, else a bus button in that colour.
    PathItemButton(QString text, std::optional<QColor> colour, bool selected, bool enabled, std::function<void()> onTap,
                   QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    std::optional<QColor> m_colour;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};

// "Input Ports" / "Output Ports" over the port grid and the bus grid.
class PathPortsBusses : public QWidget {
    Q_OBJECT
public:
    struct Args {
        bool isInput = true;
        int column = 0;
        const Path *path = nullptr;
        const HostCreatorData *host = nullptr;  // none: no host chosen
        std::optional<QString> chosenPort;
        std::optional<int> chosenBus;
        std::function<void(const QString &)> onPort;
        std::function<void(int)> onBus;
    };
    explicit PathPortsBusses(const Args &args, QWidget *parent = nullptr);
};

// "Label" over the field; the field selects all on focus and reports focus loss.
class PathLabelField : public QWidget {
    Q_OBJECT
public:
    PathLabelField(const QString &label, int column, std::function<void()> onEditingEnded, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_field;
    std::function<void()> m_onEditingEnded;
    bool m_hadFocus = false;
};

// "Host" over the host list, or "No Host Available".
class PathHostDropdown : public QWidget {
    Q_OBJECT
public:
    PathHostDropdown(const QList<HostRepositoryPtr> &hosts, int value, std::function<void(int)> onChosen, QWidget *parent = nullptr);
};

// The title (label, or "PATH " and the column from 1) and the close icon.
class PathDialogHeader : public QWidget {
    Q_OBJECT
public:
    PathDialogHeader(std::function<void()> onClose, QWidget *parent = nullptr);
    void setTitle(const QString &label, int column);
    QString title() const;

private:
    QLabel *m_title;
};

// The delete icon at the right.
class PathDialogActions : public QWidget {
    Q_OBJECT
public:
    explicit PathDialogActions(std::function<void()> onDelete, QWidget *parent = nullptr);
};

// The question and its two answers.
class PathDialogDeletePortion : public QWidget {
    Q_OBJECT
public:
    PathDialogDeletePortion(std::function<void()> onYes, std::function<void()> onNo, QWidget *parent = nullptr);
};

// The working state and the layout. Rebuilt with every creator state; the
// label field lives as long as the dialog.
class PathDialogContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *pathDialogContainerStateKey = "path_dialog_container";

    PathDialogContainer(CreatorBloc &bloc, int column, std::function<void(const PathDialogResult &)> onResult,
                        std::function<void()> onClose, std::function<void()> onDeleteConfirmed, QWidget *parent = nullptr);
    ~PathDialogContainer() override;

    const PathDialogChoices &choices() const { return m_choices; }
    bool isDeleteMode() const { return m_deleteMode; }
    QLineEdit *labelField() const { return m_labelField->field(); }
    // Recomputes the result from the choices and the label field.
    void update();
    int panelHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open();
    void rebuild();
    void setDeleteMode(bool on);
    void chooseHost(int position);
    std::optional<HostCreatorData> chosenHostData() const;

    CreatorBloc &m_bloc;
    int m_column;
    std::function<void(const PathDialogResult &)> m_onResult;
    CreatorData m_data;
    PathDialogChoices m_choices;
    bool m_deleteMode = false;
    PathDialogHeader *m_header;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    PathLabelField *m_labelField;
    QWidget *m_hostSlot;
    QWidget *m_sections = nullptr;
    PathDialogDeletePortion *m_deletePortion;
    morvi::Subscription m_stateSub;
};

// The dialog of one column and its closing rules: on closing it sends the
// last result to the creator, whichever way it closed.
class PathDialog : public QWidget {
    Q_OBJECT
public:
    PathDialog(CreatorBloc &bloc, int column, QWidget *parent = nullptr);

    PathDialogContainer *container() const { return m_container; }
    const PathDialogResult &result() const { return *m_result; }
    // Closes the dialog; a label being typed is taken first.
    void closeDialog();

    // What closing sends, given the last result and the creator's state.
    static void sendClosingEvents(CreatorBloc &bloc, int column, const PathDialogResult &result, bool deleteConfirmed);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend DialogHost *openPathDialog(QWidget *, CreatorBloc &, int);
    std::shared_ptr<PathDialogResult> m_result = std::make_shared<PathDialogResult>();
    std::shared_ptr<bool> m_deleteConfirmed = std::make_shared<bool>(false);
    PathDialogContainer *m_container;
};

// Opens the path dialog of `column` over context's window, modal; while one
// is open no other opens (nullptr then).
DialogHost *openPathDialog(QWidget *context, CreatorBloc &bloc, int column);
