/*
 * Builds the gang overview: a row of gang tiles, the list of all modules, and the buttons that act
 * on the selection. The widgets do not call each other; they listen to the gang bloc and the
 * selection bloc and redraw from the state. The buttons send the current selection to the gang
 * bloc, whose new state rebuilds the gang tiles. Opening a gang tile starts a dialog that uses the
 * same selection bloc, so the selection is cleared both before the dialog opens and after it is
 * destroyed.
 */
#include "feature/gang_2/presentation/gang_setup.h"

#include "feature/gang/domain/gang_color.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/gang_2/presentation/gang_module_list.h"
#include "feature/gang_2/presentation/single_gang_setup_widget.h"
#include "feature/module/domain/face_plate_images.h"
#include "feature/widgets/labeled_container.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "presentation_2/client_button.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/theme.h"
#include "presentation_2/widgets/gang/gang_item.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
constexpr int kButtonGap = 8;
constexpr int kColumnBottom = 115;

// The scroll area takes ownership of the child. Both style rules are needed: one clears the area
// itself, the other the viewport's child, which would otherwise paint its own background.
QScrollArea *scrolling(QWidget *child, Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(horizontal);
    area->setVerticalScrollBarPolicy(vertical);
    area->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->setWidget(child);
    return area;
}
}  // namespace

GangOptions::GangOptions(GangScope scope, Position position, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("gang_options"));
    const QColor bg = QColor::fromRgba(theme::colour::gangButtonBackground);
    const auto make = [&](const QString &text, const char *name) {
        auto *b = new ClientButton(text, {}, bg, std::nullopt, QMargins(4, 0, 4, 0), false, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(kButton);
        return b;
    };
    m_create = make(QStringLiteral("Create Gang"), "gang_create_button");
    m_ungang = make(QStringLiteral("Ungang Modules"), "gang_ungang_button");
    m_selectAll = make(QStringLiteral("Select All"), "gang_select_all_button");
    // The two layouts run in opposite order: Create Gang is last in the row, at its right end, but
    // first in the column.
    if (position == Position::bottom) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kButtonGap);
        row->addStretch(1);
        row->addWidget(m_selectAll);
        row->addWidget(m_ungang);
        row->addWidget(m_create);
    } else {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kButtonGap);
        column->addStretch(1);
        column->addWidget(m_create);
        column->addWidget(m_ungang);
        column->addWidget(m_selectAll);
        column->addSpacing(kColumnBottom);
    }
    m_sub = m_scope.setupBloc.listen([this](const GangSetupState &) { follow(); });
    // The subscription is for later changes, so the buttons are set from the present state here.
    follow();
}

void GangOptions::follow()
{
    const GangSetupState &s = m_scope.setupBloc.state();
    GangBloc *gangs = &m_scope.gangBloc;
    GangSetupBloc *setup = &m_scope.setupBloc;
    // A gang takes two modules, so with one selected there is no handler, while ungang below needs
    // just one. Both arms are spelled as std::function because the conditional operator needs a
    // common type. The lambda reads the selection when pressed, not when it was made.
    m_create->setOnPressed(s.selectedSerialNumbers.size() >= 2 ? std::function<void()>([gangs, setup] {
        gangs->createGang(setup->state().selectedGuid, setup->state().selectedSerialNumbers);
    })
                                                               : std::function<void()>());
    m_ungang->setOnPressed(!s.selectedSerialNumbers.isEmpty()
                               ? std::function<void()>([gangs, setup] { gangs->ungangModules(setup->state().selectedSerialNumbers); })
                               : std::function<void()>());
    // Does not depend on the selection, so the button keeps a handler in every state.
    m_selectAll->setOnPressed([setup] { setup->selectAll(); });
}

EmptyGangs::EmptyGangs(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("empty_gangs"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *text = gangEmptyNote(QStringLiteral("No gangs created yet. \nSelect modules below to create one."), this);
    text->setObjectName(QStringLiteral("empty_gangs_text"));
    column->addWidget(text);
}

GangItemList::GangItemList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gang_item_list"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_empty = new EmptyGangs(this);
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("gang_item_row"));
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(10);
    // This stretch stays the last item of the row; setItems inserts the tiles in front of it,
    // which packs them to the left.
    m_rowLayout->addStretch(1);
    auto *area = scrolling(m_row, Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff, this);
    area->setObjectName(QStringLiteral("gang_item_scroll"));
    // A throwaway tile is built to measure the height, so the area has its size before any gang
    // exists.
    area->setFixedHeight(GangItem(QImage(), 0, 1, QString(), {}).sizeHint().height() + 12);
    stack->addWidget(m_empty);
    stack->addWidget(area);
    setItems({});
}

void GangItemList::setItems(QList<GangItem *> items)
{
    // The list owns its tiles: the old ones are deleted here, which also takes them out of the
    // layout, and the new ones are handed over by the caller.
    qDeleteAll(m_items);
    m_items = std::move(items);
    for (int i = 0; i < m_items.size(); ++i) {
        m_items[i]->setParent(m_row);
        // Inserting at i keeps the order given and leaves the stretch at the end.
        m_rowLayout->insertWidget(i, m_items[i]);
        m_items[i]->show();
    }
    const bool empty = m_items.isEmpty();
    m_empty->setVisible(empty);
    // The scroll area is found by the object name set in the constructor; the two names must stay
    // equal, as the result is used without a null test.
    findChild<QScrollArea *>(QStringLiteral("gang_item_scroll"))->setVisible(!empty);
}

