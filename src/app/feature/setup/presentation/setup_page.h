#pragma once

#include "async/broadcast.h"
#include "feature/setup/application/setup_hosts_bloc.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ClientButton;
class GlobalIdentifierBloc;
class ModulePathLabelCubit;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVariantAnimation;
class QVBoxLayout;
class SimulatedScrollbar;
class SimulatedScrollbarCubit;

// A small on/off switch and "Identifier". Follows the host's value; only a
// flip by the user is passed on.
class IdentifierSwitch : public QWidget {
    Q_OBJECT
public:
    IdentifierSwitch(std::function<void(bool)> onChanged, bool initial, morvi::Broadcast<bool> *stream, QWidget *parent = nullptr);
    ~IdentifierSwitch() override;
    bool value() const { return m_value; }
    QAbstractButton *toggle() const { return m_toggle; }

private:
    std::function<void(bool)> m_onChanged;
    bool m_value;
    bool m_fromStream = false;
    QAbstractButton *m_toggle;
    morvi::Subscription m_subscription;
};

// The status label after a spinner (busy) or a red alert (failed; then a
// link that opens the error panel).
class HostIdentifierStatus : public QWidget {
    Q_OBJECT
public:
    HostIdentifierStatus(SetupHostConnectionStatus status, std::function<void()> onTap, QWidget *parent = nullptr);
    QString label() const;

protected:
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    SetupHostConnectionStatus m_status;
    std::function<void()> m_onTap;
};

