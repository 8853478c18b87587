#include "riv/riv_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace morvi::riv {

// ---- tables ---------------------------------------------------------------

const TypeInfo* typeInfo(std::uint32_t typeKey)
{
    const TypeInfo* end = kTypes + kTypeCount;
    const TypeInfo* it = std::lower_bound(kTypes, end, typeKey,
                                          [](const TypeInfo& t, std::uint32_t k) { return t.key < k; });
    return it != end && it->key == typeKey ? it : nullptr;
}

const PropertyInfo* propertyInfo(std::uint32_t propertyKey)
{
    const PropertyInfo* end = kProperties + kPropertyCount;
    const PropertyInfo* it = std::lower_bound(kProperties, end, propertyKey,
                                              [](const PropertyInfo& p, std::uint32_t k) { return p.key < k; });
    return it != end && it->key == propertyKey ? it : nullptr;
}

double defaultValue(std::uint16_t propertyKey)
{
    const PropertyInfo* p = propertyInfo(propertyKey);
    return p ? p->defaultValue : 0.0;
}

int tocCode(Wire wire)
{
    switch (wire) {
    case Wire::String:
    case Wire::Bytes:
        return 1;
    case Wire::Float:
        return 2;
    case Wire::Color:
        return 3;
    default:
        return 0;
    }
}

// ---- model helpers ----------------------------------------------------------

const Prop* Object::find(std::uint16_t key) const
{
    for (const Prop& p : props)
        if (p.key == key)
            return &p;
    return nullptr;
}

double Object::num(std::uint16_t key) const
{
    const Prop* p = find(key);
    return p ? p->num : defaultValue(key);
}

std::string Object::text(std::uint16_t key) const
{
    const Prop* p = find(key);
    return p ? p->text : std::string();
}

double LinearAnimationDef::startSeconds() const
{
    if (fps <= 0)
        return 0;
    return enableWorkArea && workStart >= 0 ? workStart / fps : 0;
}

double LinearAnimationDef::endSeconds() const
{
    if (fps <= 0)
        return 0;
    const double end = enableWorkArea && workEnd >= 0 ? workEnd / fps : duration / fps;
    return std::max(end, startSeconds());
}

int ArtboardDef::defaultStateMachine(const std::vector<Object>& objects) const
{
    if (components.empty() || components[0] < 0)
        return -1;
    const Object& ab = objects[static_cast<std::size_t>(components[0])];
    const Prop* p = ab.find(Key::DefaultStateMachine);
    const std::int64_t i = p ? toIndex(p->num) : -1;
    if (i < 0 || i >= static_cast<std::int64_t>(stateMachines.size()))
        return -1;
    return static_cast<int>(i);
}

QStringList File::artboardNames() const
{
    QStringList names;
    for (const ArtboardDef& a : m_artboards)
        names << a.name;
    return names;
}

const ArtboardDef* File::defaultArtboard() const
{
    return m_artboards.empty() ? nullptr : &m_artboards.front();
}

const ArtboardDef* File::artboard(const QString& name) const
{
    if (name.isEmpty())
        return defaultArtboard();
    for (const ArtboardDef& a : m_artboards)
        if (a.name == name)
            return &a;
    return nullptr;
}

QSizeF File::artboardSize(const ArtboardDef& artboard) const
{
    const Object* ab = component(artboard, 0);
    if (!ab)
        return {};
    return QSizeF(ab->num(Key::Width), ab->num(Key::Height));
}

const Object* File::component(const ArtboardDef& artboard, int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= artboard.components.size())
        return nullptr;
    const int o = artboard.components[static_cast<std::size_t>(index)];
    return o < 0 ? nullptr : &m_objects[static_cast<std::size_t>(o)];
}

// ---- reader -----------------------------------------------------------------

namespace {

class Bytes {
public:
    explicit Bytes(QByteArrayView data)
        : m_p(reinterpret_cast<const std::uint8_t*>(data.data())), m_end(m_p + data.size())
    {
    }

    std::size_t left() const { return static_cast<std::size_t>(m_end - m_p); }
    bool atEnd() const { return m_p >= m_end; }

