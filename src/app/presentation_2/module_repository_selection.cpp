/*
 * Lays child tiles out in wrapping rows and outlines the marked ones. The row arithmetic lives in
 * place(), which both the height calculation and the actual positioning call. New tiles cause a
 * relayout and a new size request, while new marks cause just a repaint, since they do not affect
 * geometry.
 */
#include "presentation_2/module_repository_selection.h"

#include <QPainter>
#include <QResizeEvent>

ModuleRepositorySelection::ModuleRepositorySelection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("module_repository_selection"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ModuleRepositorySelection::setTiles(const QList<QWidget *> &tiles, const QList<bool> &marks)
{
    // The old tiles are deleted at once, so the new list must not contain any of them.
    qDeleteAll(m_tiles);
    m_tiles = tiles;
    for (auto *t : m_tiles) {
        t->setParent(this);
        t->show();
    }
    m_marks = marks;
    relayout();
    updateGeometry();
    update();
}

void ModuleRepositorySelection::setMarks(const QList<bool> &marks)
{
    if (marks == m_marks)
        return;
    m_marks = marks;
    update();
}

QList<QRect> ModuleRepositorySelection::place(int width, int *height) const
{
    QList<QRect> out;
    int x = 0, y = 0, rowHeight = 0;
    for (auto *t : m_tiles) {
        // A plain widget without a layout has no valid size hint; its current size is used
        // instead.
        const QSize s = t->sizeHint().isValid() ? t->sizeHint() : t->size();
        // The first tile of a row is placed even when it is too wide, so no empty row precedes it.
        // With width 100 and three 40 x 20 tiles, x runs 0, 48, then 96 + 40 exceeds 100 and the
        // third starts at (0, 28); the height is 48.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        out << QRect(QPoint(x, y), s);
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    if (height)
        *height = m_tiles.isEmpty() ? 0 : y + rowHeight;
    return out;
}

int ModuleRepositorySelection::heightForWidth(int width) const
{
    int h = 0;
    place(width, &h);
    return h + 2;  // room for the outline
}

QSize ModuleRepositorySelection::sizeHint() const
{
    return QSize(width() > 0 ? width() : 400, heightForWidth(width() > 0 ? width() : 400));
}

void ModuleRepositorySelection::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ModuleRepositorySelection::relayout()
{
    const auto rects = place(std::max(1, width() - 2), nullptr);
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(rects[i].translated(1, 1));
}

void ModuleRepositorySelection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // Stops at the shorter list, so tiles without a flag stay unoutlined.
    for (qsizetype i = 0; i < m_tiles.size() && i < m_marks.size(); ++i)
        if (m_marks[i])
            p.drawRoundedRect(QRectF(m_tiles[i]->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), 4, 4);
}
