/*
 * Shows the presets of one model as rows to tap, with a search field and a delete button above
 * them. The widgets keep neither selection nor filter themselves: taps and search text go to the
 * shared preset list bloc as events, and its states come back to rebuild the rows and to rearm the
 * delete button. The list and the column around it listen separately, and each cancels its own
 * subscription when destroyed.
 */
#include "feature/preset/presentation/preset_module_list.h"

#include "async/detached.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/search_text_field.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// A row's name and selected flag are fixed at construction; a new selection shows because the list
// replaces its rows on a state change.
class PresetRow : public QWidget {
public:
    PresetRow(QString name, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_name(std::move(name)), m_selected(selected), m_onTap(std::move(onTap))
    {
        setFixedHeight(PresetModuleDialogList::rowHeight);
        setCursor(Qt::PointingHandCursor);
        // The full name, since the painted one may be cut short.
        setToolTip(m_name);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF05D3FF).darker(250));
            p.drawRoundedRect(QRectF(rect()), 3, 3);
        }
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(m_selected ? QColor(0xFF3FDFFF) : QColor(Qt::white));
        // Leaves 8 pixels free on either side: a row 200 wide has 184 for the name, and a longer
        // one ends in an ellipsis.
        const QRect text = rect().adjusted(8, 0, -8, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(m_name, Qt::ElideRight, text.width()));
    }
    // Accepting the press keeps it from passing on to the parent and makes this row the one that
    // receives the release.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        // A tap counts on release and only inside the row, so dragging off it before letting go
        // cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    QString m_name;
    bool m_selected;
    std::function<void()> m_onTap;
};
}  // namespace

PresetModuleDialogList::PresetModuleDialogList(ModulePresetListBloc &bloc, GUID guid, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_guid(std::move(guid))
{
    setObjectName(QStringLiteral("preset_list"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // Pushes the rows to the top. It must stay the last item, as rebuild() counts on it.
    m_rows->addStretch(1);
    m_subscription = m_bloc.listen([this](const ModulePresetListState &s) { rebuild(s); });
    rebuild(m_bloc.state());
}

PresetModuleDialogList::~PresetModuleDialogList()
{
    m_subscription.cancel();
}

void PresetModuleDialogList::rebuild(const ModulePresetListState &state)
{
    // Stops at one item, the stretch: with three rows the count goes from 4 to 1. takeAt() hands
    // the layout item over to the caller, so the widget and its item are both deleted here.
    while (m_rows->count() > 1) {
        auto *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Empty when nothing is selected; an empty optional equals no index, so no row is then drawn
    // as selected.
    const auto selected = state.getSelectedPresetIndexForGuid(m_guid);
    int at = 0;
    for (const auto &preset : state.filteredPresets()) {
        if (preset->guid != m_guid)
            continue;
        // The index counts in the full list, not the filtered one, because selection uses that
        // numbering. If the filter leaves only the third of three presets, its row stands at
        // position 0 but selects index 2.
        const int index = int(state.modulePresets.indexOf(preset));
        auto *row = new PresetRow(
            preset->fileName, selected == index, [this, index] { m_bloc.add(ModulePresetListSelect(m_guid, index)); }, this);
        row->setObjectName(QStringLiteral("preset_row_%1").arg(index));
        // The position grows only for rows really made, so skipped presets of other models leave
        // no gap and each row lands before the stretch.
        m_rows->insertWidget(at++, row);
    }
}

PresetModuleListDesktop::PresetModuleListDesktop(ModulePresetListBloc &bloc, GUID guid, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_guid(std::move(guid))
{
    setObjectName(QStringLiteral("preset_list_column"));
    setFixedWidth(columnWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_search = new MorviSearchBar(
        196, [this](const QString &text) { m_bloc.add(ModulePresetListSearchChanged(text)); }, {}, 28, this);
    m_search->setObjectName(QStringLiteral("preset_search_field"));
    top->addWidget(m_search);
    top->addStretch(1);
    SvgIconButtonSettings st;
    st.file = SvgFile::deleteIcon;
    st.width = 24;
    st.height = 24;
    st.tooltip = QStringLiteral("Delete Preset");
    m_delete = new SvgIconButton(st, this);
    m_delete->setObjectName(QStringLiteral("preset_delete_button"));
    top->addWidget(m_delete);
    column->addLayout(top);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("preset_list_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, so long names are shortened instead of running out
    // sideways, where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Needs no parent here, as the scroll area takes ownership of its widget.
    scroll->setWidget(new PresetModuleDialogList(m_bloc, m_guid));
    column->addWidget(new CustomScrollBar(scroll, Qt::Vertical, false, true), 1);

    m_subscription = m_bloc.listen([this](const ModulePresetListState &s) { refresh(s); });
    refresh(m_bloc.state());
}

PresetModuleListDesktop::~PresetModuleListDesktop()
{
    m_subscription.cancel();
}

void PresetModuleListDesktop::refresh(const ModulePresetListState &state)
{
    const auto index = state.getSelectedPresetIndexForGuid(m_guid);
    // Without a selection the button loses its action, and with it the preset it held.
    if (!index) {
        m_delete->setOnPressed({});
        return;
    }
    // Deletes without asking, the file the selected preset was read from.
    ModulePresetPtr preset = state.modulePresets[*index];
    // The action captures the bloc and the preset but not this widget, so a deletion under way
    // does not depend on the column still existing. The bloc has to outlive the button.
    ModulePresetListBloc *bloc = &m_bloc;
    m_delete->setOnPressed([bloc, preset] { morvi::spawn(bloc->deletePreset(preset), "PresetModuleListDesktop.delete"); });
}

PresetModuleListSection::PresetModuleListSection(ModulePresetListBloc &bloc, GUID guid, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preset_list_section"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new PresetModuleListDesktop(bloc, std::move(guid), this));
}
