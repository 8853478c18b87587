/*
 * Builds the bottom panel: a bar of tabs and actions above one page that follows the selected tab.
 * A click on a title only adds an event to the PanelBloc; the bar and the area each listen to that
 * bloc and update themselves from the state it emits, so neither calls the other. Panel makes the
 * search field once and shares it: the bar shows it, and the library page reads its line edit.
 * Pages are deleted and made anew on a tab change, while the field and its text live as long as
 * the panel.
 */
#include "feature/panel/presentation/panel.h"

#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/panel/application/panel_bloc.h"
#include "feature/panel/presentation/module_library.h"
#include "feature/setup/presentation/setup_page.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/search_text_field.h"
#include "presentation_2/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The gap is part of each title but the last, on its right side, so a click in the gap still
// counts for the title left of it.
constexpr int tabGap = 16;
constexpr int tabInset = 4;
QFont tabFont()
{
    return theme::font::make(12);
}
}  // namespace

// ---- tab titles

PanelBarTabTitle::PanelBarTabTitle(QString text, bool isLast, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_isLast(isLast), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void PanelBarTabTitle::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Selection wins over hover: a selected title stays fully opaque whether or not the pointer is on
// it.
QColor PanelBarTabTitle::textColour() const
{
    QColor c(Qt::white);
    if (!m_selected)
        c.setAlphaF(m_hovered ? 0.7 : 0.3);
    return c;
}

// A text 40 wide and 15 high gives 40 + 2 * 4 + 16 = 64 by 15 + 2 * 4 = 23, or 48 by 23 for the
// last title. The constructor fixes the size from this once, so text or font changes made later
// would need a new setFixedSize.
QSize PanelBarTabTitle::sizeHint() const
{
    const QFontMetrics fm(tabFont());
    return {fm.horizontalAdvance(m_text) + 2 * tabInset + (m_isLast ? 0 : tabGap), fm.height() + 2 * tabInset};
}

void PanelBarTabTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(tabFont());
    p.setPen(textColour());
    // The trailing gap is left out of the box; otherwise the text would sit 8 pixels right of its
    // centre.
    const QRect box(0, 0, width() - (m_isLast ? 0 : tabGap), height());
    p.drawText(box, Qt::AlignCenter, m_text);
}

void PanelBarTabTitle::enterEvent(QEnterEvent *)
{
    if (m_hovered)
        return;
    m_hovered = true;
    update();
}

void PanelBarTabTitle::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// The tap counts on release, and only inside the title, so pressing and then dragging off cancels
// it.
void PanelBarTabTitle::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

PanelBarTabs::PanelBarTabs(PanelBloc &bloc, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The order here must match the numeric values of PanelViewType, since setViewType compares a
    // title's index with the enum value. The loop below also takes the count 3 and the last index
    // 2 as fixed, so a new tab changes those too.
    const struct {
        const char *text;
        PanelViewType type;
        const char *key;
    } tabs[] = {{"Library", PanelViewType::moduleLibrary, libraryKey},
                {"Setup", PanelViewType::setup, setupKey},
                {"Gangs", PanelViewType::gang, gangsKey}};
    for (int i = 0; i < 3; ++i) {
        const auto type = tabs[i].type;
        // The bloc is captured by reference and must outlive the titles; the type is copied
        // because the loop variable is gone by the time of a tap.
        auto *title = new PanelBarTabTitle(QString::fromLatin1(tabs[i].text), i == 2,
                                           [&bloc, type] { bloc.add(PanelViewTypeChanged(type)); });
        title->setObjectName(QString::fromLatin1(tabs[i].key));
        row->addWidget(title, 0, Qt::AlignVCenter);
        m_titles << title;
    }
    setViewType(bloc.state().viewType);
}

void PanelBarTabs::setViewType(PanelViewType type)
{
    for (int i = 0; i < m_titles.size(); ++i)
        m_titles[i]->setSelected(static_cast<int>(type) == i);
}

// ---- bar actions

PanelBarRightActions::PanelBarRightActions(SearchTextField *search, QWidget *parent) : QWidget(parent), m_search(search)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->addWidget(m_search, 0, Qt::AlignRight | Qt::AlignVCenter);
}

// Hiding the field leaves its text alone, so a library page made on the way back starts with the
// same search.
void PanelBarRightActions::setViewType(PanelViewType type)
{
    m_search->setVisible(type == PanelViewType::moduleLibrary);
}