// Six slot dots: yellow occupied, grey free, dim grey while dimmed.
class HostIdentifier : public QWidget {
    Q_OBJECT
public:
    HostIdentifier(const QList<ModuleRepositoryPtr> &modules, bool dim, QWidget *parent = nullptr);
    std::array<bool, 6> occupied() const { return m_occupied; }
    // Occupied by a module that is not there: its dot is dimmed.
    std::array<bool, 6> away() const { return m_away; }
    bool isDim() const { return m_dim; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::array<bool, 6> m_occupied;
    std::array<bool, 6> m_away;
    bool m_dim;
};

// "H<n>: " and the address field. Read-only it shows the text cut with an
// ellipsis; editable and untouched a tap starts editing; edited it is an
// input, grey while it holds an unsent address and has no focus.
class HostAliasAddress : public QWidget {
    Q_OBJECT
public:
    HostAliasAddress(QString label, std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    // What to show, the host's address, read-only and grey; the text follows
    // unless the field has the focus.
    void apply(const QString &text, const QString &hostAddress, bool readOnly, bool grey);
    QLineEdit *field() const { return m_edit; }
    QLabel *display() const { return m_display; }
    QString text() const;
    bool isEditing() const;
    bool isReadOnly() const { return m_readOnly; }
    bool showsEditedBackground() const;
    // The component measured by the info row.
    QWidget *fieldBox() const { return m_box; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMode();
    void updateLook();

    std::function<void(const QString &)> m_onChanged;
    // Null until built: the filter sees the display's events before the
    // input exists.
    QLabel *m_label = nullptr;
    QWidget *m_box = nullptr;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_display = nullptr;
    QLineEdit *m_edit = nullptr;
    QString m_hostAddress;
    QString m_shown;
    // Texts this field sent that have not come back as the text to show yet.
    // A state that carries one of them is the field's own typing coming
    // back late, not a new text to show: taking it would overwrite later
    // typing and send the old text again.
    QStringList m_unechoed;
    bool m_readOnly = true;
    bool m_grey = false;
    bool m_applying = false;
    bool m_editing = false;
};

// A card's module tile: 78 high, 132 wide or 274 when wide.
class SetupModuleWidget : public QWidget {
    Q_OBJECT
public:
    SetupModuleWidget(bool firstInRow, int position, ModuleRepositoryPtr module, bool wide, bool noStatus, QWidget *parent = nullptr);
    ~SetupModuleWidget() override;
    bool isWide() const { return m_wide; }
    QString caption() const { return m_caption; }
    QStringList pathLabels() const;
    bool showsLogo() const;
    QWidget *tile() const { return m_tile; }

private:
    void applyLabels(const QString &first, const QString &second);

    bool m_wide;
    bool m_noStatus;
    QString m_caption;
    QWidget *m_tile;
    QList<QLabel *> m_labels;
    QList<QWidget *> m_logos;
    std::unique_ptr<ModulePathLabelCubit> m_cubit;
    morvi::Subscription m_subscription;
};

// The red panel over a failed card.
class HostSetupErrorOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "host_setup_error";
    static constexpr const char *retryKey = "host_setup_retry";
    static constexpr const char *closeKey = "host_setup_error_close";
    HostSetupErrorOverlay(const QString &title, const QString &body, std::function<void()> onRetry, std::function<void()> onClose,
                          QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString body() const { return m_body; }
    QLabel *retryLink() const { return m_link; }
    ClientButton *closeButton() const { return m_close; }
    // The part of the panel the page's scroll view shows.
    QRect shownRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeClose();

    QString m_title;
    QString m_body;
    QLabel *m_link;
    ClientButton *m_close;
    QPointer<QWidget> m_viewport;
};

// The card: identify switch or status, address, dots, info link, tiles.
class HostSetupMain : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *infoLinkKey = "host_setup_info_link";
    static constexpr const char *statusKey = "host_setup_status";
    static constexpr const char *switchKey = "host_setup_identifier";
    HostSetupMain(SetupHostsBloc &bloc, int position, std::function<void()> toggleInfo, QWidget *parent = nullptr);

    void apply(const SetupHostRecord &record, const HostRepositoryPtr &host, int moduleTick, bool infoOpen);
    bool isErrorOpen() const { return m_errorPanel != nullptr; }
    HostAliasAddress *address() const { return m_address; }
    HostSetupErrorOverlay *errorPanel() const { return m_errorPanel; }
    QList<SetupModuleWidget *> tiles() const { return m_tiles; }
    HostIdentifier *dots() const { return m_dots; }
    IdentifierSwitch *identifierSwitch() const { return m_switch; }
    HostIdentifierStatus *status() const { return m_status; }
    QLabel *infoLink() const { return m_infoLink; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleErrorExpanded();
    void closeError();
    QRect errorPanelRect() const;
    void requestRetry();
    void rebuildLeading();
    void rebuildTiles();

    SetupHostsBloc &m_bloc;
    int m_position;
    std::function<void()> m_toggleInfo;
    std::optional<SetupHostRecord> m_record;
    std::optional<QString> m_failedAddress;
    HostRepositoryPtr m_host;
    int m_tick = -1;
    bool m_infoOpen = false;
    std::optional<std::tuple<std::optional<SetupHostConnectionStatus>, HostRepository *>> m_leadingBuiltFor;
    std::optional<std::tuple<std::optional<SetupHostConnectionStatus>, HostRepository *, int>> m_tilesBuiltFor;
    std::optional<std::pair<QList<ModuleRepositoryPtr>, bool>> m_dotsBuiltFor;
    QHBoxLayout *m_row;
    QWidget *m_leading;
    QHBoxLayout *m_leadingLayout;
    IdentifierSwitch *m_switch = nullptr;
    HostIdentifierStatus *m_status = nullptr;
    HostAliasAddress *m_address;
    HostIdentifier *m_dots = nullptr;
    QWidget *m_dotsHolder;
    QLabel *m_infoLink;
    QWidget *m_tileRow;
    QList<SetupModuleWidget *> m_tiles;
    QPointer<HostSetupErrorOverlay> m_errorPanel;
};

// Model and version lines under a card, aligned under its field and tiles.
class HostSetupInfo : public QWidget {
    Q_OBJECT
public:
    HostSetupInfo(HostRepositoryPtr host, int position, QWidget *parent = nullptr);
    QStringList texts() const;
    // Takes the sizes of the field and tiles it aligns with; an item whose
    // component is not on screen yet stays empty until the next measure.
    void measure();

protected:
    void showEvent(QShowEvent *) override;

private:
    QList<std::pair<QWidget *, QString>> m_items;  // item, the key it measures
    QList<bool> m_isModule;
};

// One card with its info section (opens and closes in 250 ms).
class HostSetup : public QWidget {
    Q_OBJECT
public:
    static constexpr int animationMs = 250;
    HostSetup(SetupHostsBloc &bloc, int position, std::function<void()> scrollToEnd, QWidget *parent = nullptr);
    ~HostSetup() override;
    void apply(const SetupHostRecord &record, const HostRepositoryPtr &host, int moduleTick, bool isLast);
    void toggleInfo();
    bool isInfoOpen() const { return m_open; }
    HostSetupMain *card() const { return m_main; }
    HostSetupInfo *info() const { return m_info; }
    QVariantAnimation *animation() const { return m_animation; }

private:
    void applyAnimation(double t);
    void rebuildInfo();

    int m_position;
    std::function<void()> m_scrollToEnd;
    HostSetupMain *m_main;
    QWidget *m_infoHolder;
    HostSetupInfo *m_info = nullptr;
    HostRepositoryPtr m_host;
    bool m_open = false;
    bool m_isLast = false;
    QVariantAnimation *m_animation;
};

// The host setup page: one card per record, scrolled vertically inside a
// horizontal view whose bar is mirrored by a separate scrollbar below.
class SetupPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "setup_page";
    explicit SetupPage(SetupHostsBloc &bloc, QWidget *parent = nullptr);
    ~SetupPage() override;
    QList<HostSetup *> cards() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    SimulatedScrollbar *horizontalBar() const { return m_hbar; }
    void scrollToEnd();

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild(const SetupHostsState &state);
    void updateSizes();

    SetupHostsBloc &m_bloc;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QList<HostSetup *> m_cards;
    std::unique_ptr<SimulatedScrollbarCubit> m_hbarState;
    SimulatedScrollbar *m_hbar;
    bool m_pointerDown = false;
    morvi::Subscription m_subscription;
};

// The panel bar's Setup action: "Send IPs to Host". Keeps the identify
// follow-up running while it is shown.
class SetupActionsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *sendKey = "setup_send_ips_button";
    SetupActionsRow(SetupHostsBloc &bloc, DeviceManager &deviceManager, QWidget *parent = nullptr);
    ~SetupActionsRow() override;
    GlobalIdentifierBloc *globalIdentifierBloc() const { return m_identifier.get(); }

private:
    std::unique_ptr<GlobalIdentifierBloc> m_identifier;
};
