/*
 * Builds the column that compares the module's current preset with the one selected in the list.
 * One shared preview bloc feeds the current preview and the part buttons of both titles, while the
 * selected preview gets a bloc of its own from the preset's data. List states arrive in refresh,
 * which replaces the selected block above the current one only when the selection really differs.
 * The previews hold a pointer to the shared bloc, so teardown deletes them before closing it.
 */
#include "feature/preset/presentation/preset_module_previews.h"

#include "feature/preset/presentation/preset_module_preview.h"
#include "presentation_2/custom_scroll_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// A small button that paints itself and holds only its text, callback and mark. A press does not
// change the mark: the owner sets it through setSelected once the bloc's state says so.
class PartButton : public QWidget {
public:
    PartButton(QString text, std::function<void()> onPress, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_onPress(std::move(onPress))
    {
        setFixedSize(44, 20);
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(bool s)
    {
        // An unchanged mark needs no repaint; refresh calls this on both buttons for every state.
        if (s == m_selected)
            return;
        m_selected = s;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? QColor(0xFF05D3FF) : QColor(0xFF2A2A2A));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(m_selected ? QColor(0xFF061011) : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Every button's press is accepted, so it does not travel on to the parent widget, though
        // only the left one runs the callback.
        e->accept();
        if (e->button() == Qt::LeftButton && m_onPress)
            m_onPress();
    }

private:
    QString m_text;
    std::function<void()> m_onPress;
    bool m_selected = false;
};
}  // namespace

PresetPreviewsSubtitle::PresetPreviewsSubtitle(QString title, bool isStereo, PresetModulePreviewBloc &shared, QWidget *parent)
    : QWidget(parent), m_shared(shared)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("preset_subtitle_text"));
    QFont f = label->font();
    f.setPixelSize(14);
    f.setBold(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    row->addWidget(label);
    row->addStretch(1);
    if (isStereo) {
        // Part 0 is left and part 1 is right. The press only sends an event; the highlight follows
        // when the new state comes back through refresh.
        auto *left = new PartButton(
            QStringLiteral("Left"), [this] { m_shared.add(PresetModulePreviewSelectIndex(0)); }, this);
        left->setObjectName(QStringLiteral("preset_part_left_button"));
        auto *divider = new QWidget(this);
        divider->setFixedSize(1, 14);
        divider->setStyleSheet(QStringLiteral("background: #5A5A5A;"));
        auto *right = new PartButton(
            QStringLiteral("Right"), [this] { m_shared.add(PresetModulePreviewSelectIndex(1)); }, this);
        right->setObjectName(QStringLiteral("preset_part_right_button"));
        row->addWidget(left);
        row->addWidget(divider);
        row->addWidget(right);
        // The position in this list is the part index that refresh compares, so left must stay
        // first.
        m_parts = {left, right};
        m_subscription = m_shared.listen([this](const PresetModulePreviewState &s) { refresh(s.monoPartIndex); });
        // The listener covers later states; this call marks the part that is chosen already.
        refresh(m_shared.state().monoPartIndex);
    }
    setFixedHeight(22);
}

PresetPreviewsSubtitle::~PresetPreviewsSubtitle()
{
    m_subscription.cancel();
}

void PresetPreviewsSubtitle::refresh(int part)
{
    // The cast holds because the constructor puts only PartButton objects in m_parts. With part 1,
    // the button at 0 is cleared and the one at 1 marked.
    for (int i = 0; i < m_parts.size(); ++i)
        static_cast<PartButton *>(m_parts[i])->setSelected(i == part);
}

