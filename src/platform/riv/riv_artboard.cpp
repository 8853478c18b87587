/*
 * Keeps the live property values of one artboard, poses its component tree from them and paints
 * its shapes with QPainter. The constructor copies the numeric properties and works out the draw
 * order, the paths of each shape and the clips of each drawable. setValue marks the pose stale and
 * logs what it touched; update then recomputes world transforms and opacities, parents first, and
 * draw calls it before painting. takeChanged empties the log and, once an area has been asked for,
 * keeps bounds per shape, from which it reports the region to repaint and draw skips shapes
 * outside the painter's clip.
 */
#include "riv/riv_artboard.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace morvi::riv {

namespace {

// Handle length, as a fraction of the radius, with which one cubic approximates a quarter circle.
constexpr double kCircle = 0.552284749831;

// NaN counts as equal to NaN here; with a plain comparison a stored NaN would look changed on each
// check.
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
// Values from a file are clamped before they reach the painter, so that no
// byte pattern can ask for an unbounded amount of rasterising.
constexpr double kLimit = 1e6;

double sane(double v)
{
    // Infinities become 0 as well, not the limit; NaN has to be caught first because clamp would
    // let it through.
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kLimit, kLimit);
}

QColor argb(double v)
{
    const auto c = toBits(v);
    return QColor::fromRgba(c);
}

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QPainter::CompositionMode compositionOf(int mode)
{
    switch (mode) {
    case 14: return QPainter::CompositionMode_Screen;
    case 15: return QPainter::CompositionMode_Overlay;
    case 16: return QPainter::CompositionMode_Darken;
    case 17: return QPainter::CompositionMode_Lighten;
    case 18: return QPainter::CompositionMode_ColorDodge;
    case 19: return QPainter::CompositionMode_ColorBurn;
    case 20: return QPainter::CompositionMode_HardLight;
    case 21: return QPainter::CompositionMode_SoftLight;
    case 22: return QPainter::CompositionMode_Difference;
    case 23: return QPainter::CompositionMode_Exclusion;
    case 24: return QPainter::CompositionMode_Multiply;
    default: return QPainter::CompositionMode_SourceOver;  // hue, saturation, color, luminosity: none in Qt
    }
}

// Shoelace sum over the flattened sub-paths. With y pointing down, a positive result means
// clockwise on screen: (0,0), (1,0), (1,1), (0,1) gives +1. The last edge back to the first point
// is added separately for open sub-paths and contributes 0 when the polygon already ends where it
// began.
double signedArea(const QPainterPath &path)
{
    double a = 0;
    for (const QPolygonF &poly : path.toSubpathPolygons()) {
        for (int i = 0; i + 1 < poly.size(); ++i)
            a += poly[i].x() * poly[i + 1].y() - poly[i + 1].x() * poly[i].y();
        if (!poly.isEmpty())
            a += poly.last().x() * poly.first().y() - poly.first().x() * poly.last().y();
    }
    return a / 2;
}

double polyLength(const QPolygonF &poly)
{
    double len = 0;
    for (int i = 0; i + 1 < poly.size(); ++i)
        len += QLineF(poly[i], poly[i + 1]).length();
    return len;
}

// The part of poly between the distances from and to along it.
void addPortion(QPainterPath &out, const QPolygonF &poly, double from, double to)
{
    if (to <= from)
        return;
    double walked = 0;
    bool started = false;
    for (int i = 0; i + 1 < poly.size(); ++i) {
        const QLineF seg(poly[i], poly[i + 1]);
        const double len = seg.length();
        const double a = walked, b = walked + len;
        walked = b;
        // Zero-length segments are passed over because the fractions below divide by len.
        if (b < from || len <= 0)
            continue;
        if (a > to)
            break;
        // Fractions of this segment that fall inside the portion. For two segments of length 10
        // and a portion from 5 to 15, the first yields 0.5..1 and the second 0..0.5, joined into
        // one sub-path by the single moveTo.
        const double t0 = std::max(0.0, (from - a) / len);
        const double t1 = std::min(1.0, (to - a) / len);
        if (!started) {
            out.moveTo(seg.pointAt(t0));
            started = true;
        }
        out.lineTo(seg.pointAt(t1));
    }
}

// Portions of a sequence of polygons measured as one length, between fractions lo..hi
// where 0 <= lo < 1 and lo < hi < 2 (wrapping past the end).
void addTrimmed(QPainterPath &out, const QList<QPolygonF> &polys, double lo, double hi)
{
    std::vector<double> lens;
    double total = 0;
    for (const QPolygonF &p : polys) {
        lens.push_back(polyLength(p));
        total += lens.back();
    }
    if (total <= 0)
        return;
    // at is the length used up by the polygons before this one, so subtracting it turns the
    // overall distances into the polygon's own. A polygon wholly outside a..b ends up with to <=
    // from, and addPortion adds nothing for it.
    auto range = [&](double a, double b) {
        double at = 0;
        for (int i = 0; i < polys.size(); ++i) {
            const double len = lens[static_cast<std::size_t>(i)];
            addPortion(out, polys[i], std::max(0.0, a - at), std::min(len, b - at));
            at += len;
        }
    };
    // A range past the end is drawn as two pieces: 0.75..1.25 becomes 0.75..1 followed by 0..0.25,
    // as separate sub-paths.
    if (hi <= 1) {
        range(lo * total, hi * total);
    } else {
        range(lo * total, total);
        range(0, (hi - 1) * total);
    }
}

