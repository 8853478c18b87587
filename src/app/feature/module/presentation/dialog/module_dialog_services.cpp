#include "feature/module/presentation/dialog/module_dialog_context.h"

#include "feature/widgets/morvi_dialog_box.h"
#include "presentation_2/client_button.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/widgets/title_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// A plain question with "Cancel" and "Confirm", until the root gives the
// application's confirmation dialog.
QCoro::Task<bool> askPlainly(QWidget *window, QString title, QString text)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleText(title, body), 0, Qt::AlignHCenter);
    auto *message = new QLabel(text, body);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("color: white; font-size: 13px; background: transparent;"));
    column->addWidget(message, 1);
    auto *row = new QHBoxLayout;
    column->addLayout(row);
    auto *box = new MorviDialogBox(body, 150, 360, QMargins(16, 16, 16, 16));
    box->setObjectName(QStringLiteral("confirmation_dialog"));
    DialogHost *host = DialogHost::open(window, box);
    QPointer<DialogHost> h(host);
    auto *cancel = new ClientButton(
        QStringLiteral("Cancel"),
        [h] {
            if (h)
                h->close(false);
        },
        QColor(0xFF3A3A3A), std::nullopt, std::nullopt, false, body);
    cancel->setObjectName(QStringLiteral("confirmation_dialog_cancel"));
    auto *ok = new ClientButton(
        QStringLiteral("Confirm"),
        [h] {
            if (h)
                h->close(true);
        },
        QColor(0xFF05D3FF), std::nullopt, std::nullopt, false, body);
    ok->setObjectName(QStringLiteral("confirmation_dialog_confirm"));
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    const auto choice = co_await awaitChoice<bool>(host->result());
    co_return choice.value_or(false);
}
}  // namespace

ModuleDialogServices &ModuleDialogServices::current()
{
    static ModuleDialogServices s = [] {
        ModuleDialogServices d;
        d.confirm = askPlainly;
        d.isPresetNameValid = &ModulePreset::isValidFileName;
        return d;
    }();
    return s;
}
