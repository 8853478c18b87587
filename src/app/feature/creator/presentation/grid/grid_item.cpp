#include "feature/creator/presentation/grid/grid_item.h"

#include "core/services/key_service/key_groups.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/grid/creator_dnd.h"
#include "feature/creator/presentation/grid/creator_grid_layout.h"
#include "feature/creator/presentation/meter/creator_module_meter.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/domain/face_plate_images.h"
#include "feature/module/presentation/widget/module_drag_mime_data.h"
#include "presentation_2/theme.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {
constexpr int meterControl = int(0xEEEEEEEE);

// A fixed-size SVG picture.
class GridItemIcon : public QWidget {
public:
    GridItemIcon(const QString &file, QSize size, QWidget *parent) : QWidget(parent), m_renderer(file)
    {
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_renderer.render(&p, QRectF(rect()));
    }

private:
    QSvgRenderer m_renderer;
};

void paintCover(QPainter &p, const QImage &image, const QRectF &box)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return;
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF drawn = QSizeF(image.size()) * scale;
    p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
}
}  // namespace

// ---- CreatorDropArea --------------------------------------------------------

CreatorDropArea::CreatorDropArea(CreatorGridContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setAcceptDrops(true);
}

void CreatorDropArea::dragEnterEvent(QDragEnterEvent *e)
{
    creator_dnd::acceptIfOurs(e);
}

void CreatorDropArea::dragMoveEvent(QDragMoveEvent *e)
{
    if (creator_dnd::acceptIfOurs(e))
        creator_dnd::reportMove(m_context.drag, e, this);
}

void CreatorDropArea::dropEvent(QDropEvent *e)
{
    const ModuleDragObject *object = creator_dnd::payload(e->mimeData());
    if (!object || !object->moduleRepository) {
        e->ignore();
        return;
    }
    const ModuleDragObject copy = *object;
    e->acceptProposedAction();
    dropped(copy);
}

// ---- GridItemSideChainIndicator ---------------------------------------------

GridItemSideChainIndicator::GridItemSideChainIndicator(qint64 colorValue, QWidget *parent)
    : QWidget(parent), m_color(QColor::fromRgba(QRgb(quint32(colorValue))))
{
    setFixedSize(14, 10);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GridItemSideChainIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    QFont f = font();
    f.setPixelSize(8);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("SC"));
}

// ---- GridItemMeter ----------------------------------------------------------

GridItemMeter::GridItemMeter(ModuleRepositoryPtr module, QString side, double width, QWidget *parent)
    : QWidget(parent), m_module(std::move(module)), m_side(std::move(side)), m_width(width)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(width), 66);
    build();
    if (!m_container)
        m_boards = m_module->riveDataStream().listen([this](const RiveDataList &) { build(); });
}

GridItemMeter::~GridItemMeter()
{
    m_boards.cancel();
}

double GridItemMeter::alertPointOf(const ModuleRepository &module)
{
    const RiveDataList boards = module.riveData();
    if (boards && !boards->isEmpty())
        for (const RiveControl &c : boards->first().riveControls)
            if (c.objectNumber == meterControl)
                return c.alertPoint;
    return 90;
}

void GridItemMeter::build()
{
    if (m_container)
        return;
    const RiveDataList boards = m_module->riveData();
    std::shared_ptr<const morvi::riv::File> file;
    try {
        file = m_module->meteringRiveFile();
    } catch (...) {
        file = nullptr;
    }
    if (!boards || boards->isEmpty() || !file)
        return;
    m_boards.cancel();
    m_container = new CreatorModuleMeterContainer(m_side, m_width, alertPointOf(*m_module), m_module->slotNumber(), file,
                                                  m_module->meteringIndicatorStream(), this);
    m_container->meter()->setLatest([module = std::weak_ptr(m_module)] {
        const auto m = module.lock();
        return m ? m->latestMeterValues() : MeterValues();
    });
    m_container->show();
    for (const auto &then : std::exchange(m_whenBuilt, {}))
        then(m_container->meter()->bar());
}

void GridItemMeter::whenBuilt(std::function<void(QWidget *)> then)
{
    if (m_container)
        then(m_container->meter()->bar());
    else
        m_whenBuilt.push_back(std::move(then));
}

// ---- GridItemStereoDragTarget -----------------------------------------------

