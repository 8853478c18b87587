/*
 * Builds the dialog that pastes one preset's control data to several modules. The paste bloc holds
 * the modules and their marks; its states reach refresh, which either updates the marks or
 * rebuilds the tiles, and taps and buttons go back to it as events. Each tile reads a ModuleBloc
 * owned here, so tiles are always removed before those blocs are closed. Pasting and closing
 * depend on the order of posted work: the paste event first, then closing the dialog, then closing
 * the paste bloc.
 */
#include "feature/preset/presentation/preset_paste_multiple.h"

#include "async/dispatcher.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/preset/presentation/preset_module_preview.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "presentation_2/client_button.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/module_repository_selection.h"
#include "presentation_2/widgets/close_dialog_button.h"
#include "presentation_2/widgets/title_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QColor kPasteButton(0xFF05D3FF);
}

// The leading stretch pushes both buttons to the right edge. The buttons know nothing of the bloc;
// the dialog passes in what they do.
PresetPasteMultipleActionButtons::PresetPasteMultipleActionButtons(std::function<void()> onSelectAll, std::function<void()> onPaste,
                                                                   QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    auto *all = new ClientButton(QStringLiteral("Select All"), std::move(onSelectAll), kPasteButton, std::nullopt, std::nullopt, false,
                                 this);
    all->setObjectName(QStringLiteral("preset_paste_select_all_button"));
    auto *paste = new ClientButton(QStringLiteral("Paste Current Configuration"), std::move(onPaste), kPasteButton, std::nullopt,
                                   std::nullopt, false, this);
    paste->setObjectName(QStringLiteral("preset_paste_execute_button"));
    row->addWidget(all);
    row->addWidget(paste);
}

