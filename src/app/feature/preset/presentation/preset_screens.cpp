/*
 * Connects the module dialog's service hooks to the preset feature. install stores functions in
 * the shared ModuleDialogServices object; a later dialog request passes through openFor, which
 * copies its fields into the preset dialog's inputs and opens it.
 */
#include "feature/preset/presentation/preset_screens.h"

#include "feature/module/presentation/dialog/module_dialog_context.h"
#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/application/preset_file_repository.h"
#include "feature/preset/presentation/preset_dialog.h"

namespace PresetScreens {

DialogHost *openFor(const PresetDialogRequest &r, const PresetDialogContext &context)
{
    PresetDialogInputs in;
    in.boardRiveFile = r.boardRiveFile;
    in.artboardIndex = r.selectedRiveDatumIndex;
    in.controlData = r.riveData;
    in.guid = r.guid;
    in.controlValues = r.boardStream;
    in.onLoad = r.onLoad;
    in.sourceDeviceUrl = r.deviceUrl;
    in.label = r.label;
    in.isStereo = r.isStereo;
    in.compareBloc = r.compareBloc;
    return PresetDialog::open(r.window, std::move(in), context);
}

void install(PresetDialogContext context)
{
    auto &s = ModuleDialogServices::current();
    // Only the pointer is captured for saving, so the list must outlive the installed function.
    ModulePresetListBloc *list = context.presetList;
    s.savePreset = [list](const ModulePreset &preset) { return list->save(preset); };
    s.presetNameProblem = &PresetFileRepository::nameProblem;
    // The context is captured by value, because the parameter is gone when install returns.
    s.openPresetDialog = [context](const PresetDialogRequest &r) { return openFor(r, context); };
}

void uninstall()
{
    // Emptying these functions also drops the list pointer and the context copy they captured.
    auto &s = ModuleDialogServices::current();
    s.savePreset = {};
    s.openPresetDialog = {};
}

}  // namespace PresetScreens
