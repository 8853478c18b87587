/*
 * Shows a side menu as a child widget laid over its parent, built whole in the constructor and
 * shown at once. build() stacks sections, whose titles fold entries open or run an action;
 * callbacks hold the window and providers directly, and reach the drawer through a guarded
 * pointer. An event filter on the parent keeps the overlay the parent's size, and the panel then
 * follows the drawer's height. Closing hides the drawer first and deletes it later, because the
 * request often comes from a widget inside it.
 */
#include "feature/base/presentation/client_drawer.h"

#include "core/startup/platform_utils.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/base_bloc.h"
#include "feature/base/presentation/dialogs.h"
#include "feature/base/presentation/shell_commands.h"
#include "feature/base/presentation/shell_logo.h"
#include "presentation_2/theme.h"
#include "presentation_2/blur_helper.h"
#include "presentation_2/figma_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace st = shell_theme;

namespace {

// Lowercases the title and turns each run of other characters into one underscore. Underscores are
// chopped at the end but not at the start: " Add -- host! " gives "_add_host". Titles that differ
// only in case or punctuation share a key.
QString snake(const QString &title)
{
    QString out;
    for (const QChar c : title.toLower()) {
        if (c.isLetterOrNumber())
            out += c;
        else if (!out.endsWith(QLatin1Char('_')))
            out += QLatin1Char('_');
    }
    while (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    return out;
}

QLabel *whiteText(const QString &text)
{
    auto *l = new QLabel(text);
    l->setFont(st::font::drawer());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(st::colour::text));
    l->setPalette(pal);
    return l;
}

QWidget *icon(const QString &name)
{
    return new FigmaIcon(name, 16, 16);
}

QWidget *creatorImage()
{
    auto *l = new QLabel;
    QPixmap pixmap(QStringLiteral(":/assets/images/creator.png"));
    // Two image pixels per logical unit: an image 32 pixels wide takes up 16 units in the row.
    pixmap.setDevicePixelRatio(2.0);
    l->setPixmap(pixmap);
    return l;
}

}  // namespace

// ---- HamburgerMenuItem ------------------------------------------------------

HamburgerMenuItem::HamburgerMenuItem(QString title, QWidget *leading, std::function<void()> onTap, std::optional<QColor> background,
                                     QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_onTap(std::move(onTap)), m_background(std::move(background))
{
    // Uses m_title because the title parameter was already moved from in the initializer list.
    setObjectName(ClientDrawer::itemKey(m_title));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 6, 12, 6);
    row->setSpacing(10);
    if (leading)
        row->addWidget(leading);
    row->addWidget(whiteText(m_title));
    row->addStretch();
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

// Without a background nothing is painted, so the panel's own colour shows behind the row.
void HamburgerMenuItem::paintEvent(QPaintEvent *)
{
    if (!m_background)
        return;
    QPainter p(this);
    p.fillRect(rect(), *m_background);
}

// Acts on release, and only inside the row, so dragging off the entry before letting go cancels
// the tap. Closing the drawer is left to the callback.
void HamburgerMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !m_onTap)
        return;
    // The tap may close the drawer that owns this entry.
    auto onTap = m_onTap;
    onTap();
}

// ---- HamburgerMenuList ------------------------------------------------------

