/*
 * Shows one module's board between a header and a row of actions, and follows that module as it is
 * linked, unlinked, replaced or taken away. _resolveStereo picks the left and right instances from
 * the module list, m_activeTab chooses between them, and rebuild makes the blocs, the board and
 * both bars for the chosen one. Later bloc states only reach rebuildLower, which replaces the
 * action row when something it shows has changed. ModuleDialogActions keeps the module its row was
 * built for; popups tied to that module go to holdSubDialog, so they close before the blocs they
 * use.
 */
#include "feature/module/presentation/dialog/module_dialog_v2.h"

#include "async/detached.h"
#include "feature/module/application/dialog_helper/side_chain_helper.h"
#include "feature/module/application/module_repository_common_mixin.h"
#include "feature/module/presentation/dialog/preset_save_dialog.h"
#include "feature/module/presentation/dialog/side_chain_selection_dialog.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/presentation/widget/module_tile_parts.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/theme.h"
#include "presentation_2/widgets/close_dialog_button.h"
#include "presentation_2/widgets/title_text.h"
#include "core/services/key_service/key_groups.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr QRgb kBackground = 0xFF1E1E1E;
constexpr QRgb kActiveTab = 0xFF424242;

class SvgBox : public QWidget {
public:
    SvgBox(QString resource, QSize size, QWidget *parent) : QWidget(parent), m_resource(std::move(resource)) { setFixedSize(size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QSvgRenderer r(m_resource);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QSizeF d = r.defaultSize();
        QRectF box(QPointF(0, 0), QSizeF(size()));
        // A drawing without a usable default size skips the scaling and is stretched over the
        // whole widget.
        if (d.isValid() && d.height() > 0) {
            // The smaller ratio wins, so nothing is cut off: a 10x20 drawing in a 14x14 box scales
            // by 0.7 to 7x14 and starts at x 3.5.
            const double s = std::min(box.width() / d.width(), box.height() / d.height());
            box = QRectF(QPointF((width() - d.width() * s) / 2, (height() - d.height() * s) / 2), d * s);
        }
        r.render(&p, box);
    }

private:
    QString m_resource;
};

// A header tab of an unlinked pair.
class MonoTab : public QWidget {
public:
    MonoTab(const QString &text, bool active, std::function<void()> onTap, std::function<void()> onClose, QWidget *parent)
        : QWidget(parent), m_active(active), m_onTap(std::move(onTap))
    {
        setFixedSize(180, 34);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 8, 0);
        auto *label = new QLabel(text, this);
        label->setStyleSheet(QStringLiteral("color: white; font-size: 12px; background: transparent;"));
        // Clicks on the text must reach the tab itself, which handles the tap.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        auto *close = new CloseDialogButton(std::move(onClose), 16, this);
        close->setObjectName(objectName() + QStringLiteral("_close"));
        row->addWidget(close);
        m_close = close;
    }
    QWidget *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape is 10 pixels taller than the tab and clipped to it, so the lower rounded
        // corners fall outside and the tab's bottom edge stays square.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 10), 10, 10);
        p.setClipRect(rect());
        p.fillPath(path, QColor::fromRgba(m_active ? kActiveTab : kBackground));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        // A release outside the tab does nothing, so the user can cancel a tap by dragging away.
        if (rect().contains(e->position().toPoint()) && m_onTap) {
            // The tap can lead to rebuild, which deletes the header with this tab and its m_onTap.
            // The local copy keeps the function alive while it runs; no member may be touched
            // after the call.
            auto tap = m_onTap;
            tap();
        }
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }

private:
    bool m_active;
    std::function<void()> m_onTap;
    QWidget *m_close = nullptr;
};