    bool varuint(std::uint64_t& out)
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p >= m_end)
                return false;
            const std::uint8_t b = *m_p++;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                out = v;
                return true;
            }
        }
        return false;  // more than ten bytes: not a 64-bit value
    }

    bool u32(std::uint32_t& out)
    {
        if (left() < 4)
            return false;
        out = static_cast<std::uint32_t>(m_p[0]) | (static_cast<std::uint32_t>(m_p[1]) << 8)
              | (static_cast<std::uint32_t>(m_p[2]) << 16) | (static_cast<std::uint32_t>(m_p[3]) << 24);
        m_p += 4;
        return true;
    }

    bool f32(float& out)
    {
        std::uint32_t bits = 0;
        if (!u32(bits))
            return false;
        std::memcpy(&out, &bits, 4);
        return true;
    }

    bool u8(std::uint8_t& out)
    {
        if (m_p >= m_end)
            return false;
        out = *m_p++;
        return true;
    }

    bool bytes(std::string& out)
    {
        std::uint64_t n = 0;
        if (!varuint(n) || n > left())
            return false;
        out.assign(reinterpret_cast<const char*>(m_p), static_cast<std::size_t>(n));
        m_p += n;
        return true;
    }

    bool skip(std::size_t n)
    {
        if (n > left())
            return false;
        m_p += n;
        return true;
    }

private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

Wire wireOfToc(int code)
{
    switch (code) {
    case 1:
        return Wire::String;
    case 2:
        return Wire::Float;
    case 3:
        return Wire::Color;
    default:
        return Wire::UInt;
    }
}

} // namespace

class Reader {
public:
    std::shared_ptr<const File> run(QByteArrayView data, QString* reason);

private:
    bool fail(const QString& why)
    {
        m_reason = why;
        return false;
    }
    bool header(Bytes& in);
    bool readObject(Bytes& in, Object& obj);
    bool readValue(Bytes& in, Wire wire, Prop& prop);
    bool import(Object&& obj);
    void resolveArtboard(ArtboardDef& ab);

    enum class NullTaker { None, Artboard, KeyedProperty, StateMachine, Layer };

    std::shared_ptr<File> m_file;
    QString m_reason;
    std::unordered_map<std::uint32_t, int> m_toc;
    bool m_backboard = false;
    NullTaker m_nullTaker = NullTaker::None;
    ArtboardDef* m_artboard = nullptr;
    LinearAnimationDef* m_animation = nullptr;
    KeyedObjectDef* m_keyedObject = nullptr;
    KeyedPropertyDef* m_keyedProperty = nullptr;
    StateMachineDef* m_stateMachine = nullptr;
    LayerDef* m_layer = nullptr;
    StateDef* m_state = nullptr;
    TransitionDef* m_transition = nullptr;
};

bool Reader::header(Bytes& in)
{
    std::uint8_t sig[4];
    for (auto& c : sig)
        if (!in.u8(c))
            return fail(QStringLiteral("not a Rive file (too short)"));
    if (std::memcmp(sig, "RIVE", 4) != 0)
        return fail(QStringLiteral("not a Rive file (no RIVE fingerprint)"));
    std::uint64_t major = 0, minor = 0, fileId = 0;
    if (!in.varuint(major) || !in.varuint(minor))
        return fail(QStringLiteral("truncated header"));
    if (major != 7)
        return fail(QStringLiteral("unsupported version %1").arg(major));
    if (!in.varuint(fileId))
        return fail(QStringLiteral("truncated header"));
    m_file->m_major = 7;
    m_file->m_minor = static_cast<int>(std::min<std::uint64_t>(minor, 0x7fffffff));
    m_file->m_fileId = fileId;

    std::vector<std::uint32_t> keys;
    for (;;) {
        std::uint64_t k = 0;
        if (!in.varuint(k))
            return fail(QStringLiteral("truncated table of contents"));
        if (k == 0)
            break;
        if (k > 0xffff)
            return fail(QStringLiteral("bad property key %1 in table of contents").arg(k));
        keys.push_back(static_cast<std::uint32_t>(k));  // each key took at least a byte
    }
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i % 4 == 0 && !in.u32(word))
            return fail(QStringLiteral("truncated table of contents"));
        m_toc[keys[i]] = static_cast<int>((word >> (2 * (i % 4))) & 3u);
    }
    return true;
}

