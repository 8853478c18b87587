#pragma once

#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/application/preset_module_preview_bloc.h"
#include "feature/preset/presentation/preset_dialog_inputs.h"

#include <QWidget>

class PresetModulePreview;
class QVBoxLayout;

// A bold title; for a stereo module two part buttons at its right,
// "preset_part_left_button" and "preset_part_right_button", the state's
// part marked. They choose the part on the given (shared) preview bloc.
class PresetPreviewsSubtitle : public QWidget {
    Q_OBJECT
public:
    PresetPreviewsSubtitle(QString title, bool isStereo, PresetModulePreviewBloc &shared, QWidget *parent = nullptr);
    ~PresetPreviewsSubtitle() override;

private:
    void refresh(int part);

    PresetModulePreviewBloc &m_shared;
    QList<QWidget *> m_parts;
    morvi::Subscription m_subscription;
};

// The previews column: "Selected Preset" with its preview while a preset of
// the model is selected, then always "Current Preset" with the module's
// live values on the shared preview bloc this section owns.
class PresetModulePreviewsDesktop : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewWidth = 573;
    static constexpr int previewHeight = 358;

    PresetModulePreviewsDesktop(const PresetDialogInputs &inputs, ModulePresetListBloc &list, QWidget *parent = nullptr);
    ~PresetModulePreviewsDesktop() override;

    PresetModulePreviewBloc &sharedBloc() const { return *m_shared; }

private:
    void refresh(const ModulePresetListState &state);

    PresetDialogInputs m_inputs;
    ModulePresetListBloc &m_list;
    std::unique_ptr<PresetModulePreviewBloc> m_shared;
    QWidget *m_selectedBlock = nullptr;
    std::optional<int> m_selectedIndex;
    ModulePresetPtr m_selectedPreset;
    QVBoxLayout *m_column;
    morvi::Subscription m_subscription;
};

class PresetModulePreviewsSection : public QWidget {
    Q_OBJECT
public:
    PresetModulePreviewsSection(const PresetDialogInputs &inputs, ModulePresetListBloc &list, QWidget *parent = nullptr);
};
