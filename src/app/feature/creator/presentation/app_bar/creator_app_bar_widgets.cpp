/*
 * Builds the creator's row of app bar buttons and keeps it in step with the app bar bloc. Presses
 * become events on that bloc or on the creator bloc, and the states that come back through the
 * stream run rebuild, which sets what can be pressed. Undo involves both blocs, tied together by
 * one completer. Sync is replaced by a new button when its availability flips, while the other
 * buttons are updated in place. A layer outside the layout covers the row during loading.
 */
#include "feature/creator/presentation/app_bar/creator_app_bar_widgets.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/app_bar/clear_menu.h"
#include "feature/widgets/svg_icon_button.h"
#include "feature/widgets/svg_picture.h"
#include "feature/widgets/update_host_button.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr QRgb syncFrame = 0xFFE53834;
constexpr QRgb clearBackground = 0xFF323232;
constexpr QRgb clearHovered = 0xFF474747;

// Takes every press while the bar is busy.
class LoadingLayer : public QWidget {
public:
    explicit LoadingLayer(QWidget *parent) : QWidget(parent) {}

protected:
    // Accepting ends the event here; an ignored one would travel on to the parent widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
};
}  // namespace

CreatorClearButton::CreatorClearButton(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QString::fromLatin1(CreatorAppBarWidgets::clearKey));
    setFixedSize(fixedSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Clear"));
}

void CreatorClearButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_hovered ? clearHovered : clearBackground));
    p.drawRoundedRect(QRectF(rect()), theme::size::svgButtonRadius, theme::size::svgButtonRadius);
    const QSize icon(18, 18);
    // Rendered for the screen's pixel ratio so that the icon stays sharp on scaled displays.
    const QPixmap pm = SvgPictureCache::pixmap(svgFileResource(SvgFile::clearCreator), SvgColorMapper(), icon, devicePixelRatioF());
    const int x = 10;
    p.drawPixmap(QRect(QPoint(x, (height() - icon.height()) / 2), icon), pm);
    p.setFont(theme::font::button());
    p.setPen(Qt::white);
    // The text begins after the left inset, icon and gap, at 10 + 18 + 6 = 34, and has the
    // remaining 46 of the 80 pixels.
    p.drawText(QRect(x + icon.width() + 6, 0, width() - x - icon.width() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Clear"));
}

void CreatorClearButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void CreatorClearButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void CreatorClearButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void CreatorClearButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the button cancels the tap, as does a press that began with another
    // button.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_onTap)
        m_onTap();
}

