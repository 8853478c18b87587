#include "core/helpers/nav_utils.h"

#include <QApplication>
#include <QDialog>

namespace NavUtils {
bool pop(const QPointer<QWidget> &context)
{
    if (context.isNull() || !context->isVisible())
        return false;
    QWidget *top = QApplication::activeModalWidget();
    if (!top) {
        // A non-modal dialog the context lives in counts as the topmost page.
        top = context->window();
        if (!qobject_cast<QDialog *>(top))
            return false;
    }
    if (auto *dialog = qobject_cast<QDialog *>(top))
        dialog->reject();
    else
        top->close();
    return true;
}
}  // namespace NavUtils
