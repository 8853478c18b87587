/*
 * Builds the Load Module Preset dialog and carries out its two actions. The outer widget holds the
 * inputs and replaces the whole desktop form when they change; inside that form the list, the
 * previews and the buttons share one preset list bloc. A selection in the bloc arms the buttons
 * with the chosen preset. Loading hands its control data to the caller and closes the dialog,
 * while pasting hides the dialog until the paste dialog has gone.
 */
#include "feature/preset/presentation/preset_dialog.h"

#include "feature/module/application/module_compare_bloc.h"
#include "feature/preset/presentation/preset_module_list.h"
#include "feature/preset/presentation/preset_module_previews.h"
#include "feature/preset/presentation/preset_paste_multiple.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "presentation_2/client_button.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/widgets/close_dialog_button.h"
#include "presentation_2/widgets/title_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const QColor kButton(0xFF05D3FF);
}

PresetActionButtons::PresetActionButtons(ModulePresetListBloc &list, GUID guid, std::function<void(ModulePresetPtr)> onLoad,
                                         std::function<void(ModulePresetPtr)> onPasteMultiple, QWidget *parent)
    : QWidget(parent), m_guid(std::move(guid)), m_onLoad(std::move(onLoad)), m_onPasteMultiple(std::move(onPasteMultiple))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    m_load = new ClientButton(QStringLiteral("Load Preset"), {}, kButton, std::nullopt, std::nullopt, false, this);
    m_load->setObjectName(QStringLiteral("preset_load_button"));
    m_paste = new ClientButton(QStringLiteral("Paste to Multiple Modules"), {}, kButton, std::nullopt, std::nullopt, false, this);
    m_paste->setObjectName(QStringLiteral("preset_paste_multiple_button"));
    row->addWidget(m_load);
    row->addWidget(m_paste);
    m_subscription = list.listen([this](const ModulePresetListState &s) { refresh(s); });
    // Sets the buttons for the state that already stands, so a preset selected earlier can be used
    // at once.
    refresh(list.state());
}

PresetActionButtons::~PresetActionButtons()
{
    // The listener captures this and touches both buttons, so it is cancelled before the members
    // and child widgets are destroyed.
    m_subscription.cancel();
}

void PresetActionButtons::refresh(const ModulePresetListState &state)
{
    const auto index = state.getSelectedPresetIndexForGuid(m_guid);
    // Clearing both actions also drops the preset they held, so a press can't act on a selection
    // that is gone.
    if (!index) {
        m_load->setOnPressed({});
        m_paste->setOnPressed({});
        return;
    }
    // The actions hold the preset itself, not its index, which may stand for another entry once
    // the list changes.
    const ModulePresetPtr preset = state.modulePresets[*index];
    m_load->setOnPressed([this, preset] { m_onLoad(preset); });
    m_paste->setOnPressed([this, preset] { m_onPasteMultiple(preset); });
}