bool Reader::readValue(Bytes& in, Wire wire, Prop& prop)
{
    prop.wire = wire;
    switch (wire) {
    case Wire::UInt: {
        std::uint64_t v = 0;
        if (!in.varuint(v))
            return false;
        prop.num = static_cast<double>(v);
        return true;
    }
    case Wire::ZigZag: {
        std::uint64_t v = 0;
        if (!in.varuint(v))
            return false;
        const std::int64_t s = static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
        prop.num = static_cast<double>(s);
        return true;
    }
    case Wire::Bool: {
        std::uint8_t b = 0;
        if (!in.u8(b))
            return false;
        prop.num = b == 1 ? 1.0 : 0.0;
        return true;
    }
    case Wire::Float: {
        float f = 0;
        if (!in.f32(f))
            return false;
        prop.num = static_cast<double>(f);
        return true;
    }
    case Wire::Color: {
        std::uint32_t c = 0;
        if (!in.u32(c))
            return false;
        prop.num = static_cast<double>(c);
        return true;
    }
    case Wire::String:
    case Wire::Bytes:
        return in.bytes(prop.text);
    case Wire::None:
        return false;
    }
    return false;
}

bool Reader::readObject(Bytes& in, Object& obj)
{
    std::uint64_t type = 0;
    if (!in.varuint(type))
        return fail(QStringLiteral("truncated object"));
    if (type > 0xffff)
        return fail(QStringLiteral("bad type key %1").arg(type));
    obj.type = static_cast<std::uint16_t>(type);
    for (;;) {
        std::uint64_t key = 0;
        if (!in.varuint(key))
            return fail(QStringLiteral("truncated object of type %1").arg(type));
        if (key == 0)
            return true;
        if (key > 0xffff)
            return fail(QStringLiteral("bad property key %1").arg(key));
        const PropertyInfo* info = propertyInfo(static_cast<std::uint32_t>(key));
        const auto toc = m_toc.find(static_cast<std::uint32_t>(key));
        Wire wire = Wire::None;
        bool keep = true;
        if (info && info->wire != Wire::None) {
            wire = info->wire;
            // The file's own declaration decides how to step over the value.
            if (toc != m_toc.end() && toc->second != tocCode(wire)) {
                wire = wireOfToc(toc->second);
                keep = false;
            }
        } else if (toc != m_toc.end()) {
            wire = wireOfToc(toc->second);
            keep = false;
        } else {
            return fail(QStringLiteral("unknown property key %1 in object of type %2").arg(key).arg(type));
        }
        Prop prop;
        prop.key = static_cast<std::uint16_t>(key);
        if (!readValue(in, wire, prop))
            return fail(QStringLiteral("truncated value of property %1").arg(key));
        if (!keep)
            continue;
        // Older files write an artboard's x/y under the alternate keys.
        if (prop.key == Key::XArtboard)
            prop.key = Key::X;
        else if (prop.key == Key::YArtboard)
            prop.key = Key::Y;
        bool replaced = false;
        for (Prop& p : obj.props)
            if (p.key == prop.key) {
                p = std::move(prop);
                replaced = true;
                break;
            }
        if (!replaced)
            obj.props.push_back(std::move(prop));
    }
}