CreatorAppBarWidgets::CreatorAppBarWidgets(CreatorAppBarBloc &bloc, CreatorBloc &creatorBloc, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_creatorBloc(creatorBloc)
{
    setObjectName(QStringLiteral("creator_app_bar_widgets"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    SvgIconButtonSettings undo;
    undo.file = SvgFile::undoIcon;
    undo.tooltip = QStringLiteral("Undo Host Changes");
    undo.enabled = false;
    undo.onPressed = [this] { this->undo(); };
    m_undo = new SvgIconButton(undo, this);
    m_undo->setObjectName(QString::fromLatin1(undoKey));
    m_layout->addWidget(m_undo);
    m_layout->addSpacing(2);
    // Has to agree with the initial m_syncEnabled, because rebuild swaps the button just when the
    // two values differ.
    m_sync = makeSync(false);
    m_layout->addWidget(m_sync);
    m_layout->addSpacing(20);
    m_update = new UpdateHostButton({}, {}, this);
    m_update->setObjectName(QString::fromLatin1(updateKey));
    m_layout->addWidget(m_update);
    m_layout->addSpacing(10);
    m_layout->addWidget(new CreatorClearButton([this] { ClearMenu::open(this, m_creatorBloc); }, this));

    // Not part of the layout, since it must overlap the buttons; resizeEvent gives it its
    // geometry.
    m_loadingLayer = new LoadingLayer(this);
    m_loadingLayer->setObjectName(QString::fromLatin1(loadingLayerKey));
    m_loadingLayer->hide();

    // The listener checks a guarded pointer, so a state delivered after this widget is gone does
    // nothing.
    QPointer<CreatorAppBarWidgets> self(this);
    m_stateSub = m_bloc.stream().listen([self](const CreatorAppBarState &state) {
        if (self)
            self->rebuild(state);
    });
    // Applies the present state at once instead of leaving the buttons at their defaults until the
    // next one is reported.
    rebuild(m_bloc.state());
}

// Enabled state and frame are fixed in the settings at construction, which is why a change of
// either means a new button. The caller places it in the layout.
SvgIconButton *CreatorAppBarWidgets::makeSync(bool enabled)
{
    SvgIconButtonSettings sync;
    sync.file = SvgFile::syncIcon;
    sync.tooltip = QStringLiteral("Sync Host");
    sync.enabled = enabled;
    // Framed in red while a device reports a routing change of its own.
    sync.border = enabled;
    sync.borderColour = QColor::fromRgba(syncFrame);
    CreatorAppBarBloc *bloc = &m_bloc;
    sync.onPressed = [bloc] { bloc->add(CreatorAppBarHostMatrixApplied()); };
    auto *button = new SvgIconButton(sync, this);
    button->setObjectName(QString::fromLatin1(syncKey));
    return button;
}

void CreatorAppBarWidgets::undo()
{
    // The undo's hosts wait until the creator has handled this clear.
    morvi::Completer<void> cleared;
    // If the creator does not take the event, nothing there would complete the completer, and the
    // hosts would wait for good; it is then completed here. The clear is added before the undo
    // event that waits on it.
    if (!m_creatorBloc.add(CreatorCleared(CreatorClearType::system, std::nullopt, cleared)))
        cleared.complete();
    m_bloc.add(CreatorAppBarLastStateMatrixSent(cleared));
}

void CreatorAppBarWidgets::rebuild(const CreatorAppBarState &state)
{
    const auto &hosts = state.data().hosts;
    const bool loading = state.isLoading();
    // Undo needs a host with an earlier pushed matrix and is also disabled during loading. Sync
    // and update do not look at loading here; the layer shields them.
    m_undo->setButtonEnabled(HostRepositoryExtension::anyHostHasLastPushedMatrix(hosts) && !loading);
    const bool syncEnabled = HostRepositoryExtension::anyHostUpdateAvailable(hosts);
    if (syncEnabled != m_syncEnabled) {
        m_syncEnabled = syncEnabled;
        SvgIconButton *old = m_sync;
        m_sync = makeSync(syncEnabled);
        // replaceWidget hands back the old layout item, which the caller owns. Deleting it frees
        // the item, not the button inside.
        delete m_layout->replaceWidget(old, m_sync);
        old->hide();
        // Old and new button share one object name, so the old one leaves this widget to keep a
        // lookup by syncKey unambiguous.
        old->setParent(nullptr);
        // Deferred, so that the button outlives a click handler of its own that may have led to
        // this rebuild.
        old->deleteLater();
        m_sync->show();
    }
    if (HostRepositoryExtension::anyHostCanPushUpdate(hosts)) {
        CreatorAppBarBloc *bloc = &m_bloc;
        m_update->setOnPressed([bloc] { bloc->add(CreatorAppBarCurrentStateMatrixSent()); });
    } else {
        // An empty callback removes the previous one, so a press can't send a matrix when no host
        // can take an update.
        m_update->setOnPressed({});
    }
    m_loadingLayer->setVisible(loading);
    // A sync button made above is the newest child and therefore lies on top of the layer; without
    // raising, it would still take presses.
    if (loading)
        m_loadingLayer->raise();
}

void CreatorAppBarWidgets::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_loadingLayer->setGeometry(rect());
}
