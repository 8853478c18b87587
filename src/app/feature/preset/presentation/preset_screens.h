#pragma once

#include "feature/preset/presentation/preset_dialog_inputs.h"

struct PresetDialogRequest;
class DialogHost;

namespace PresetScreens {
// What the module dialog's Load action opens.
DialogHost *openFor(const PresetDialogRequest &request, const PresetDialogContext &context);
// Fills the module dialog's preset services (save, name check, the Load
// Module Preset dialog); uninstall empties them again.
void install(PresetDialogContext context);
void uninstall();
}  // namespace PresetScreens
