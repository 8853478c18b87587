/*
 * Builds the shared service set on first use, with only the preset name check filled.
 */
#include "feature/module/presentation/dialog/module_dialog_context.h"

ModuleDialogServices &ModuleDialogServices::current()
{
    static ModuleDialogServices s = [] {
        ModuleDialogServices d;
        d.presetNameProblem = &ModulePreset::fileNameProblem;
        return d;
    }();
    return s;
}
