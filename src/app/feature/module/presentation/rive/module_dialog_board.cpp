/*
 * Stacks a module's board, its host and slot tag and its board tabs in one widget, and keeps them
 * in step with a bloc. Each bloc state goes through rebuild, which replaces the board or the tab
 * row only when what they were built from differs, then layoutChildren places everything. A gang
 * colour arrives separately, through a subscription that recolours the tag's icon. When no board
 * can be drawn, the widget paints a dimmed picture instead.
 */
#include "feature/module/presentation/rive/module_dialog_board.h"

#include "feature/module/domain/face_plate_images.h"
#include "feature/module/presentation/rive/art_board_selection.h"
#include "presentation_2/theme.h"
#include "presentation_2/widgets/gang_icon/module_control_gang_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

// Handed out by reference so that a caller can assign it; while it is empty, colorOf gives no
// colour.
ModuleGangColors::Source &ModuleGangColors::source()
{
    static Source s;
    return s;
}

morvi::Broadcast<int> &ModuleGangColors::changes()
{
    static morvi::Broadcast<int> b;
    return b;
}

std::optional<quint32> ModuleGangColors::colorOf(const QString &hostUrl, int slotNumber)
{
    return source() ? source()(hostUrl, slotNumber) : std::nullopt;
}

morvi::Subscription ModuleGangColors::follow(QString hostUrl, int slotNumber, std::function<void(std::optional<quint32>)> apply)
{
    // Shared, because the listener has to remember the last colour from one call to the next. The
    // first apply runs before follow returns, so whatever apply touches must exist by then.
    auto shown = std::make_shared<std::optional<quint32>>(colorOf(hostUrl, slotNumber));
    apply(*shown);
    return changes().listen([hostUrl = std::move(hostUrl), slotNumber, apply = std::move(apply), shown](int) {
        const auto now = colorOf(hostUrl, slotNumber);
        if (now == *shown)
            return;
        *shown = now;
        apply(now);
    });
}

bool absent_faceplate::drawsBoard(const ModuleRepository &module)
{
    if (module.isLive())
        return true;
    const RiveDataList boards = module.faceplateRiveData();
    return module.boardRiveFile() && boards && !boards->isEmpty();
}

void absent_faceplate::paint(QPainter &p, const QRectF &box, const QImage &picture)
{
    if (picture.isNull())
        return;
    p.save();
    p.setOpacity(theme::size::absentModuleOpacity);
    const QSizeF img = picture.size();
    // The smaller ratio keeps the whole picture in the box: 400 x 200 in a box of 200 x 200 is
    // scaled by 0.5 to 200 x 100, with 50 free above and below.
    const double scale = std::min(box.width() / img.width(), box.height() / img.height());
    const QSizeF drawn = img * scale;
    p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture);
    p.restore();
}

namespace {
QWidget *makeTag(int hostIndex, int slotNumber, ModuleControlGangIcon *&gangIcon, QWidget *parent)
{
    auto *tag = new QWidget(parent);
    tag->setObjectName(QStringLiteral("module_dialog_board_tag"));
    tag->setAttribute(Qt::WA_StyledBackground);
    tag->setStyleSheet(QStringLiteral("#module_dialog_board_tag { background: rgba(0,0,0,140); border-radius: 4px; }"));
    auto *row = new QHBoxLayout(tag);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    gangIcon = new ModuleControlGangIcon(std::nullopt, tag);
    row->addWidget(gangIcon);
    // The host index is shown one higher, the slot number as it is: host index 0 and slot 3 read
    // H1S3.
    auto *text = new QLabel(QStringLiteral("H%1S%2").arg(hostIndex + 1).arg(slotNumber), tag);
    text->setObjectName(QStringLiteral("module_dialog_board_tag_text"));
    text->setStyleSheet(QStringLiteral("color: white; font-size: 11px;"));
    row->addWidget(text);
    tag->adjustSize();
    return tag;
}
}  // namespace