// Keeps the stretch of the path between two fractions of its length, moved along by offset. Start
// and end may come in either order. A span of 1 or more returns the path untouched, and an empty
// span returns an empty path.
QPainterPath trimmed(const QPainterPath &path, double start, double end, double offset, int mode)
{
    double lo = std::min(start, end) + offset;
    double hi = std::max(start, end) + offset;
    if (hi - lo >= 1)
        return path;
    if (hi - lo <= 0)
        return {};
    // Brings lo into 0..1 as addTrimmed requires, moving hi by the same whole number. Start 0.2,
    // end 0.5 and offset -0.4 give -0.2..0.1, which becomes 0.8..1.1 and so wraps.
    const double shift = std::floor(lo);
    lo -= shift;
    hi -= shift;
    const QList<QPolygonF> polys = path.toSubpathPolygons();
    QPainterPath out;
    // Mode 2 trims each sub-path by its own length; other modes measure them end to end as one
    // line.
    if (mode == 2) {
        for (const QPolygonF &p : polys)
            addTrimmed(out, {p}, lo, hi);
    } else {
        addTrimmed(out, polys, lo, hi);
    }
    return out;
}

}  // namespace

// Maps content into box: a scale chosen by fit, then a shift that shares out the space left over.
// Alignment -1, 0 and 1 put 0, half and the whole of that space before the content. Content of 100
// x 50 contained in a 200 x 200 box is scaled by 2, leaving 100 in height, so a centred y starts
// 50 down. With Cover the leftover can be negative, and alignment then picks the part that is
// cropped. Content without area gives the identity.
QTransform fitTransform(Fit fit, Alignment alignment, const QRectF &content, const QRectF &box)
{
    const double w = content.width(), h = content.height();
    if (w <= 0 || h <= 0)
        return {};
    const double fx = box.width() / w, fy = box.height() / h;
    double sx = 1, sy = 1;
    switch (fit) {
    case Fit::Fill:
        sx = fx;
        sy = fy;
        break;
    case Fit::Contain: sx = sy = std::min(fx, fy); break;
    case Fit::Cover: sx = sy = std::max(fx, fy); break;
    case Fit::FitWidth: sx = sy = fx; break;
    case Fit::FitHeight: sx = sy = fy; break;
    case Fit::None: break;
    case Fit::ScaleDown: sx = sy = std::min(1.0, std::min(fx, fy)); break;
    }
    const double tx = box.x() + (box.width() - w * sx) * (std::clamp(alignment.x, -1.0, 1.0) + 1) / 2;
    const double ty = box.y() + (box.height() - h * sy) * (std::clamp(alignment.y, -1.0, 1.0) + 1) / 2;
    // Qt applies the left factor first: the content's corner goes to the origin, is scaled there,
    // and then moves to its place.
    return QTransform::fromTranslate(-content.x(), -content.y()) * QTransform::fromScale(sx, sy) * QTransform::fromTranslate(tx, ty);
}

// Gives null without a file or when the file has no artboard for the name, so the result must be
// tested.
std::unique_ptr<ArtboardInstance> ArtboardInstance::create(std::shared_ptr<const File> file, const QString &name)
{
    if (!file)
        return nullptr;
    const ArtboardDef *def = file->artboard(name);
    if (!def)
        return nullptr;
    return std::make_unique<ArtboardInstance>(std::move(file), *def);
}

ArtboardInstance::ArtboardInstance(std::shared_ptr<const File> file, const ArtboardDef &def) : m_file(std::move(file)), m_def(def)
{
    const std::size_t n = def.components.size();
    m_values.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Object *o = object(static_cast<int>(i));
        if (!o)
            continue;
        // Only numeric properties have a live copy. The current and the shown number start out
        // equal, so a freshly loaded value does not count as a change.
        for (const Prop &p : o->props)
            if (p.wire != Wire::String && p.wire != Wire::Bytes)
                m_values[i].push_back(Value{p.key, p.num, p.num});
    }
    // These arrays are indexed by component, and update below writes into them, so they need their
    // full size first.
    m_world.assign(n, QTransform());
    m_opacity.assign(n, 1.0);
    m_shapePaths.resize(n);
    m_clips.resize(n);
    // Runs from the last component down to 1, leaving out the artboard itself at 0. Lower indices
    // are therefore painted later and end up on top.
    for (std::size_t i = n; i-- > 1;) {
        const Object *o = object(static_cast<int>(i));
        if (o && def.parent[i] >= 0 && hasCat(o->type, Cat::Drawable))
            m_drawOrder.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 1; i < n; ++i) {
        const Object *o = object(static_cast<int>(i));
        if (!o || def.parent[i] < 0 || !hasCat(o->type, Cat::Path))
            continue;
        // A path belongs to the nearest shape above it.
        for (int a = def.parent[i]; a > 0; a = def.parent[static_cast<std::size_t>(a)]) {
            if (typeOf(a) == Type::Shape) {
                m_shapePaths[static_cast<std::size_t>(a)].push_back(static_cast<int>(i));
                break;
            }
        }
    }
    // A clipping shape acts on the drawables at or below its parent, so the clips of a drawable
    // are the ClippingShape children of the drawable itself and of each ancestor up to the
    // artboard.
    for (int d : m_drawOrder) {
        for (int a = d; a >= 0; a = def.parent[static_cast<std::size_t>(a)]) {
            for (int c : def.children[static_cast<std::size_t>(a)])
                if (typeOf(c) == Type::ClippingShape)
                    m_clips[static_cast<std::size_t>(d)].push_back(c);
            if (a == 0)
                break;
        }
    }
    update();
}

const Object *ArtboardInstance::object(int component) const
{
    return m_file->component(m_def, component);
}

std::uint16_t ArtboardInstance::typeOf(int component) const
{
    const Object *o = object(component);
    return o ? o->type : 0;
}

