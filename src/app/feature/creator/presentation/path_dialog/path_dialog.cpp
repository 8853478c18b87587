#include "feature/creator/presentation/path_dialog/path_dialog.h"

#include "presentation_2/dialog_host.h"

void openPathDialog(QWidget *context, CreatorBloc &, int)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window || DialogHost::find(window, QStringLiteral("creator_path_dialog_dialog")))
        return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("creator_path_dialog_dialog"));
    content->setFixedSize(380, 200);
    DialogHost::open(window, content);
}
