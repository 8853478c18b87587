/*
 * Shows one module as a fixed-size faceplate built from stacked child widgets: the board fills the
 * frame, the tabs lie near the bottom edge and the tag sits in the lower left corner on top. State
 * from the bloc runs into rebuild(), which keeps or replaces the board and makes new tabs, while
 * the gang colour and the host index arrive through their own subscriptions and change the tag.
 * Changes from all three end in layoutChildren(), which sets places and stacking order. When there
 * is no board to draw, paintEvent() paints a picture instead.
 */
#include "feature/dashboard/presentation/dashboard_module_control.h"

#include "feature/module/presentation/rive/art_board_selection.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "feature/module/domain/face_plate_images.h"
#include "presentation_2/theme.h"
#include "presentation_2/widgets/gang_icon/module_control_gang_icon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
// Hands the icon back through gangIcon, so the caller can recolour it later; the tag owns it. The
// tag ignores the mouse, so presses on it reach what lies below.
QWidget *makeTag(const ModuleRepository &module, ModuleControlGangIcon *&gangIcon, QWidget *parent)
{
    auto *tag = new QWidget(parent);
    tag->setObjectName(QStringLiteral("dashboard_module_tag"));
    tag->setAttribute(Qt::WA_StyledBackground);
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    tag->setStyleSheet(QStringLiteral("#dashboard_module_tag { background: rgba(0,0,0,140); border-radius: 4px; }"));
    auto *row = new QHBoxLayout(tag);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    gangIcon = new ModuleControlGangIcon(std::nullopt, tag);
    row->addWidget(gangIcon);
    auto *text = new QLabel(DashboardModuleControl::tagText(module.stateData().hostIndex, module.slotNumber()), tag);
    text->setObjectName(QStringLiteral("dashboard_module_tag_text"));
    QFont f = text->font();
    f.setPixelSize(12);
    text->setFont(f);
    text->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(text);
    tag->adjustSize();
    return tag;
}
}  // namespace

// The host index counts from 0 and is shown from 1, the slot number is shown as it is: host 0,
// slot 3 gives "H1S3".
QString DashboardModuleControl::tagText(int hostIndex, int slotNumber)
{
    return QStringLiteral("H%1S%2").arg(hostIndex + 1).arg(slotNumber);
}

DashboardModuleControl::DashboardModuleControl(ModuleRepositoryPtr module, double width, double height, QString label, ScrollRelay onScroll,
                                               QWidget *parent)
    : QWidget(parent), m_module(std::move(module)), m_label(std::move(label)), m_onScroll(std::move(onScroll)),
      m_bloc(std::make_unique<ModuleRiveBloc>(m_module))
{
    setObjectName(QStringLiteral("dashboard_module_control_") + QString::number(m_module->slotNumber()));
    setFixedSize(qRound(width), qRound(height));
    setAttribute(Qt::WA_Hover);
    m_tag = makeTag(*m_module, m_gangIcon, this);
    // The tag has to exist before this call, as the callback uses m_gangIcon without a check. The
    // icon is part of the tag's row, so the tag is fitted again after each colour.
    m_gangColor = ModuleGangColors::follow(m_module->hostUrl().url(), m_module->slotNumber(), [this](std::optional<quint32> color) {
        m_gangIcon->setColor(color);
        layoutChildren();
    });
    // Builds from the current state first, so the faceplate is filled without waiting for a
    // change.
    rebuild(m_bloc->state());
    m_subscription = m_bloc->listen([this](const ModuleRiveState &s) { rebuild(s); });
    // The host's place in the list moves when a host before it leaves; the
    // column itself stays, so the tag follows the module.
    m_hostIndex = m_module->stateDataStream().listen([this](const ModuleRepositoryStateData &d) { showTag(d.hostIndex); });
}

void DashboardModuleControl::showTag(int hostIndex)
{
    auto *text = m_tag->findChild<QLabel *>(QStringLiteral("dashboard_module_tag_text"));
    const QString shown = tagText(hostIndex, m_module->slotNumber());
    // An unchanged text skips the layout, since other state data of the module arrives here too.
    if (!text || text->text() == shown)
        return;
    text->setText(shown);
    layoutChildren();
}

DashboardModuleControl::~DashboardModuleControl()
{
    // Subscriptions end first, so no callback reaches widgets that are being deleted. The board
    // and the tabs were given the bloc and must go before it; left to the QWidget destructor they
    // would outlive m_bloc, which is destroyed with the members.
    m_gangColor.cancel();
    m_hostIndex.cancel();
    m_subscription.cancel();
    delete m_board;
    m_board = nullptr;
    delete m_tabs;
    m_tabs = nullptr;
    m_bloc->close();
}

double DashboardModuleControl::tabsOpacity() const
{
    return m_tabsOpacity ? m_tabsOpacity->opacity() : 1.0;
}