double ArtboardInstance::width() const
{
    return sane(value(0, Key::Width));
}

double ArtboardInstance::height() const
{
    return sane(value(0, Key::Height));
}

// The origin is a fraction of the size: a width of 400 with an origin of 0.5 puts the left edge at
// -200.
QRectF ArtboardInstance::bounds() const
{
    const double w = width(), h = height();
    return QRectF(-sane(value(0, Key::OriginX)) * w, -sane(value(0, Key::OriginY)) * h, w, h);
}

// The live number when there is one, otherwise the default for the key. An index out of range also
// gets the default, so callers can ask without checking first.
double ArtboardInstance::value(int component, std::uint16_t key) const
{
    if (component >= 0 && static_cast<std::size_t>(component) < m_values.size())
        for (const Value &v : m_values[static_cast<std::size_t>(component)])
            if (v.key == key)
                return v.num;
    if (component == 0 && key == Key::Clip)
        return 1;  // artboards clip unless they say otherwise
    return defaultValue(key);
}

// True means that the component exists, not that anything changed. Writing the number already held
// leaves both the pose and the log of touched values alone.
bool ArtboardInstance::setValue(int component, std::uint16_t key, double v)
{
    if (isEmptySlot(component))
        return false;
    auto &values = m_values[static_cast<std::size_t>(component)];
    for (std::size_t i = 0; i < values.size(); ++i) {
        Value &x = values[i];
        if (x.key != key)
            continue;
        if (sameValue(x.num, v))
            return true;
        x.num = v;
        m_poseStale = true;
        // The flag puts a value into the log once between two calls of takeChanged, however often
        // it is written. The shown number stays as it was, so going from 1 to 2 and back to 1 is
        // not reported as a change.
        if (!x.touched) {
            x.touched = true;
            m_touched.emplace_back(component, static_cast<int>(i));
        }
        return true;
    }
    // A property the file left out: it had its default until now.
    const double was = value(component, key);
    // The old number has to be read before this line, since afterwards value would find the new
    // entry. The log refers to entries by position because appending can move them in memory;
    // entries must therefore not be removed or reordered while logged.
    values.push_back(Value{key, v, was, !sameValue(was, v)});
    if (values.back().touched) {
        m_touched.emplace_back(component, static_cast<int>(values.size() - 1));
        m_poseStale = true;
    }
    return true;
}

bool ArtboardInstance::takeChanged()
{
    return takeChanged(nullptr);
}

// Reports whether a value differs from what was last reported and starts a new round. With an
// area, the first call builds the bounds and returns the whole artboard; later calls return the
// old and new places of the affected shapes. When a later call returns false, the area is left as
// it was.
bool ArtboardInstance::takeChanged(QRectF *area)
{
    const bool whole = std::exchange(m_changed, false);
    bool changed = whole;
    bool placeable = true;
    std::vector<int> shapes;
    for (const auto &[component, index] : m_touched) {
        Value &x = m_values[static_cast<std::size_t>(component)][static_cast<std::size_t>(index)];
        x.touched = false;
        if (!sameValue(x.num, x.shown)) {
            x.shown = x.num;
            changed = true;
            // One change that cannot be tied to certain shapes makes the whole artboard the area,
            // so collecting shapes stops there.
            if (m_boundsReady && placeable && !affectedShapes(component, shapes))
                placeable = false;
        }
    }
    m_touched.clear();
    // Callers that have not asked for an area skip the measuring, and the pose is not brought up
    // to date here.
    if (!m_boundsReady && !area)
        return changed;
    if (!m_boundsReady) {
        prepareBounds();
        *area = bounds();
        return changed;
    }
    if (!changed)
        return false;
    // The bounds are taken from the world transforms, so the new pose must be in place before
    // shapes are measured.
    update();
    QRectF out;
    if (whole || !placeable) {
        for (std::size_t i = 0; i < m_shapeBounds.size(); ++i)
            if (typeOf(static_cast<int>(i)) == Type::Shape)
                m_shapeBounds[i] = shapeBounds(static_cast<int>(i));
        out = bounds();
    } else {
        std::sort(shapes.begin(), shapes.end());
        // A shape can be collected through several values or clips; measuring it twice would be
        // wasted work.
        shapes.erase(std::unique(shapes.begin(), shapes.end()), shapes.end());
        auto add = [&out](const QRectF &r) {
            if (!r.isNull())
                out = out.isNull() ? r : out.united(r);
        };
        for (int shape : shapes) {
            // Both places need repainting: the old one to erase, the new one to draw. A square
            // moving from x 0..10 to 50..60 gives an area of 0..60. Null bounds, as of a shape
            // without a path, are left out of the union.
            QRectF &known = m_shapeBounds[static_cast<std::size_t>(shape)];
            add(known);
            known = shapeBounds(shape);
            add(known);
        }
    }
    if (area)
        *area = out;
    return true;
}

