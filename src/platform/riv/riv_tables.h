#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace morvi::riv {

// How a property value is laid out after its key.
enum class Wire : std::uint8_t { None, UInt, ZigZag, Float, String, Bytes, Color, Bool };

// Whether an object of a type takes an index in its artboard's component list.
// Unknown covers abstract and editor-only types: they are read as null objects.
enum class Slot : std::uint8_t { Unknown, None, Component, Artboard };

namespace Cat {
enum : std::uint32_t {
    Component = 1u << 0,
    ContainerComponent = 1u << 1,
    WorldTransformComponent = 1u << 2,
    TransformComponent = 1u << 3,
    Node = 1u << 4,
    Drawable = 1u << 5,
    Path = 1u << 6,
    ParametricPath = 1u << 7,
    PointsCommonPath = 1u << 8,
    Vertex = 1u << 9,
    ShapePaint = 1u << 10,
    KeyFrameInterpolator = 1u << 11,
    KeyFrame = 1u << 12,
    StateMachineInput = 1u << 13,
    LayerState = 1u << 14,
    StateTransition = 1u << 15,
    TransitionCondition = 1u << 16,
    BlendAnimation = 1u << 17,
    Artboard = 1u << 18,
    Asset = 1u << 19,
};
}

struct TypeInfo {
    std::uint16_t key;
    Slot slot;
    std::uint32_t cats;
};

struct PropertyInfo {
    std::uint16_t key;
    Wire wire;
    double defaultValue;
};

extern const TypeInfo kTypes[];
extern const std::size_t kTypeCount;
extern const PropertyInfo kProperties[];
extern const std::size_t kPropertyCount;

// nullptr when the key is not in the tables.
const TypeInfo *typeInfo(std::uint32_t typeKey);
const PropertyInfo *propertyInfo(std::uint32_t propertyKey);

// The value a property has when a file leaves it out (0 for unknown keys).
double defaultValue(std::uint16_t propertyKey);

// The 2-bit code a file's table of contents uses for a wire layout.
int tocCode(Wire wire);

inline bool hasCat(std::uint16_t typeKey, std::uint32_t cat)
{
    const TypeInfo *t = typeInfo(typeKey);
    return t && (t->cats & cat) != 0;
}

// Conversions of stored numbers (which animations may set to anything) to
// integers without undefined behaviour.
inline std::int64_t toIndex(double v)  // -1 for none, NaN and negatives
{
    if (!(v >= 0))
        return -1;
    return v > 1e15 ? static_cast<std::int64_t>(1e15) : static_cast<std::int64_t>(v);
}

inline int toInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(v < -1e9 ? -1e9 : v > 1e9 ? 1e9 : v);
}

inline std::uint32_t toBits(double v)
{
    if (!(v >= 0))
        return 0;
    return v >= 4294967295.0 ? 0xffffffffu : static_cast<std::uint32_t>(v);
}

// Type keys of the drawn subset.
namespace Type {
enum : std::uint16_t {
    Artboard = 1,
    Node = 2,
    Shape = 3,
    Ellipse = 4,
    StraightVertex = 5,
    CubicDetachedVertex = 6,
    Rectangle = 7,
    PointsPath = 16,
    RadialGradient = 17,
    SolidColor = 18,
    GradientStop = 19,
    Fill = 20,
    LinearGradient = 22,
    Backboard = 23,
    Stroke = 24,
    KeyedObject = 25,
    KeyedProperty = 26,
    CubicEaseInterpolator = 28,
    KeyFrameDouble = 30,
    LinearAnimation = 31,
    CubicAsymmetricVertex = 34,
    CubicMirroredVertex = 35,
    KeyFrameColor = 37,
    ClippingShape = 42,
    TrimPath = 47,
    KeyFrameId = 50,
    StateMachine = 53,
    StateMachineNumber = 56,
    StateMachineLayer = 57,
    StateMachineTrigger = 58,
    StateMachineBool = 59,
    AnimationState = 61,
    AnyState = 62,
    EntryState = 63,
    ExitState = 64,
    StateTransition = 65,
    TransitionTriggerCondition = 68,
    TransitionNumberCondition = 70,
    TransitionBoolCondition = 71,
    BlendAnimation1D = 75,
    BlendState1DInput = 76,
    KeyFrameBool = 84,
    CubicValueInterpolator = 138,
    KeyFrameUint = 450,
    KeyFrameInt = 1067,
};
}

// Property keys used by the runtime.
namespace Key {
enum : std::uint16_t {
    Name = 4,
    ParentId = 5,
    Width = 7,
    Height = 8,
    XArtboard = 9,
    YArtboard = 10,
    OriginX = 11,
    OriginY = 12,
    X = 13,
    Y = 14,
    Rotation = 15,
    ScaleX = 16,
    ScaleY = 17,
    Opacity = 18,
    PathWidth = 20,
    PathHeight = 21,
    BlendMode = 23,
    VertexX = 24,
    VertexY = 25,
    Radius = 26,
    CornerTL = 31,
    IsClosed = 32,
    GradStartY = 33,
    GradEndX = 34,
    GradEndY = 35,
    ColorValue = 37,
    StopColor = 38,
    StopPosition = 39,
    FillRule = 40,
    IsVisible = 41,
    GradStartX = 42,
    GradOpacity = 46,
    Thickness = 47,
    Cap = 48,
    Join = 49,
    TransformAffectsStroke = 50,
    ObjectId = 51,
    PropertyKey = 53,
    AnimName = 55,
    Fps = 56,
    Duration = 57,
    Speed = 58,
    Loop = 59,
    WorkStart = 60,
    WorkEnd = 61,
    EnableWorkArea = 62,
    X1 = 63,
    Y1 = 64,
    X2 = 65,
    Y2 = 66,
    Frame = 67,
    InterpolationType = 68,
    InterpolatorId = 69,
    KfDouble = 70,
    AsymRotation = 79,
    AsymIn = 80,
    AsymOut = 81,
    MirRotation = 82,
    MirDistance = 83,
    InRotation = 84,
    InDistance = 85,
    OutRotation = 86,
    OutDistance = 87,
    KfColor = 88,
    ClipSource = 92,
    ClipFillRule = 93,
    ClipVisible = 94,
    TrimStart = 114,
    TrimEnd = 115,
    TrimOffset = 116,
    TrimMode = 117,
    KfId = 122,
    ParamOriginX = 123,
    ParamOriginY = 124,
    PathFlags = 128,
    DrawableFlags = 129,
    SmName = 138,
    NumberValue = 140,
    BoolValue = 141,
    AnimationId = 149,
    StateToId = 151,
    TransitionFlags = 152,
    InputId = 155,
    OpValue = 156,
    ConditionValue = 157,
    TransitionDuration = 158,
    ExitTime = 160,
    CornerTR = 161,
    CornerBL = 162,
    CornerBR = 163,
    LinkCorners = 164,
    BlendAnimationId = 165,
    BlendValue = 166,
    BlendInputId = 167,
    KfBool = 181,
    Clip = 196,
    DefaultStateMachine = 236,
    StateSpeed = 292,
    TransitionInterpolatorId = 350,
    StateFlags = 536,
    KfUint = 631,
    PaintBlendMode = 747,
    IsHole = 770,
    KfInt = 1068,
};
}

}  // namespace morvi::riv