// Left or right is shown only for a module that is mono now but was stereo before. The instance
// still in its original slot is the left one: with original slot 3, slot 3 gets mono_left_icon and
// slot 4 gets mono_right_icon. A module that was never stereo gets the plain mono icon.
QWidget *audioChannelButton(const ModuleRepository &m, QWidget *parent)
{
    std::optional<QString> channel;
    if (!m.isStereo() && m.previousIsStereo())
        channel = m.slotNumber() == m.originalOrOwnSlotNumber() ? QStringLiteral("stereo_left") : QStringLiteral("stereo_right");
    const bool stereo = m.isStereo();
    QString icon = stereo ? QStringLiteral("stereo_icon") : QStringLiteral("mono_icon");
    if (channel)
        icon = *channel == QStringLiteral("stereo_left") ? QStringLiteral("mono_left_icon") : QStringLiteral("mono_right_icon");
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("module_dialog_audio_channel"));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *glyph = new SvgBox(QStringLiteral(":/assets/svgs/") + icon + QStringLiteral(".svg"), QSize(channel || stereo ? 23 : 14, 14), w);
    glyph->setObjectName(QStringLiteral("module_dialog_audio_channel_") + icon);
    row->addWidget(glyph);
    auto *text = new QLabel(stereo ? QStringLiteral("STEREO") : QStringLiteral("MONO"), w);
    text->setObjectName(QStringLiteral("module_dialog_audio_channel_text"));
    text->setStyleSheet(QStringLiteral("color: white; font-size: 12px; font-weight: 600; background: transparent;"));
    row->addWidget(text);
    return w;
}
}  // namespace

ModuleDialogV2::ModuleDialogV2(ModuleDialogConfig config, ModuleDialogCreator &creator, QWidget *window)
    : QWidget(nullptr), m_config(std::move(config)), m_creator(creator), m_window(window)
{
    setObjectName(QStringLiteral("module_dialog"));
    // 1-3. Resolver, instances, module-list and stereo listeners.
    _sourceDeviceUrl = m_config.module->deviceUrl();
    // Needs _sourceDeviceUrl, which filters the module list. The initial call is also the one that
    // chooses the opening tab.
    _resolveStereo(true);
    m_moduleListSub = m_creator.moduleListStream().listen(
        [this](const QList<ModuleRepositoryPtr> &m) { _handleModuleRepositoriesChanged(m); });
    // A link or unlink can leave the active instance the same, yet the header and the link button
    // change, so the whole dialog is rebuilt and not just the action row.
    m_stereoSub = m_creator.moduleIsStereoUpdatedStream().listen([this](bool) {
        _resolveStereo();
        rebuild();
    });
    rebuild();
    if (m_window)
        m_window->installEventFilter(this);
}

bool ModuleDialogV2::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed; the base class returns false, so the window still handles it.
    if (watched == m_window && event->type() == QEvent::Resize)
        followWindowSize();
    return QWidget::eventFilter(watched, event);
}