// Sets up what reporting an area needs: which drawables depend on a component through a clip, and
// where each shape lies now. The cached answers of affectedShapes are cleared along with it.
void ArtboardInstance::prepareBounds()
{
    const std::size_t n = m_values.size();
    m_affects.assign(n, {});
    m_affectsKnown.assign(n, 0);
    m_clipTargets.assign(n, {});
    // A clip takes part in the picture of the drawables it clips, within
    // their own place; it is shaped by the clipping shape, its source and
    // everything under the source, and the source's parents.
    std::map<int, std::vector<int>> clipped;
    // Turns the list of clips per drawable into a list of drawables per clip.
    for (int d : m_drawOrder)
        for (int c : m_clips[static_cast<std::size_t>(d)])
            clipped[c].push_back(d);
    for (const auto &[clip, drawables] : clipped) {
        std::vector<int> shaping{clip};
        const std::int64_t src = toIndex(value(clip, Key::ClipSource));
        if (src > 0 && src < static_cast<std::int64_t>(n)) {
            std::vector<int> stack{static_cast<int>(src)};
            // The guard stops the walk after n steps, so children that form a loop cannot keep it
            // going.
            for (std::size_t guard = 0; !stack.empty() && guard < n; ++guard) {
                const int s = stack.back();
                stack.pop_back();
                shaping.push_back(s);
                for (int ch : m_def.children[static_cast<std::size_t>(s)])
                    stack.push_back(ch);
            }
            std::size_t guard = 0;
            for (int a = m_def.parent[static_cast<std::size_t>(src)]; a > 0 && guard < n; a = m_def.parent[static_cast<std::size_t>(a)], ++guard)
                shaping.push_back(a);
        }
        for (int c : shaping)
            if (c > 0 && static_cast<std::size_t>(c) < n) {
                auto &targets = m_clipTargets[static_cast<std::size_t>(c)];
                // A drawable may be entered more than once here; takeChanged removes duplicates
                // after collecting.
                targets.insert(targets.end(), drawables.begin(), drawables.end());
            }
    }
    update();
    m_shapeBounds.assign(n, QRectF());
    for (std::size_t i = 0; i < n; ++i)
        if (typeOf(static_cast<int>(i)) == Type::Shape)
            m_shapeBounds[i] = shapeBounds(static_cast<int>(i));
    m_boundsReady = true;
}

// Appends the shapes whose picture depends on the component, or returns false when that cannot be
// told: for the artboard itself, an index out of range or a component without a parent. The caller
// then has to take the whole artboard.
bool ArtboardInstance::affectedShapes(int component, std::vector<int> &out)
{
    const auto c = static_cast<std::size_t>(component);
    if (component <= 0 || c >= m_values.size())
        return false;
    // Worked out on first use and kept, since it follows from the tree and not from the values: 0
    // is not known yet, 1 is known, 2 means it cannot be placed.
    if (m_affectsKnown[c] == 0) {
        const std::size_t n = m_values.size();
        std::vector<int> shapes;
        const bool placed = m_def.parent[c] >= 0;
        // The shape it draws through (paths, vertices, paints, colours)...
        std::size_t guard = 0;
        for (int a = component; placed && a > 0 && guard < n; a = m_def.parent[static_cast<std::size_t>(a)], ++guard)
            if (typeOf(a) == Type::Shape) {
                shapes.push_back(a);
                break;
            }
        // ...the shapes under it (transforms and opacity pass down)...
        std::vector<int> stack{component};
        for (guard = 0; placed && !stack.empty() && guard < n; ++guard) {
            const int s = stack.back();
            stack.pop_back();
            if (typeOf(s) == Type::Shape)
                shapes.push_back(s);
            for (int ch : m_def.children[static_cast<std::size_t>(s)])
                stack.push_back(ch);
        }
        // ...and what its clips clip.
        shapes.insert(shapes.end(), m_clipTargets[c].begin(), m_clipTargets[c].end());
        m_affects[c] = std::move(shapes);
        m_affectsKnown[c] = placed ? 1 : 2;
    }
    if (m_affectsKnown[c] == 2)
        return false;
    out.insert(out.end(), m_affects[c].begin(), m_affects[c].end());
    return true;
}

// The bounds are in artboard space, because an identity toSpace leaves the paths in world
// coordinates. The result is null for a shape with nothing to draw. m_world must be up to date.
QRectF ArtboardInstance::shapeBounds(int shape) const
{
    const QPainterPath path = shapePath(shape, QTransform());
    if (path.isEmpty())
        return {};
    const QTransform &world = m_world[static_cast<std::size_t>(shape)];
    // The lengths of the two transformed unit axes; the longer one is how far the shape's scale
    // can stretch a stroke.
    const double scale = std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22()));
    // A stroke reaches out by its width at most (miters stop at twice the half width).
    double margin = 0;
    for (int paint : m_def.children[static_cast<std::size_t>(shape)]) {
        if (typeOf(paint) != Type::Stroke)
            continue;
        double width = std::abs(sane(value(paint, Key::Thickness)));
        if (value(paint, Key::TransformAffectsStroke) != 0)
            width *= std::max(1.0, scale);
        margin = std::max(margin, width);
    }
    // The control points enclose their curves, so this rectangle is quick to get and may be larger
    // than the path, but not smaller.
    return path.controlPointRect().adjusted(-margin, -margin, margin, margin);
}

void ArtboardInstance::update()
{
    // Advancing and drawing both ask; only a changed value changes the pose.
    if (!m_poseStale)
        return;
    m_poseStale = false;
    // The order must put parents before their children, as each step reads the parent's finished
    // transform and opacity.
    for (int i : m_def.topoOrder) {
        const auto idx = static_cast<std::size_t>(i);
        const int parent = m_def.parent[idx];
        const QTransform parentWorld = parent >= 0 ? m_world[static_cast<std::size_t>(parent)] : QTransform();
        const double parentOpacity = parent >= 0 ? m_opacity[static_cast<std::size_t>(parent)] : 1.0;
        const std::uint16_t type = typeOf(i);
        // Components that have no transform of their own hand the parent's on, so their children
        // still end up in the right place.
        QTransform world = parentWorld;
        // The artboard's own position is where it sits in the editor, not a transform of its content.
        if (i != 0 && hasCat(type, Cat::TransformComponent)) {
            QTransform local;
            // In Qt the call made last acts on a point first, so points are scaled, then rotated,
            // then moved: with ScaleX 2, no rotation and X 10, a point at 3 lands on 16.
            local.translate(sane(value(i, Key::X)), sane(value(i, Key::Y)));
            local.rotateRadians(sane(value(i, Key::Rotation)));
            local.scale(sane(value(i, Key::ScaleX)), sane(value(i, Key::ScaleY)));
            world = local * parentWorld;
        }
        double opacity = parentOpacity;
        // Opacity multiplies down the tree: 0.5 under a parent at 0.5 gives 0.25.
        if (hasCat(type, Cat::WorldTransformComponent))
            opacity *= std::clamp(sane(value(i, Key::Opacity)), 0.0, 1.0);
        m_world[idx] = world;
        m_opacity[idx] = opacity;
    }
}

