/*
 * Builds the form that names a module preset, checks the name while it is typed and waits for the
 * write without blocking. An edit runs nameChanged(), which updates the error line and, through
 * refresh(), the Save button; canSave() is the one condition behind both the button and save(). A
 * write goes from save() to awaitWrite() and, if it succeeds, to saved(), which sets the compare
 * baseline and then asks the owner to close. m_saving blocks a second save while one is pending.
 */
#include "feature/module/presentation/dialog/preset_save_dialog.h"

#include "async/detached.h"
#include "feature/module/application/module_compare_bloc.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"
#include "presentation_2/client_button.h"
#include "presentation_2/client_text_field.h"
#include "presentation_2/theme.h"
#include "presentation_2/widgets/close_dialog_button.h"
#include "presentation_2/widgets/title_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

PresetSaveDialog::PresetSaveDialog(ModuleRepositoryPtr module, ModuleCompareBloc &compareBloc, QWidget *parent)
    : QWidget(parent), m_module(std::move(module)), m_compare(compareBloc)
{
    setObjectName(QStringLiteral("preset_save_dialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QHBoxLayout;
    title->addWidget(new TitleText(QStringLiteral("Save Module Preset"), this), 1);
    title->addWidget(new CloseDialogButton(
        [this] {
            if (onClose)
                onClose();
        },
        20, this));
    column->addLayout(title);
    m_field = new ClientTextField(
        QStringLiteral("Module preset name"),
        [this](const QString &) {
            if (canSave())
                save();
        },
        this);
    m_field->setObjectName(QStringLiteral("preset_save_name_field"));
    QFont f = m_field->font();
    f.setPixelSize(14);
    m_field->setFont(f);
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    // Beside the button, so that the dialog keeps its size.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("preset_save_error"));
    m_error->setFont(theme::font::make(12));
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, QColor(theme::colour::markerAccent));
    m_error->setPalette(palette);
    m_error->hide();
    buttons->addWidget(m_error);
    buttons->addStretch(1);
    m_save = new ClientButton(QStringLiteral("Save"), {}, QColor(0xFF05D3FF), std::nullopt, std::nullopt, false, this);
    m_save->setObjectName(QStringLiteral("preset_save_button"));
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_field, &QLineEdit::textChanged, this, [this] { nameChanged(); });
    // Run once by hand, as no edit has happened yet: Save starts off for the empty name, and a
    // module without values says so at once. m_error and m_save must exist by now.
    nameChanged();
}

// The empty name is tested here because saveProblem() reports nothing for it: Save is off, but no
// error line accuses a user who has typed nothing.
bool PresetSaveDialog::canSave() const
{
    const QString text = m_field->text();
    // Taken as typed, spaces too; a name the store would refuse cannot be
    // saved, so no baseline is set for a preset that is never written.
    return !m_saving && !text.isEmpty() && saveProblem().isEmpty();
}

bool PresetSaveDialog::hasValues() const
{
    const RiveDataList boards = m_module->riveData();
    return boards && !boards->isEmpty();
}

QString PresetSaveDialog::saveProblem() const
{
    // A preset without values would load as nothing, and under a name in
    // use it would replace a good one.
    if (!hasValues())
        return noValuesText();
    const QString text = m_field->text();
    const auto &problem = ModuleDialogServices::current().presetNameProblem;
    // An empty name, or no installed name check, gives no problem. Missing values were tested
    // first, so their message shows whatever is typed.
    return text.isEmpty() || !problem ? QString() : problem(text);
}

void PresetSaveDialog::refresh()
{
    m_save->setOnPressed(canSave() ? std::function<void()>([this] { save(); }) : std::function<void()>());
}

void PresetSaveDialog::nameChanged()
{
    // A refused name says why where a failed write does; a name that is
    // fine again clears it.
    const QString problem = saveProblem();
    if (!problem.isEmpty()) {
        m_error->setText(problem);
        m_error->setToolTip(QString());
        m_error->show();
    } else if (m_showsProblem) {
        // Hides only a message that this method put up. After a failed write m_showsProblem is
        // false, so that text stays while good names are typed, until the next write starts.
        m_error->hide();
    }
    m_showsProblem = !problem.isEmpty();
    refresh();
}

void PresetSaveDialog::save()
{
    if (!canSave())
        return;
    ModulePreset preset;
    preset.fileName = m_field->text();
    preset.moduleDescription = m_module->modelDescription();
    preset.guid = m_module->modelGuid();
    if (auto boards = m_module->riveData())
        preset.controlData = *boards;
    const auto &save = ModuleDialogServices::current().savePreset;
    if (!save) {
        saved(preset);
        return;
    }
    // Set before refresh(), so that canSave() fails and the button loses its handler while the
    // write is pending.
    m_saving = true;
    m_error->hide();
    refresh();
    morvi::spawn(awaitWrite(this, save(preset), std::move(preset)), "PresetSaveDialog.save");
}

// The baseline and the closing wait for the file: a preset that was not
// written must not look saved.
QCoro::Task<> PresetSaveDialog::awaitWrite(QPointer<PresetSaveDialog> self, morvi::Completer<void> written, ModulePreset preset)
{
    QString failure;
    try {
        co_await written;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // The dialog can be destroyed during the wait. The guarded pointer is then null and the result
    // is dropped: no baseline is set and nothing is closed.
    if (!self)
        co_return;
    self->m_saving = false;
    if (failure.isEmpty()) {
        self->saved(preset);
        co_return;
    }
    self->m_error->setText(QStringLiteral("Could not save the preset"));
    self->m_error->setToolTip(failure);
    self->m_error->show();
    self->m_showsProblem = false;
    self->refresh();
}

void PresetSaveDialog::saved(const ModulePreset &preset)
{
    m_compare.add(ModuleComparePresetBaselineUpdated(preset));
    // Comes last, since the owner may destroy the dialog in this call.
    if (onClose)
        onClose();
}

void PresetSaveDialog::showEvent(QShowEvent *)
{
    // Focus is set one event-loop turn later, once the show has been handled. With the field as
    // context, the call is dropped if the field goes first.
    QTimer::singleShot(0, m_field, [f = m_field] { f->setFocus(Qt::OtherFocusReason); });
}