void ModuleDialogV2::followWindowSize()
{
    const QSizeF board = boardSize();
    // The board gets 6 pixels on each side and 40 above and below, rounded up so that it is not
    // cut: a board of 800 by 500.2 gives a box of 812 by 581.
    const QSize box(int(std::ceil(board.width() + 12)), int(std::ceil(board.height() + 80)));
    if (box == size())
        return;
    setFixedSize(box);
    // rebuild calls this before it has made the bars and the board for the first time, so each
    // part may still be null.
    if (m_header)
        m_header->setGeometry(0, 0, width(), 40);
    if (m_boardArea)
        m_boardArea->setGeometry(6, 40, width() - 12, height() - 80);
    if (m_lower)
        m_lower->setGeometry(0, height() - 40, width(), 40);
    // The host may have centred the box before it changed size.
    if (auto *host = parentWidget())
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

ModuleDialogV2::~ModuleDialogV2()
{
    // The save and side chain popups hold references to the blocs, so they are closed before the
    // blocs go.
    closeSubDialogs();
    m_moduleListSub.cancel();
    m_stereoSub.cancel();
    m_moduleStateSub.cancel();
    m_compareSub.cancel();
    // Left to the QWidget base destructor, the board would be deleted only after the dialog's own
    // members, the blocs among them, had been destroyed.
    delete m_boardArea;
    m_boardArea = nullptr;
    if (m_moduleBloc)
        m_moduleBloc->close();
    if (m_compareBloc)
        m_compareBloc->close();
}

DialogHost *ModuleDialogV2::open(QWidget *window, ModuleDialogConfig config, ModuleDialogCreator &creator)
{
    auto *dialog = new ModuleDialogV2(std::move(config), creator, window);
    return DialogHost::open(window, dialog);
}

void ModuleDialogV2::installTileOpener(ModuleDialogCreator &creator)
{
    // The opener is stored globally and keeps a reference to creator, which must therefore outlive
    // every tile that can call it.
    ModuleWidget::dialogOpener() = [&creator](QWidget *tile, ModuleBloc &bloc) {
        ModuleDialogConfig c;
        c.module = bloc.repository();
        open(tile->window(), c, creator);
    };
}

QSizeF ModuleDialogV2::boardSize() const
{
    const double width = m_window ? m_window->width() : 1000;
    return _sizeCalc.calculate(width);
}

void ModuleDialogV2::_resolveStereo(bool initial, std::optional<QList<ModuleRepositoryPtr>> modules)
{
    // The list stream passes its own new list; other callers leave it out and the creator's
    // current one is read.
    const QList<ModuleRepositoryPtr> list = modules.value_or(m_creator.modules());
    // Both instances of an unlinked pair share the device URL: the one the
    // dialog was opened for (or the one in its slot) wins, so that opening
    // the second slot's cell shows tab B.
    ModuleRepositoryPtr source, sameSlot, sameUrl;
    for (const auto &m : list) {
        if (!m || m->deviceUrl() != _sourceDeviceUrl)
            continue;
        if (m == m_config.module)
            source = m;
        if (!sameSlot && m->slotNumber() == m_config.module->slotNumber())
            sameSlot = m;
        if (!sameUrl)
            sameUrl = m;
    }
    if (!source)
        source = sameSlot ? sameSlot : sameUrl;
    // The instance now in the slot (a stand-in while the module is away, the
    // live one when it is back) is the one the dialog follows from here on.
    if (source && source != m_config.module && source->slotNumber() == m_config.module->slotNumber())
        m_config.module = source;
    // With no instance of this device in the list, the module already held is resolved, so source
    // is not null below.
    if (!source)
        source = m_config.module;
    const StereoPair pair = _stereoResolver.resolve(source, m_creator.hosts(), m_creator.editorPaths());
    m_left = pair.first;
    m_right = pair.second;
    // Later calls leave the tab alone, so a list update does not throw the user off the tab they
    // chose.
    if (initial)
        m_activeTab = pair.swapped ? 1 : 0;
}

void ModuleDialogV2::_handleModuleRepositoriesChanged(const QList<ModuleRepositoryPtr> &modules)
{
    _resolveStereo(false, modules);
    // The pair is already updated by now, but a dialog that is not on screen needs no redraw. One
    // hidden behind the preset dialog still does: it comes back later and must then show the right
    // module, or close if the module is gone.
    if (!isVisible() && !m_isHidden)
        return;
    if ((m_left || m_right) && _ensureValidActiveRepoOrSwitchTab())
        rebuild();
    else
        _schedulePop();
}

// Moves to the side that still exists when the active one has gone: with tab 1 active and m_right
// empty, tab 0 is chosen. Returns false only when both sides are empty, and the caller then closes
// the dialog.
bool ModuleDialogV2::_ensureValidActiveRepoOrSwitchTab()
{
    if (activeModule())
        return true;
    if (m_left) {
        m_activeTab = 0;
        return true;
    }
    if (m_right) {
        m_activeTab = 1;
        return true;
    }
    return false;
}

void ModuleDialogV2::_schedulePop()
{
    // Several updates in a row may each find the pair empty; only the first schedules the close.
    if (m_popScheduled)
        return;
    m_popScheduled = true;
    // Closing waits for the event loop, because callers may be inside a stream listener or a tap
    // on a widget that the close would take down. With this as context, the timer is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { closeDialog(); });
}

void ModuleDialogV2::closeDialog()
{
    if (auto *host = DialogHost::of(this))
        host->close();
}

void ModuleDialogV2::holdSubDialog(DialogHost *host)
{
    // Entries turn null when their host is destroyed; they are dropped here so that the list does
    // not grow with each popup.
    m_subDialogs.removeAll(nullptr);
    if (host)
        m_subDialogs.append(host);
}

void ModuleDialogV2::closeSubDialogs()
{
    // The list is emptied before the loop, so a close that leads back into holdSubDialog or this
    // method cannot change the list being walked.
    const auto open = std::exchange(m_subDialogs, {});
    for (const auto &host : open)
        if (host)
            host->close();
}

void ModuleDialogV2::setHiddenForPreset(bool hidden)
{
    if (hidden == m_isHidden)
        return;
    // Set before the visibility changes, so that _handleModuleRepositoriesChanged can tell this
    // hiding from a dialog that is not shown at all.
    m_isHidden = hidden;
    if (auto *host = DialogHost::of(this))
        host->setVisible(!hidden);
    else
        setVisible(!hidden);
}

void ModuleDialogV2::handleTabChange(int tab)
{
    // A tab whose instance is missing cannot be chosen, so the active tab keeps pointing at a
    // module.
    if (tab == m_activeTab || !(tab == 0 ? m_left : m_right))
        return;
    m_activeTab = tab;
    rebuild();
}

void ModuleDialogV2::handleTabClosed(int tab)
{
    (tab == 0 ? m_left : m_right).reset();
    // Only the dialog's own pointer was dropped; the module stays in the editor, and the next
    // _resolveStereo may fill this side again.
    if (!m_left && !m_right) {
        _schedulePop();
        return;
    }
    // The other side is known to exist here, since the case with both empty has returned: closing
    // tab 1 while it is active gives 1 - 1 = 0.
    if (tab == m_activeTab)
        m_activeTab = 1 - tab;
    // Rebuilt after the tap that closed it has finished.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void ModuleDialogV2::rebuild()
{
    const ModuleRepositoryPtr active = activeModule();
    // Comes first because the geometry set below is taken from width() and height().
    followWindowSize();
    if (!active) {
        delete m_header;
        m_header = nullptr;
        _schedulePop();
        return;
    }
    // Blocs and board belong to one instance and are kept while it stays active, so a stereo
    // update or a new list does not reset the compare state or reload the board.
    if (active != m_builtFor) {
        m_builtFor = active;
        // Popups go first, as they refer to the old blocs. The subscriptions are cancelled next,
        // so that closing those blocs cannot call rebuildLower halfway through the exchange.
        closeSubDialogs();
        m_moduleStateSub.cancel();
        m_compareSub.cancel();
        delete m_boardArea;
        if (m_moduleBloc)
            m_moduleBloc->close();
        if (m_compareBloc)
            m_compareBloc->close();
        m_moduleBloc = std::make_unique<ModuleBloc>(active);
        m_compareBloc = std::make_unique<ModuleCompareBloc>(active);
        m_boardArea = new BoardArea(active, this);
        m_boardArea->show();
        // Both listeners touch the action row only; header and board do not depend on these
        // states.
        m_moduleStateSub = m_moduleBloc->listen([this](const ModuleState &) { rebuildLower(); });
        m_compareSub = m_compareBloc->listen([this](const ModuleCompareState &) { rebuildLower(); });
        // The old row's buttons act on the previous module, so the row must not survive the
        // change.
        delete m_lower;
        m_lower = nullptr;
    }
    delete m_header;
    m_header = buildHeader();
    m_header->setGeometry(0, 0, width(), 40);
    m_header->show();
    m_boardArea->setGeometry(6, 40, width() - 12, height() - 80);
    // Made anew after the board, since a later sibling widget is stacked on top and the marker
    // lies over the board's upper left corner.
    delete m_marker;
    m_marker = nullptr;
    if (_shouldShowUnlinkedIndicator(*active)) {
        m_marker = new QWidget(this);
        m_marker->setObjectName(QStringLiteral("module_dialog_unlinked_marker"));
        m_marker->setAttribute(Qt::WA_StyledBackground);
        m_marker->setStyleSheet(QStringLiteral("background: #424242;"));
        m_marker->setGeometry(6, 40, 5, 5);
        m_marker->show();
    }
    // Clearing the row forces rebuildLower past its key check. The role, the live state and the
    // link button's wording are not in the key, so a change in them alone would otherwise not
    // show.
    delete m_lower;
    m_lower = nullptr;
    rebuildLower();
    update();
}

QWidget *ModuleDialogV2::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("module_dialog_header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(6, 6, 8, 0);
    row->setSpacing(0);
    const ModuleRepositoryPtr active = activeModule();
    // One centred label serves a stereo module and one that was never stereo. Tabs A and B appear
    // only for a mono module that was stereo before.
    if (active->isStereo() || !active->previousIsStereo()) {
        row->addStretch(1);
        auto *label = new QLabel(m_left ? m_left->stateData().pathLabel : QString(), header);
        label->setObjectName(QStringLiteral("module_dialog_path_label"));
        label->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600; background: transparent;"));
        row->addWidget(label);
        row->addStretch(1);
    } else {
        auto tab = [&](int index, const ModuleRepositoryPtr &m, const QString &letter) {
            // A side that was closed or not found gets no tab, so a pair may show just A or just
            // B.
            if (!m)
                return;
            auto *t = new MonoTab(
                m->stateData().pathLabel + QStringLiteral(" (") + letter + QStringLiteral(")"), m_activeTab == index,
                [this, index] { handleTabChange(index); }, [this, index] { handleTabClosed(index); }, header);
            t->setObjectName(ModuleDialogKeyGroup::monoTabButton(letter).toString());
            // The tab has its name only after construction, so the cross takes its name from it
            // here.
            t->closeButton()->setObjectName(t->objectName() + QStringLiteral("_close"));
            row->addWidget(t, 0, Qt::AlignBottom);
        };
        tab(0, m_left, QStringLiteral("A"));
        tab(1, m_right, QStringLiteral("B"));
        row->addStretch(1);
    }
    auto *close = new CloseDialogButton([this] { closeDialog(); }, 20, header);
    close->setObjectName(QStringLiteral("module_dialog_close_button"));
    row->addWidget(close, 0, Qt::AlignVCenter);
    return header;
}

void ModuleDialogV2::rebuildLower()
{
    if (!m_moduleBloc || !m_compareBloc)
        return;
    const ModuleState &s = m_moduleBloc->state();
    // Holds the state values the row is drawn from. The mono count and first bus number share one
    // entry: 2 monos and bus 7 give 2007, which stays unambiguous while bus numbers lie between 0
    // and 999. A state value newly shown in buildLower must be added here too, or the row will not
    // follow it.
    const auto key = std::make_tuple(s.isSplit(), s.chainedBusColorValue, s.secondChainedBusColorValue,
                                     s.monosCount * 1000 + s.chainedBusNumber, s.secondChainedBusNumber,
                                     int(m_compareBloc->state().status));
    // With nothing visible changed the row is kept, so other state changes do not replace a button
    // while the user is pressing it.
    if (m_lower && key == m_lowerKey)
        return;
    m_lowerKey = key;
    delete m_lower;
    m_lower = buildLower();
    m_lower->setGeometry(0, height() - 40, width(), 40);
    m_lower->show();
}

// Expects an active module and both blocs; rebuildLower checks the blocs before it calls this.
// Widgets are added from left to right: what the module is, a stretch, then the actions.
QWidget *ModuleDialogV2::buildLower()
{
    const ModuleRepositoryPtr m = activeModule();
    const ModuleState &s = m_moduleBloc->state();
    auto *lower = new QWidget(this);
    lower->setObjectName(QStringLiteral("module_dialog_lower"));
    auto *row = new QHBoxLayout(lower);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    // Info section.
    row->addWidget(audioChannelButton(*m, lower));
    if (!m->role().isEmpty()) {
        auto *role = new QLabel(m->role().toUpper(), lower);
        role->setObjectName(QStringLiteral("module_dialog_role"));
        role->setFixedHeight(19);
        role->setStyleSheet(
            QStringLiteral("color: #1e1e1e; font-weight: bold; font-size: 11px; background: white; border-radius: 3px; padding: 0 5px;"));
        row->addWidget(role);
    }
    // A colour of 0 means that no side chain is set, so no indicator is added.
    if (s.chainedBusColorValue != 0) {
        auto *sc = new SideChainIndicator(s.chainedBusColorValue, lower);
        sc->setObjectName(QStringLiteral("module_dialog_sidechain_indicator_primary"));
        row->addWidget(sc);
    }
    if (s.secondChainedBusColorValue != 0) {
        auto *sc = new SideChainIndicator(s.secondChainedBusColorValue, lower);
        sc->setObjectName(QStringLiteral("module_dialog_sidechain_indicator_secondary"));
        row->addWidget(sc);
    }
    // A module that is not there: its last values, and nothing that would
    // send to it or read from it.
    const bool live = m->isLive();
    if (!live) {
        auto *away = new QLabel(awayNote(), lower);
        away->setObjectName(QStringLiteral("module_dialog_away_note"));
        away->setFont(theme::font::make(12, QFont::DemiBold));
        QPalette palette = away->palette();
        palette.setColor(QPalette::WindowText, QColor(theme::colour::markerAccent));
        away->setPalette(palette);
        row->addWidget(away);
    }
    row->addStretch(1);

    // Actions.
    auto actions = std::make_shared<ModuleDialogActions>(*this, m);
    auto button = [&](const char *key, const QString &name, SvgFile icon, bool enabled, std::function<void()> press,
                      bool selected = false) {
        SvgIconButtonSettings st;
        st.file = icon;
        st.enabled = enabled;
        st.onPressed = std::move(press);
        st.tooltip = name;
        st.selected = selected;
        auto *b = new SvgIconButton(st, lower);
        b->setObjectName(QString::fromLatin1(key));
        b->setToolTip(name);
        row->addWidget(b);
        return b;
    };
    const bool fromCreator = m_config.openedFromCreator;
    if (fromCreator) {
        const auto status = m_compareBloc->state().status;
        button(
            "module_dialog_compare_button", QStringLiteral("Compare"), SvgFile::panelCompare, live && status != ModuleCompareStatus::disabled,
            [this] { m_compareBloc->add(ModuleCompareToggled()); }, status == ModuleCompareStatus::enabled);
        const bool stereoOrBefore = m->isStereo() || m->previousIsStereo();
        // The button names the action and not the state: a stereo module offers Unlink, a formerly
        // stereo one Link. It is disabled while a switch is still running, which keeps a second
        // one from starting.
        if (stereoOrBefore && !m->isSingleWidthDualChannel())
            button("module_dialog_stereo_link_button", m->isStereo() ? QStringLiteral("Unlink") : QStringLiteral("Link"),
                   m->isStereo() ? SvgFile::unlinkIcon : SvgFile::linkIcon, live && !m->isStereoSwitchInProgress(),
                   [actions] { actions->handleStereoToggle(); });
        // A side chain needs a live module with an auxiliary port and at least one bus on its
        // host.
        const bool canSideChain = live && SideChainHelper::getBussesCount(m_creator.editorHosts(), m->hostUrl()) >= 1 &&
            m->portNames().contains(QStringLiteral("auxiliary"));
        SvgIconButton *sc = nullptr;
        // Created without an action, because the action needs the button itself to place the
        // popup.
        sc = button("module_dialog_sidechain_button", QStringLiteral("Side Chain"), SvgFile::sidechainIcon, canSideChain, {});
        QPointer<SvgIconButton> scp(sc);
        sc->setOnPressed([this, actions, scp, m] {
            if (!scp || !m_moduleBloc)
                return;
            // The bus numbers are read at the moment of the press, so the popup starts from the
            // current selection and not from the one at build time.
            const ModuleState &st = m_moduleBloc->state();
            actions->showSideChainDialog(scp->mapToGlobal(QPoint(0, 0)), st.chainedBusNumber, st.secondChainedBusNumber,
                                         m->canDualSideChain());
        });
    }
    button("module_dialog_gang_button", QStringLiteral("Gang Setup"), SvgFile::gangIcon, true,
           [actions] { actions->showGangSetupDialog(); });
    button("module_dialog_save_preset_button", QStringLiteral("Save Module Preset"), SvgFile::saveIcon, live,
           [actions] { actions->showPresetSaveDialog(); });
    button("module_dialog_load_preset_button", QStringLiteral("Load Module Preset"), SvgFile::loadIcon, live,
           [actions] { actions->showPresetLoadDialog(); });
    // Removal stays enabled for a module that is away, so that its place in the editor can still
    // be cleared.
    if (fromCreator)
        button("module_dialog_remove_button", QStringLiteral("Remove Module"), SvgFile::deleteIcon, true,
               [actions] { actions->handleModuleRemove(); });
    return lower;
}

void ModuleDialogV2::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, QColor::fromRgba(kBackground));
}