// Returns the pose of the last update; values written since then do not show. An index out of
// range gives the identity.
QTransform ArtboardInstance::worldTransform(int component) const
{
    if (component < 0 || static_cast<std::size_t>(component) >= m_world.size())
        return {};
    return m_world[static_cast<std::size_t>(component)];
}

double ArtboardInstance::worldOpacity(int component) const
{
    if (component < 0 || static_cast<std::size_t>(component) >= m_opacity.size())
        return 1;
    return m_opacity[static_cast<std::size_t>(component)];
}

namespace {
// Four cubics, clockwise from the top centre. For a width of 100 the horizontal handles are about
// 27.6 long.
QPainterPath ellipsePath(double l, double t, double w, double h)
{
    QPainterPath path;
    const double r = l + w, b = t + h;
    const double rx = w / 2, ry = h / 2, cx = l + rx, cy = t + ry;
    const double ox = rx * kCircle, oy = ry * kCircle;
    path.moveTo(cx, t);
    path.cubicTo(cx + ox, t, r, cy - oy, r, cy);
    path.cubicTo(r, cy + oy, cx + ox, b, cx, b);
    path.cubicTo(cx - ox, b, l, cy + oy, l, cy);
    path.cubicTo(l, cy - oy, cx - ox, t, cx, t);
    path.closeSubpath();
    return path;
}

QPainterPath rectanglePath(const ArtboardInstance &a, int p, double l, double t, double w, double h)
{
    QPainterPath path;
    const double r = l + w, b = t + h;
    const bool link = a.value(p, Key::LinkCorners) != 0;
    const double tl = sane(a.value(p, Key::CornerTL));
    // A radius may take up at most half of the shorter side, so that neighbouring corners do not
    // overlap: in a 100 x 40 rectangle a radius of 30 becomes 20. With linked corners the top left
    // value serves all four.
    const double maxR = std::min(std::abs(w), std::abs(h)) / 2;
    auto rad = [&](double v) { return std::clamp(std::abs(link ? tl : v), 0.0, maxR); };
    const double rTL = rad(tl), rTR = rad(sane(a.value(p, Key::CornerTR)));
    const double rBR = rad(sane(a.value(p, Key::CornerBR))), rBL = rad(sane(a.value(p, Key::CornerBL)));
    // The handles below are measured from the sharp corner inwards, hence the complement of
    // kCircle.
    const double k = 1 - kCircle;
    path.moveTo(l + rTL, t);
    path.lineTo(r - rTR, t);
    if (rTR > 0)
        path.cubicTo(r - rTR * k, t, r, t + rTR * k, r, t + rTR);
    path.lineTo(r, b - rBR);
    if (rBR > 0)
        path.cubicTo(r, b - rBR * k, r - rBR * k, b, r - rBR, b);
    path.lineTo(l + rBL, b);
    if (rBL > 0)
        path.cubicTo(l + rBL * k, b, l, b - rBL * k, l, b - rBL);
    path.lineTo(l, t + rTL);
    if (rTL > 0)
        path.cubicTo(l, t + rTL * k, l + rTL * k, t, l + rTL, t);
    path.closeSubpath();
    return path;
}

// An ellipse or a rectangle of the path's size around its origin.
QPainterPath parametricPath(const ArtboardInstance &a, int p, std::uint16_t type)
{
    const double w = sane(a.value(p, Key::PathWidth)), h = sane(a.value(p, Key::PathHeight));
    const double l = -sane(a.value(p, Key::ParamOriginX)) * w, t = -sane(a.value(p, Key::ParamOriginY)) * h;
    if (type == Type::Ellipse)
        return ellipsePath(l, t, w, h);
    if (type == Type::Rectangle)
        return rectanglePath(a, p, l, t, w, h);
    return {};
}

// in and out are absolute control points, not offsets, and equal pos where the vertex has no
// handles. The radius is read for straight vertices alone.
struct PathVertex {
    QPointF pos, in, out;
    bool cubic = false;
    double radius = 0;
};

PathVertex pathVertex(const ArtboardInstance &a, int c, std::uint16_t vt)
{
    PathVertex v;
    v.pos = QPointF(sane(a.value(c, Key::VertexX)), sane(a.value(c, Key::VertexY)));
    v.in = v.out = v.pos;
    auto dir = [&](double angle) { return QPointF(std::cos(angle), std::sin(angle)); };
    if (vt == Type::StraightVertex) {
        v.radius = sane(a.value(c, Key::Radius));
    } else if (vt == Type::CubicMirroredVertex) {
        // Handles of equal length on opposite sides: at (50,50) with rotation 0 and distance 10,
        // in is (40,50) and out is (60,50).
        const QPointF d = dir(sane(a.value(c, Key::MirRotation))) * sane(a.value(c, Key::MirDistance));
        v.in = v.pos - d;
        v.out = v.pos + d;
        v.cubic = true;
    } else if (vt == Type::CubicAsymmetricVertex) {
        const QPointF d = dir(sane(a.value(c, Key::AsymRotation)));
        v.in = v.pos - d * sane(a.value(c, Key::AsymIn));
        v.out = v.pos + d * sane(a.value(c, Key::AsymOut));
        v.cubic = true;
    } else if (vt == Type::CubicDetachedVertex) {
        // Each handle has its own direction, so both are added; the mirrored and asymmetric kinds
        // share one direction and subtract for in.
        v.in = v.pos + dir(sane(a.value(c, Key::InRotation))) * sane(a.value(c, Key::InDistance));
        v.out = v.pos + dir(sane(a.value(c, Key::OutRotation))) * sane(a.value(c, Key::OutDistance));
        v.cubic = true;
    }
    return v;
}

// Each vertex is entered at E (via control Cin) and left at X (via Cout);
// a rounded corner adds one cubic from E to X.
struct PathSegment {
    QPointF e, cin, x, cout, c1, c2;
    bool round = false;
};

std::vector<PathSegment> pathSegments(const std::vector<PathVertex> &vs, bool closed)
{
    const std::size_t n = vs.size();
    std::vector<PathSegment> segs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const PathVertex &v = vs[i];
        PathSegment &s = segs[i];
        s.e = s.x = v.pos;
        s.cin = v.in;
        s.cout = v.out;
        // The two ends of an open path have a neighbour on one side only and so cannot be rounded.
        const bool interior = closed || (i > 0 && i + 1 < n);
        if (v.cubic || v.radius == 0 || !interior)
            continue;
        // Aims at the neighbour's near control point, not its position, so that a rounded corner
        // runs smoothly into a curved edge.
        const QPointF prev = vs[(i + n - 1) % n].out;
        const QPointF next = vs[(i + 1) % n].in;
        const QLineF toPrev(v.pos, prev), toNext(v.pos, next);
        // Limited to half the way to either side, so that two rounded corners on one edge cannot
        // pass each other: a radius of 30 between lengths 40 and 100 becomes 20. A neighbour in
        // the same spot gives 0 and is left out before the divisions below.
        const double r = std::min({std::abs(v.radius), toPrev.length() / 2, toNext.length() / 2});
        if (r <= 0)
            continue;
        const QPointF dp = (prev - v.pos) / toPrev.length();
        const QPointF dn = (next - v.pos) / toNext.length();
        s.e = s.cin = v.pos + dp * r;
        s.x = s.cout = v.pos + dn * r;
        s.c1 = v.pos + dp * (r * (1 - kCircle));
        s.c2 = v.pos + dn * (r * (1 - kCircle));
        s.round = true;
    }
    return segs;
}

