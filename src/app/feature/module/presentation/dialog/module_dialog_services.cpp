#include "feature/module/presentation/dialog/module_dialog_context.h"

ModuleDialogServices &ModuleDialogServices::current()
{
    static ModuleDialogServices s = [] {
        ModuleDialogServices d;
        d.isPresetNameValid = [](const QString &name) {
            return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
        };
        return d;
    }();
    return s;
}
