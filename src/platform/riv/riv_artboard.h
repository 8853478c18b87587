#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <map>
#include <memory>
#include <vector>

#include "riv/riv_file.h"

class QPainter;

namespace morvi::riv {

enum class Fit { Fill, Contain, Cover, FitWidth, FitHeight, None, ScaleDown };

// Where the artboard sits in a box it does not fill: -1 left/top, 0 centre, 1 right/bottom.
struct Alignment {
    double x = 0;
    double y = 0;
};

// The transform that maps content of the given size into box by fit and alignment.
QTransform fitTransform(Fit fit, Alignment alignment, const QRectF &content, const QRectF &box);

// One artboard of a shared file, with values of its own: animations write
// into the instance, never into the file. One instance per view.
class ArtboardInstance {
public:
    // nullptr when the file has no artboard of that name (empty: the default).
    static std::unique_ptr<ArtboardInstance> create(std::shared_ptr<const File> file, const QString &name = {});

    ArtboardInstance(std::shared_ptr<const File> file, const ArtboardDef &def);

    const File &file() const { return *m_file; }
    const ArtboardDef &def() const { return m_def; }
    QString name() const { return m_def.name; }
    double width() const;
    double height() const;
    // The artboard's rectangle in content coordinates.
    QRectF bounds() const;

    int componentCount() const { return static_cast<int>(m_values.size()); }
    std::uint16_t typeOf(int component) const;
    bool isEmptySlot(int component) const { return typeOf(component) == 0; }

    // Current value of a property of a component (its written value or default).
    double value(int component, std::uint16_t key) const;
    // Sets a number (also bool and colour) of a component; false for an empty slot.
    bool setValue(int component, std::uint16_t key, double v);
    // True once after a value differs from what it was at the last call
    // (and on the first call): a view whose artboard ends a frame as it was
    // has nothing new to paint, however often animations wrote to it.
    bool takeChanged();
    // The same, and where: the union, in content coordinates, of the old and
    // new places of every shape that a changed value moved, recoloured, showed
    // or hid (bounds() for a change it cannot place, and on the first call).
    // Once asked, the artboard keeps each shape's bounds, and draw() skips
    // shapes outside the painter's clip.
    bool takeChanged(QRectF *area);

    // Recomputes world transforms and opacities from the current values
    // (nothing when no value changed since the last time).
    void update();
    QTransform worldTransform(int component) const;
    double worldOpacity(int component) const;

    // Draws the artboard into box; calls update() first.
    void draw(QPainter &painter, const QRectF &box, Fit fit, Alignment alignment = {});

private:
    struct Value {
        std::uint16_t key;
        double num;
        double shown;  // at the last takeChanged()
        bool touched = false;  // written since then
    };
    const Object *object(int component) const;
    QPainterPath localPath(int path) const;
    QPainterPath shapePath(int shape, const QTransform &toShape) const;
    void drawShape(QPainter &painter, int shape, const QTransform &base);
    void drawPaints(QPainter &painter, int owner, const QPainterPath &localPath, const QTransform &toScreen, const QTransform &ownerWorld,
                    double opacity, int blendMode);
    // The paint's colour source (solid or gradient), or -1.
    int paintMutator(int paint) const;
    QBrush paintBrush(int mutator, double opacity) const;
    void strokePaint(QPainter &painter, int paint, const QPainterPath &local, const QBrush &brush, const QTransform &toScreen,
                     const QTransform &ownerWorld) const;
    struct ClipCache {
        std::map<int, QPainterPath> areas;
        std::map<std::vector<int>, QPainterPath> combined;
    };
    QPainterPath clipArea(int clippingShape) const;
    QPainterPath clipFor(int drawable, ClipCache &cache) const;
    // Where a shape draws with its current values: its paths' control points
    // and room for its strokes.
    QRectF shapeBounds(int shape) const;
    // The shapes whose picture a value of this component takes part in;
    // false when the change cannot be placed (the artboard itself, loose parts).
    bool affectedShapes(int component, std::vector<int> &out);
    void prepareBounds();

    std::shared_ptr<const File> m_file;
    const ArtboardDef &m_def;
    std::vector<std::vector<Value>> m_values;
    std::vector<QTransform> m_world;
    std::vector<double> m_opacity;
    std::vector<int> m_drawOrder;  // bottom first
    std::vector<std::vector<int>> m_shapePaths;  // per shape: its path components
    std::vector<std::vector<int>> m_clips;  // per drawable: clipping shapes that apply
    // Values written since the last takeChanged(): (component, index).
    std::vector<std::pair<int, int>> m_touched;
    bool m_changed = true;
    // Kept only once a caller asked where changes are (takeChanged(area)).
    bool m_boundsReady = false;
    std::vector<QRectF> m_shapeBounds;  // per component (shapes only)
    std::vector<std::vector<int>> m_affects;  // per component, filled on first use
    std::vector<std::uint8_t> m_affectsKnown;  // 0 unknown, 1 known, 2 not placeable
    std::vector<std::vector<int>> m_clipTargets;  // per component: drawables whose clip it shapes
    bool m_poseStale = true;  // world transforms and opacities lag the values
};

}  // namespace morvi::riv
