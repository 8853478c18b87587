/*
 * Builds RIVE files in memory and returns them as bytes. Writer keeps a flat list of objects with
 * typed properties, and bytes() turns the finished list into the header, the table of contents and
 * the object stream. Builder sits on top and hands out the indices by which objects refer to each
 * other, counted from the order of calls. Ownership is positional too: a key frame, transition or
 * condition belongs to whatever was opened last, so calls must follow the nesting of the file.
 * writeFaceplates() drives a Builder through one artboard per faceplate.
 */
#include "riv/riv_writer.h"

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

namespace morvi::riv {

namespace {

// Writes seven bits per byte, lowest group first, with the top bit set while more follow: 300
// becomes 0xAC 0x02.
void putVaruint(QByteArray &out, std::uint64_t v)
{
    // The body runs at least once, so zero still yields one 0 byte. The terminators of the key
    // list and of each object depend on that.
    do {
        std::uint8_t b = v & 0x7f;
        v >>= 7;
        if (v)
            b |= 0x80;
        out.append(static_cast<char>(b));
    } while (v);
}

// Shifting fixes the byte order as little-endian whatever the host uses.
void putU32(QByteArray &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reduces a value to what its layout can hold, so that the object list already has the number that
// will be written. A UInt of 2.7 is kept as 2 and one of -1 as 0, a ZigZag of -2.7 becomes -2, and
// a Float is rounded to single precision.
double stored(Wire wire, double v)
{
    switch (wire) {
    case Wire::Float: return static_cast<double>(static_cast<float>(v));
    case Wire::Bool: return v != 0 ? 1.0 : 0.0;
    case Wire::UInt:
    case Wire::Color: return v < 0 ? 0.0 : std::floor(v);
    case Wire::ZigZag: return std::trunc(v);
    default: return v;
    }
}

}  // namespace

Writer::Writer(std::uint64_t fileId, int minorVersion) : m_fileId(fileId), m_minor(minorVersion) {}

// Opens a new object; the set() calls that follow go to it until the next object() call.
Writer &Writer::object(std::uint16_t type)
{
    m_objects.push_back(Object{type, {}});
    return *this;
}

// Sets a property on the newest object, whatever the tables say about the key's layout. Without an
// object there is nothing to attach to, and key 0 is refused because a 0 in the stream ends an
// object's properties.
Writer &Writer::setRaw(std::uint16_t key, Wire wire, double value, const std::string &text)
{
    if (m_objects.empty() || key == 0)
        return *this;
    Prop p;
    p.key = key;
    p.wire = wire;
    // Either the text or the number is filled in, according to the layout; the other argument is
    // ignored.
    if (wire == Wire::String || wire == Wire::Bytes)
        p.text = text;
    else
        p.num = stored(wire, value);
    auto &props = m_objects.back().props;
    for (Prop &q : props)
        if (q.key == key) {
            // A repeated key replaces the old value in place, so a later set() overrides an
            // earlier one without writing the key twice.
            q = p;
            return *this;
        }
    props.push_back(std::move(p));
    return *this;
}

Writer &Writer::set(std::uint16_t key, double value)
{
    // A key missing from the tables is stored as Float, and tableOfContents() then declares it.
    const PropertyInfo *info = propertyInfo(key);
    return setRaw(key, info ? info->wire : Wire::Float, value);
}

Writer &Writer::set(std::uint16_t key, const QString &text)
{
    return setRaw(key, Wire::String, 0, text.toStdString());
}

// Changes an object that is no longer the newest one, for values known only later. The newest
// object stays the target of set(), and an index out of range is ignored.
void Writer::amend(int object, std::uint16_t key, double value)
{
    if (object < 0 || object >= objectCount())
        return;
    const PropertyInfo *info = propertyInfo(key);
    const Wire wire = info ? info->wire : Wire::Float;
    auto &props = m_objects[static_cast<std::size_t>(object)].props;
    for (Prop &q : props)
        if (q.key == key) {
            q.num = stored(wire, value);
            return;
        }
    props.push_back(Prop{key, wire, stored(wire, value), {}});
}

namespace {
// Keys added after the format's baseline, and keys the tables do not know,
// are declared in the table of contents as the exporter does.
std::map<std::uint16_t, int> tableOfContents(const std::vector<Object> &objects)
{
    // A map keeps each key once and in a fixed order, which putTableOfContents() needs: it walks
    // the map twice and the codes must line up with the keys.
    std::map<std::uint16_t, int> toc;
    for (const Object &o : objects)
        for (const Prop &p : o.props) {
            const PropertyInfo *info = propertyInfo(p.key);
            // A known key below 160 is declared only if it was stored with another layout than the
            // tables give. ExitTime, at 160, is declared whenever it is used.
            if (p.key >= 160 || !info || info->wire != p.wire)
                toc[p.key] = tocCode(p.wire);
        }
    return toc;
}

// The keys, then their layout codes packed four to a word.
void putTableOfContents(QByteArray &out, const std::map<std::uint16_t, int> &toc)
{
    for (const auto &[key, code] : toc)
        putVaruint(out, key);
    // Zero ends the key list; the number of codes that follow is the number of keys before it.
    putVaruint(out, 0);
    std::uint32_t word = 0;
    int k = 0;
    for (const auto &[key, code] : toc) {
        // Only the low eight bits of each word are used. Codes 2, 0, 1 give 2 | 0 << 2 | 1 << 4 =
        // 18, written as one word.
        word |= static_cast<std::uint32_t>(code) << (2 * (k % 4));
        if (++k % 4 == 0) {
            putU32(out, word);
            word = 0;
        }
    }
    // Flushes a last group of fewer than four. With no keys at all, the table is just the
    // terminating zero.
    if (k % 4)
        putU32(out, word);
}

// Writes the key and its bare value. No layout is stored here, so a reader must get it from its
// own tables or from the table of contents.
void putProperty(QByteArray &out, const Prop &p)
{
    putVaruint(out, p.key);
    switch (p.wire) {
    case Wire::UInt:
    case Wire::Bool:
        if (p.wire == Wire::Bool)
            out.append(static_cast<char>(p.num != 0 ? 1 : 0));
        else
            putVaruint(out, static_cast<std::uint64_t>(p.num));
        break;
    case Wire::ZigZag: {
        const auto n = static_cast<std::int64_t>(p.num);
        // Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2
        // become 0, 1, 2, 3. For negative n the shift by 63 gives all ones, which inverts the
        // doubled value.
        putVaruint(out, (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63));
        break;
    }
    case Wire::Float: {
        const float f = static_cast<float>(p.num);
        std::uint32_t bits = 0;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&bits, &f, 4);
        putU32(out, bits);
        break;
    }
    // Colours take a fixed four bytes, as an opaque one would need five as a varuint.
    case Wire::Color: putU32(out, static_cast<std::uint32_t>(p.num)); break;
    case Wire::String:
    case Wire::Bytes:
        // The length counts bytes, not characters; text set from a QString is UTF-8 by now.
        putVaruint(out, p.text.size());
        out.append(p.text.data(), static_cast<qsizetype>(p.text.size()));
        break;
    case Wire::None: break;
    }
}
}  // namespace

QByteArray Writer::bytes() const
{
    QByteArray out("RIVE");
    putVaruint(out, 7);
    putVaruint(out, static_cast<std::uint64_t>(m_minor));
    putVaruint(out, m_fileId);
    // Worked out from the complete object list, and placed ahead of the objects because their
    // values cannot be split without it.
    putTableOfContents(out, tableOfContents(m_objects));
    for (const Object &o : m_objects) {
        putVaruint(out, o.type);
        for (const Prop &p : o.props)
            putProperty(out, p);
        putVaruint(out, 0);
    }
    return out;
}

// ---- Builder ------------------------------------------------------------------

Builder::Builder(std::uint64_t fileId) : m_writer(fileId)
{
    m_writer.object(Type::Backboard);
}

// Starts a new index space. The artboard itself is component 0, so the next component gets 1 and
// top-level parts pass 0 as parent. Indices from an earlier artboard mean nothing after this call.
int Builder::artboard(const QString &name, double width, double height, double originX, double originY)
{
    // Remembered as a position in the whole object list, since stateMachine() comes back to this
    // object through amend().
    m_artboardObject = m_writer.objectCount();
    m_writer.object(Type::Artboard).set(Key::Name, name).set(Key::Width, width).set(Key::Height, height);
    if (originX != 0)
        m_writer.set(Key::OriginX, originX);
    if (originY != 0)
        m_writer.set(Key::OriginY, originY);
    m_components = 1;
    m_animations = 0;
    m_stateMachines = 0;
    return 0;
}

// Returns the index within the current artboard, which later calls use as parent, target or clip
// source. The new object stays open, so callers add their own properties right after.
int Builder::component(std::uint16_t type, int parent)
{
    m_writer.object(type).set(Key::ParentId, parent);
    return m_components++;
}

// Rotation is in radians. An empty name and a zero rotation are left out and fall to the reader's
// defaults.
int Builder::node(int parent, double x, double y, double rotation, const QString &name)
{
    const int c = component(Type::Node, parent);
    if (!name.isEmpty())
        m_writer.set(Key::Name, name);
    m_writer.set(Key::X, x).set(Key::Y, y);
    if (rotation != 0)
        m_writer.set(Key::Rotation, rotation);
    return c;
}

int Builder::shape(int parent, double x, double y, const QString &name)
{
    const int c = component(Type::Shape, parent);
    if (!name.isEmpty())
        m_writer.set(Key::Name, name);
    m_writer.set(Key::X, x).set(Key::Y, y);
    return c;
}

// The origin is a fraction of the size: 0.5, 1.0 puts the middle of the bottom edge at the shape's
// position. The radius goes into the top left corner's key alone; the other corners and
// LinkCorners are not written.
int Builder::rectangle(int shape, double width, double height, double cornerRadius, double originX, double originY)
{
    const int c = component(Type::Rectangle, shape);
    m_writer.set(Key::PathWidth, width).set(Key::PathHeight, height);
    if (cornerRadius != 0)
        m_writer.set(Key::CornerTL, cornerRadius);
    if (originX != 0.5)
        m_writer.set(Key::ParamOriginX, originX);
    if (originY != 0.5)
        m_writer.set(Key::ParamOriginY, originY);
    return c;
}

int Builder::ellipse(int shape, double width, double height)
{
    const int c = component(Type::Ellipse, shape);
    m_writer.set(Key::PathWidth, width).set(Key::PathHeight, height);
    return c;
}

int Builder::pointsPath(int shape, bool closed)
{
    const int c = component(Type::PointsPath, shape);
    m_writer.set(Key::IsClosed, closed ? 1 : 0);
    return c;
}

int Builder::straightVertex(int path, double x, double y, double radius)
{
    const int c = component(Type::StraightVertex, path);
    m_writer.set(Key::VertexX, x).set(Key::VertexY, y);
    if (radius != 0)
        m_writer.set(Key::Radius, radius);
    return c;
}

// Takes both handles as absolute points and stores them as angle and distance from the vertex.
// With the point at (10, 10) and out at (10, 30), the offset is (0, 20): rotation pi/2, distance
// 20. A handle on the vertex gets distance 0.
int Builder::cubicVertex(int path, QPointF point, QPointF in, QPointF out)
{
    const int c = component(Type::CubicDetachedVertex, path);
    const QPointF di = in - point, dout = out - point;
    m_writer.set(Key::VertexX, point.x()).set(Key::VertexY, point.y());
    m_writer.set(Key::InRotation, std::atan2(di.y(), di.x())).set(Key::InDistance, std::hypot(di.x(), di.y()));
    m_writer.set(Key::OutRotation, std::atan2(dout.y(), dout.x())).set(Key::OutDistance, std::hypot(dout.x(), dout.y()));
    return c;
}

int Builder::fill(int parent, int fillRule)
{
    const int c = component(Type::Fill, parent);
    if (fillRule != 0)
        m_writer.set(Key::FillRule, fillRule);
    return c;
}

int Builder::stroke(int parent, double thickness, int cap, int join)
{
    const int c = component(Type::Stroke, parent);
    m_writer.set(Key::Thickness, thickness);
    if (cap != 0)
        m_writer.set(Key::Cap, cap);
    if (join != 0)
        m_writer.set(Key::Join, join);
    return c;
}

int Builder::solidColor(int paint, std::uint32_t argb)
{
    const int c = component(Type::SolidColor, paint);
    m_writer.set(Key::ColorValue, argb);
    return c;
}

int Builder::linearGradient(int paint, QPointF start, QPointF end)
{
    const int c = component(Type::LinearGradient, paint);
    m_writer.set(Key::GradStartX, start.x()).set(Key::GradStartY, start.y());
    m_writer.set(Key::GradEndX, end.x()).set(Key::GradEndY, end.y());
    return c;
}

// Shares the linear gradient's keys: the centre goes in as the start and a point on the edge as
// the end.
int Builder::radialGradient(int paint, QPointF centre, QPointF edge)
{
    const int c = component(Type::RadialGradient, paint);
    m_writer.set(Key::GradStartX, centre.x()).set(Key::GradStartY, centre.y());
    m_writer.set(Key::GradEndX, edge.x()).set(Key::GradEndY, edge.y());
    return c;
}

int Builder::gradientStop(int gradient, std::uint32_t argb, double position)
{
    const int c = component(Type::GradientStop, gradient);
    m_writer.set(Key::StopColor, argb).set(Key::StopPosition, position);
    return c;
}

int Builder::trimPath(int stroke, double start, double end, double offset, int mode)
{
    const int c = component(Type::TrimPath, stroke);
    m_writer.set(Key::TrimStart, start).set(Key::TrimEnd, end).set(Key::TrimOffset, offset).set(Key::TrimMode, mode);
    return c;
}

int Builder::clippingShape(int parent, int source)
{
    const int c = component(Type::ClippingShape, parent);
    m_writer.set(Key::ClipSource, source);
    return c;
}

// Has no parent, so it bypasses component(), yet it takes a component index. Without the
// increment, every later index in the artboard would be off by one. The result is what keyFrame()
// takes as interpolator.
int Builder::cubicEase(double x1, double y1, double x2, double y2)
{
    m_writer.object(Type::CubicEaseInterpolator).set(Key::X1, x1).set(Key::Y1, y1).set(Key::X2, x2).set(Key::Y2, y2);
    return m_components++;
}

// Length is in frames at the given rate. The keyed() and keyFrame() calls that follow fill this
// animation.
int Builder::animation(const QString &name, int fps, int durationFrames, LoopMode loop)
{
    m_writer.object(Type::LinearAnimation).set(Key::AnimName, name).set(Key::Fps, fps).set(Key::Duration, durationFrames);
    if (loop != LoopMode::OneShot)
        m_writer.set(Key::Loop, static_cast<int>(loop));
    return m_animations++;
}

// Opens a track for one property of one component; the key frames that follow belong to it. Each
// call writes its own KeyedObject, even for the same component.
void Builder::keyed(int component, std::uint16_t key)
{
    m_writer.object(Type::KeyedObject).set(Key::ObjectId, component);
    m_writer.object(Type::KeyedProperty).set(Key::PropertyKey, key);
}

// A negative interpolator means none, and the key is then left out.
void Builder::keyFrame(int frame, double value, int interpolation, int interpolator)
{
    m_writer.object(Type::KeyFrameDouble).set(Key::Frame, frame).set(Key::KfDouble, value);
    m_writer.set(Key::InterpolationType, interpolation);
    if (interpolator >= 0)
        m_writer.set(Key::InterpolatorId, interpolator);
}

void Builder::keyFrameColor(int frame, std::uint32_t argb, int interpolation, int interpolator)
{
    m_writer.object(Type::KeyFrameColor).set(Key::Frame, frame).set(Key::KfColor, argb);
    m_writer.set(Key::InterpolationType, interpolation);
    if (interpolator >= 0)
        m_writer.set(Key::InterpolatorId, interpolator);
}

// Input numbering restarts here, so inputs must be added after their state machine.
int Builder::stateMachine(const QString &name, bool makeDefault)
{
    m_writer.object(Type::StateMachine).set(Key::AnimName, name);
    m_inputs = 0;
    // The artboard was written long before, and set() would now reach the state machine object,
    // hence amend(). The value is this machine's index before the increment below.
    if (makeDefault)
        m_writer.amend(m_artboardObject, Key::DefaultStateMachine, m_stateMachines);
    return m_stateMachines++;
}

// Number, bool and trigger inputs share one counter, so an input's index is its place among all of
// them.
int Builder::numberInput(const QString &name, double initial)
{
    m_writer.object(Type::StateMachineNumber).set(Key::SmName, name).set(Key::NumberValue, initial);
    return m_inputs++;
}

int Builder::boolInput(const QString &name, bool initial)
{
    m_writer.object(Type::StateMachineBool).set(Key::SmName, name).set(Key::BoolValue, initial ? 1 : 0);
    return m_inputs++;
}

int Builder::triggerInput(const QString &name)
{
    m_writer.object(Type::StateMachineTrigger).set(Key::SmName, name);
    return m_inputs++;
}

// State numbering restarts for each layer. The result is always 0 and does not tell layers apart.
int Builder::layer(const QString &name)
{
    m_writer.object(Type::StateMachineLayer).set(Key::SmName, name);
    m_states = 0;
    return 0;
}

int Builder::entryState()
{
    m_writer.object(Type::EntryState);
    return m_states++;
}

int Builder::exitState()
{
    m_writer.object(Type::ExitState);
    return m_states++;
}

int Builder::anyState()
{
    m_writer.object(Type::AnyState);
    return m_states++;
}

int Builder::animationState(int animation, double speed)
{
    m_writer.object(Type::AnimationState).set(Key::AnimationId, animation);
    if (speed != 1)
        m_writer.set(Key::StateSpeed, speed);
    return m_states++;
}

// The blendAnimation() calls that follow belong to this state and must come before another state
// is opened.
int Builder::blendState1D(int numberInput)
{
    m_writer.object(Type::BlendState1DInput).set(Key::BlendInputId, numberInput);
    return m_states++;
}

void Builder::blendAnimation(int animation, double value)
{
    m_writer.object(Type::BlendAnimation1D).set(Key::BlendAnimationId, animation).set(Key::BlendValue, value);
}

// Leaves from the state added last. The target is a plain index and may name a state that is still
// to be added. Conditions added next attach to this transition; with none, it is unconditional.
void Builder::transition(int toState, double durationMs, std::uint32_t flags, double exitTime)
{
    m_writer.object(Type::StateTransition).set(Key::StateToId, toState);
    if (flags)
        m_writer.set(Key::TransitionFlags, flags);
    if (durationMs > 0)
        m_writer.set(Key::TransitionDuration, durationMs);
    if (exitTime > 0)
        m_writer.set(Key::ExitTime, exitTime);
}

void Builder::numberCondition(int input, int op, double value)
{
    m_writer.object(Type::TransitionNumberCondition).set(Key::InputId, input).set(Key::OpValue, op);
    m_writer.set(Key::ConditionValue, value);
}

// The expected value is carried by the operator alone, 0 for true and 1 for false, so no
// ConditionValue is written.
void Builder::boolCondition(int input, bool expected)
{
    m_writer.object(Type::TransitionBoolCondition).set(Key::InputId, input).set(Key::OpValue, expected ? 0 : 1);
}

void Builder::triggerCondition(int input)
{
    m_writer.object(Type::TransitionTriggerCondition).set(Key::InputId, input);
}

// ---- fixture faceplates ------------------------------------------------------------

namespace {
// 135 degrees in radians, the turn from upright to either end; a knob covers 270 degrees in all.
constexpr double kSweep = 135.0 * std::numbers::pi / 180.0;

// The control's components; returns what its animations move: the node to
// turn or scale, or the colour to change.
int controlComponents(Builder &b, const ControlLayout &c)
{
    const QPointF centre = c.box.center();
    switch (c.kind) {
    case ControlLayout::Kind::Knob: {
        // Earlier drawables draw on top: the pointer goes before the body.
        const double size = std::min(c.box.width(), c.box.height());
        // Starts in the low pose, the same angle as the low animation sets.
        const int target = b.node(0, centre.x(), centre.y(), -kSweep, c.input + QStringLiteral(" pointer"));
        const int pointer = b.shape(target);
        // With its origin at the bottom edge, the pointer turns about the knob's centre. For a
        // size of 100 it is 10 wide and 45 long, ending 5 short of the rim.
        b.rectangle(pointer, size * 0.1, size * 0.45, 0, 0.5, 1.0);
        b.solidColor(b.fill(pointer), c.onColor);
        const int body = b.shape(0, centre.x(), centre.y(), c.input + QStringLiteral(" body"));
        b.ellipse(body, size, size);
        b.solidColor(b.fill(body), c.offColor);
        return target;
    }
    case ControlLayout::Kind::Meter: {
        // The node sits on the bottom edge of the box and the bar stands on it, so scaling the
        // node in y makes the level grow upwards.
        const int target = b.node(0, centre.x(), c.box.bottom(), 0, c.input + QStringLiteral(" level"));
        // node() has no scale argument. This must come before the next object is opened, or the
        // scale would land on that one.
        b.last().set(Key::ScaleY, 0.0);
        const int bar = b.shape(target);
        b.rectangle(bar, c.box.width(), c.box.height(), 0, 0.5, 1.0);
        b.solidColor(b.fill(bar), c.onColor);
        const int track = b.shape(0, centre.x(), centre.y(), c.input + QStringLiteral(" track"));
        b.rectangle(track, c.box.width(), c.box.height());
        b.solidColor(b.fill(track), c.offColor);
        return target;
    }
    case ControlLayout::Kind::Switch: {
        const int body = b.shape(0, centre.x(), centre.y(), c.input);
        b.rectangle(body, c.box.width(), c.box.height(), std::min(c.box.width(), c.box.height()) / 4);
        // Returns the colour component rather than the shape, because the switch's animations key
        // ColorValue.
        return b.solidColor(b.fill(body), c.offColor);
    }
    }
    return -1;
}

// Two poses of the control: the animations of its low and its high end.
std::pair<int, int> controlPoses(Builder &b, const ControlLayout &c, int target)
{
    std::pair<int, int> p;
    for (int end = 0; end < 2; ++end) {
        // Zero frames long with a single key at frame 0: a still pose. Visible movement comes from
        // blending the two or from the transition between states.
        const int anim = b.animation(c.input + (end ? QStringLiteral(" high") : QStringLiteral(" low")), 60, 0);
        (end ? p.second : p.first) = anim;
        switch (c.kind) {
        case ControlLayout::Kind::Knob:
            b.keyed(target, Key::Rotation);
            b.keyFrame(0, end ? kSweep : -kSweep);
            break;
        case ControlLayout::Kind::Meter:
            b.keyed(target, Key::ScaleY);
            b.keyFrame(0, end ? 1.0 : 0.0);
            break;
        case ControlLayout::Kind::Switch:
            b.keyed(target, Key::ColorValue);
            b.keyFrameColor(0, end ? c.onColor : c.offColor);
            break;
        }
    }
    return p;
}

// A switch is high when on; a number when above its minimum.
void highCondition(Builder &b, const ControlLayout &c, int input, bool high)
{
    if (c.kind == ControlLayout::Kind::Switch)
        b.boolCondition(input, high);
    else
        b.numberCondition(input, high ? 5 : 2, c.minimum);  // above / at or below the minimum
}

// States 0 entry, 1 exit, 2 any, 3 low, 4 high (a blend over the range for numbers).
void controlLayer(Builder &b, const ControlLayout &c, int input, std::pair<int, int> poses)
{
    b.layer(c.input);
    // The order of the state calls fixes the numbers used as targets below; adding or moving a
    // state means changing every 3 and 4.
    b.entryState();
    // The initial value shows at once; later changes take the transition time.
    b.transition(4);
    highCondition(b, c, input, true);
    // The fallback has no condition, so it has to stay behind the conditional transition for a
    // reader that takes the first one that holds.
    b.transition(3);
    // The exit and any states get no transitions here; they hold numbers 1 and 2.
    b.exitState();
    b.anyState();
    b.animationState(poses.first);
    b.transition(4, c.transitionMs);
    highCondition(b, c, input, true);
    if (c.kind == ControlLayout::Kind::Switch) {
        b.animationState(poses.second);
    } else {
        // The poses sit at the ends of the range. For a knob from 0 to 10, the value 5 lies
        // halfway between -135 and 135 degrees, so the pointer stands upright.
        b.blendState1D(input);
        b.blendAnimation(poses.first, c.minimum);
        b.blendAnimation(poses.second, c.maximum);
    }
    // Attaches to state 4 in both branches, as blend animations do not open a new state.
    b.transition(3, c.transitionMs);
    highCondition(b, c, input, false);
}
}  // namespace

QByteArray writeFaceplates(const std::vector<FaceplateLayout> &faceplates, std::uint64_t fileId)
{
    Builder b(fileId);
    for (const FaceplateLayout &face : faceplates) {
        b.artboard(face.artboard, face.size.width(), face.size.height());
        // Component 0 is the artboard, so this fill paints its background.
        b.solidColor(b.fill(0), face.background);
        // Components first, then the animations, then the state machine.
        std::vector<int> targets;
        // Targets, poses and inputs are filled in the order of the controls, so index i means the
        // same control in all of them.
        for (const ControlLayout &c : face.controls)
            targets.push_back(controlComponents(b, c));
        std::vector<std::pair<int, int>> poses;
        for (std::size_t i = 0; i < face.controls.size(); ++i)
            poses.push_back(controlPoses(b, face.controls[i], targets[i]));
        b.stateMachine(face.artboard);
        std::vector<int> inputs;
        // All inputs are added before the first layer, so their indices are known when the
        // conditions and blend states are written.
        for (const ControlLayout &c : face.controls)
            inputs.push_back(c.kind == ControlLayout::Kind::Switch ? b.boolInput(c.input, c.initial != 0)
                                                                   : b.numberInput(c.input, c.initial));
        for (std::size_t i = 0; i < face.controls.size(); ++i)
            controlLayer(b, face.controls[i], inputs[i], poses[i]);
    }
    return b.bytes();
}

}  // namespace morvi::riv
