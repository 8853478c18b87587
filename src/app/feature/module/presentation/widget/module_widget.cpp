/*
 * Draws module tiles and lays them out in a wrapping list. A tile keeps a copy of its bloc's
 * state; each new state is compared with that copy and leads to a rebuild of the child widgets, a
 * move of the shade, or nothing. The face picture and slot tags are painted by the tile itself,
 * while the frame, path labels and shade are children stacked over it. Mouse input becomes a tap
 * or a drag, and both are refused while a library tile is placed and not fully split. The list
 * owns one bloc per tile, and tiles refer to their blocs, so tiles have to go first.
 */
#include "feature/module/presentation/widget/module_widget.h"

#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/domain/face_plate_images.h"
#include "feature/module/presentation/widget/module_drag_mime_data.h"
#include "feature/module/presentation/widget/module_tile_parts.h"
#include "presentation_2/theme.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kLabelRow = 26;
}

std::function<Qt::DropAction(QDrag *)> &ModuleWidget::dragRunner()
{
    // One runner shared by all tiles, returned by reference so that assigning to it swaps the
    // behaviour everywhere. Only a copy is offered, so a drop target cannot ask for a move.
    static std::function<Qt::DropAction(QDrag *)> run = [](QDrag *drag) { return drag->exec(Qt::CopyAction, Qt::CopyAction); };
    return run;
}

std::function<void(QWidget *, ModuleBloc &)> &ModuleWidget::dialogOpener()
{
    // Empty until someone assigns it, which is why the release handler tests it before calling.
    static std::function<void(QWidget *, ModuleBloc &)> open;
    return open;
}