namespace {
// The clickable title row of a section. It knows nothing of folding; the section passes that in as
// the callback.
class SectionTitle : public QWidget {
public:
    explicit SectionTitle(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            // Runs a local copy, so the callable and its captures stay alive even if the tap
            // destroys this widget.
            auto onTap = m_onTap;
            onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};
}  // namespace

// Builds the title row with its arrow and a container for the entries. The container's layout
// takes the items over as children, so they are deleted with the section.
HamburgerMenuList::HamburgerMenuList(QString title, QList<HamburgerMenuItem *> items, std::function<void()> onTap, QColor arrowColour,
                                     QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_onTap(std::move(onTap))
{
    setObjectName(ClientDrawer::sectionKey(m_title));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QPointer<HamburgerMenuList> self(this);
    m_titleWidget = new SectionTitle([self] {
        if (!self)
            return;
        // Copied before anything else runs, since the action may delete the section. The toggle
        // comes first and self is not touched after the action.
        auto onTap = self->m_onTap;
        self->setExpanded(!self->m_expanded);
        if (onTap)
            onTap();
    });
    m_titleWidget->setObjectName(objectName() + QStringLiteral("_title"));
    auto *row = new QHBoxLayout(m_titleWidget);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(whiteText(m_title));
    row->addStretch();
    m_arrow = whiteText(QStringLiteral("\u25B8"));
    // whiteText() has already set a text colour; the arrow's colour replaces it, and a transparent
    // one hides the arrow while its space in the row stays.
    QPalette pal = m_arrow->palette();
    pal.setColor(QPalette::WindowText, arrowColour);
    m_arrow->setPalette(pal);
    row->addWidget(m_arrow);
    column->addWidget(m_titleWidget);

    m_entries = new QWidget;
    auto *list = new QVBoxLayout(m_entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (auto *item : items)
        list->addWidget(item);
    // Matches the initial m_expanded of false, so the first title tap opens the entries.
    m_entries->setVisible(false);
    column->addWidget(m_entries);
}

void HamburgerMenuList::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // A section without entries still flips m_expanded on each tap, but its empty container stays
    // hidden. The count includes entries that are themselves hidden.
    m_entries->setVisible(expanded && m_entries->layout()->count() > 0);
    m_arrow->setText(expanded ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
}

// ---- ClientDrawer -----------------------------------------------------------

QString ClientDrawer::sectionKey(const QString &title)
{
    return QStringLiteral("drawer_section_") + snake(title);
}

QString ClientDrawer::itemKey(const QString &title)
{
    return QStringLiteral("drawer_item_") + snake(title);
}

// Needs a non-null parent. The geometry is set before build(), which reads height() for the panel,
// and show() is explicit because a child added to a visible parent stays hidden otherwise.
ClientDrawer::ClientDrawer(AppProviders &providers, QWidget *overlayParent) : QWidget(overlayParent), m_providers(providers)
{
    setObjectName(QString::fromLatin1(objectKey));
    setGeometry(overlayParent->rect());
    overlayParent->installEventFilter(this);
    build();
    raise();
    show();
}

ClientDrawer::~ClientDrawer()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

// Looks at direct children only and skips hidden ones, so a drawer that was closed but still
// awaits deletion no longer counts as open. A null parent gives null.
ClientDrawer *ClientDrawer::openOn(QWidget *overlayParent)
{
    if (!overlayParent)
        return nullptr;
    for (auto *d : overlayParent->findChildren<ClientDrawer *>(QString(), Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return d;
    return nullptr;
}

// Hiding takes effect immediately, while deletion waits for the event loop, so the entry whose tap
// led here can finish its handler. A second call does no harm.
void ClientDrawer::closeDrawer()
{
    hide();
    deleteLater();
}

HamburgerMenuItem *ClientDrawer::item(const QString &title, QWidget *leading, std::function<void()> onTap, std::optional<QColor> background)
{
    return new HamburgerMenuItem(title, leading, std::move(onTap), std::move(background));
}

HamburgerMenuList *ClientDrawer::section(const QString &title, QList<HamburgerMenuItem *> items, std::function<void()> onTap)
{
    // Chosen before items is moved into the section; after the move the list could no longer tell
    // whether there are entries.
    const QColor arrow = items.isEmpty() ? QColor(Qt::transparent) : QColor::fromRgba(st::colour::text);
    auto *s = new HamburgerMenuList(title, std::move(items), std::move(onTap), arrow);
    m_sections->addWidget(s);
    return s;
}

void ClientDrawer::build()
{
    auto *content = new QWidget;
    content->setObjectName(QString::fromLatin1(panelKey));
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(st::colour::drawer));
    content->setPalette(pal);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *logoArea = new QWidget;
    logoArea->setFixedHeight(st::size::drawerLogoArea);
    auto *logoRow = new QHBoxLayout(logoArea);
    logoRow->addWidget(ShellLogo::mark(40), 0, Qt::AlignCenter);
    column->addWidget(logoArea);
    // Must exist before the first section() call, which appends to it. The stretch added to the
    // column afterwards keeps the sections at the top.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(0);
    column->addLayout(m_sections);
    column->addStretch();

    // Callbacks capture these pointers instead of this, so an action can open a dialog on the
    // window without relying on the drawer. The window and the providers must outlive the
    // callbacks.
    QPointer<ClientDrawer> self(this);
    QWidget *window = parentWidget()->window();
    AppProviders *providers = &m_providers;
    auto close = [self] {
        if (self)
            self->closeDrawer();
    };

    // 1. File: only when the window is wide enough.
    auto *file = section(
        QStringLiteral("File"),
        {item(QStringLiteral("Save"), icon(QStringLiteral("save"))), item(QStringLiteral("Load"), icon(QStringLiteral("upload_file")))});
    // Decided once, from the parent's width at opening; resizing the window later does not change
    // it.
    file->setVisible(parentWidget()->width() >= st::size::drawerFileThreshold);
    // 2. Pages: never shown.
    auto *pages = section(QStringLiteral("Pages"),
                          {item(
                              QStringLiteral("Creator"), creatorImage(),
                              [providers, close] {
                                  // The tab event is sent before the drawer is closed.
                                  providers->baseBloc().add(BaseClientTabChanged(ClientTab::creator));
                                  close();
                              },
                              QColor::fromRgba(st::colour::drawerHighlight))});
    pages->setVisible(false);
    // 3. Mode.
    section(QStringLiteral("Mode"), {item(QStringLiteral("Coming Soon"), ShellLogo::mark(16), close)});
    // 4. About; "MORVI Update" stays hidden.
    auto *update = item(QStringLiteral("MORVI Update"), icon(QStringLiteral("update")));
    // Hidden explicitly, so showing the section's entries does not bring it back, and the layout
    // gives it no space.
    update->setVisible(false);
    section(
        QStringLiteral("About"),
        {update,
         item(QStringLiteral("Changelog"), ShellLogo::mark(16), [window, providers] { ShellCommands::showChangelog(window, *providers); }),
         item(ShellCommands::versionText(), ShellLogo::mark(16))});
    // 5. Add host, then the drawer closes.
    section(QStringLiteral("Add host"), {}, [window, providers, close] {
        ShellCommands::addHost(window, providers->deviceManager());
        close();
    });
    // 6. Export log file.
    section(QStringLiteral("Export log file"), {}, [window, providers] { LogFileDialog::show(window, providers->baseBloc()); });
    // 7. Exit MORVI: on the desktop.
    auto *exit = section(QStringLiteral("Exit MORVI"), {},
                         [window, providers] { showClientClosingDialog(window, {}, providers->settings().exit); });
    exit->setVisible(PlatformUtils::isDesktop());

    // Created before the constructor calls show(), so the panel appears together with the drawer.
    m_panel = new BlurHelper(content, this);
    m_panel->setGeometry(0, 0, st::size::drawerWidth, height());
}

void ClientDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The check covers a resize that arrives before build() has made the panel.
    if (m_panel)
        m_panel->setGeometry(0, 0, st::size::drawerWidth, height());
}

bool ClientDrawer::eventFilter(QObject *watched, QEvent *event)
{
    // Setting the geometry triggers resizeEvent(), which stretches the panel in turn. The event is
    // passed on, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// The event stays accepted, so a press beside the panel does not travel on to the parent
// underneath.
void ClientDrawer::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the panel closes the drawer.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        closeDrawer();
}