GridItemStereoDragTarget::GridItemStereoDragTarget(CreatorGridContext &context, ModuleRepositoryPtr module, GridItemPlace place,
                                                   QWidget *parent)
    : CreatorDropArea(context, parent), m_place(place)
{
    setObjectName(QStringLiteral("grid_item_stereo_drag_target"));
    setFixedSize(creator_grid::columnWidth, creator_grid::rowHeight);
    auto *meter = new GridItemMeter(std::move(module), QStringLiteral("Right"), creator_grid::columnWidth, this);
    meter->move(0, 0);
}

void GridItemStereoDragTarget::dropped(const ModuleDragObject &o)
{
    m_context.creator.add(CreatorModuleDragAccepted(o.moduleRepository, false, o.fromPathIndex, o.fromModuleRepoIndex, m_place.column + 1,
                                                    m_place.row, true));
}

// ---- GridItemSplitOverlay ---------------------------------------------------

std::optional<SplitPart> GridItemSplitOverlay::partFor(const ModuleRepository &module, const GridItemPlace &place)
{
    for (const SplitPart &part : module.stateData().splitParts) {
        if (part.creatorIndex != place.column || part.moduleRepoIndex != place.row)
            continue;
        if (place.hostPathIndex != -1 && part.pathIndex != place.pathIndex)
            continue;
        return part;
    }
    return std::nullopt;
}

GridItemSplitOverlay::GridItemSplitOverlay(ModuleRepositoryPtr module, GridItemPlace place, QWidget *parent)
    : QWidget(parent), m_part(partFor(*module, place))
{
    setObjectName(QStringLiteral("grid_item_split_overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_part && m_part->moduleSplitPart == ModuleSplitPart::right) {
        auto *meter = new GridItemMeter(std::move(module), QStringLiteral("Right"), 10, this);
        meter->setObjectName(QStringLiteral("grid_item_split_meter"));
        meter->move(creator_grid::columnWidth - 10, 0);
    }
}

void GridItemSplitOverlay::paintEvent(QPaintEvent *)
{
    if (!m_part)
        return;
    QPainter p(this);
    const int half = width() / 2;
    const QRect shade = m_part->moduleSplitPart == ModuleSplitPart::left ? QRect(half, 0, width() - half, height())
                                                                         : QRect(0, 0, half, height());
    p.fillRect(shade, QColor(0, 0, 0, 153));
}

// ---- GridItemContent --------------------------------------------------------

GridItemContent::GridItemContent(CreatorGridContext &context, ModuleRepositoryPtr module, GridItemPlace place, QWidget *parent)
    : QWidget(parent), m_context(context), m_moduleRepository(std::move(module)), m_place(place)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    refreshFacePlate();
    m_gangColorSub = ModuleGangColors::follow(m_moduleRepository->hostUrl().url(), m_moduleRepository->slotNumber(),
                                              [this](std::optional<quint32> color) { setGangColor(color); });
}

void GridItemContent::refreshFacePlate()
{
    // The module may read its faceplate after the tile was made.
    const QByteArray bytes = m_moduleRepository->facePlateFile();
    if (!m_facePlate.isNull() && (bytes.constData() == m_facePlateBytes.constData() || bytes == m_facePlateBytes))
        return;
    m_facePlateBytes = bytes;
    m_facePlate = face_plate_images::image(bytes);
    if (m_facePlate.isNull()) {
        m_facePlate = QImage(1, 1, QImage::Format_ARGB32);
        m_facePlate.fill(Qt::transparent);
    }
}

void GridItemContent::setGangColor(std::optional<quint32> color)
{
    // The border takes 2 px on each side: the parts are placed again inside it.
    const bool inset = m_gangColor.has_value() != color.has_value();
    m_gangColor = color;
    if (m_parts && inset)
        rebuild(m_place);
    update();
}

QString GridItemContent::labelText(int hostIndex, int slotNumber)
{
    return QStringLiteral("H%1S%2").arg(hostIndex + 1).arg(slotNumber);
}

void GridItemContent::moveTo(const GridItemPlace &place)
{
    m_place = place;
    if (!m_parts)
        return;
    if (m_split) {
        rebuild(place);
        return;
    }
    if (m_sideChain)
        m_sideChain->setObjectName(CreatorGridContentKeyGroup::sideChainIndicator(m_place.column, m_place.pathIndex, m_place.row).toString());
    if (m_secondSideChain)
        m_secondSideChain->setObjectName(
            CreatorGridContentKeyGroup::sideChainIndicator(m_place.column, m_place.pathIndex, m_place.row, true).toString());
    if (m_stereoTarget)
        m_stereoTarget->setPlace(m_place);
}