ModuleWidget::ModuleWidget(ModuleBloc &bloc, ModuleWidgetOptions options, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_options(std::move(options)), m_state(bloc.state())
{
    setObjectName(QStringLiteral("module_widget_s%1").arg(m_options.slotNumber));
    m_facePlate = face_plate_images::image(bloc.repository()->facePlateFile());
    // Built before listening, so the listener finds a frame, labels and shade in place.
    rebuild();
    m_subscription = m_bloc.listen([this](const ModuleState &s) {
        // The old state is kept for the comparison, and m_state is replaced first because
        // rebuild() and updateOverlay() read it.
        const ModuleState old = m_state;
        m_state = s;
        // These fields feed the width, the placement and the shade. Only the number of split parts
        // counts here: if two parts swap left and right, the size stays 2 and the last branch just
        // moves the shade.
        const bool body = old.monosCount != s.monosCount || old.isStereo != s.isStereo || old.isUnlinked != s.isUnlinked ||
            old.splitParts.size() != s.splitParts.size() || old.isLoadedInCreator != s.isLoadedInCreator ||
            old.isSecondSlotLoadedInCreator != s.isSecondSlotLoadedInCreator;
        if (body || old.pathLabel != s.pathLabel || old.secondSlotPathLabel != s.secondSlotPathLabel)
            rebuild();
        else if (old.splitParts != s.splitParts)
            updateOverlay();
    });
}

ModuleWidget::~ModuleWidget()
{
    m_subscription.cancel();
}

bool ModuleWidget::isWide() const
{
    // An unlinked module takes the two-slot width only where it can be dragged; elsewhere it stays
    // one slot wide.
    return m_state.isStereo || (m_state.isUnlinked && m_options.isDraggable);
}
bool ModuleWidget::isUnlinkedModule() const
{
    return !m_state.isStereo && m_state.isUnlinked;
}
bool ModuleWidget::isPlaced() const
{
    // An unlinked module counts as placed only once its monosCount is 2; with 1 it can still be
    // dragged.
    if (isUnlinkedModule() && m_state.monosCount != 2)
        return false;
    return m_state.isLoadedInCreator || m_state.isSecondSlotLoadedInCreator;
}
bool ModuleWidget::isFullySplit() const
{
    return m_state.splitParts.size() == 2;
}
bool ModuleWidget::ignoresInput() const
{
    // Two split parts keep a placed tile usable. Tiles that cannot be dragged are never blocked
    // here.
    return m_options.isDraggable && isPlaced() && !isFullySplit();
}
int ModuleWidget::tileWidth() const
{
    // Two slots of 132 plus the gap between them: a spacing of 8 gives 272, and 7.5 gives 271.5,
    // rounded up to 272.
    return int(std::ceil(isWide() ? 264 + m_options.slotSpacing : 132));
}

void ModuleWidget::setBorderColorValue(std::optional<quint32> color)
{
    if (color == m_options.borderColorValue)
        return;
    m_options.borderColorValue = color;
    rebuild();
}

void ModuleWidget::setHostNumber(std::optional<int> hostNumber)
{
    if (hostNumber == m_options.hostNumber)
        return;
    m_options.hostNumber = hostNumber;
    // The frame does not depend on the host number, so the labels are told directly and the
    // repaint refreshes the tag.
    for (auto *label : m_labels)
        label->setHostNumber(hostNumber);
    update();
}

void ModuleWidget::rebuild()
{
    // Same frame: only the labels change, and the indicators keep their
    // listening flag and colour.
    const int width = tileWidth();
    // Whatever shapes the frame belongs in this key. A value left out of it would not show until
    // something else forced a new frame.
    const auto built = std::make_tuple(width, isWide(), m_options.borderColorValue);
    if (m_frame && m_built == built) {
        m_labels[0]->setPathLabel(m_state.pathLabel);
        if (m_labels.size() > 1)
            m_labels[1]->setPathLabel(m_state.secondSlotPathLabel);
        updateOverlay();
        update();
        return;
    }
    m_built = built;
    // The row and labels are descendants of the frame and die with it, so the list of pointers is
    // emptied at once.
    delete m_frame;
    m_labels.clear();
    const int w = width;
    setFixedSize(w, tileHeight);
    std::optional<QColor> border;
    if (m_options.borderColorValue)
        border = QColor::fromRgba(*m_options.borderColorValue);
    m_frame = new BottomNudgeContainer(w, QColor(255, 255, 255, 26), border, 2, isWide(), this);
    // Presses on the frame and its labels have to reach the tile's own mouse handlers.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->lower();

    // Path labels along the bottom.
    auto *row = new QWidget(m_frame);
    // Inset by 6 on both sides: a 272 wide tile gets a row 260 wide and 26 high, starting at y 52.
    row->setGeometry(6, tileHeight - kLabelRow, w - 12, kLabelRow);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const ModuleRepositoryPtr repo = m_bloc.repository();
    m_labels << new ModulePathLabelIndicator(repo, m_state.pathLabel, false, m_options.slotNumber, m_options.hostNumber, row);
    layout->addWidget(m_labels.last(), 1);
    if (isWide()) {
        m_labels << new ModulePathLabelIndicator(repo, m_state.secondSlotPathLabel, true, m_options.slotNumber, m_options.hostNumber, row);
        layout->addWidget(m_labels.last(), 1);
    }
    // The shade is a child of the tile, not of the frame, so it outlives rebuilds. It needs the
    // new size, a place above the new frame, and the new marks to leave out.
    if (!m_overlay) {
        m_overlay = new ModuleOverlayTint(this);
    }
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    for (auto *label : m_labels)
        m_overlay->leaveOut(label->meterMark());
    updateOverlay();
    // Qt does not show a child added to an already visible parent by itself, as happens on a later
    // rebuild.
    m_frame->show();
    update();
}

void ModuleWidget::updateOverlay()
{
    using Cover = ModuleOverlayTint::Cover;
    Cover c = Cover::none;
    // An unlinked module is shaded whole or not at all. Otherwise nothing is shaded until the
    // module is loaded; then two split parts shade the half named by the first part, and any other
    // number shades the whole tile.
    if (m_options.isDraggable && m_options.showsPlacementOverlay) {
        if (isUnlinkedModule())
            c = m_state.monosCount == 2 ? Cover::whole : Cover::none;
        else if (!m_state.isLoadedInCreator)
            c = Cover::none;
        else if (isFullySplit())
            c = m_state.splitParts.first().moduleSplitPart == ModuleSplitPart::left ? Cover::leftHalf : Cover::rightHalf;
        else
            c = Cover::whole;
    }
    if (c == m_overlay->cover())
        return;
    m_overlay->setCover(c);
    // The marks draw their share of the shade.
    for (auto *label : m_labels)
        label->meterMark()->forgetBackdrop();
}

void ModuleWidget::paintEvent(QPaintEvent *e)
{
    // The faceplate over the frame's top part, with its slot tags; a repaint
    // of the label row only (a metering dot) leaves it alone.
    const QRectF face(0, 0, width(), tileHeight - kLabelRow);
    if (!e->region().intersects(face.toAlignedRect()))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(face, 8, 8);
    p.setClipPath(clip);
    // A module that is not there: its place, dimmed.
    if (!m_bloc.repository()->isLive())
        p.setOpacity(theme::size::absentModuleOpacity);
    if (!m_facePlate.isNull()) {
        // Cover: fill the area, cropping the picture's overflow.
        const QSizeF img = m_facePlate.size();
        // The larger ratio wins, so no gap is left. A 264 x 208 picture on a 132 x 52 face has
        // ratios 0.5 and 0.25; at 0.5 it is drawn 132 x 104, centred, and the clip cuts 26 from
        // the top and bottom.
        const double scale = std::max(face.width() / img.width(), face.height() / img.height());
        const QSizeF drawn = img * scale;
        const QRectF target(face.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        // Scaled once per size and copied; the device's pixels, so a
        // high-density screen stays sharp.
        const qreal ratio = devicePixelRatioF();
        // The target stays in logical units while the picture has device pixels: at ratio 2, a 132
        // x 104 target receives 264 x 208 pixels. If scaling yields nothing, the painter stretches
        // the original instead.
        const QImage picture = face_plate_images::scaled(m_facePlate, (drawn * ratio).toSize());
        if (picture.isNull())
            p.drawImage(target, m_facePlate);
        else
            p.drawImage(target, picture);
    }
    // The dimming is for the picture alone; the tags stay at full strength.
    p.setOpacity(1);
    if (m_options.showSlotLabel) {
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        // Without a host number the tag shows 0, as in H0S3.
        const int host = m_options.hostNumber.value_or(0);
        auto tag = [&](const QString &text, Qt::Alignment align) {
            const QRectF box = face.adjusted(6, 0, -6, -3);
            p.setPen(QColor(0, 0, 0, 200));  // shadow
            // Three shifted dark copies go down first, so the white text on top stays readable
            // over a bright picture.
            for (const QPointF d : {QPointF(1, 1), QPointF(-1, 1), QPointF(0, 1.5)})
                p.drawText(box.translated(d), align | Qt::AlignBottom, text);
            p.setPen(Qt::white);
            p.drawText(box, align | Qt::AlignBottom, text);
        };
        tag(QStringLiteral("H%1S%2").arg(host).arg(m_options.slotNumber), Qt::AlignLeft);
        // Stereo tiles name both slots, such as H1S3 on the left and H1S4 on the right. A wide
        // unlinked tile gets the left tag only.
        if (m_state.isStereo)
            tag(QStringLiteral("H%1S%2").arg(host).arg(m_options.slotNumber + 1), Qt::AlignRight);
    }
}

void ModuleWidget::mousePressEvent(QMouseEvent *e)
{
    // Accepted even when ignored, so that the press does not travel on to the parent widget.
    e->accept();
    if (ignoresInput() || e->button() != Qt::LeftButton)
        return;
    m_pressAt = e->position().toPoint();
    m_dragged = false;
}

void ModuleWidget::mouseMoveEvent(QMouseEvent *e)
{
    e->accept();
    if (!m_pressAt || !m_options.isDraggable || ignoresInput())
        return;
    // The distance is the sum of both axes: a move by 6 and 5 counts as 11.
    if ((e->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragged = true;
    startDrag();
    m_pressAt.reset();
}

void ModuleWidget::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    const bool tap = m_pressAt && !m_dragged && rect().contains(e->position().toPoint());
    // Cleared before the handler runs, so no press is left over. Input is checked again because
    // the state may have changed since the press.
    m_pressAt.reset();
    if (!tap || ignoresInput())
        return;
    if (m_options.onTap)
        m_options.onTap();
    else if (m_options.opensModuleDialog && dialogOpener())
        dialogOpener()(this, m_bloc);
}

void ModuleWidget::startDrag()
{
    auto *drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(new ModuleDragMimeData(ModuleDragObject{m_bloc.repository(), std::nullopt, std::nullopt, std::nullopt}));
    drag->setPixmap(ModuleWidgetDragFeedback::render(m_facePlate, m_state.isStereo, QSize(width(), tileHeight)));
    // Needs the press point, so it must still be set here. A press at (40, 30) puts the hot spot
    // at (42, 32).
    drag->setHotSpot(m_pressAt.value_or(QPoint()) + QPoint(2, 2));
    // A cancelled drag leaves the tile as it was: nothing here changed.
    QPointer<ModuleWidget> self(this);
    dragRunner()(drag);
    if (!self)
        return;
}

ModuleListWidget::ModuleListWidget(QList<ModuleRepositoryPtr> repositories, bool showSlotLabel, std::optional<int> hostNumber,
                                   bool opensModuleDialog, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("module_list_widget"));
    // Filled with the colour it inherits, the one under it (the panel's):
    // the tiles' colour marks take their pictures of this list alone.
    setAutoFillBackground(true);
    for (const auto &repo : shownRepositories(repositories)) {
        // Blocs sit behind pointers, so the reference a tile holds stays valid when the vector
        // grows. Blocs and tiles share their index, which refreshGangColors() relies on.
        m_blocs.push_back(std::make_unique<ModuleBloc>(repo));
        ModuleWidgetOptions o;
        o.slotSpacing = 8;
        o.slotNumber = repo->slotNumber();
        o.showSlotLabel = showSlotLabel;
        o.hostNumber = hostNumber;
        o.opensModuleDialog = opensModuleDialog;
        o.isDraggable = true;
        o.showsPlacementOverlay = true;
        o.borderColorValue = ModuleGangColors::colorOf(repo->hostUrl().url(), repo->slotNumber());
        m_tiles << new ModuleWidget(*m_blocs.back(), o, this);
    }
    m_gangColorsSub = ModuleGangColors::changes().listen([this](int) { refreshGangColors(); });
}

ModuleListWidget::~ModuleListWidget()
{
    // Left to QWidget's destructor, the tiles would be deleted after the m_blocs member and would
    // refer to dead blocs.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (auto &b : m_blocs)
        b->close();
}

QList<ModuleRepositoryPtr> ModuleListWidget::shownRepositories(const QList<ModuleRepositoryPtr> &repositories)
{
    QList<ModuleRepositoryPtr> remaining;
    for (const auto &r : repositories)
        if (r && !(r->previousIsStereo() && r->slotNumber() != r->originalOrOwnSlotNumber()))
            remaining << r;
    QList<ModuleRepositoryPtr> out;
    for (const auto &r : remaining) {
        if (r->slotNumber() == 0)
            continue;
        // Slot numbers repeat between hosts, so the lookup is limited to one host. It searches the
        // filtered input rather than the accepted tiles, so earlier decisions do not affect it.
        const auto sameHost = ModuleRepositoryListExtension::getModuleRepositoriesOfSameHost(remaining, r->hostUrl());
        const auto preceding = ModuleRepositoryListExtension::getModuleInPrecedingSlot(sameHost, r->slotNumber());
        if (preceding && preceding->id() == r->id())
            continue;
        out << r;
    }
    return out;
}

void ModuleListWidget::refreshGangColors()
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        const auto &r = m_blocs[i]->repository();
        // A tile whose colour is unchanged returns early and is not rebuilt.
        m_tiles[i]->setBorderColorValue(ModuleGangColors::colorOf(r->hostUrl().url(), r->slotNumber()));
    }
}