// Joins the segments into one path and needs at least one of them. It begins where the first
// vertex is entered, with that vertex's own rounding, so the closing edge has to lead back to
// first.e.
QPainterPath tracedPath(const std::vector<PathSegment> &segs, bool closed)
{
    QPainterPath path;
    auto segment = [&](const PathSegment &from, const PathSegment &to) {
        // With no handle at either end the edge is a plain line.
        if (from.cout == from.x && to.cin == to.e)
            path.lineTo(to.e);
        else
            path.cubicTo(from.cout, to.cin, to.e);
        if (to.round)
            path.cubicTo(to.c1, to.c2, to.x);
    };
    const std::size_t n = segs.size();
    path.moveTo(segs[0].e);
    if (segs[0].round)
        path.cubicTo(segs[0].c1, segs[0].c2, segs[0].x);
    for (std::size_t i = 1; i < n; ++i)
        segment(segs[i - 1], segs[i]);
    if (closed) {
        const PathSegment &last = segs[n - 1];
        const PathSegment &first = segs[0];
        // A straight closing edge is left to closeSubpath, which draws the line back itself.
        if (!(last.cout == last.x && first.cin == first.e))
            path.cubicTo(last.cout, first.cin, first.e);
        path.closeSubpath();
    }
    return path;
}
}  // namespace

QPainterPath ArtboardInstance::localPath(int p) const
{
    const std::uint16_t type = typeOf(p);
    if (hasCat(type, Cat::ParametricPath))
        return parametricPath(*this, p, type);
    if (!hasCat(type, Cat::PointsCommonPath))
        return {};
    std::vector<PathVertex> vs;
    for (int c : m_def.children[static_cast<std::size_t>(p)]) {
        const std::uint16_t vt = typeOf(c);
        if (hasCat(vt, Cat::Vertex))
            vs.push_back(pathVertex(*this, c, vt));
    }
    // A single vertex has no edge to draw.
    if (vs.size() < 2)
        return {};
    const bool closed = value(p, Key::IsClosed) != 0;
    return tracedPath(pathSegments(vs, closed), closed);
}

// Collects the shape's visible paths, each taken through its own world transform and then toSpace.
// An identity toSpace gives artboard coordinates; the inverse of the shape's world transform gives
// the shape's own. It reads m_world, so the pose has to be current.
QPainterPath ArtboardInstance::shapePath(int shape, const QTransform &toSpace) const
{
    QPainterPath out;
    for (int p : m_shapePaths[static_cast<std::size_t>(shape)]) {
        if (toBits(value(p, Key::PathFlags)) & 1u)
            continue;  // hidden path
        QPainterPath local = localPath(p);
        if (local.isEmpty())
            continue;
        out.addPath((m_world[static_cast<std::size_t>(p)] * toSpace).map(local));
    }
    return out;
}