void GridItemContent::rebuild(const GridItemPlace &place)
{
    m_place = place;
    m_sideChain = m_secondSideChain = nullptr;
    m_stereoTarget = nullptr;
    delete m_parts;
    const ModuleRepository &m = *m_moduleRepository;
    const ModuleRepositoryStateData data = m.stateData();
    const int inset = m_gangColor ? 2 : 0;
    m_parts = new QWidget(this);
    m_parts->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    const bool stereo = m.isStereo();
    const int w = m_parts->width();

    // Top indicators.
    auto *top = new QWidget(m_parts);
    top->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    if (!stereo && m.previousIsStereo()) {
        const bool left = m.slotNumber() == m.originalOrOwnSlotNumber();
        auto *icon = new GridItemIcon(left ? QStringLiteral(":/assets/svgs/mono_left_icon.svg")
                                           : QStringLiteral(":/assets/svgs/mono_right_icon.svg"),
                                      QSize(14, 10), top);
        icon->setObjectName(left ? QStringLiteral("grid_item_mono_left_icon") : QStringLiteral("grid_item_mono_right_icon"));
        row->addWidget(icon);
    }
    if (data.chainedBusNumber != 0 && data.chainedBusColorValue != 0) {
        auto *sc = new GridItemSideChainIndicator(data.chainedBusColorValue, top);
        sc->setObjectName(CreatorGridContentKeyGroup::sideChainIndicator(m_place.column, m_place.pathIndex, m_place.row).toString());
        m_sideChain = sc;
        row->addWidget(sc);
    }
    top->adjustSize();
    top->move(stereo ? 12 : 6, 6);

    // Second side chain, top right.
    if (data.secondChainedBusNumber != 0 && data.secondChainedBusColorValue != 0) {
        auto *sc = new GridItemSideChainIndicator(data.secondChainedBusColorValue, m_parts);
        sc->setObjectName(CreatorGridContentKeyGroup::sideChainIndicator(m_place.column, m_place.pathIndex, m_place.row, true).toString());
        m_secondSideChain = sc;
        sc->move(w - 12 - sc->width(), 6);
    }

    m_split = !data.splitParts.isEmpty();
    if (!m_split) {
        auto *meter = new GridItemMeter(m_moduleRepository, stereo ? QStringLiteral("Left") : QStringLiteral("Right"),
                                        creator_grid::columnWidth, m_parts);
        meter->setObjectName(QStringLiteral("grid_item_meter"));
        meter->move(0, 0);
    } else {
        auto *overlay = new GridItemSplitOverlay(m_moduleRepository, m_place, m_parts);
        overlay->setGeometry(0, 0, w, m_parts->height());
    }
    if (ModuleRepositoryExtension::spansTwoColumns(m)) {
        auto *target = new GridItemStereoDragTarget(m_context, m_moduleRepository, m_place, m_parts);
        m_stereoTarget = target;
        target->move(w - creator_grid::columnWidth, 0);
    } else if (stereo && !m_split) {
        // Both channels in one column: the right meter without the drop half,
        // whose drops belong to the next column's module.
        auto *meter = new GridItemMeter(m_moduleRepository, QStringLiteral("Right"), creator_grid::columnWidth, m_parts);
        meter->setObjectName(QStringLiteral("grid_item_right_meter"));
        meter->move(w - creator_grid::columnWidth, 0);
    }
    // Last, so that it stays readable over the split shade.
    auto *label = new GridItemLabel(m_moduleRepository, m_parts);
    label->setGeometry(0, 0, w, m_parts->height());
    // The face fills every bar's box: a bar's pictures hold this tile only.
    for (auto *meter : m_parts->findChildren<GridItemMeter *>())
        meter->whenBuilt([label = QPointer(label), face = QPointer<QWidget>(this)](QWidget *bar) {
            if (auto *rive = qobject_cast<CreatorModuleMeterRive *>(bar); rive && face)
                rive->setBackdropRoot(face);
            if (label)
                label->leaveOut(bar);
        });
    m_parts->show();
    update();
}