void ModuleListWidget::setHostNumber(std::optional<int> hostNumber)
{
    for (auto *t : m_tiles)
        t->setHostNumber(hostNumber);
}

QList<QRect> ModuleListWidget::layoutFor(int width) const
{
    QList<QRect> out;
    int x = 0, y = 0;
    for (auto *t : m_tiles) {
        const int w = t->tileWidth();
        // A tile wider than the list still stands at x 0 instead of leaving an empty row above. At
        // width 300, tiles of 132, 132 and 272 put the third at y 86.
        if (x > 0 && x + w > width) {
            x = 0;
            y += ModuleWidget::tileHeight + 8;
        }
        out << QRect(x, y, w, ModuleWidget::tileHeight);
        x += w + 8;
    }
    return out;
}

QSize ModuleListWidget::sizeHint() const
{
    int w = 0;
    for (auto *t : m_tiles)
        w += t->tileWidth() + 8;
    // All tiles in one row, less the gap after the last; an empty list gives width 0.
    return QSize(std::max(0, w - 8), ModuleWidget::tileHeight);
}

int ModuleListWidget::heightForWidth(int w) const
{
    const auto rects = layoutFor(w);
    // QRect's bottom() is the last row inside, hence the 1: two rows give 86 + 78 = 164.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

void ModuleListWidget::resizeEvent(QResizeEvent *)
{
    const auto rects = layoutFor(width());
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(rects[i]);
}
