#pragma once

#include "feature/module/application/dialog_helper/adaptive_rive_size_calculator.h"
#include "feature/module/application/dialog_helper/default_stereo_resolver.h"
#include "feature/module/application/module_bloc.h"
#include "feature/module/application/module_compare_bloc.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class BoardArea;
class DialogHost;
class SvgIconButton;

// Where the dialog was opened from.
struct ModuleDialogConfig {
    ModuleRepositoryPtr module;
    bool openedFromCreator = false;
    std::optional<int> creatorPathIndex;
    std::optional<int> hostPathIndex;
    std::optional<int> hostIndex;
    std::optional<int> row;
};

class ModuleDialogV2;

// The lower panel's handlers, made for the active module.
class ModuleDialogActions {
public:
    ModuleDialogActions(ModuleDialogV2 &dialog, ModuleRepositoryPtr module) : m_dialog(dialog), m_module(std::move(module)) {}
    void handleModuleRemove();
    void showPresetLoadDialog();
    void showPresetSaveDialog();
    void showGangSetupDialog();
    void handleStereoToggle();
    void showSideChainDialog(QPoint anchor, int busNumber, int secondBusNumber, bool canDualSideChain);

private:
    ModuleDialogV2 &m_dialog;
    ModuleRepositoryPtr m_module;
};

// The module dialog: header (path label or the A/B tabs of an unlinked
// pair), the faceplate board and the lower panel with the module's format,
// role, side chains and actions. It follows the module: module-list and
// stereo changes re-resolve which instances it shows.
class ModuleDialogV2 : public QWidget {
    Q_OBJECT
public:
    // The creator must outlive the dialog.
    ModuleDialogV2(ModuleDialogConfig config, ModuleDialogCreator &creator, QWidget *window);
    ~ModuleDialogV2() override;

    // Opens it over `window` (no nested event loop).
    static DialogHost *open(QWidget *window, ModuleDialogConfig config, ModuleDialogCreator &creator);
    // Makes tiles open the dialog with this creator.
    static void installTileOpener(ModuleDialogCreator &creator);

    const ModuleRepositoryPtr &leftRepository() const { return m_left; }
    const ModuleRepositoryPtr &rightRepository() const { return m_right; }
    int activeTab() const { return m_activeTab; }
    bool isHiddenForPreset() const { return m_isHidden; }
    ModuleRepositoryPtr activeModule() const { return m_activeTab == 1 ? m_right : m_left; }
    ModuleBloc *moduleBloc() const { return m_moduleBloc.get(); }
    ModuleCompareBloc *compareBloc() const { return m_compareBloc.get(); }
    BoardArea *boardArea() const { return m_boardArea; }
    const ModuleDialogConfig &config() const { return m_config; }
    ModuleDialogCreator &creator() const { return m_creator; }
    QWidget *window() const { return m_window; }
    QSizeF boardSize() const;
    // What the lower panel says while the shown module is not there.
    static QString awayNote() { return QStringLiteral("Module not connected"); }

    void setHiddenForPreset(bool hidden);
    void closeDialog();
    // A sub-dialog that acts on this dialog's state holders: closed before
    // they go (another active module, or the dialog itself going).
    void holdSubDialog(DialogHost *host);
    void handleTabChange(int tab);
    void handleTabClosed(int tab);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ModuleDialogActions;
    // Sizes the box for the window's width and lays its parts out again.
    void followWindowSize();
    void _resolveStereo(bool initial = false, std::optional<QList<ModuleRepositoryPtr>> modules = std::nullopt);
    void _handleModuleRepositoriesChanged(const QList<ModuleRepositoryPtr> &modules);
    bool _ensureValidActiveRepoOrSwitchTab();
    void _schedulePop();
    void rebuild();
    void rebuildLower();
    void closeSubDialogs();
    QWidget *buildHeader();
    QWidget *buildLower();
    bool _shouldShowUnlinkedIndicator(const ModuleRepository &m) const { return m.previousIsStereo() && !m.isStereo() && m_activeTab == 0; }

    ModuleDialogConfig m_config;
    ModuleDialogCreator &m_creator;
    QPointer<QWidget> m_window;
    PlatformAdaptiveRiveSizeCalculator _sizeCalc;
    DefaultStereoResolver _stereoResolver;
    DeviceUrl _sourceDeviceUrl;
    ModuleRepositoryPtr m_left;
    ModuleRepositoryPtr m_right;
    int m_activeTab = 0;
    bool m_isHidden = false;
    bool m_popScheduled = false;
    ModuleRepositoryPtr m_builtFor;
    std::unique_ptr<ModuleBloc> m_moduleBloc;
    std::unique_ptr<ModuleCompareBloc> m_compareBloc;
    QWidget *m_header = nullptr;
    BoardArea *m_boardArea = nullptr;
    QWidget *m_marker = nullptr;
    QWidget *m_lower = nullptr;
    std::tuple<bool, qint64, qint64, int, int, int> m_lowerKey;
    morvi::Subscription m_moduleListSub;
    morvi::Subscription m_stereoSub;
    morvi::Subscription m_moduleStateSub;
    morvi::Subscription m_compareSub;
    QList<QPointer<DialogHost>> m_subDialogs;
};