void DashboardModuleControl::rebuild(const ModuleRiveState &s)
{
    // A module that is not there shows its last values dimmed on a board
    // that takes no input, or its picture when it kept none.
    if (!absent_faceplate::drawsBoard(*m_module)) {
        layoutChildren();
        return;
    }
    // A new board only when the selected board changes.
    if (!m_board || s.selectedRiveDatumIndex != m_shownPosition) {
        m_shownPosition = s.selectedRiveDatumIndex;
        delete m_board;
        // May be null, in which case the board is made from an empty RiveDatum.
        const RiveDatum *shown = s.selectedBoard();
        ModuleRiveBoardOptions options;
        options.onControlTouched = [this](int ono) { m_bloc->setSelectedOno(ono); };
        options.onPointerReleased = [this] { m_bloc->setSelectedOno(std::nullopt); };
        options.isInDashboard = true;
        options.dashboardPathLabel = m_label;
        options.onDashboardScroll = m_onScroll;
        m_board = new ModuleRiveBoard(*m_bloc, shown ? *shown : RiveDatum{}, options, this);
        m_board->setObjectName(QStringLiteral("dashboard_module_board"));
        m_board->show();
        ++m_boardsBuilt;
    }
    // Unlike the board, the tabs are made anew for each state that gets here. The old opacity
    // effect goes with them, so the new one takes its starting value from m_isHovered; otherwise
    // tabs replaced under the pointer would turn dim.
    delete m_tabs;
    ArtBoardSelection::Options tabOptions;
    tabOptions.width = width();
    m_tabs = new ArtBoardSelection(s.boards(), s.selectedRiveDatumIndex, s.isSecondSlot, m_bloc.get(), tabOptions, this);
    m_tabsOpacity = new QGraphicsOpacityEffect(m_tabs);
    m_tabsOpacity->setOpacity(m_isHovered ? 1.0 : 0.2);
    m_tabs->setGraphicsEffect(m_tabsOpacity);
    m_tabs->show();
    layoutChildren();
}

void DashboardModuleControl::paintEvent(QPaintEvent *)
{
    if (absent_faceplate::drawsBoard(*m_module))
        return;
    // Loaded at the first paint that needs it and kept for later ones.
    if (m_absentFace.isNull())
        m_absentFace = face_plate_images::image(m_module->facePlateFile());
    QPainter p(this);
    absent_faceplate::paint(p, QRectF(rect()), m_absentFace);
}

void DashboardModuleControl::enterEvent(QEnterEvent *)
{
    // The flag is kept even when there are no tabs yet, for rebuild() to read.
    m_isHovered = true;
    if (m_tabsOpacity)
        m_tabsOpacity->setOpacity(1.0);
}

void DashboardModuleControl::leaveEvent(QEvent *)
{
    m_isHovered = false;
    if (m_tabsOpacity)
        m_tabsOpacity->setOpacity(0.2);
}

void DashboardModuleControl::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// Safe to call before the board or the tabs exist. The order of the raise() calls matters: a board
// or tabs just built would otherwise lie over the older tag.
void DashboardModuleControl::layoutChildren()
{
    if (m_board)
        m_board->setGeometry(rect());
    if (m_tabs) {
        const QSize hint = m_tabs->sizeHint();
        // Leaves 5 pixels free below the tabs: in a frame 200 high, tabs 20 high start at 175.
        m_tabs->setGeometry(0, height() - hint.height() - 5, width(), hint.height());
        m_tabs->raise();
    }
    if (m_tag) {
        fitTag();
        m_tag->move(0, height() - m_tag->height());
        m_tag->raise();
    }
}

void DashboardModuleControl::fitTag()
{
    // Scaled down to fit a narrow frame, text and margins alike, rather than cut.
    auto *text = m_tag->findChild<QLabel *>(QStringLiteral("dashboard_module_tag_text"));
    auto *row = qobject_cast<QBoxLayout *>(m_tag->layout());
    if (!text || !row) {
        m_tag->adjustSize();
        m_tag->resize(std::min(m_tag->width(), width()), m_tag->height());
        return;
    }
    // Sets the font, margins and spacing for one size and measures the tag again. At 6 pixels the
    // scale is 0.5, giving side margins of 3, top and bottom margins of 1 and a spacing of 2.
    const auto apply = [&](int pixels, double scale) {
        QFont f = text->font();
        f.setPixelSize(pixels);
        text->setFont(f);
        const int side = qRound(6 * scale);
        row->setContentsMargins(side, qRound(2 * scale), side, qRound(2 * scale));
        row->setSpacing(qRound(4 * scale));
        // The loop below reads the tag's width right after this, so adjustSize() must not work
        // from a cached size hint.
        row->invalidate();
        m_tag->adjustSize();
    };
    // Starts from full size each time, so a tag that was shrunk grows back when its text gets
    // shorter.
    apply(12, 1.0);
    for (int pixels = 11; m_tag->width() > width() && pixels >= 4; --pixels)
        apply(pixels, pixels / 12.0);
    // At 4 pixels the tag may still be too wide; then its width is cut to the frame after all.
    m_tag->resize(std::min(m_tag->width(), width()), m_tag->height());
}