PresetDialogDesktop::PresetDialogDesktop(PresetDialogInputs inputs, PresetDialogContext context, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_context(std::move(context))
{
    setObjectName(QStringLiteral("preset_dialog_desktop"));
    // The context must carry a preset list here; PresetDialog::open turns a null one away before
    // building anything.
    ModulePresetListBloc &list = *m_context.presetList;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(new TitleText(QStringLiteral("Load Module Preset"), this), 1);
    auto *close = new CloseDialogButton([this] { closeDialog(); }, 20, this);
    close->setObjectName(QStringLiteral("preset_dialog_close_button"));
    title->addWidget(close);
    column->addLayout(title);

    auto *body = new QHBoxLayout;
    body->setSpacing(20);
    body->addWidget(new PresetModuleListSection(list, m_inputs.guid, this));
    body->addWidget(new PresetModulePreviewsSection(m_inputs, list, this), 1);
    column->addLayout(body, 1);
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("preset_dialog_line"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #3A3A3A;"));
    column->addWidget(line);
    // The lambdas may capture this because the buttons are children of this widget and do not
    // outlive it.
    column->addWidget(new PresetActionButtons(
        list, m_inputs.guid, [this](ModulePresetPtr p) { load(p); }, [this](ModulePresetPtr p) { pasteMultiple(p); }, this));
}

void PresetDialogDesktop::setHiddenForPaste(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // Hiding the host takes away the whole dialog and not just this content; without a host the
    // widget hides itself.
    if (auto *host = DialogHost::of(this))
        host->setVisible(!hidden);
    else
        setVisible(!hidden);
}

void PresetDialogDesktop::closeDialog()
{
    if (auto *host = DialogHost::of(this))
        host->close();
}

void PresetDialogDesktop::load(const ModulePresetPtr &preset)
{
    // The load action and the compare bloc are both optional inputs, so each is tested on its own.
    // Closing comes last, after the last use of this widget's members.
    if (m_inputs.onLoad)
        m_inputs.onLoad(preset->controlData);
    if (m_inputs.compareBloc)
        m_inputs.compareBloc->add(ModuleComparePresetBaselineUpdated(*preset));
    closeDialog();
}

void PresetDialogDesktop::pasteMultiple(const ModulePresetPtr &preset)
{
    // The paste dialog opens over the host's parent and not over the host: the host is hidden
    // next, and in Qt a hidden parent hides its children as well.
    QWidget *over = DialogHost::of(this) ? DialogHost::of(this)->parentWidget() : window();
    setHiddenForPaste(true);
    DialogHost *paste = PresetPasteMultiple::open(over, preset, m_inputs, m_context);
    // Turns null when this widget is destroyed, so the callbacks below can tell whether it is
    // still there.
    QPointer<PresetDialogDesktop> self(this);
    if (auto *content = paste->content()->findChild<PresetPasteMultiple *>())
        content->onCloseAll = [self] {
            if (self)
                self->closeDialog();
        };
    // Shown again when the paste dialog closes, unless it closed us too.
    QObject::connect(paste, &QObject::destroyed, this, [self] {
        // After a close-all the host may be closing while this widget still exists; isClosing
        // picks out that case, so the dialog is not shown again on its way out.
        auto *host = self ? DialogHost::of(self) : nullptr;
        if (self && !(host && host->isClosing()))
            self->setHiddenForPaste(false);
    });
}

PresetDialog::PresetDialog(PresetDialogInputs inputs, PresetDialogContext context, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_context(std::move(context))
{
    setObjectName(QStringLiteral("preset_dialog"));
    // The layout must exist before rebuild() runs, which adds the desktop form through layout().
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void PresetDialog::setInputs(PresetDialogInputs inputs)
{
    // Inputs that differ only in onLoad count as equal, so the form stays and keeps the earlier
    // closure.
    if (inputs.sameAs(m_inputs))
        return;
    m_inputs = std::move(inputs);
    rebuild();
}

void PresetDialog::rebuild()
{
    // Read before the old form is deleted, because a new form starts with the flag unset; a
    // rebuild during a paste then leaves the dialog hidden. On the first call there is no form
    // yet, and deleting null does nothing.
    const bool hidden = m_desktop && m_desktop->isHiddenForPaste();
    delete m_desktop;
    m_desktop = new PresetDialogDesktop(m_inputs, m_context, this);
    layout()->addWidget(m_desktop);
    if (hidden)
        m_desktop->setHiddenForPaste(true);
}

DialogHost *PresetDialog::open(QWidget *window, PresetDialogInputs inputs, PresetDialogContext context)
{
    // Callers must be ready for null, which means that no dialog was opened.
    if (!context.presetList)
        return nullptr;
    // The new dialog's search field is empty: so is the filter.
    context.presetList->add(ModulePresetListSearchChanged(QString()));
    auto *dialog = new PresetDialog(std::move(inputs), context);
    auto *box = new MorviDialogBox(dialog, PresetDialogDesktop::dialogHeight, PresetDialogDesktop::dialogWidth, QMargins(16, 12, 16, 12));
    box->setObjectName(QStringLiteral("preset_dialog_box"));
    DialogOptions options;
    options.barrier = QColor(Qt::transparent);
    return DialogHost::open(window, box, options);
}