QPainterPath ArtboardInstance::clipArea(int clippingShape) const
{
    QPainterPath area;
    const std::int64_t src = toIndex(value(clippingShape, Key::ClipSource));
    if (src < 0 || src >= static_cast<std::int64_t>(m_values.size()))
        return area;
    // Every shape at or below the source node adds to the clip, in world space.
    std::vector<int> stack{static_cast<int>(src)};
    for (std::size_t guard = 0; !stack.empty() && guard < m_values.size(); ++guard) {
        const int s = stack.back();
        stack.pop_back();
        if (typeOf(s) == Type::Shape)
            area.addPath(shapePath(s, QTransform()));
        for (int ch : m_def.children[static_cast<std::size_t>(s)])
            stack.push_back(ch);
    }
    area.setFillRule(value(clippingShape, Key::ClipFillRule) == 1 ? Qt::OddEvenFill : Qt::WindingFill);
    return area;
}

QPainterPath ArtboardInstance::clipFor(int drawable, ClipCache &cache) const
{
    // Drawables under the same nodes share their clip, so each distinct set of
    // clipping shapes is combined once per frame.
    const std::vector<int> &clips = m_clips[static_cast<std::size_t>(drawable)];
    const auto known = cache.combined.find(clips);
    if (known != cache.combined.end())
        return known->second;
    QPainterPath clip;
    bool any = false;
    for (int c : clips) {
        if (value(c, Key::ClipVisible) == 0)
            continue;
        // The areas are also cached one by one, because different sets can share a clipping shape.
        auto area = cache.areas.find(c);
        if (area == cache.areas.end())
            area = cache.areas.emplace(c, clipArea(c)).first;
        // The first visible clip is taken as it is; intersecting it with the still empty path
        // would leave nothing.
        clip = any ? clip.intersected(area->second) : area->second;
        any = true;
    }
    cache.combined.emplace(clips, clip);
    return clip;
}

// The first colour or gradient child decides how the paint looks. Without one the result is -1,
// and drawPaints passes over the paint.
int ArtboardInstance::paintMutator(int paint) const
{
    for (int c : m_def.children[static_cast<std::size_t>(paint)]) {
        const std::uint16_t t = typeOf(c);
        if (t == Type::SolidColor || t == Type::LinearGradient || t == Type::RadialGradient)
            return c;
    }
    return -1;
}