// ---- actions ----

void ModuleDialogActions::handleModuleRemove()
{
    // Everything needed is copied out before the close, which may take down the dialog, its
    // buttons and with them this object. Positions missing from the config are passed on as -1, a
    // missing row as 0.
    const ModuleDialogConfig c = m_dialog.config();
    ModuleDialogCreator &creator = m_dialog.creator();
    const ModuleRepositoryPtr module = m_module;
    m_dialog.closeDialog();
    creator.moduleRemoved(module, c.hostPathIndex.value_or(-1), c.hostIndex.value_or(-1), c.creatorPathIndex.value_or(-1),
                          c.row.value_or(0));
}

void ModuleDialogActions::showPresetLoadDialog()
{
    const auto &open = ModuleDialogServices::current().openPresetDialog;
    if (!open || !m_module->isLive())
        return;
    PresetDialogRequest r;
    r.window = m_dialog.window();
    r.module = m_module;
    r.compareBloc = m_dialog.compareBloc();
    r.boardRiveFile = m_module->boardRiveFile();
    r.selectedRiveDatumIndex = m_module->selectedRiveDatumIndex();
    if (auto b = m_module->riveData())
        r.riveData = *b;
    r.guid = m_module->modelGuid();
    r.boardStream = m_module->dataRepository() ? &m_module->dataRepository()->riveDataStreamUi() : nullptr;
    // Held weakly, so the callback alone does not keep a removed module alive; boards loaded after
    // it is gone are dropped.
    r.onLoad = [weak = std::weak_ptr<ModuleRepository>(m_module)](const QList<RiveDatum> &boards) {
        if (auto m = weak.lock())
            ModuleRepositoryExtension::externalRiveDataApplied(*m, boards);
    };
    r.deviceUrl = m_module->deviceUrl();
    // The host index counts from 0 and the label from 1: host index 0 with slot 5 gives "H1S5".
    r.label = QStringLiteral("H%1S%2").arg(m_module->stateData().hostIndex + 1).arg(m_module->slotNumber());
    r.isStereo = m_module->isStereo();
    // Hidden before the preset dialog opens, so the two do not show together; undone at once if no
    // host came back.
    m_dialog.setHiddenForPreset(true);
    DialogHost *host = open(r);
    if (!host) {
        m_dialog.setHiddenForPreset(false);
        return;
    }
    m_dialog.holdSubDialog(host);
    QPointer<ModuleDialogV2> dialog(&m_dialog);
    // The coroutine takes its values as parameters, which are copied into its frame. Captures
    // would be lost, since the lambda object is gone once the call returns. The dialog may also be
    // destroyed during the wait, hence the QPointer.
    morvi::spawn(
        [](morvi::Completer<DialogHost::Choice> done, QPointer<ModuleDialogV2> d) -> QCoro::Task<> {
            co_await done;
            if (d)
                d->setHiddenForPreset(false);
        }(host->result(), dialog),
        "ModuleDialogActions preset dialog");
}