GangSetupGangsSection::GangSetupGangsSection(GangScope scope, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("gang_setup_gangs_section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PanelHeaderText(QStringLiteral("Gangs"), this));
    m_list = new GangItemList(this);
    column->addWidget(m_list);
    m_sub = m_scope.gangBloc.listen([this](const GangState &) { rebuild(); });
    rebuild();
}

void GangSetupGangsSection::rebuild()
{
    // A copy, since the sort must not reorder the bloc's own list.
    QList<Gang> gangs = m_scope.gangBloc.state().gangs;
    // Stable, so gangs with equal creation times keep the order of the state and their numbers do
    // not swap between rebuilds.
    std::stable_sort(gangs.begin(), gangs.end(), [](const Gang &a, const Gang &b) { return a.createdAt < b.createdAt; });
    QList<GangItem *> items;
    for (int i = 0; i < gangs.size(); ++i) {
        const Gang &g = gangs[i];
        const auto color = GangColor::fromId(g.data.gangColorId);
        // A gang without a tile keeps its place in the numbering.
        if (!g.isActive() || !color)
            continue;
        // By id and colour: every gang of the model has the id.
        const GangKey key = g.key();
        // The number is the position in the sorted list, not a count of tiles: with three gangs of
        // which the second is inactive, the tiles are numbered 1 and 3.
        items << new GangItem(face_plate_images::image(g.faceplate), color->color, i + 1, gangTypeDisplayName(g.data.type),
                              [this, key] { openGang(key); });
    }
    m_list->setItems(items);
}

void GangSetupGangsSection::openGang(const GangKey &gang)
{
    // Modules picked in the main list would otherwise count as selected in the dialog, where its
    // buttons would act on them.
    m_scope.setupBloc.deselectAll();
    QWidget *window = this->window();
    // The close action has to be made before the dialog it closes. It shares this holder, which is
    // filled once the dialog is open, and the QPointer inside turns null when the dialog is
    // destroyed.
    auto holder = std::make_shared<QPointer<DialogHost>>();
    // The close action waits for the current frame, and only while shown.
    // The section may be gone before the dialog closes (its panel deleted).
    QPointer<QObject> self(this);
    auto *content = new SingleGangSetupWidget(m_scope, gang, [self, holder] {
        QPointer<DialogHost> h = *holder;
        if (!self) {
            // With the section gone there is no object to tie the timer to, so the dialog is
            // closed at once.
            if (h)
                h->close();
            return;
        }
        // Lets the click handler that asked for the close return first. The dialog may be
        // destroyed in the meantime, so the pointer is tested again when the timer fires.
        QTimer::singleShot(0, self.data(), [h] {
            if (h)
                h->close();
        });
    });
    // The left and right margins of 16 each are the 32 that SingleGangSetupWidget takes off its
    // own width.
    auto *box = new MorviDialogBox(content, SingleGangSetupWidget::kHeight, SingleGangSetupWidget::kWidth, QMargins(16, 12, 16, 16));
    box->setObjectName(QStringLiteral("single_gang_setup_dialog"));
    m_dialog = DialogHost::open(window, box);
    *holder = m_dialog;
    GangSetupBloc *setup = &m_scope.setupBloc;
    // Tied to destruction, so it covers each way the dialog can end, not just the close button.
    // With this section as context, the connection ends if the section goes first.
    connect(m_dialog, &QObject::destroyed, this, [setup] { setup->deselectAll(); });
}

GangSetup::GangSetup(GangScope scope, Position position, QWidget *parent) : QWidget(parent)
{
    setObjectName(position == Position::bottom ? QStringLiteral("gang_setup_bottom") : QStringLiteral("gang_setup"));
    m_section = new GangSetupGangsSection(scope, this);
    // Made without a parent; the scroll area adopts it below.
    m_modules = new GangModuleList(scope);
    m_options = new GangOptions(scope, position, this);
    // Has no parent widget yet. The addLayout call in either branch below takes it in and gives
    // its widgets their parent.
    auto *main = new QVBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(10);
    main->addWidget(m_section);
    main->addWidget(new PanelHeaderText(QStringLiteral("All Modules"), this));
    auto *area = scrolling(m_modules, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded, this);
    area->setObjectName(QStringLiteral("gang_module_scroll"));
    // The stretch of 1 gives the spare height to the module list, while the gangs section keeps
    // the height it asks for.
    main->addWidget(new CustomScrollBar(area, Qt::Vertical, false, true), 1);
    if (position == Position::bottom) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kButtonGap);
        column->addLayout(main, 1);
        column->addWidget(m_options);
    } else {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addLayout(main, 1);
        row->addWidget(m_options);
    }
}

GangPanel::GangPanel(GangScope scope, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gang_panel"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 5);
    // The panel fixes the position to left, so the buttons stand in a column beside the lists.
    m_setup = new GangSetup(scope, Position::left, this);
    l->addWidget(m_setup);
}
