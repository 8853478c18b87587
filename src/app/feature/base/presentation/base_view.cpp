#include "feature/base/presentation/base_view.h"

#include "presentation_2/dialog_host.h"

#include "feature/base/base_bloc.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/base_main_body.h"
#include "feature/base/presentation/client_app_bar.h"
#include "feature/base/presentation/client_drawer.h"
#include "feature/base/presentation/dialogs.h"
#include "feature/base/presentation/shell_commands.h"
#include "presentation_2/theme.h"
#include "feature/base/presentation/system_menu_bar.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/dashboard/application/chain_repository_hive.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/device_manager/device_manager.h"
#include "feature/prompt/prompt_snackbar.h"
#include "feature/widgets/labeled_container.h"

#include <QApplication>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace st = shell_theme;

namespace {

bool isCommandKey(int key)
{
    return key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The key where Q sits on a US keyboard, whatever the layout prints on it;
// events made without native codes go by the key they name.
bool isPhysicalQ(const QKeyEvent &key)
{
#if defined(Q_OS_MACOS)
    constexpr quint32 qVirtualKey = 0x0C;
    if (key.nativeVirtualKey() != 0)
        return key.nativeVirtualKey() == qVirtualKey;
#else
#if defined(Q_OS_WIN)
    constexpr quint32 qScanCode = 0x10;
#else
    constexpr quint32 qScanCode = 24;  // X11 and Wayland key code
#endif
    if (key.nativeScanCode() != 0)
        return key.nativeScanCode() == qScanCode;
#endif
    return key.key() == Qt::Key_Q;
}

// The strip along the left window edge that a rightward drag opens the drawer from.
class DrawerEdge : public QWidget {
public:
    explicit DrawerEdge(std::function<void()> onOpen, QWidget *parent) : QWidget(parent), m_onOpen(std::move(onOpen))
    {
        setObjectName(QString::fromLatin1(BaseView::drawerEdgeKey));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressedAt = event->position();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressedAt)
            return;
        const QPointF moved = event->position() - *m_pressedAt;
        if (moved.x() >= QApplication::startDragDistance() && moved.x() > std::abs(moved.y())) {
            m_pressedAt.reset();
            m_onOpen();
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_pressedAt.reset(); }

private:
    std::function<void()> m_onOpen;
    std::optional<QPointF> m_pressedAt;
};

}  // namespace

BaseView::BaseView(AppProviders &providers, QWidget *window, QWidget *parent) : QWidget(parent), m_providers(providers), m_window(window)
{
    setObjectName(QString::fromLatin1(scaffoldKey));
    setFocusPolicy(Qt::StrongFocus);
    auto &deviceManager = providers.deviceManager();

    // Start: the search field's text (no screen shows it), the dashboard's
    // state holder, then the screens below that read it.
    m_searchTextfieldController = new QLineEdit(this);
    m_searchTextfieldController->hide();
    m_dashboardBloc = std::make_unique<DashboardBloc>(providers.deviceManager(), std::make_shared<ChainRepositoryHive>());
    providers.setDashboardBloc(m_dashboardBloc.get());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *appBar = new ClientAppBar(providers);
    m_menuBar = new SystemMenuBar(providers, appBar, window);
    m_menuBar->setObjectName(QString::fromLatin1(appBarAreaKey));
    m_menuBar->setFixedHeight(st::size::appBarHeight);
    column->addWidget(m_menuBar);

    m_body = new QWidget;
    m_body->setObjectName(QString::fromLatin1(bodyKey));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_mainBody = new BaseMainBody(providers);
    bodyLayout->addWidget(m_mainBody);
    m_buildInfo = new BuildInfo(m_body);
    column->addWidget(m_body, 1);
    m_snackbar = new PromptSnackbar(window, deviceManager.promptRepository());

    m_edge = new DrawerEdge([this] { openDrawer(); }, this);

    // Control+Q.
    m_quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window ? window : this);
    m_quit->setObjectName(QString::fromLatin1(QuitIntent::name));
    connect(m_quit, &QShortcut::activated, this, [this] { showClosingDialog(); });
    // The window's size changes, and the Command watch; a text field takes
    // Command+Q as typing before the window sees it, so the watch also sits
    // on the application.
    if (window)
        window->installEventFilter(this);
    qApp->installEventFilter(this);