void ModuleDialogActions::showPresetSaveDialog()
{
    if (!m_dialog.compareBloc() || !m_module->isLive())
        return;
    auto *save = new PresetSaveDialog(m_module, *m_dialog.compareBloc());
    auto *box = new MorviDialogBox(save, 132, 350, QMargins(16, 12, 16, 12));
    box->setObjectName(QStringLiteral("preset_save_dialog_box"));
    DialogHost *host = DialogHost::open(m_dialog.window(), box);
    // The popup refers to the current compare bloc, so it must close when rebuild replaces that
    // bloc.
    m_dialog.holdSubDialog(host);
    QPointer<DialogHost> h(host);
    // Set once the host exists. The guarded pointer turns a late call into a no-op when the host
    // is already gone.
    save->onClose = [h] {
        if (h)
            h->close();
    };
}

void ModuleDialogActions::showGangSetupDialog()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QHBoxLayout;
    title->addStretch(1);
    title->addWidget(new TitleText(QStringLiteral("Gangs"), body));
    title->addStretch(1);
    auto *close = new CloseDialogButton({}, 20, body);
    close->setObjectName(QStringLiteral("gang_setup_close_button"));
    title->addWidget(close);
    column->addLayout(title);
    // Without a factory, or when it returns null, the box still opens with just its title and
    // cross.
    if (const auto &make = ModuleDialogServices::current().makeGangSetup)
        if (QWidget *gangs = make())
            column->addWidget(gangs, 1);
    auto *box = new MorviDialogBox(body, theme::size::dialogDefaultHeight, theme::size::dialogDefaultWidth, QMargins(16, 16, 16, 16));
    box->setObjectName(QStringLiteral("gang_setup_dialog"));
    // Not handed to holdSubDialog, so this popup stays open when the dialog changes to another
    // module.
    DialogHost *host = DialogHost::open(m_dialog.window(), box);
    QPointer<DialogHost> h(host);
    // The close cross is made before the host: give it its action now.
    auto *replacement = new CloseDialogButton(
        [h] {
            if (h)
                h->close();
            if (const auto &deselect = ModuleDialogServices::current().deselectAllGangs)
                deselect();
        },
        20, body);
    replacement->setObjectName(QStringLiteral("gang_setup_close_button"));
    // replaceWidget returns the old layout item, which the caller owns, and leaves the old widget
    // alive; both are deleted here.
    delete title->replaceWidget(close, replacement);
    delete close;
}