PanelBarSetupActions::PanelBarSetupActions(const PanelServices &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// The row is deleted at once, and the QPointer then reads null, which is what lets the next visit
// to Setup make a fresh one. Repeated calls with the same type neither build nor delete anything.
void PanelBarSetupActions::setViewType(PanelViewType type)
{
    const bool wanted = type == PanelViewType::setup;
    if (wanted && !m_row) {
        m_row = new SetupActionsRow(*m_services.setupHostsBloc, *m_services.deviceManager);
        m_layout->addWidget(m_row);
    } else if (!wanted && m_row) {
        delete m_row.data();
    }
    setVisible(wanted);
}

PanelBar::PanelBar(const PanelServices &services, SearchTextField *search, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panel_bar"));
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(0);
    m_tabs = new PanelBarTabs(*services.panelBloc);
    row->addWidget(m_tabs, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_right = new PanelBarRightActions(search);
    row->addWidget(m_right);
    m_setup = new PanelBarSetupActions(services);
    row->addWidget(m_setup);
    m_setupGap = new QWidget;
    m_setupGap->setFixedWidth(10);
    row->addWidget(m_setupGap);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    m_subscription = services.panelBloc->listen([this](const PanelState &s) { apply(s.viewType); });
    // Runs last, when every part is made and has a parent through the row; showing a widget
    // without a parent would open it as a window of its own.
    apply(services.panelBloc->state().viewType);
}

void PanelBar::apply(PanelViewType type)
{
    m_tabs->setViewType(type);
    m_right->setViewType(type);
    m_setup->setViewType(type);
    m_setupGap->setVisible(type == PanelViewType::setup);
}

// ---- area

std::function<QWidget *()> &PanelArea::gangPanelFactory()
{
    // Empty until someone assigns through the returned reference. The area reads it each time it
    // opens the Gangs tab, so a factory set later does not replace a page already shown.
    static std::function<QWidget *()> factory;
    return factory;
}

PanelArea::PanelArea(const PanelServices &services, QLineEdit *searchTextfieldController, QWidget *parent)
    : QWidget(parent), m_services(services), m_search(searchTextfieldController)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_subscription = services.panelBloc->listen([this](const PanelState &s) { show(s.viewType); });
    show(services.panelBloc->state().viewType);
}

// Hides QWidget::show() within this class. The old page goes before the new one is made, so two
// pages never exist side by side.
void PanelArea::show(PanelViewType type)
{
    // m_shown starts as moduleLibrary, so without m_built a first call for the Library tab would
    // return here and leave the area with no page.
    if (m_built && type == m_shown)
        return;
    m_built = true;
    m_shown = type;
    delete m_page;
    switch (type) {
    case PanelViewType::moduleLibrary: m_page = new ModuleLibrary(m_services.allHostsBloc(), m_search); break;
    case PanelViewType::setup: m_page = new SetupPage(*m_services.setupHostsBloc); break;
    case PanelViewType::gang: m_page = gangPanelFactory() ? gangPanelFactory()() : new QWidget; break;
    }
    layout()->addWidget(m_page);
}

// ---- panel

Panel::Panel(PanelServices services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QString::fromLatin1(objectKey));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x10, 0x17, 0x18));
    setPalette(pal);
    m_search = new SearchTextField;
    m_search->setObjectName(QStringLiteral("panel_search"));
    m_collapseHolder = new QWidget;
    m_collapseHolder->setFixedSize(theme::size::svgButtonDefault, theme::size::svgButtonDefault);
    auto *holder = new QHBoxLayout(m_collapseHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    // Both buttons are made up front and run the same toggle; applyHeight shows one of them. The
    // holder has a fixed size, so swapping them does not shift the bar.
    for (const bool collapse : {true, false}) {
        SvgIconButtonSettings settings;
        settings.file = collapse ? SvgFile::collapseIcon : SvgFile::expandIcon;
        settings.tooltip = collapse ? QStringLiteral("Collapse") : QStringLiteral("Expand");
        settings.onPressed = [this] { toggle(); };
        auto *button = new SvgIconButton(settings);
        button->setObjectName(QString::fromLatin1(collapse ? collapseKey : expandKey));
        holder->addWidget(button);
        (collapse ? m_collapse : m_expand) = button;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PanelBar(m_services, m_search, m_collapseHolder);
    column->addWidget(m_bar);
    m_area = new PanelArea(m_services, m_search->lineEdit());
    column->addWidget(m_area, 1);
    applyHeight();
}

QLineEdit *Panel::searchTextfieldController() const
{
    return m_search->lineEdit();
}

// Gives 280 + 40 = 320 expanded or 220 + 40 = 260 collapsed. The fixed height keeps the
// surrounding layout from stretching the panel.
void Panel::applyHeight()
{
    setFixedHeight(m_expanded ? expandedHeight : collapsedHeight);
    m_collapse->setVisible(m_expanded);
    m_expand->setVisible(!m_expanded);
}

void Panel::toggle()
{
    m_expanded = !m_expanded;
    applyHeight();
    // The numbers repeat expandedHeight and collapsedHeight and must change with them. The bloc is
    // optional; without it the panel still toggles.
    if (m_services.creatorModuleDragBloc)
        m_services.creatorModuleDragBloc->add(CreatorModuleDragCreatorMaxHeightDiffUpdated(m_expanded ? 320.0 : 260.0));
}
