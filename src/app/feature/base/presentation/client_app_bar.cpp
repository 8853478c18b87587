/*
 * Draws the window's top bar: the logo, the tab buttons and, on the right, the actions of the
 * current tab. DesktopAppBar supplies two builder methods that turn a tab index into a list of
 * widgets, and TabIndexRow calls such a builder at construction and again when the
 * ClientTabController reports another index. A tap on a tab button only moves the controller; the
 * buttons then change through its signal. The column-size buttons work the same way with
 * ChainPanelSizeCubit: a tap emits a size, and the row rebuilds when it hears of the change.
 */
#include "feature/base/presentation/client_app_bar.h"

#include "feature/base/base_bloc.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/client_tab_controller.h"
#include "feature/base/presentation/shell_logo.h"
#include "presentation_2/theme.h"
#include "feature/creator/presentation/creator_app_bar_container.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/widgets/svg_icon_button.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace st = shell_theme;

// ---- TabIndexRow ------------------------------------------------------------

TabIndexRow::TabIndexRow(ClientTabController &controller, Builder builder, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_builder(std::move(builder)), m_currentIndex(controller.index())
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The builder already runs here, inside the constructor, so whatever it captures must be ready
    // by now.
    rebuild();
    // Disconnected with this widget, so a removed row hears nothing.
    connect(&controller, &ClientTabController::changed, this, [this] { onControllerChanged(); });
}

void TabIndexRow::onControllerChanged()
{
    // Without this check a signal that brings no new index would throw away and remake the widgets
    // for nothing.
    if (m_controller.index() == m_currentIndex)
        return;
    // Stored first, because rebuild passes m_currentIndex to the builder.
    m_currentIndex = m_controller.index();
    rebuild();
}

void TabIndexRow::rebuild()
{
    // takeAt hands over the layout item but leaves its widget alone, so the two are disposed of
    // separately. It returns null once the row is empty, which ends the loop.
    while (auto *item = m_row->takeAt(0)) {
        if (auto *w = item->widget()) {
            // Deleted later: the tap that rebuilt may be running in it. Not
            // taken off the window now, which walks every widget of the
            // window; hidden and nameless it is no longer found by its key.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    // addWidget makes the builder's widgets children of this row, which then owns them until the
    // next rebuild.
    for (auto *w : m_builder(m_currentIndex))
        m_row->addWidget(w);
}

// ---- ClientAppbarTextButton -------------------------------------------------

ClientAppbarTextButton::ClientAppbarTextButton(QString text, QString tooltip, int rightMargin, bool selected, std::function<void()> onTap,
                                               QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_rightMargin(rightMargin), m_selected(selected), m_onTap(std::move(onTap))
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
}

QSize ClientAppbarTextButton::sizeHint() const
{
    // The right margin is part of the widget, not of the layout: with a margin of 10 the widget is
    // 10 wider than it is high, while the drawn box and the tap area stay a square at its left.
    return {st::size::textButton + m_rightMargin, st::size::textButton};
}

double ClientAppbarTextButton::shownOpacity() const
{
    // The condition groups as "selected or hovered": either one gives full opacity, and only a
    // button that is neither is dimmed.
    return m_selected || _hovered ? 1.0 : st::size::textButtonDimmed;
}

void ClientAppbarTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(shownOpacity());
    // Set in by half a pixel, so that at a scale of 1 the one-pixel outline falls on whole pixels
    // instead of blurring over two.
    const QRectF box(0.5, 0.5, st::size::textButton - 1, st::size::textButton - 1);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    if (m_selected) {
        p.fillPath(path, QColor::fromRgba(st::colour::textButtonSelected));
        p.setPen(QColor::fromRgba(st::colour::textButtonSelectedBorder));
    } else {
        p.setPen(QColor::fromRgba(st::colour::textButtonBorder));
    }
    p.drawPath(path);
    p.setFont(st::font::textButton());
    p.setPen(QColor::fromRgba(m_selected ? st::colour::textButtonSelectedText : st::colour::text));
    p.drawText(box, Qt::AlignCenter, m_text);
}

void ClientAppbarTextButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void ClientAppbarTextButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void ClientAppbarTextButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts when the left button is released, and only inside the square: a release over
    // the right margin, or after dragging off the button, does nothing.
    const QRect box(0, 0, st::size::textButton, st::size::textButton);
    if (event->button() == Qt::LeftButton && box.contains(event->position().toPoint()) && m_onTap) {
        auto onTap = m_onTap;  // the tap may rebuild the row that holds this button
        onTap();
    }
}

// ---- DesktopAppBar ----------------------------------------------------------

QString DesktopAppBar::sizeButtonKey(const QString &label)
{
    // A label "X" gives "app_bar_size_X". SizeButtonsRow names its buttons through this method
    // too, so the key is formed in one place.
    return QStringLiteral("app_bar_size_") + label;
}

DesktopAppBar::DesktopAppBar(AppProviders &providers, QWidget *parent) : QWidget(parent), m_providers(providers)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *column = new QVBoxLayout(this);
    // The bottom margin keeps the child widgets off the strip where paintEvent draws the line.
    column->setContentsMargins(0, 0, 0, st::size::appBarLine);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(0);
    auto *leading = new QWidget;
    leading->setFixedWidth(st::size::appBarLeading);
    auto *leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->addWidget(ShellLogo::inlineLogo(st::size::appBarLogo), 0, Qt::AlignCenter);
    row->addWidget(leading);

    auto &controller = providers.clientTabController();
    // This row and the actions row below become children of the bar through the layout, so the bar
    // they capture outlives their use of it. They may call back into tabButtons and actionEntries
    // before this constructor ends; m_providers is set by then.
    m_tabbar = new AppbarTabbar(controller, [this](int i) { return tabButtons(i); });
    m_tabbar->setObjectName(QString::fromLatin1(AppbarTabbar::objectKey));
    row->addWidget(m_tabbar);
    row->addStretch(1);
    m_actions = new ClientAppBarActions(controller, [this](int i) { return actionEntries(i); });
    m_actions->setObjectName(QString::fromLatin1(ClientAppBarActions::objectKey));
    row->addWidget(m_actions);
    column->addLayout(row);
}