void ModuleDialogActions::handleStereoToggle()
{
    ModuleRepositoryPtr m = m_module;
    if (!m->isLive())
        return;
    // Unlinking asks nothing; only linking changes the routing and needs the user's consent.
    if (m->isStereo()) {
        morvi::spawn(m->setIsStereo(false), "ModuleDialogActions unlink");
        return;
    }
    // The host keeps the instance that is linked and drops the other one:
    // from tab B that would keep the second slot's instance as the stereo
    // module, showing and driving the right channel's board only.
    if (ModuleRepositoryExtension::isSecondSlot(*m)) {
        // Looks for the partner with the same id in the original slot: for an instance in slot 4
        // with original slot 3, the one in slot 3 is taken. If there is none, the shown instance
        // itself is linked.
        for (const auto &candidate : m_dialog.creator().modules())
            if (candidate && candidate != m && candidate->id() == m->id() && candidate->slotNumber() == m->originalOrOwnSlotNumber()) {
                m = candidate;
                break;
            }
    }
    const auto &confirm = ModuleDialogServices::current().confirm;
    QWidget *window = m_dialog.window();
    // No way to ask means no link.
    if (!confirm || !window)
        return;
    // The question is about the module shown now: like the other sub-dialogs
    // it closes when the dialog shows another one (after a reconnect, say).
    const auto hosts = [window] { return window->window()->findChildren<DialogHost *>(QString(), Qt::FindDirectChildrenOnly); };
    // confirm returns only the answer, not its host. The host is found as the one that was not
    // there before the call, which works because a QCoro task runs at once up to its first
    // suspension.
    const QList<DialogHost *> before = hosts();
    QCoro::Task<bool> asked = confirm(
        window, QStringLiteral("Warning"),
        QStringLiteral("Switching back to Stereo will change your routing.\nAre you sure you want to proceed?"));
    for (DialogHost *host : hosts())
        if (!before.contains(host))
            m_dialog.holdSubDialog(host);
    // Two modules are passed: asked is the one shown when the question came up, module the one to
    // link. From tab B they differ, and only asked can be compared with the active module.
    morvi::spawn(
        [](QPointer<ModuleDialogV2> dialog, ModuleRepositoryPtr asked, ModuleRepositoryPtr module,
           QCoro::Task<bool> answer) -> QCoro::Task<> {
            const bool yes = co_await std::move(answer);
            // An answer for a module the dialog no longer shows links nothing.
            if (!yes || !dialog || dialog->activeModule() != asked)
                co_return;
            co_await module->setIsStereo(true);
        }(QPointer<ModuleDialogV2>(&m_dialog), m_module, m, std::move(asked)),
        "ModuleDialogActions link");
}