void GridItemContent::resizeEvent(QResizeEvent *)
{
    if (m_parts) {
        const int inset = m_gangColor ? 2 : 0;
        m_parts->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    }
}

void GridItemContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int inset = m_gangColor ? 2 : 0;
    if (m_gangColor) {
        p.setPen(QPen(QColor::fromRgba(*m_gangColor), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
    const QRectF face = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath clip;
    clip.addRoundedRect(face, 4, 4);
    p.setClipPath(clip);
    p.fillPath(clip, QColor(0x2A, 0x2A, 0x2A));
    refreshFacePlate();
    const bool live = m_moduleRepository->isLive();
    if (!live)
        p.setOpacity(theme::size::absentModuleOpacity);
    paintCover(p, m_facePlate, face);
    // The meter bars hold a picture of the face under them.
    const std::pair<qint64, bool> drawn{m_facePlate.cacheKey(), live};
    if (m_drawnFace && *m_drawnFace != drawn)
        for (auto *bar : findChildren<CreatorModuleMeterRive *>())
            bar->forgetBackdrop();
    m_drawnFace = drawn;
}

// ---- GridItemLabel ----------------------------------------------------------

GridItemLabel::GridItemLabel(ModuleRepositoryPtr module, QWidget *parent)
    : QWidget(parent), m_module(std::move(module)),
      m_mask(new MaskLeavingOut(
          this, [this] { return QRegion(textRow()); }, [this](QPainter &p) { paintText(p, GridItemContent::labelText(m_module->stateData().hostIndex, m_module->slotNumber())); }))
{
    setObjectName(QStringLiteral("grid_item_label"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPixelSize(10);
    setFont(f);
    m_mask->refresh();
}

QRect GridItemLabel::textRow() const
{
    // The text's line above the 3 px bottom margin, its shadow 1 px lower.
    const int line = fontMetrics().height() + 2;
    return QRect(0, height() - 3 - line, width(), line + 3);
}

void GridItemLabel::leaveOut(QWidget *bar)
{
    m_bars.emplace_back(bar);
    m_mask->leaveOut(bar);
}

void GridItemLabel::paintEvent(QPaintEvent *)
{
    // Host and slot along the bottom edge, as they are now.
    const QString text = GridItemContent::labelText(m_module->stateData().hostIndex, m_module->slotNumber());
    // The bars left out of the mask hold a picture of the text over them.
    if (!m_drawn.isEmpty() && text != m_drawn)
        for (const auto &bar : m_bars)
            if (auto *rive = qobject_cast<CreatorModuleMeterRive *>(bar.data()))
                rive->forgetBackdrop();
    m_drawn = text;
    QPainter p(this);
    paintText(p, text);
}

void GridItemLabel::paintText(QPainter &p, const QString &text) const
{
    p.setFont(font());
    const QRectF box = QRectF(rect()).adjusted(6, 0, -6, -3);
    p.setPen(QColor(0, 0, 0, 200));
    p.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignBottom, text);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignLeft | Qt::AlignBottom, text);
}

// ---- GridItemFeedBackWidget -------------------------------------------------

QPixmap GridItemFeedBackWidget::render(const QImage &facePlate, bool isStereo)
{
    const QSize size(isStereo ? creator_grid::feedbackStereoWidth : creator_grid::columnWidth, creator_grid::rowHeight);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintCover(p, facePlate, QRectF(QPointF(0, 0), QSizeF(size)));
    p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    return pixmap;
}

// ---- GridItemContainer ------------------------------------------------------

GridItemContainer::GridItemContainer(CreatorGridContext &context, ModuleBloc &bloc, GridItemPlace place, QWidget *parent)
    : QWidget(parent), m_context(context), m_bloc(bloc), m_place(place), m_built(bloc.state())
{
    setObjectName(QStringLiteral("grid_item_container"));
    m_content = new GridItemContent(context, bloc.repository(), place, this);
    m_subscription = m_bloc.listen([this](const ModuleState &s) {
        const ModuleState old = m_built;
        m_built = s;
        if (old.splitParts != s.splitParts || old.chainedBusColorValue != s.chainedBusColorValue ||
            old.secondChainedBusColorValue != s.secondChainedBusColorValue) {
            if (m_content->isBuilt())
                m_content->rebuild(m_place);
        }
    });
}

GridItemContainer::~GridItemContainer()
{
    m_subscription.cancel();
}

void GridItemContainer::setPlace(GridItemPlace place)
{
    const bool changed = place.column != m_place.column || place.row != m_place.row || place.pathIndex != m_place.pathIndex ||
        place.hostPathIndex != m_place.hostPathIndex;
    m_place = place;
    if (changed)
        m_content->moveTo(m_place);
}

void GridItemContainer::resizeEvent(QResizeEvent *)
{
    m_content->setGeometry(rect());
    m_content->rebuild(m_place);
}

ModuleDragObject GridItemContainer::dragObject() const
{
    ModuleDragObject o{m_bloc.repository(), m_place.row, m_place.column, std::nullopt};
    for (const SplitPart &part : m_bloc.repository()->stateData().splitParts)
        if (part.pathIndex == m_place.pathIndex && part.moduleRepoIndex == m_place.row) {
            o.splitPart = part;
            break;
        }
    return o;
}

void GridItemContainer::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressAt = e->position().toPoint();
    m_dragging = false;
}

void GridItemContainer::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressAt || m_dragging || !(e->buttons() & Qt::LeftButton))
        return;
    // Past the start distance only, so a shaky tap still opens the dialog.
    if ((e->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    startDrag();
}

void GridItemContainer::mouseReleaseEvent(QMouseEvent *e)
{
    const bool tap = m_pressAt && !m_dragging && rect().contains(e->position().toPoint());
    m_pressAt.reset();
    m_dragging = false;
    if (!tap)
        return;
    ModuleDialogConfig c;
    c.module = m_bloc.repository();
    c.openedFromCreator = true;
    c.creatorPathIndex = m_place.column;
    c.hostPathIndex = m_place.pathIndex;
    c.hostIndex = m_place.hostPathIndex;
    c.row = m_place.row;
    m_context.services.openModuleDialog(this, c);
}

void GridItemContainer::startDrag()
{
    QPointer<GridItemContainer> self(this);
    // Owned by the window: a drop may remove this tile while the drag runs.
    auto *drag = new QDrag(window());
    drag->setMimeData(new ModuleDragMimeData(dragObject()));
    const QImage face = face_plate_images::image(m_bloc.repository()->facePlateFile());
    drag->setPixmap(GridItemFeedBackWidget::render(face, ModuleRepositoryExtension::spansTwoColumns(*m_bloc.repository())));
    drag->setHotSpot(m_pressAt.value_or(QPoint()));
    // A cancelled drag sends nothing and leaves the tile as it was.
    creator_dnd::dragRunner()(drag);
    if (!self)
        return;
    m_pressAt.reset();
    m_dragging = false;
}

// ---- GridItem ---------------------------------------------------------------

GridItem::GridItem(CreatorGridContext &context, GridItemPlace place, ModuleRepositoryPtr module, QWidget *parent)
    : CreatorDropArea(context, parent), m_place(place), m_module(std::move(module))
{
    setObjectName(QStringLiteral("grid_item_c%1_r%2").arg(place.column).arg(place.row));
    if (m_module) {
        m_bloc = std::make_unique<ModuleBloc>(m_module);
        m_container = new GridItemContainer(context, *m_bloc, place, this);
    }
}

GridItem::~GridItem()
{
    delete m_container;
    if (m_bloc)
        m_bloc->close();
}

void GridItem::setPlace(GridItemPlace place)
{
    // Every tile is placed again on every state: its key is made only when
    // its cell changed (making it for each tile was most of a relayout at
    // 200 hosts).
    const bool moved = place.column != m_place.column || place.row != m_place.row;
    m_place = place;
    if (moved)
        setObjectName(QStringLiteral("grid_item_c%1_r%2").arg(place.column).arg(place.row));
    if (m_container)
        m_container->setPlace(place);
}

void GridItem::resizeEvent(QResizeEvent *)
{
    if (m_container)
        m_container->setGeometry(rect());
}

void GridItem::paintEvent(QPaintEvent *)
{
    if (m_module)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(creator_grid::cellColor));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

void GridItem::dropped(const ModuleDragObject &o)
{
    m_context.creator.add(
        CreatorModuleDragAccepted(o.moduleRepository, false, o.fromPathIndex, o.fromModuleRepoIndex, m_place.column, m_place.row, false));
}