DesktopAppBar::~DesktopAppBar()
{
    m_sizeSubscription.cancel();
}

QList<QWidget *> DesktopAppBar::tabButtons(int index)
{
    auto &controller = m_providers.clientTabController();
    // A guarded pointer: a tap that comes after the controller is gone does nothing.
    QPointer<ClientTabController> c(&controller);
    auto *creator = new SvgIconTextButton(
        SvgFile::creator,
        [c] {
            if (c)
                c->animateTo(0);
        },
        st::size::creatorTab.width(), st::size::creatorTab.height(), index == 0);
    creator->setObjectName(QString::fromLatin1(creatorTabKey));
    auto *gap = new QWidget;
    gap->setFixedWidth(st::size::tabGap);
    auto *dashboard = new SvgIconTextButton(
        SvgFile::dashboard,
        [c] {
            if (c)
                c->animateTo(1);
        },
        st::size::dashboardTab.width(), st::size::dashboardTab.height(), index == 1);
    dashboard->setObjectName(QString::fromLatin1(dashboardTabKey));
    auto *gap2 = new QWidget;
    gap2->setFixedWidth(st::size::reorderGap);
    QList<QWidget *> out{creator, gap, dashboard, gap2};
    // Index 0 returns creator, gap, dashboard and gap2; another index adds the reorder button as a
    // fifth entry.
    if (index != 0) {
        AppProviders *providers = &m_providers;
        SvgIconButtonSettings settings;
        settings.file = SvgFile::reorderIcon;
        settings.width = st::size::reorderIcon.width();
        settings.height = st::size::reorderIcon.height();
        settings.tooltip = st::text::reorderTooltip;
        // The dashboard holder is fetched at the press, not when the button is made, since
        // BaseView sets and clears it during the run.
        settings.onPressed = [providers] { providers->dashboardBloc().add(DashboardBlocReordered()); };
        auto *reorder = new SvgIconButton(settings);
        reorder->setObjectName(QString::fromLatin1(reorderKey));
        out << reorder;
    }
    return out;
}

QList<QWidget *> DesktopAppBar::actionEntries(int index)
{
    if (index == 0) {
        auto *container = new CreatorAppBarContainer(size(), ClientTab::creator, false, false,
                                                     CreatorAppBarContainer::factoryFor(m_providers.deviceManager()),
                                                     m_providers.creatorBloc());
        return {container};
    }
    return {sizeButtons()};
}

namespace {
// The four column-size buttons, rebuilt on every size change.
class SizeButtonsRow : public QWidget {
public:
    explicit SizeButtonsRow(ChainPanelSizeCubit &cubit) : m_cubit(cubit)
    {
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(0);
        rebuild();
        m_subscription = cubit.listen([this](const DashboardPathSize &) { rebuild(); });
    }
    // The listener captures this row, so it must be cancelled before the row is gone.
    ~SizeButtonsRow() override { m_subscription.cancel(); }

private:
    void rebuild()
    {
        while (auto *item = m_row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto &all = DashboardPathSizes::all;
        for (size_t i = 0; i < all.size(); ++i) {
            // A copy made in each pass, so that every button's callback emits its own size.
            const DashboardPathSize size = all[i];
            ChainPanelSizeCubit *cubit = &m_cubit;
            // The gap between buttons is the right margin of all but the last: with four sizes, i
            // = 0, 1 and 2 get 10 and i = 3 gets 0. Which button looks selected is read from the
            // cubit's state at this rebuild.
            auto *button = new ClientAppbarTextButton(DashboardPathSizes::label(size), DashboardPathSizes::name(size),
                                                      i + 1 < all.size() ? 10 : 0, m_cubit.state() == size,
                                                      [cubit, size] { cubit->emit(size); });
            button->setObjectName(DesktopAppBar::sizeButtonKey(DashboardPathSizes::label(size)));
            m_row->addWidget(button);
        }
    }

    ChainPanelSizeCubit &m_cubit;
    QHBoxLayout *m_row;
    morvi::Subscription m_subscription;
};
}  // namespace

QWidget *DesktopAppBar::sizeButtons()
{
    // The dashboard page is given this same cubit, which is how a size chosen in the bar gets to
    // the page.
    return new SizeButtonsRow(m_providers.chainPanelSizeCubit());
}

void DesktopAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Strictly wider: at exactly the threshold the tab bar is hidden. It is only hidden, not
    // destroyed, so widening the window brings the same widget back.
    m_tabbar->setVisible(width() > st::size::tabBarThreshold);
}

void DesktopAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(st::colour::appBar));
    p.fillRect(QRect(0, height() - st::size::appBarLine, width(), st::size::appBarLine), QColor::fromRgba(st::colour::appBarLine));
}

// ---- ClientAppBar -----------------------------------------------------------

ClientAppBar::ClientAppBar(AppProviders &providers, QWidget *parent) : QWidget(parent), m_providers(providers)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the bar a child of this widget, which frees it; the destructor has nothing
    // to do for it.
    m_bar = new DesktopAppBar(providers);
    layout->addWidget(m_bar);
}

ClientAppBar::~ClientAppBar() = default;