    m_hostRepositoriesSubscription = deviceManager.hostRepositoriesStream().listen(
        [this](const QList<HostRepositoryPtr> &hosts) { onHostList(hosts); });
}

BaseView::~BaseView()
{
    m_lifetime.close();
    m_hostRepositoriesSubscription.cancel();
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    delete m_snackbar;
    // Screens below read the dashboard holder: they go first.
    delete m_mainBody;
    delete m_menuBar;
    m_providers.setDashboardBloc(nullptr);
    m_dashboardBloc->close();
}

void BaseView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    setFocus(Qt::OtherFocusReason);
    // The device manager's first (empty) host list usually came before this
    // view existed: apply the rule to the list as it is now, and again when
    // the initialisation ends if that is later.
    onHostList(m_providers.deviceManager().hosts());
    morvi::spawn(applyRuleAfterInit(), "BaseView host-list rule");
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        if (m_window)
            m_providers.creatorModuleDragBloc().add(CreatorModuleDragWindowSizeUpdated(QSizeF(m_window->size())));
    });
}

QCoro::Task<> BaseView::applyRuleAfterInit()
{
    const auto token = m_lifetime.token();
    auto init = m_providers.deviceManagerInit();
    if (init.isCompleted())
        co_return;
    try {
        co_await morvi::guard(token, init);
    } catch (const morvi::OwnerClosed &) {
        throw;
    } catch (...) {
        token.check();
    }
    onHostList(m_providers.deviceManager().hosts());
}

void BaseView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_edge->setGeometry(0, 0, st::size::drawerEdge, height());
    m_edge->raise();
    m_buildInfo->adjustSize();
    m_buildInfo->move(m_body->width() - m_buildInfo->width(), m_body->height() - m_buildInfo->height());
}

void BaseView::openDrawer()
{
    if (ClientDrawer::openOn(this))
        return;
    new ClientDrawer(m_providers, this);
}

void BaseView::showClosingDialog()
{
    QPointer<BaseView> self(this);
    showClientClosingDialog(
        m_window ? m_window.data() : this,
        [self] {
            if (self)
                self->m_commandHeld = false;
        },
        m_providers.settings().exit);
}

void BaseView::onHostList(const QList<HostRepositoryPtr> &hosts)
{
    if (hosts.isEmpty()) {
        if (!ShellCommands::isManualIpDialogOpen())
            ShellCommands::openManualIpDialog(m_window ? m_window.data() : window(), m_providers.deviceManager(), false);
    } else {
        ShellCommands::closeManualIpDialog();
    }
}

void BaseView::reportWindowSize()
{
    if (!m_window)
        return;
    auto &drag = m_providers.creatorModuleDragBloc();
    const QSizeF size(m_window->size());
    const QSizeF known = drag.state().mainWindowSize();
    if (size.width() != known.width() || size.height() != known.height())
        drag.add(CreatorModuleDragWindowSizeUpdated(size));
}

bool BaseView::handleKey(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat())
        return false;
    if (event->type() == QEvent::KeyPress && m_commandHeld && isPhysicalQ(*key)) {
        showClosingDialog();
        return true;
    }
    return false;
}

bool BaseView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The Command key counts wherever it is aimed in the window, an open
        // dialog included: a key-up missed there would leave the flag set,
        // and a plain Q would then ask to quit.
        auto *key = static_cast<QKeyEvent *>(event);
        if (isCommandKey(key->key())) {
            if (m_window && widget && widget->window() == m_window->window() && !key->isAutoRepeat())
                m_commandHeld = type == QEvent::KeyPress;
            return QWidget::eventFilter(watched, event);
        }
        // The window sees what its children ignore; a text field keeps its
        // keys, so the watch also looks at those fields directly.
        const bool textField = qobject_cast<QLineEdit *>(watched) || qobject_cast<QAbstractSpinBox *>(watched) ||
            qobject_cast<QTextEdit *>(watched) || qobject_cast<QPlainTextEdit *>(watched);
        // Keys typed into an open dialog are the dialog's alone.
        const bool ours = m_window && widget && (widget == m_window || (textField && widget->window() == m_window)) &&
            !DialogHost::of(widget);
        if (ours && handleKey(event))
            return true;
    } else if (watched == m_window && type == QEvent::Resize) {
        reportWindowSize();
    }
    return QWidget::eventFilter(watched, event);
}