bool Reader::import(Object&& obj)
{
    const TypeInfo* info = typeInfo(obj.type);
    const Slot slot = info ? info->slot : Slot::Unknown;
    const std::uint32_t cats = info ? info->cats : 0;
    const int index = static_cast<int>(m_file->m_objects.size());
    auto keep = [&] { m_file->m_objects.push_back(std::move(obj)); };
    const Object& o = obj;

    if (obj.type == Type::Backboard) {
        m_backboard = true;
        keep();
        return true;
    }
    if (slot == Slot::Artboard) {
        if (!m_backboard)
            return fail(QStringLiteral("artboard before the backboard"));
        m_file->m_artboards.emplace_back();
        m_artboard = &m_file->m_artboards.back();
        m_artboard->name = QString::fromStdString(o.text(Key::Name));
        m_artboard->components.push_back(index);
        m_animation = nullptr;
        m_keyedObject = nullptr;
        m_keyedProperty = nullptr;
        m_stateMachine = nullptr;
        m_layer = nullptr;
        m_state = nullptr;
        m_transition = nullptr;
        m_nullTaker = NullTaker::Artboard;
        keep();
        return true;
    }
    if (slot == Slot::Unknown) {
        switch (m_nullTaker) {
        case NullTaker::Artboard:
            if (m_artboard)
                m_artboard->components.push_back(-1);
            break;
        case NullTaker::StateMachine:
            if (m_stateMachine)
                m_stateMachine->inputs.push_back(InputDef{});
            break;
        case NullTaker::Layer:
            if (m_layer) {
                // Growing the state list moves its states: what follows belongs to the new one.
                m_layer->states.push_back(StateDef{});
                m_state = &m_layer->states.back();
                m_transition = nullptr;
            }
            break;
        case NullTaker::KeyedProperty:
        case NullTaker::None:
            break;
        }
        keep();
        return true;
    }
    if (slot == Slot::Component) {
        // Components read outside an artboard (file-level interpolators, view
        // model instances) take no slot anywhere we use.
        if (m_artboard)
            m_artboard->components.push_back(index);
        keep();
        return true;
    }

    // Slot::None: animation and state machine parts, owned by position.
    switch (obj.type) {
    case Type::LinearAnimation:
        if (m_artboard) {
            LinearAnimationDef a;
            a.name = QString::fromStdString(o.text(Key::AnimName));
            a.fps = o.num(Key::Fps);
            a.duration = o.num(Key::Duration);
            a.speed = o.num(Key::Speed);
            const double loop = o.num(Key::Loop);
            a.loop = loop == 1 ? LoopMode::Loop : loop == 2 ? LoopMode::PingPong : LoopMode::OneShot;
            a.workStart = o.num(Key::WorkStart);
            a.workEnd = o.num(Key::WorkEnd);
            a.enableWorkArea = o.num(Key::EnableWorkArea) != 0;
            m_artboard->animations.push_back(std::move(a));
            m_animation = &m_artboard->animations.back();
            m_keyedObject = nullptr;
            m_keyedProperty = nullptr;
        }
        break;
    case Type::KeyedObject:
        if (m_animation) {
            m_animation->objects.push_back(KeyedObjectDef{toIndex(o.num(Key::ObjectId)), {}});
            m_keyedObject = &m_animation->objects.back();
            m_keyedProperty = nullptr;
        }
        break;
    case Type::KeyedProperty:
        if (!m_animation)
            return fail(QStringLiteral("keyed property outside an animation"));
        if (m_keyedObject) {
            const double key = o.num(Key::PropertyKey);
            m_keyedObject->properties.push_back(
                KeyedPropertyDef{static_cast<std::uint16_t>(key >= 0 && key <= 0xffff ? key : 0), {}});
            m_keyedProperty = &m_keyedObject->properties.back();
            m_nullTaker = NullTaker::KeyedProperty;
        }
        break;
    case Type::StateMachine:
        if (m_artboard) {
            m_artboard->stateMachines.push_back(StateMachineDef{QString::fromStdString(o.text(Key::AnimName)), {}, {}});
            m_stateMachine = &m_artboard->stateMachines.back();
            m_layer = nullptr;
            m_state = nullptr;
            m_transition = nullptr;
            m_nullTaker = NullTaker::StateMachine;
        }
        break;
    case Type::StateMachineLayer:
        if (!m_artboard)
            return fail(QStringLiteral("state machine layer outside an artboard"));
        if (m_stateMachine) {
            m_stateMachine->layers.push_back(LayerDef{QString::fromStdString(o.text(Key::SmName)), {}});
            m_layer = &m_stateMachine->layers.back();
            m_state = nullptr;
            m_transition = nullptr;
            m_nullTaker = NullTaker::Layer;
        }
        break;
    default:
        if (cats & Cat::KeyFrame) {
            if (!m_keyedProperty || !m_animation)
                break;
            KeyFrameDef k;
            const double fps = m_animation->fps;
            k.seconds = fps > 0 ? o.num(Key::Frame) / fps : 0;
            k.interpolation = toInt(o.num(Key::InterpolationType));
            k.interpolatorId = toIndex(o.num(Key::InterpolatorId));
            switch (obj.type) {
            case Type::KeyFrameDouble:
                k.value = o.num(Key::KfDouble);
                break;
            case Type::KeyFrameColor:
                k.value = o.num(Key::KfColor);
                k.isColor = true;
                break;
            case Type::KeyFrameBool:
                k.value = o.num(Key::KfBool);
                k.discrete = true;
                break;
            case Type::KeyFrameId:
                k.value = o.num(Key::KfId);
                k.discrete = true;
                break;
            case Type::KeyFrameUint:
                k.value = o.num(Key::KfUint);
                k.discrete = true;
                break;
            case Type::KeyFrameInt:
                k.value = o.num(Key::KfInt);
                k.discrete = true;
                break;
            default:
                keep();
                return true;  // strings, callbacks: nothing to apply
            }
            m_keyedProperty->frames.push_back(k);
        } else if (cats & Cat::StateMachineInput) {
            if (!m_stateMachine)
                break;
            InputDef in;
            in.name = QString::fromStdString(o.text(Key::SmName));
            if (obj.type == Type::StateMachineNumber) {
                in.kind = InputKind::Number;
                in.number = o.num(Key::NumberValue);
            } else if (obj.type == Type::StateMachineBool) {
                in.kind = InputKind::Bool;
                in.boolean = o.num(Key::BoolValue) != 0;
            } else if (obj.type == Type::StateMachineTrigger) {
                in.kind = InputKind::Trigger;
            }
            m_stateMachine->inputs.push_back(std::move(in));
        } else if (cats & Cat::LayerState) {
            if (!m_layer)
                break;
            StateDef s;
            s.speed = o.num(Key::StateSpeed);
            const int at = static_cast<int>(m_layer->states.size());
            switch (obj.type) {
            case Type::EntryState:
                s.kind = StateKind::Entry;
                if (m_layer->entry < 0)
                    m_layer->entry = at;
                break;
            case Type::ExitState:
                s.kind = StateKind::Exit;
                if (m_layer->exit < 0)
                    m_layer->exit = at;
                break;
            case Type::AnyState:
                s.kind = StateKind::Any;
                if (m_layer->any < 0)
                    m_layer->any = at;
                break;
            case Type::AnimationState:
                s.kind = StateKind::Animation;
                s.animationId = o.has(Key::AnimationId) ? toIndex(o.num(Key::AnimationId)) : -1;
                break;
            case Type::BlendState1DInput:
                s.kind = StateKind::Blend1D;
                s.inputId = o.has(Key::BlendInputId) ? toIndex(o.num(Key::BlendInputId)) : -1;
                break;
            default:
                break;  // other blend kinds play nothing but keep their index
            }
            m_layer->states.push_back(std::move(s));
            m_state = &m_layer->states.back();
            m_transition = nullptr;
        } else if (cats & Cat::BlendAnimation) {
            if (m_state && m_state->kind == StateKind::Blend1D && obj.type == Type::BlendAnimation1D)
                m_state->blend.push_back(BlendAnimationDef{toIndex(o.num(Key::BlendAnimationId)),
                                                           o.num(Key::BlendValue)});
        } else if (cats & Cat::StateTransition) {
            if (!m_state)
                break;
            TransitionDef t;
            t.stateTo = toIndex(o.num(Key::StateToId));
            t.flags = toBits(o.num(Key::TransitionFlags));
            t.duration = o.num(Key::TransitionDuration);
            t.exitTime = o.num(Key::ExitTime);
            t.interpolatorId = toIndex(o.num(Key::TransitionInterpolatorId));
            m_state->transitions.push_back(std::move(t));
            m_transition = &m_state->transitions.back();
        } else if (cats & Cat::TransitionCondition) {
            if (!m_transition || !m_stateMachine)
                break;
            ConditionDef c;
            c.inputId = toIndex(o.num(Key::InputId));
            c.op = toInt(o.num(Key::OpValue));
            c.value = o.num(Key::ConditionValue);
            InputKind want = InputKind::Null;
            switch (obj.type) {
            case Type::TransitionNumberCondition:
                c.kind = ConditionKind::Number;
                want = InputKind::Number;
                break;
            case Type::TransitionBoolCondition:
                c.kind = ConditionKind::Bool;
                want = InputKind::Bool;
                break;
            case Type::TransitionTriggerCondition:
                c.kind = ConditionKind::Trigger;
                want = InputKind::Trigger;
                break;
            default:
                c.kind = ConditionKind::Unsupported;
                break;
            }
            if (want != InputKind::Null) {
                // A condition must name an input already read, of its own kind
                // (a null input stands in for any kind).
                const auto& inputs = m_stateMachine->inputs;
                if (c.inputId < 0 || c.inputId >= static_cast<std::int64_t>(inputs.size()))
                    break;
                const InputKind have = inputs[static_cast<std::size_t>(c.inputId)].kind;
                if (have != want && have != InputKind::Null)
                    break;
            }
            m_transition->conditions.push_back(c);
        }
        break;
    }
    keep();
    return true;
}

