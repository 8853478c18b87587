#pragma once

#include "feature/preset/application/preset_multi_paste_bloc.h"
#include "feature/preset/domain/module_preset.h"
#include "feature/preset/presentation/preset_dialog_inputs.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ClientButton;
class DialogHost;
class ModuleBloc;
class ModuleRepositorySelection;

// "Select All" and, 10 apart, "Paste Current Configuration".
class PresetPasteMultipleActionButtons : public QWidget {
    Q_OBJECT
public:
    PresetPasteMultipleActionButtons(std::function<void()> onSelectAll, std::function<void()> onPaste, QWidget *parent = nullptr);
};

// The Paste to Multiple Modules dialog, 590 wide: the preset's first board,
// "All Modules" and one module tile per listed module, marked by the paste
// state holder this dialog owns. Tiles are keyed
// "preset_paste_module_tile_<position>".
class PresetPasteMultiple : public QWidget {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 590;
    static constexpr int dialogHeight = 640;

    PresetPasteMultiple(ModulePresetPtr preset, const PresetDialogInputs &inputs, const PresetDialogContext &context,
                        PresetMultiPasteBloc::Apply apply = {}, QWidget *parent = nullptr);
    ~PresetPasteMultiple() override;

    static DialogHost *open(QWidget *window, ModulePresetPtr preset, const PresetDialogInputs &inputs, const PresetDialogContext &context);

    PresetMultiPasteBloc &bloc() const { return *m_bloc; }
    // Closes the Load Module Preset dialog under this one.
    std::function<void()> onCloseAll;

private:
    void refresh(const PresetMultiPasteState &state);
    void pasteCurrentConfiguration();
    void close();

    ModulePresetPtr m_preset;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_noModuleList;
    std::shared_ptr<PresetMultiPasteBloc> m_bloc;
    ModuleRepositorySelection *m_selection;
    QList<ModuleRepositoryPtr> m_tileModules;
    std::vector<std::unique_ptr<ModuleBloc>> m_tileBlocs;
    morvi::Subscription m_subscription;
};