PresetPasteMultiple::PresetPasteMultiple(ModulePresetPtr preset, const PresetDialogInputs &inputs, const PresetDialogContext &context,
                                         PresetMultiPasteBloc::Apply apply, QWidget *parent)
    : QWidget(parent), m_preset(std::move(preset))
{
    setObjectName(QStringLiteral("preset_paste_dialog"));
    // Without a stream in the context the dialog's own broadcast is used, on which nothing is sent
    // here, so the bloc gets a stream either way.
    auto &stream = context.moduleListStream ? *context.moduleListStream : m_noModuleList;
    // The preset parameter was moved from in the initializer list, so m_preset is read here. A
    // context without a modules function gives an empty list.
    m_bloc = std::make_shared<PresetMultiPasteBloc>(context.modules ? context.modules() : QList<ModuleRepositoryPtr>{}, m_preset->guid,
                                                    stream, m_preset->controlData, inputs.sourceDeviceUrl, std::move(apply));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(new TitleText(QStringLiteral("Paste to Multiple Modules"), this), 1);
    auto *closeButton = new CloseDialogButton([this] { close(); }, 20, this);
    closeButton->setObjectName(QStringLiteral("preset_paste_close_button"));
    title->addWidget(closeButton);
    column->addLayout(title);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("preset_paste_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    PresetModulePreview::Inputs in{inputs.boardRiveFile, 0, m_preset->controlData, nullptr};
    auto *preview = new PresetModulePreview(573, 348, in, nullptr, std::nullopt, body);
    preview->setObjectName(QStringLiteral("preset_paste_preview"));
    bl->addWidget(preview);
    bl->addSpacing(20);
    auto *all = new QLabel(QStringLiteral("All Modules"), body);
    QFont f = all->font();
    f.setPixelSize(14);
    f.setBold(true);
    all->setFont(f);
    all->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    bl->addWidget(all);
    bl->addSpacing(10);
    // Must exist before the first refresh at the end of the constructor, which already hands it
    // tiles or marks.
    m_selection = new ModuleRepositorySelection(body);
    bl->addWidget(m_selection);
    bl->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(new CustomScrollBar(scroll, Qt::Vertical, false, true), 1);
    column->addWidget(new PresetPasteMultipleActionButtons([this] { m_bloc->add(PresetMultiPasteSelectAll()); },
                                                           [this] { pasteCurrentConfiguration(); }, this));

    m_subscription = m_bloc->listen([this](const PresetMultiPasteState &s) { refresh(s); });
    refresh(m_bloc->state());
}

PresetPasteMultiple::~PresetPasteMultiple()
{
    // Stops states first, so that refresh cannot rebuild tiles during teardown; then the tiles go,
    // then the blocs they read. The paste bloc comes last: the posted function holds a shared
    // pointer that keeps it alive after the dialog is gone.
    m_subscription.cancel();
    m_selection->setTiles({}, {});
    for (auto &b : m_tileBlocs)
        b->close();
    // Events sent just before the dialog went (a paste) still run: the
    // holder closes behind them.
    morvi::post([bloc = m_bloc] { bloc->close(); });
}

void PresetPasteMultiple::refresh(const PresetMultiPasteState &state)
{
    // Splits the state's pairs into two lists with matching positions: marks[i] belongs to
    // modules[i].
    QList<ModuleRepositoryPtr> modules;
    QList<bool> marks;
    for (const auto &e : state.modules) {
        modules << e.first;
        marks << e.second;
    }
    // The same modules in the same order means only marks can differ, so the tiles stay. A tap
    // that toggles one of five modules therefore rebuilds nothing; an added, removed or moved
    // module takes the full path below.
    if (modules == m_tileModules) {
        m_selection->setMarks(marks);
        return;
    }
    // The tiles go before their blocs.
    m_selection->setTiles({}, {});
    for (auto &b : m_tileBlocs)
        b->close();
    m_tileBlocs.clear();
    // Remembered for the comparison above at the next state.
    m_tileModules = modules;
    QList<QWidget *> tiles;
    for (qsizetype i = 0; i < modules.size(); ++i) {
        const ModuleRepositoryPtr module = modules[i];
        // The vector holds pointers, so a bloc keeps its address when the vector grows and the
        // reference given to its tile stays valid.
        m_tileBlocs.push_back(std::make_unique<ModuleBloc>(module));
        auto *cell = new QWidget;
        cell->setObjectName(QStringLiteral("preset_paste_module_tile_%1").arg(i));
        auto *cl = new QVBoxLayout(cell);
        cl->setContentsMargins(0, 0, 0, 4);
        cl->setSpacing(2);
        ModuleWidgetOptions o;
        o.slotNumber = module->slotNumber();
        // The host index counts from 0 and the tile shows it from 1: index 0 becomes host 1.
        o.hostNumber = module->stateData().hostIndex + 1;
        // A tap here toggles the module's mark instead of opening its dialog.
        o.opensModuleDialog = false;
        // The callback holds the dialog weakly and the module by value, so it does nothing once
        // the dialog is gone and does not depend on the loop's variables.
        QPointer<PresetPasteMultiple> self(this);
        o.onTap = [self, module] {
            if (self)
                self->m_bloc->add(PresetMultiPasteToggleModule(module));
        };
        auto *tile = new ModuleWidget(*m_tileBlocs.back(), o, cell);
        cl->addWidget(tile);
        auto *address = new QLabel(module->address(), cell);
        address->setObjectName(QStringLiteral("preset_paste_module_address"));
        address->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 10px; background: transparent;"));
        cl->addWidget(address, 0, Qt::AlignHCenter);
        cell->adjustSize();
        // The cell has no parent here; it is handed over to the selection widget with the others
        // in setTiles.
        tiles << cell;
    }
    m_selection->setTiles(tiles, marks);
}

void PresetPasteMultiple::pasteCurrentConfiguration()
{
    // Queued before the closing posted below; swapping the two could close the dialog ahead of its
    // paste.
    m_bloc->add(PresetMultiPasteExecute());
    // Read now: the module list may change before the closing runs.
    const bool closeAll = m_bloc->listsSourceModule();
    // The dialog may be closed by other means before the posted function runs; the pointer is then
    // null and nothing more happens.
    QPointer<PresetPasteMultiple> self(this);
    // Behind the paste event, so the paste runs first.
    morvi::post([self, closeAll] {
        if (!self)
            return;
        // Copied out because close() may destroy this dialog and its onCloseAll member, while the
        // copy can still be called afterwards. An unset callback is skipped.
        auto all = self->onCloseAll;
        self->close();
        if (closeAll && all)
            all();
    });
}

void PresetPasteMultiple::close()
{
    // Does nothing when the widget is not inside a dialog host.
    if (auto *host = DialogHost::of(this))
        host->close();
}

DialogHost *PresetPasteMultiple::open(QWidget *window, ModulePresetPtr preset, const PresetDialogInputs &inputs,
                                      const PresetDialogContext &context)
{
    // Apply keeps its empty default here. The dialog is created without a parent and passed to the
    // box, which takes the height before the width.
    auto *paste = new PresetPasteMultiple(std::move(preset), inputs, context);
    auto *box = new MorviDialogBox(paste, dialogHeight, dialogWidth, QMargins(8, 12, 9, 12));
    box->setObjectName(QStringLiteral("preset_paste_dialog_box"));
    DialogOptions options;
    // A transparent barrier leaves the dialog underneath visible without dimming it.
    options.barrier = QColor(Qt::transparent);
    return DialogHost::open(window, box, options);
}
