#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "riv/riv_tables.h"

namespace morvi::riv {

// One property as read from the stream. Numbers, bools and colours live in num;
// strings and bytes in text.
struct Prop {
    std::uint16_t key = 0;
    Wire wire = Wire::None;
    double num = 0;
    std::string text;

    bool operator==(const Prop &) const = default;
};

// One object of the stream, with only the properties it wrote.
struct Object {
    std::uint16_t type = 0;
    std::vector<Prop> props;

    const Prop *find(std::uint16_t key) const;
    bool has(std::uint16_t key) const { return find(key) != nullptr; }
    // The written value, else the table default.
    double num(std::uint16_t key) const;
    std::string text(std::uint16_t key) const;

    bool operator==(const Object &) const = default;
};

struct KeyFrameDef {
    double seconds = 0;
    double value = 0;  // doubles, bools, ids; colours as 0xAARRGGBB
    bool isColor = false;
    bool discrete = false;  // bools, ids, ints: never interpolated
    int interpolation = 0;  // 0 hold, else eased or linear
    std::int64_t interpolatorId = -1;
};

struct KeyedPropertyDef {
    std::uint16_t key = 0;
    std::vector<KeyFrameDef> frames;
};

struct KeyedObjectDef {
    std::int64_t objectId = 0;
    std::vector<KeyedPropertyDef> properties;
};

enum class LoopMode { OneShot = 0, Loop = 1, PingPong = 2 };

struct LinearAnimationDef {
    QString name;
    double fps = 60;
    double duration = 60;  // frames
    double speed = 1;
    LoopMode loop = LoopMode::OneShot;
    double workStart = -1;
    double workEnd = -1;
    bool enableWorkArea = false;
    std::vector<KeyedObjectDef> objects;

    double startSeconds() const;
    double endSeconds() const;
    double durationSeconds() const { return endSeconds() - startSeconds(); }
};

enum class InputKind { Null, Number, Bool, Trigger };

struct InputDef {
    InputKind kind = InputKind::Null;
    QString name;
    double number = 0;
    bool boolean = false;
};

enum class ConditionKind { Number, Bool, Trigger, Unsupported };

struct ConditionDef {
    ConditionKind kind = ConditionKind::Unsupported;
    std::int64_t inputId = -1;
    int op = 0;
    double value = 0;
};

namespace TransitionFlag {
enum : std::uint32_t {
    Disabled = 1,
    DurationIsPercentage = 2,
    EnableExitTime = 4,
    ExitTimeIsPercentage = 8,
    PauseOnExit = 16,
};
}

struct TransitionDef {
    std::int64_t stateTo = -1;
    std::uint32_t flags = 0;
    double duration = 0;  // ms or percent
    double exitTime = 0;  // ms or percent
    std::int64_t interpolatorId = -1;
    std::vector<ConditionDef> conditions;
};

enum class StateKind { Empty, Entry, Exit, Any, Animation, Blend1D };

struct BlendAnimationDef {
    std::int64_t animationId = -1;
    double value = 0;
};

struct StateDef {
    StateKind kind = StateKind::Empty;
    std::int64_t animationId = -1;
    double speed = 1;
    std::int64_t inputId = -1;  // Blend1D
    std::vector<BlendAnimationDef> blend;
    std::vector<TransitionDef> transitions;
};

struct LayerDef {
    QString name;
    std::vector<StateDef> states;
    int entry = -1;
    int exit = -1;
    int any = -1;
    bool valid() const { return entry >= 0 && exit >= 0 && any >= 0; }
};

struct StateMachineDef {
    QString name;
    std::vector<InputDef> inputs;
    std::vector<LayerDef> layers;
};

struct ArtboardDef {
    QString name;
    // Index 0 is the artboard itself; -1 marks an empty (null or dropped) slot.
    std::vector<int> components;  // index into File::objects()
    std::vector<int> parent;  // per component, -1 for none
    std::vector<std::vector<int>> children;
    std::vector<int> topoOrder;  // parents before children
    std::vector<LinearAnimationDef> animations;
    std::vector<StateMachineDef> stateMachines;

    int defaultStateMachine(const std::vector<Object> &objects) const;
};

// A decoded .riv file. Immutable after decoding, so one instance is shared by
// every view that shows it.
class File {
public:
    // Nothing and a reason when the bytes are not a file this reader takes.
    static std::shared_ptr<const File> decode(QByteArrayView bytes, QString *reason = nullptr);
    static std::shared_ptr<const File> decodeBase64(QByteArrayView text, QString *reason = nullptr);

    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }
    std::uint64_t fileId() const { return m_fileId; }

    const std::vector<Object> &objects() const { return m_objects; }
    const std::vector<ArtboardDef> &artboards() const { return m_artboards; }

    QStringList artboardNames() const;
    // The first artboard with that name (an empty name means the default one).
    const ArtboardDef *artboard(const QString &name = {}) const;
    const ArtboardDef *defaultArtboard() const;
    QSizeF artboardSize(const ArtboardDef &artboard) const;

    // The object behind a component slot, or nullptr for an empty slot.
    const Object *component(const ArtboardDef &artboard, int index) const;

private:
    friend class Reader;
    int m_major = 0;
    int m_minor = 0;
    std::uint64_t m_fileId = 0;
    std::vector<Object> m_objects;
    std::vector<ArtboardDef> m_artboards;
};

}  // namespace morvi::riv