ModuleDialogBoard::ModuleDialogBoard(ModuleRiveBloc &bloc, int slotNumber, int hostIndex, QString hostUrl, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_slotNumber(slotNumber), m_hostIndex(hostIndex), m_hostUrl(std::move(hostUrl))
{
    setObjectName(QStringLiteral("module_dialog_board"));
    // The tag comes first, since follow calls back at once and the callback uses both the icon and
    // the tag. layoutChildren allows for the board and tabs that do not exist yet.
    m_tag = makeTag(m_hostIndex, m_slotNumber, m_gangIcon, this);
    m_gangColor = ModuleGangColors::follow(m_hostUrl, m_slotNumber, [this](std::optional<quint32> color) {
        m_gangIcon->setColor(color);
        m_tag->adjustSize();
        layoutChildren();
    });
    rebuild(m_bloc.state());
    m_subscription = m_bloc.listen([this](const ModuleRiveState &s) { rebuild(s); });
}

ModuleDialogBoard::~ModuleDialogBoard()
{
    // Cancelled while the child widgets still exist, as both callbacks use them.
    m_gangColor.cancel();
    m_subscription.cancel();
}

void ModuleDialogBoard::rebuild(const ModuleRiveState &s)
{
    const RiveDatum *shown = s.selectedBoard();
    const QString artboard = shown ? shown->riveArtboard : QString();
    if (!m_board || s.selectedRiveDatumIndex != m_shownPosition || artboard != m_shownArtboard) {
        m_shownPosition = s.selectedRiveDatumIndex;
        m_shownArtboard = artboard;
        delete m_board;
        ModuleRiveBoardOptions options;
        options.onControlTouched = [this](int ono) { m_bloc.setSelectedOno(ono); };
        options.onPointerReleased = [this] { m_bloc.setSelectedOno(std::nullopt); };
        m_board = new ModuleRiveBoard(m_bloc, shown ? *shown : RiveDatum{}, options, this);
        m_board->setObjectName(QStringLiteral("module_rive_board"));
        m_board->show();
        ++m_boardsBuilt;
    }
    // The tab row shows the boards' names only: values leave it as it is.
    TabsKey tabs{{}, s.selectedRiveDatumIndex, s.isSecondSlot};
    for (const RiveDatum &b : s.boards())
        tabs.boards.append({b.index, b.label, int(b.monoPart)});
    if (!m_tabs || tabs != m_tabsKey) {
        m_tabsKey = std::move(tabs);
        delete m_tabs;
        m_tabs = new ArtBoardSelection(s.boards(), s.selectedRiveDatumIndex, s.isSecondSlot, &m_bloc, {}, this);
        m_tabs->show();
    }
    // A new child lies on top of its siblings, so the tag has to be raised over a new board;
    // layoutChildren does the same for the tabs.
    m_tag->raise();
    layoutChildren();
}

void ModuleDialogBoard::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void ModuleDialogBoard::paintEvent(QPaintEvent *)
{
    if (absent_faceplate::drawsBoard(*m_bloc.repository()))
        return;
    // Loaded on the first paint that needs it; as long as it is null, each such paint asks again.
    if (m_absentFace.isNull())
        m_absentFace = face_plate_images::image(m_bloc.repository()->facePlateFile());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    absent_faceplate::paint(p, QRectF(rect()), m_absentFace);
}

void ModuleDialogBoard::layoutChildren()
{
    if (m_board)
        m_board->setGeometry(rect());
    if (m_tag)
        m_tag->move(6, height() - m_tag->height() - 6);
    if (m_tabs) {
        // The hint has all tabs in one row. Three boards give 255 x 20, so in a widget 600 wide
        // the row starts at 172, with its top 25 above the bottom edge.
        const QSize hint = m_tabs->sizeHint();
        const int w = std::min(hint.width(), width());
        m_tabs->setGeometry((width() - w) / 2, height() - hint.height() - 5, w, hint.height());
        m_tabs->raise();
    }
}

BoardArea::BoardArea(ModuleRepositoryPtr repository, QWidget *parent)
    : QWidget(parent), m_bloc(std::make_unique<ModuleRiveBloc>(repository))
{
    setObjectName(QStringLiteral("board_area"));
    m_board = new ModuleDialogBoard(*m_bloc, repository->slotNumber(), repository->stateData().hostIndex, repository->hostUrl().url(),
                                    this);
}

BoardArea::~BoardArea()
{
    // The board holds a reference to the bloc and cancels its subscription when deleted. Left to
    // QWidget's child cleanup, it would go only after m_bloc was destroyed.
    delete m_board;
    m_board = nullptr;
    m_bloc->close();
}

void BoardArea::resizeEvent(QResizeEvent *)
{
    m_board->setGeometry(rect());
}
