#pragma once

#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/presentation/preset_dialog_inputs.h"

#include <QWidget>

class MorviSearchBar;
class QVBoxLayout;
class SvgIconButton;

// The rows of the model's presets among the filtered ones, 24 high each,
// keyed "preset_row_<index in the whole list>"; the selected one
// highlighted. A tap selects that preset for the model.
class PresetModuleDialogList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 24;
    PresetModuleDialogList(ModulePresetListBloc &bloc, GUID guid, QWidget *parent = nullptr);
    ~PresetModuleDialogList() override;

private:
    void rebuild(const ModulePresetListState &state);

    ModulePresetListBloc &m_bloc;
    GUID m_guid;
    QVBoxLayout *m_rows;
    morvi::Subscription m_subscription;
};

// The search field (196 x 28, "Search Presets"), the delete button (24 x 24,
// "Delete Preset") and the rows, 230 wide.
class PresetModuleListDesktop : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 230;
    PresetModuleListDesktop(ModulePresetListBloc &bloc, GUID guid, QWidget *parent = nullptr);
    ~PresetModuleListDesktop() override;

private:
    void refresh(const ModulePresetListState &state);

    ModulePresetListBloc &m_bloc;
    GUID m_guid;
    MorviSearchBar *m_search;
    SvgIconButton *m_delete;
    morvi::Subscription m_subscription;
};

class PresetModuleListSection : public QWidget {
    Q_OBJECT
public:
    PresetModuleListSection(ModulePresetListBloc &bloc, GUID guid, QWidget *parent = nullptr);
};