QBrush ArtboardInstance::paintBrush(int mutator, double opacity) const
{
    const std::uint16_t mt = typeOf(mutator);
    if (mt == Type::SolidColor)
        return QBrush(withOpacity(argb(value(mutator, Key::ColorValue)), opacity));
    const QPointF start(sane(value(mutator, Key::GradStartX)), sane(value(mutator, Key::GradStartY)));
    const QPointF end(sane(value(mutator, Key::GradEndX)), sane(value(mutator, Key::GradEndY)));
    const double gradOpacity = opacity * std::clamp(sane(value(mutator, Key::GradOpacity)), 0.0, 1.0);
    QGradientStops stops;
    for (int s : m_def.children[static_cast<std::size_t>(mutator)])
        if (typeOf(s) == Type::GradientStop)
            stops.push_back(
                {std::clamp(sane(value(s, Key::StopPosition)), 0.0, 1.0), withOpacity(argb(value(s, Key::StopColor)), gradOpacity)});
    // The children may come in any order, while a Qt gradient expects its stops by rising
    // position; stops at the same position keep the order of the children.
    std::stable_sort(stops.begin(), stops.end(), [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    if (mt == Type::LinearGradient) {
        QLinearGradient g(start, end);
        g.setStops(stops);
        return QBrush(g);
    }
    // start is the centre and the distance to end the radius: (0,0) and (30,40) give 50.
    QRadialGradient g(start, QLineF(start, end).length());
    g.setStops(stops);
    return QBrush(g);
}

void ArtboardInstance::strokePaint(QPainter &painter, int paint, const QPainterPath &local, const QBrush &brush, const QTransform &toScreen,
                                   const QTransform &ownerWorld) const
{
    const double thickness = std::abs(sane(value(paint, Key::Thickness)));
    // A pen of width 0 would not vanish: Qt draws it as a line one pixel wide.
    if (thickness <= 0)
        return;
    QPainterPath path = local;
    // The first trim path applies and later ones are ignored. Trimming comes before stroking, so
    // caps appear at the cut ends.
    for (int c : m_def.children[static_cast<std::size_t>(paint)])
        if (typeOf(c) == Type::TrimPath) {
            path = trimmed(path, sane(value(c, Key::TrimStart)), sane(value(c, Key::TrimEnd)), sane(value(c, Key::TrimOffset)),
                           toInt(value(c, Key::TrimMode)));
            break;
        }
    QPen pen(brush, thickness);
    const double cap = value(paint, Key::Cap), join = value(paint, Key::Join);
    pen.setCapStyle(cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(join == 1 ? Qt::RoundJoin : join == 2 ? Qt::BevelJoin : Qt::MiterJoin);
    painter.setBrush(Qt::NoBrush);
    if (value(paint, Key::TransformAffectsStroke) != 0) {
        painter.setTransform(toScreen);
        painter.strokePath(path, pen);
        return;
    }
    // Stroke the path in artboard space so the shape's scale leaves the width alone.
    QBrush b = pen.brush();
    // The brush is given in the shape's coordinates, so a gradient has to be carried into artboard
    // space along with the path.
    b.setTransform(ownerWorld);
    pen.setBrush(b);
    // toScreen starts from the shape's coordinates; taking ownerWorld out of it leaves the way
    // from the artboard to the screen.
    painter.setTransform(ownerWorld.inverted() * toScreen);
    const QPainterPath world = ownerWorld.map(path);
    painter.strokePath(world, pen);
}

void ArtboardInstance::drawPaints(QPainter &painter, int owner, const QPainterPath &local, const QTransform &toScreen,
                                  const QTransform &ownerWorld, double opacity, int blendMode)
{
    // Paints are applied in the order of the children, so a later one covers an earlier one.
    for (int paint : m_def.children[static_cast<std::size_t>(owner)]) {
        const std::uint16_t type = typeOf(paint);
        if (type != Type::Fill && type != Type::Stroke)
            continue;
        if (value(paint, Key::IsVisible) == 0)
            continue;
        const int mutator = paintMutator(paint);
        if (mutator < 0)
            continue;
        const QBrush brush = paintBrush(mutator, opacity);
        const double paintBlend = value(paint, Key::PaintBlendMode);
        // 127 on a paint means that the owner's blend mode is used.
        painter.setCompositionMode(compositionOf(paintBlend == 127 ? blendMode : toInt(paintBlend)));
        if (type == Type::Stroke) {
            strokePaint(painter, paint, local, brush, toScreen, ownerWorld);
            continue;
        }
        QPainterPath path = local;
        const double rule = value(paint, Key::FillRule);
        path.setFillRule(rule == 1 ? Qt::OddEvenFill : Qt::WindingFill);
        painter.setTransform(toScreen);
        painter.fillPath(path, brush);
    }
}

void ArtboardInstance::drawShape(QPainter &painter, int shape, const QTransform &base)
{
    const QTransform &world = m_world[static_cast<std::size_t>(shape)];
    bool invertible = false;
    // The paths are brought into the shape's own space through this inverse, which does not exist
    // when a scale is 0.
    const QTransform inverse = world.inverted(&invertible);
    if (!invertible)
        return;  // scaled to nothing
    QPainterPath local;
    bool clockwise = false;
    for (int paint : m_def.children[static_cast<std::size_t>(shape)])
        if (typeOf(paint) == Type::Fill && value(paint, Key::FillRule) == 2)
            clockwise = true;
    if (clockwise) {
        // Turn every sub-path clockwise (holes the other way) and fill by winding.
        for (int p : m_shapePaths[static_cast<std::size_t>(shape)]) {
            if (toBits(value(p, Key::PathFlags)) & 1u)
                continue;
            QPainterPath sub = (m_world[static_cast<std::size_t>(p)] * inverse).map(localPath(p));
            const bool hole = value(p, Key::IsHole) != 0;
            const double area = signedArea(sub);
            // A positive area is clockwise, so an ordinary sub-path is turned round when negative
            // and a hole when positive. Winding then counts +1 for the outline and -1 for a hole
            // inside it, and the hole stays empty.
            if ((area < 0) != hole && area != 0)
                sub = sub.toReversed();
            local.addPath(sub);
        }
    } else {
        local = shapePath(shape, inverse);
    }
    if (local.isEmpty())
        return;
    const int blend = toInt(value(shape, Key::BlendMode));
    drawPaints(painter, shape, local, world * base, world, m_opacity[static_cast<std::size_t>(shape)], blend);
}

void ArtboardInstance::draw(QPainter &painter, const QRectF &box, Fit fit, Alignment alignment)
{
    update();
    const QRectF content = bounds();
    if (content.width() <= 0 || content.height() <= 0)
        return;
    // The painter's present transform is folded in because the setTransform calls further on
    // replace it instead of adding to it.
    const QTransform base = fitTransform(fit, alignment, content, box) * painter.transform();
    // Shapes wholly outside the painter's clip are left out, while the kept
    // bounds match the values (nothing written since takeChanged(area)).
    std::optional<QRectF> exposed;
    if (m_boundsReady && m_touched.empty() && !m_changed && painter.hasClipping()) {
        bool invertible = false;
        const QTransform toContent = base.inverted(&invertible);
        // clipBoundingRect is in the painter's logical coordinates, so it goes through its
        // transform to the device and from there back to the artboard. The extra unit on each side
        // keeps shapes whose smoothed edges just reach into the clip.
        const QRectF device = painter.transform().mapRect(painter.clipBoundingRect()).adjusted(-1, -1, 1, 1);
        if (invertible)
            exposed = toContent.mapRect(device);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    if (value(0, Key::Clip) != 0) {
        painter.setTransform(base);
        painter.setClipRect(content, Qt::IntersectClip);
    }
    // The artboard's own fills and strokes are painted first, behind the shapes, with its bounds
    // as their path.
    QPainterPath background;
    background.addRect(content);
    drawPaints(painter, 0, background, base, QTransform(), m_opacity[0], toInt(value(0, Key::BlendMode)));

    // Lives for one call, because the clip areas depend on the present pose.
    ClipCache clipCache;
    for (int d : m_drawOrder) {
        if (toBits(value(d, Key::DrawableFlags)) & 1u)
            continue;
        if (typeOf(d) != Type::Shape)
            continue;  // text, images and nested artboards are not drawn
        if (exposed && !m_shapeBounds[static_cast<std::size_t>(d)].intersects(*exposed))
            continue;
        // Saved for each drawable so that its clip, transform and blend mode do not carry over to
        // the next one.
        painter.save();
        if (!m_clips[static_cast<std::size_t>(d)].empty()) {
            const QPainterPath clip = clipFor(d, clipCache);
            // Clip paths are in artboard space, so the transform must be base when the clip is
            // set.
            painter.setTransform(base);
            painter.setClipPath(clip, Qt::IntersectClip);
        }
        drawShape(painter, d, base);
        painter.restore();
    }
    painter.restore();
}

}  // namespace morvi::riv
