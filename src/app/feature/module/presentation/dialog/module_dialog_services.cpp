#include "feature/module/presentation/dialog/module_dialog_context.h"

ModuleDialogServices &ModuleDialogServices::current()
{
    static ModuleDialogServices s = [] {
        ModuleDialogServices d;
        d.isPresetNameValid = &ModulePreset::isValidFileName;
        return d;
    }();
    return s;
}
