/*
 * Shows the snapshots as a row of tiles and passes clicks on save, load and the tiles to a
 * SnapshotBloc as events. The clicks change no tile themselves: each state the bloc delivers makes
 * SnapshotList throw its tiles away and build new ones. The creator's state only switches the
 * loaded flag on tiles that already exist. Delete mode is held by SnapshotSection and handed down
 * through the list into each new tile's model. The list refers to the section's bloc, so it has to
 * be destroyed first.
 */
#include "feature/snapshot/presentation/snapshot_section.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/snapshot/application/snapshot_bloc.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QColor background(0x1E, 0x1E, 0x1E);
const QColor border(0x3A, 0x3A, 0x3A);

QIcon deleteIcon()
{
    // The shape is drawn on a 32 by 32 grid; the button shows it at an icon size of 20 by 20.
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 9), QPointF(24, 9));
    p.drawLine(QPointF(13, 9), QPointF(14, 6));
    p.drawLine(QPointF(14, 6), QPointF(18, 6));
    p.drawLine(QPointF(18, 6), QPointF(19, 9));
    QPainterPath bin;
    bin.moveTo(10, 11);
    bin.lineTo(11.5, 26);
    bin.lineTo(20.5, 26);
    bin.lineTo(22, 11);
    p.drawPath(bin);
    p.drawLine(QPointF(14, 14), QPointF(14.4, 22));
    p.drawLine(QPointF(18, 14), QPointF(17.6, 22));
    return QIcon(pix);
}

// The small close mark of a tile in delete mode.
class CloseIcon : public QWidget {
public:
    CloseIcon(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setFixedSize(12, 12);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_hovered ? QColor(Qt::red) : QColor(Qt::white), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 2), QPointF(10, 10));
        p.drawLine(QPointF(10, 2), QPointF(2, 10));
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only over the mark, so moving off before letting go cancels. The
        // event stays accepted and does not travel on to the tile below.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

QString buttonStyle()
{
    return QStringLiteral(
        "QPushButton { color: white; background: #2E2E2E; border: 1px solid #4A4A4A; border-radius: 3px; font-size: 12px; }"
        "QPushButton:hover { background: #3A3A3A; }");
}

}  // namespace

// --- SnapshotItem

SnapshotItem::SnapshotItem(Model model, std::function<void()> onTap, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_onTap(std::move(onTap)), m_onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("snapshot_item_%1").arg(m_model.index));
    setFixedSize(tileWidth, tileHeight);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_model.id);
    // The mark is made only here, so a tile cannot change its mode later; SnapshotList rebuilds
    // the tiles instead.
    if (m_model.isDeleteMode) {
        m_close = new CloseIcon(
            [this] {
                if (m_onRemove)
                    m_onRemove();
            },
            this);
        m_close->setObjectName(QStringLiteral("snapshot_item_close_%1").arg(m_model.index));
        // Puts the 12 pixel mark 3 pixels from the right and top edges: x is 107 - 3 - 12 = 92.
        m_close->move(tileWidth - 3 - 12, 3);
    }
    if (m_model.isLoading) {
        m_shimmer = new QVariantAnimation(this);
        m_shimmer->setStartValue(0.0);
        m_shimmer->setEndValue(1.0);
        m_shimmer->setDuration(shimmerPeriodMs);
        // Runs without end. A tile stops shimmering by being replaced when a state that is not
        // loading arrives.
        m_shimmer->setLoopCount(-1);
        // The empty qOverload picks the update() without arguments, so each animation step
        // repaints the whole tile.
        connect(m_shimmer, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_shimmer->start();
    }
}

bool SnapshotItem::isShimmering() const
{
    return m_shimmer && m_shimmer->state() == QAbstractAnimation::Running;
}

qreal SnapshotItem::shimmerPhase() const
{
    return m_shimmer ? m_shimmer->currentValue().toReal() : 0.0;
}

QColor SnapshotItem::colourAt(int index)
{
    // The colours are opaque ARGB values and repeat every three tiles: indexes 0 and 1 share one,
    // 2 has the other, and 3 starts again.
    return QColor::fromRgba(index % 3 == 2 ? 0xFFFF00F5u : 0xFF6FBCCCu);
}

QColor SnapshotItem::colour() const
{
    return colourAt(m_model.index);
}

bool SnapshotItem::isFilled() const
{
    // Being selected is not enough: the creator must also report a loaded snapshot. Hovering fills
    // any tile.
    return (m_model.index == m_model.selectedIndex && m_model.isSnapshotLoaded) || m_hovered;
}

void SnapshotItem::setSnapshotLoaded(bool loaded)
{
    // The list calls this for every tile on each creator state, so an unchanged flag must not cost
    // a repaint.
    if (m_model.isSnapshotLoaded == loaded)
        return;
    m_model.isSnapshotLoaded = loaded;
    update();
}

void SnapshotItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 pixel outline on the edge pixels; without it half of the
    // line would fall outside the widget.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colour(), 1));
    p.setBrush(isFilled() ? QBrush(colour()) : QBrush(Qt::transparent));
    p.drawRoundedRect(tile, 3, 3);

    // The id: white, 12 px at a line height of 1.5, two lines at most.
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    const QFontMetricsF metrics(font);
    const qreal lineHeight = 12 * 1.5;
    const qreal left = 8;
    // Leaves 107 - 16 = 91 pixels for the text, or 83 in delete mode, where the close mark needs
    // room.
    const qreal width = tileWidth - 2 * left - (m_model.isDeleteMode ? 8 : 0);
    QTextLayout layout(m_model.id, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is broken to fit by this call, so its start and length may be read only
        // afterwards.
        line.setLineWidth(width);
        lines << m_model.id.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Text left over after the second line is joined to that line and the whole is cut with an
    // ellipsis. If a 40 character id breaks into 15 and 14, consumed is 29 and the last 11
    // characters are added before the cut.
    if (consumed < m_model.id.size() && !lines.isEmpty())
        lines.last() = metrics.elidedText(lines.last() + m_model.id.mid(consumed), Qt::ElideRight, width);
    // Centres the block vertically: one line starts at (56 - 18) / 2 = 19, two lines at (56 - 36)
    // / 2 = 10.
    const qreal top = (tileHeight - lineHeight * lines.size()) / 2;
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(left, top + i * lineHeight, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lines[i].trimmed());

    if (m_model.isLoading) {
        // A grey cover with a lighter band sweeping from left to right.
        const qreal band = tileWidth * 0.6;
        // The band is 64.2 wide and its centre runs from -32.1 to 139.1. At phase 0 it ends at the
        // left edge and at phase 1 it starts at the right edge, so the jump back to 0 happens out
        // of sight.
        const qreal centre = -band / 2 + shimmerPhase() * (tileWidth + band);
        QLinearGradient sweep(centre - band / 2, 0, centre + band / 2, 0);
        const QColor base(0x9E, 0x9E, 0x9E, 0x55);
        sweep.setColorAt(0, base);
        sweep.setColorAt(0.5, QColor(0xE0, 0xE0, 0xE0, 0xA0));
        sweep.setColorAt(1, base);
        // Continues the base grey on both sides of the band, so the cover spans the whole tile. It
        // is translucent and painted last, which leaves the id visible beneath it.
        sweep.setSpread(QGradient::PadSpread);
        p.setPen(Qt::NoPen);
        p.setBrush(sweep);
        p.drawRoundedRect(tile, 3, 3);
    }
}

void SnapshotItem::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void SnapshotItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// A tap is a left release inside the tile, so moving off cancels it. Loading is not tested, and a
// loading tile still reports taps.
void SnapshotItem::mouseReleaseEvent(QMouseEvent *event)
{
    // In delete mode the tile body takes no taps.
    if (event->button() != Qt::LeftButton || m_model.isDeleteMode || !rect().contains(event->position().toPoint()))
        return;
    if (m_onTap)
        m_onTap();
}

// --- SnapshotList

