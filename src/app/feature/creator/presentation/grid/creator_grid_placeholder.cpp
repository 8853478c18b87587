#include "feature/creator/presentation/grid/creator_grid_placeholder.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/grid/creator_grid_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {
// One piece of an outline (a line or a curve) as a path of its own, with
// where it starts along the outline.
struct Piece {
    QPainterPath path;
    double start;
    double length;
};

std::vector<Piece> piecesOf(const QPainterPath &outline)
{
    std::vector<Piece> pieces;
    QPointF at;
    double start = 0;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        QPainterPath piece(at);
        if (e.type == QPainterPath::MoveToElement) {
            at = e;
            continue;
        }
        if (e.type == QPainterPath::LineToElement) {
            piece.lineTo(e);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < outline.elementCount()) {
            piece.cubicTo(e, outline.elementAt(i + 1), outline.elementAt(i + 2));
            i += 2;
        } else {
            continue;
        }
        at = piece.currentPosition();
        const double length = piece.length();
        pieces.push_back({piece, start, length});
        start += length;
    }
    return pieces;
}

// The dashes of one outline, made once per size: a drop area repaints with
// every change around it. A point at a length along the outline is found in
// its own piece: asking the whole outline walks it from its start for each
// point, which took tens of milliseconds for a tall drop area.
QPainterPath dashesOf(QSizeF size, double strokeWidth, double dashLength, double gap, double radius)
{
    using Key = std::array<double, 6>;
    static std::map<Key, QPainterPath> made;
    const Key key{size.width(), size.height(), strokeWidth, dashLength, gap, radius};
    if (auto it = made.find(key); it != made.end())
        return it->second;
    QPainterPath outline;
    const double half = strokeWidth / 2;
    outline.addRoundedRect(QRectF(QPointF(half, half), size - QSizeF(strokeWidth, strokeWidth)), radius, radius);
    const std::vector<Piece> pieces = piecesOf(outline);
    std::size_t current = 0;
    const auto pointAt = [&](double length) {
        // Lengths asked for only grow.
        while (current + 1 < pieces.size() && length > pieces[current].start + pieces[current].length)
            ++current;
        const Piece &p = pieces[current];
        return p.path.pointAtPercent(p.path.percentAtLength(std::clamp(length - p.start, 0.0, p.length)));
    };
    // One outline contour: dashes at d = 0, 8, 16, ... along its length.
    QPainterPath dashes;
    const double length = outline.length();
    if (!pieces.empty())
        for (double d = 0; d < length; d += dashLength + gap) {
            const double end = std::min(d + dashLength, length);
            const int steps = 4;
            for (int i = 0; i <= steps; ++i) {
                const QPointF pt = pointAt(d + (end - d) * i / steps);
                if (i == 0)
                    dashes.moveTo(pt);
                else
                    dashes.lineTo(pt);
            }
        }
    if (made.size() >= 32)
        made.clear();
    made.emplace(key, dashes);
    return dashes;
}
}  // namespace

void DashedBorderPainter::paint(QPainter &p, QSizeF size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, m_strokeWidth, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(dashesOf(size, m_strokeWidth, m_dash, m_gap, m_radius));
    p.restore();
}

namespace {
void paintPlus(QPainter &p, QPointF centre)
{
    // Parsed once: the drop areas repaint often.
    static QSvgRenderer *const plus = new QSvgRenderer(QStringLiteral(":/assets/svgs/plus_icon.svg"));
    plus->render(&p, QRectF(centre - QPointF(10, 10), QSizeF(20, 20)));
}
}  // namespace

// ---- CreatorGridPlaceholder -------------------------------------------------

const QString CreatorGridPlaceholder::text = QStringLiteral("Drag and drop module to add path, or tap + to add manually");

CreatorGridPlaceholder::CreatorGridPlaceholder(CreatorGridContext &context, QWidget *parent) : CreatorDropArea(context, parent)
{
    setFixedWidth(creator_grid::columnWidth);
    setPlaceholderHeight(0);
}

void CreatorGridPlaceholder::setPlaceholderHeight(double height)
{
    setFixedHeight(height > 0 ? int(height) : 100);
}

void CreatorGridPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DashedBorderPainter().paint(p, size());
    const QRectF inner = QRectF(rect()).adjusted(24, 24, -24, -24);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QRectF textBox = p.boundingRect(QRectF(inner.left(), 0, inner.width(), 1000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const double total = 20 + 20 + textBox.height();
    const double top = inner.center().y() - total / 2;
    paintPlus(p, QPointF(inner.center().x(), top + 10));
    p.setPen(QColor(0x9E, 0x9E, 0x9E));
    p.drawText(QRectF(inner.left(), top + 40, inner.width(), textBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, text);
}

void CreatorGridPlaceholder::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void CreatorGridPlaceholder::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_context.creator.add(CreatorEmptyPathAdded());
}

void CreatorGridPlaceholder::dropped(const ModuleDragObject &o)
{
    const int paths = int(m_context.creator.state().data.paths.size());
    m_context.creator.add(CreatorModuleDragAccepted(o.moduleRepository, true, o.fromPathIndex, o.fromModuleRepoIndex, paths, 0, false));
}

// ---- CreatorInitialView -----------------------------------------------------

CreatorInitialView::CreatorInitialView(CreatorGridContext &context, QWidget *parent) : CreatorDropArea(context, parent)
{
    setObjectName(QStringLiteral("creator_grid_content_emptyGridPlaceholder"));
    const QString accent = QColor::fromRgba(creator_grid::accent).name();
    m_invitation.setDefaultStyleSheet(QStringLiteral("p{color:#FFFFFF;font-size:14px;}"));
    m_invitation.setHtml(QStringLiteral("<p align=center><span style='color:%1'>Drag and drop </span>module to add path,<br>"
                                        "or <span style='color:%1'>tap +</span> to add manually</p>")
                             .arg(accent));
}

void CreatorInitialView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area = QRectF(rect()).adjusted(20, 20, -20, -20);
    p.translate(area.topLeft());
    DashedBorderPainter().paint(p, area.size());
    p.translate(-area.topLeft());
    QTextDocument &doc = m_invitation;
    // Setting the same width lays the text out again.
    if (doc.textWidth() != area.width())
        doc.setTextWidth(area.width());
    QFont small = font();
    small.setPixelSize(12);
    const QFontMetricsF fm(small);
    const double total = 20 + 24 + doc.size().height() + 5 + fm.height();
    double y = area.center().y() - total / 2;
    paintPlus(p, QPointF(area.center().x(), y + 10));
    y += 44;
    p.save();
    p.translate(area.left(), y);
    doc.drawContents(&p);
    p.restore();
    y += doc.size().height() + 5;
    p.setFont(small);
    p.setPen(QColor(0x9E, 0x9E, 0x9E));
    p.drawText(QRectF(area.left(), y, area.width(), fm.height()), Qt::AlignHCenter,
               QStringLiteral("Dropped module will indicate host and IO selection"));
}

void CreatorInitialView::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void CreatorInitialView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_context.creator.add(CreatorEmptyPathAdded());
}

void CreatorInitialView::dropped(const ModuleDragObject &o)
{
    // Whatever the payload says, a first path has no source cell.
    m_context.creator.add(CreatorModuleDragAccepted(o.moduleRepository, true, std::nullopt, std::nullopt, 0, 0, false));
}