void Reader::resolveArtboard(ArtboardDef& ab)
{
    const auto& objects = m_file->m_objects;
    const std::size_t n = ab.components.size();
    ab.parent.assign(n, -1);
    auto obj = [&](std::size_t i) -> const Object* {
        const int o = ab.components[i];
        return o < 0 ? nullptr : &objects[static_cast<std::size_t>(o)];
    };
    for (std::size_t i = 1; i < n; ++i) {
        const Object* o = obj(i);
        if (!o || !hasCat(o->type, Cat::Component))
            continue;  // interpolators and friends have no parent
        const std::int64_t p = toIndex(o->num(Key::ParentId));
        if (p < 0 || p >= static_cast<std::int64_t>(n) || static_cast<std::size_t>(p) == i)
            continue;
        const Object* po = obj(static_cast<std::size_t>(p));
        if (!po || !hasCat(po->type, Cat::ContainerComponent))
            continue;
        ab.parent[i] = static_cast<int>(p);
    }
    // A component is kept only when its parent chain reaches the artboard;
    // orphans and cycles leave their slot empty. depth: -2 unknown, -1 dropped.
    std::vector<int> depth(n, -2);
    depth[0] = 0;
    std::vector<std::size_t> chain;
    for (std::size_t i = 1; i < n; ++i) {
        if (depth[i] != -2)
            continue;
        chain.clear();
        std::size_t c = i;
        int base = -1;
        while (true) {
            if (depth[c] != -2) {
                base = depth[c];
                break;
            }
            if (ab.parent[c] < 0 || chain.size() > n) {
                base = -1;
                if (ab.parent[c] < 0) {
                    const Object* o = obj(c);
                    // Non-components (interpolators) stay, with no place in the tree.
                    if (o && !hasCat(o->type, Cat::Component)) {
                        depth[c] = -3;
                    } else {
                        depth[c] = -1;
                    }
                }
                break;
            }
            chain.push_back(c);
            depth[c] = -4;  // on the current chain
            c = static_cast<std::size_t>(ab.parent[c]);
            if (depth[c] == -4) {
                base = -1;
                break;
            }
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (base < 0) {
                depth[*it] = -1;
            } else {
                depth[*it] = ++base;
            }
        }
    }
    ab.children.assign(n, {});
    for (std::size_t i = 1; i < n; ++i) {
        if (depth[i] == -1) {
            ab.components[i] = -1;
            ab.parent[i] = -1;
        } else if (depth[i] > 0) {
            ab.children[static_cast<std::size_t>(ab.parent[i])].push_back(static_cast<int>(i));
        } else {
            ab.parent[i] = -1;
        }
    }
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] >= 0)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    ab.topoOrder.assign(order.begin(), order.end());

    for (LinearAnimationDef& a : ab.animations)
        for (KeyedObjectDef& ko : a.objects)
            for (KeyedPropertyDef& kp : ko.properties)
                std::stable_sort(kp.frames.begin(), kp.frames.end(),
                                 [](const KeyFrameDef& x, const KeyFrameDef& y) { return x.seconds < y.seconds; });
}

std::shared_ptr<const File> Reader::run(QByteArrayView data, QString* reason)
{
    m_file = std::make_shared<File>();
    Bytes in(data);
    bool ok = header(in);
    while (ok && !in.atEnd()) {
        Object obj;
        ok = readObject(in, obj) && import(std::move(obj));
    }
    if (ok && m_file->m_artboards.empty())
        ok = fail(QStringLiteral("no artboard"));
    if (!ok) {
        if (reason)
            *reason = m_reason;
        return nullptr;
    }
    for (ArtboardDef& ab : m_file->m_artboards)
        resolveArtboard(ab);
    if (reason)
        reason->clear();
    return m_file;
}

std::shared_ptr<const File> File::decode(QByteArrayView bytes, QString* reason)
{
    Reader r;
    return r.run(bytes, reason);
}

std::shared_ptr<const File> File::decodeBase64(QByteArrayView text, QString* reason)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        if (reason)
            *reason = QStringLiteral("not Base64 text");
        return nullptr;
    }
    return decode(*decoded, reason);
}

} // namespace morvi::riv