SnapshotList::SnapshotList(SnapshotBloc &bloc, CreatorBloc *creator, SnapshotGangAccess gangs, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_creator(creator), m_gangs(std::move(gangs))
{
    setObjectName(QStringLiteral("snapshot_list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("snapshot_list_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(10);
    // This stretch stays the last item of the row and pushes the tiles to the left; rebuild()
    // inserts in front of it.
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    layout->addWidget(m_scroll);
    // Each delivered state is drawn as it was: deliveries come later than
    // the emits, and a short loading state is over by then.
    m_stateSubscription = m_bloc.listen([this](const SnapshotState &state) { rebuild(state); });
    // Creator states touch only the flag of the present tiles. A rebuild here would drop their
    // hover state and restart a running shimmer.
    if (m_creator)
        m_creatorSubscription = m_creator->listen([this](const CreatorState &) {
            const bool loaded = snapshotLoaded();
            for (auto *item : items())
                item->setSnapshotLoaded(loaded);
        });
    // Draws the state the bloc has now, without waiting for a delivery.
    rebuild(m_bloc.state());
}

SnapshotList::~SnapshotList()
{
    // Both listeners capture this, so they are cancelled before any member goes away.
    m_stateSubscription.cancel();
    m_creatorSubscription.cancel();
}

bool SnapshotList::snapshotLoaded() const
{
    // Without a creator nothing counts as loaded, and the selected tile is filled only while
    // hovered.
    return m_creator && m_creator->state().data.isSnapshotLoaded;
}

void SnapshotList::setDeleteMode(bool on)
{
    if (m_deleteMode == on)
        return;
    m_deleteMode = on;
    // The close marks exist only in tiles built in delete mode, so switching needs new tiles.
    rebuild(m_bloc.state());
}

QList<SnapshotItem *> SnapshotList::items() const
{
    return m_row->findChildren<SnapshotItem *>(QString(), Qt::FindDirectChildrenOnly);
}

void SnapshotList::rebuild(const SnapshotState &state)
{
    for (auto *item : items()) {
        m_rowLayout->removeWidget(item);
        item->hide();
        // Detaching at once keeps the old tile out of items(), which searches the row's children.
        // Deletion waits for the event loop, so a tile whose own handler is still running is not
        // destroyed under it.
        item->setParent(nullptr);
        item->deleteLater();
    }
    const SnapshotData &data = state.data;
    const bool loaded = snapshotLoaded();
    for (int i = 0; i < data.resolvedSnapshots.size(); ++i) {
        SnapshotItem::Model model{
            i, data.selectedSnapshotIndex, m_deleteMode, data.resolvedSnapshots[i].id, state.is(SnapshotStateKind::loading), loaded};
        auto *item = new SnapshotItem(
            model,
            [this, i] {
                // Compares with the bloc's selection at the time of the tap, not with the one
                // drawn. Moving to another snapshot clears the gang selection before the event is
                // added; tapping the selected tile again keeps it but still sends the event.
                if (i != m_bloc.state().data.selectedSnapshotIndex && m_gangs.deselectAll)
                    m_gangs.deselectAll();
                m_bloc.add(SnapshotSelected(i));
            },
            [this, i] { m_bloc.add(SnapshotRemoved(i)); }, m_row);
        // The old tiles are gone by now, so only the stretch remains and tile i lands at position
        // i. With three tiles the stretch ends at position 3.
        m_rowLayout->insertWidget(i, item);
        // A child created under a parent that is already visible starts hidden.
        item->show();
    }
}

// --- SnapshotSection

SnapshotSection::SnapshotSection(DeviceManager &deviceManager, CreatorBloc *creator, SnapshotGangAccess gangs, QWidget *parent)
    : QWidget(parent), m_bloc(std::make_unique<SnapshotBloc>(deviceManager)), m_gangs(std::move(gangs))
{
    setObjectName(QString::fromLatin1(objectKey));
    // Margins, the 28 pixel button row and the spacing leave 115 - 12 - 28 - 10 - 8 = 57 pixels
    // for the list, one more than a tile's height. Changing any of these affects whether the tiles
    // fit.
    setFixedHeight(sectionHeight);
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    // The 2 in the top margin is the border line drawn by paintEvent().
    column->setContentsMargins(16, 2 + 10, 16, 8);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Snapshots"));
    title->setObjectName(QStringLiteral("snapshot_section_title"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
    top->addWidget(title, 1);

    m_deleteButton = new QToolButton;
    m_deleteButton->setObjectName(QString::fromLatin1(deleteModeKey));
    m_deleteButton->setFixedSize(28, 28);
    m_deleteButton->setIcon(deleteIcon());
    m_deleteButton->setIconSize(QSize(20, 20));
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { setDeleteMode(!m_deleteMode); });
    top->addWidget(m_deleteButton);

    auto *save = new QPushButton(QStringLiteral("Save As A Snapshot"));
    save->setObjectName(QString::fromLatin1(saveKey));
    save->setFixedSize(156, 28);
    save->setStyleSheet(buttonStyle());
    save->setCursor(Qt::PointingHandCursor);
    // The gangs are fetched at the click, so the snapshot gets those present then; without an
    // accessor it is saved with an empty list.
    connect(save, &QPushButton::clicked, this,
            [this] { m_bloc->add(SnapshotSaved(m_gangs.gangData ? m_gangs.gangData() : QList<GangData>{})); });
    top->addWidget(save);

    auto *load = new QPushButton(QStringLiteral("Load Snapshot"));
    load->setObjectName(QString::fromLatin1(loadKey));
    load->setFixedSize(156, 28);
    load->setStyleSheet(buttonStyle());
    load->setCursor(Qt::PointingHandCursor);
    connect(load, &QPushButton::clicked, this, [this] { m_bloc->add(SnapshotFileLoaded()); });
    top->addWidget(load);
    column->addLayout(top);

    m_list = new SnapshotList(*m_bloc, creator, m_gangs);
    column->addWidget(m_list, 1);

    // Once no snapshot is left there is nothing to delete, so the mode ends by itself.
    m_stateSubscription = m_bloc->listen([this](const SnapshotState &state) {
        if (state.data.resolvedSnapshots.isEmpty() && m_deleteMode)
            setDeleteMode(false);
    });
    // Gives the button its first tooltip and style. It must come after the list is made, since
    // setDeleteMode() uses both widgets.
    setDeleteMode(false);
}

SnapshotSection::~SnapshotSection()
{
    m_stateSubscription.cancel();
    // Left to Qt, the list would be deleted as a child in the QWidget destructor, after m_bloc is
    // already gone, while it still holds a reference to the bloc. Deleting it here also cancels
    // its subscriptions before the bloc closes.
    delete m_list;
    m_list = nullptr;
    m_bloc->close();
}

void SnapshotSection::setDeleteMode(bool on)
{
    m_deleteMode = on;
    m_deleteButton->setToolTip(on ? QStringLiteral("Cancel") : QStringLiteral("Delete Snapshot"));
    m_deleteButton->setStyleSheet(
        on ? QStringLiteral("QToolButton { border: 1px solid white; border-radius: 3px; background: transparent; }")
           : QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The list ignores an unchanged mode, so a repeated call only sets the button's look again and
    // does not rebuild tiles.
    m_list->setDeleteMode(on);
}

void SnapshotSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), background);
    p.fillRect(QRect(0, 0, width(), 2), border);
}