void ModuleDialogActions::showSideChainDialog(QPoint anchor, int busNumber, int secondBusNumber, bool canDualSideChain)
{
    // The popup takes the module bloc by reference and is placed relative to the window, so both
    // must exist.
    if (!m_dialog.moduleBloc() || !m_dialog.window() || !m_module->isLive())
        return;
    SideChainSelectionDialog::Config c;
    c.anchor = anchor;
    c.hostUrl = m_module->hostUrl();
    c.deviceUrl = m_module->deviceUrl();
    c.busNumber = busNumber;
    c.secondBusNumber = secondBusNumber;
    c.canDualSideChain = canDualSideChain;
    if (auto *lower = m_dialog.findChild<QWidget *>(QStringLiteral("module_dialog_sidechain_button")))
        c.parentContext = lower;
    auto *popup = new SideChainSelectionDialog(c, *m_dialog.moduleBloc(), m_dialog.creator());
    DialogOptions o;
    o.barrier = Qt::transparent;
    QWidget *window = m_dialog.window();
    // The position depends on the anchor and the popup, so it is worked out after the popup is
    // made and before the host opens it.
    o.position = popup->positionIn(*window);
    DialogHost *host = DialogHost::open(window, popup, o);
    // Held because the popup refers to the module bloc, which rebuild replaces on a change of
    // module.
    m_dialog.holdSubDialog(host);
    QPointer<DialogHost> h(host);
    popup->onClose = [h] {
        // The popup calls this from its own code, so the close waits for the next turn of the
        // event loop and does not take the popup down under its running handler. The host may
        // vanish in between, hence the second check.
        if (h)
            QTimer::singleShot(0, h, [h] {
                if (h)
                    h->close();
            });
    };
}
