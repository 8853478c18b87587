#pragma once

#include <QList>
#include <QWidget>

// The module picker of the paste dialog: the given tiles wrapped in rows,
// 8 apart both ways, each outlined in white while marked. The tiles (module
// tiles made by the caller, which also handles their taps) are taken over.
class ModuleRepositorySelection : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 8;

    explicit ModuleRepositorySelection(QWidget *parent = nullptr);

    // Replaces every tile; `marks` has one flag per tile.
    void setTiles(const QList<QWidget *> &tiles, const QList<bool> &marks);
    // Only the marks change: no tile is rebuilt.
    void setMarks(const QList<bool> &marks);
    const QList<QWidget *> &tiles() const { return m_tiles; }
    const QList<bool> &marks() const { return m_marks; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Tile rectangles for a width; the height used is returned through `height`.
    QList<QRect> place(int width, int *height) const;
    void relayout();

    QList<QWidget *> m_tiles;
    QList<bool> m_marks;
};