PresetModulePreviewsDesktop::PresetModulePreviewsDesktop(const PresetDialogInputs &inputs, ModulePresetListBloc &list, QWidget *parent)
    : QWidget(parent), m_inputs(inputs), m_list(list)
{
    setObjectName(QStringLiteral("preset_previews"));
    // Made before the titles and previews, which take a reference or pointer to it in their
    // constructors.
    m_shared = std::make_unique<PresetModulePreviewBloc>(inputs.controlValues, inputs.artboardIndex, inputs.controlData,
                                                         inputs.boardRiveFile);
    m_shared->add(PresetModulePreviewInitialize());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("preset_previews_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *current = new QWidget(body);
    auto *cl = new QVBoxLayout(current);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(6);
    auto *currentTitle = new PresetPreviewsSubtitle(QStringLiteral("Current Preset"), inputs.isStereo, *m_shared, current);
    currentTitle->setObjectName(QStringLiteral("preset_subtitle_current"));
    cl->addWidget(currentTitle);
    // The inputs are empty because this preview works on the shared bloc, which already has the
    // board file, control data and live values.
    auto *currentPreview = new PresetModulePreview(previewWidth, previewHeight, {}, m_shared.get(), inputs.label, current);
    currentPreview->setObjectName(QStringLiteral("preset_current_preview"));
    cl->addWidget(currentPreview);
    m_column->addWidget(current);
    // Takes up the spare height, so the blocks stay at the top of the scroll area.
    m_column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(new CustomScrollBar(scroll, Qt::Vertical, false, true));

    m_subscription = m_list.listen([this](const ModulePresetListState &s) { refresh(s); });
    // Builds the selected block at once if the list already has a selection for this module.
    refresh(m_list.state());
}

PresetModulePreviewsDesktop::~PresetModulePreviewsDesktop()
{
    m_subscription.cancel();
    // The previews read the shared bloc: they go before it.
    delete m_selectedBlock;
    m_selectedBlock = nullptr;
    // Left to the QWidget base destructor, the previews would go only after m_shared, a member,
    // was destroyed. findChildren returns a separate list, so deleting while walking it does not
    // disturb the loop.
    for (auto *child : findChildren<PresetModulePreview *>())
        delete child;
    m_shared->close();
}

void PresetModulePreviewsDesktop::refresh(const ModulePresetListState &state)
{
    // The index counts in the whole modulePresets list and is empty when nothing is selected for
    // this module. The preset is compared along with it, because after a change in the list the
    // same index, say 2, can hold another preset. With no selection at the first call both values
    // equal the initial members and no block is made.
    const auto index = state.getSelectedPresetIndexForGuid(m_inputs.guid);
    const ModulePresetPtr preset = index ? state.modulePresets[*index] : nullptr;
    // A new preview (with its own bloc) whenever the selected index changes.
    if (index == m_selectedIndex && preset == m_selectedPreset)
        return;
    m_selectedIndex = index;
    m_selectedPreset = preset;
    // Deleting the block also takes it out of the column layout and destroys its title and
    // preview, whose own bloc is closed with it.
    delete m_selectedBlock;
    m_selectedBlock = nullptr;
    if (!preset)
        return;
    // Has no parent yet; inserting it into the column below gives it one.
    m_selectedBlock = new QWidget;
    m_selectedBlock->setObjectName(QStringLiteral("preset_selected_block"));
    auto *l = new QVBoxLayout(m_selectedBlock);
    l->setContentsMargins(0, 0, 0, 20);
    l->setSpacing(6);
    // Both titles use the shared bloc, so a part chosen on either is marked on both.
    auto *title = new PresetPreviewsSubtitle(QStringLiteral("Selected Preset"), m_inputs.isStereo, *m_shared, m_selectedBlock);
    title->setObjectName(QStringLiteral("preset_subtitle_selected"));
    l->addWidget(title);
    // The null stream means no live values: the preview starts from the control data stored in the
    // preset.
    PresetModulePreview::Inputs in{m_inputs.boardRiveFile, m_inputs.artboardIndex, preset->controlData, nullptr};
    auto *preview = new PresetModulePreview(previewWidth, previewHeight, in, nullptr, std::nullopt, m_selectedBlock);
    preview->setObjectName(QStringLiteral("preset_selected_preview"));
    l->addWidget(preview);
    // Position 0 puts the block above the current preset, whatever the column holds already.
    m_column->insertWidget(0, m_selectedBlock);
}

// Only wraps the previews column in a margin-free layout under its own object name; the column
// does all the work and belongs to this widget.
PresetModulePreviewsSection::PresetModulePreviewsSection(const PresetDialogInputs &inputs, ModulePresetListBloc &list, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("preset_previews_section"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new PresetModulePreviewsDesktop(inputs, list, this));
}
