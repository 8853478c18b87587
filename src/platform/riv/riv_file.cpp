/*
 * Decodes the bytes of a Rive file into a shared, read-only File and answers lookups on it.
 * File::decode hands the bytes to a Reader, which reads the header and its table of contents, then
 * alternates between reading one object and filing it until the bytes run out. Ownership follows
 * position: a key frame, state or condition goes to the container read last, so the Reader keeps
 * pointers to the current ones and depends on file order. Parent links are resolved per artboard
 * after the last object, since a parent may come later than its child. A failure at any step
 * leaves a reason and yields nullptr instead of a partial file.
 */
#include "riv/riv_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace morvi::riv {

// ---- tables ---------------------------------------------------------------

const TypeInfo *typeInfo(std::uint32_t typeKey)
{
    // Binary search, so kTypes must stay sorted by ascending key; an entry added out of order
    // could become impossible to find.
    const TypeInfo *end = kTypes + kTypeCount;
    // lower_bound gives the first entry not below the key, which may be a larger one or the end,
    // hence the equality test before it is returned.
    const TypeInfo *it = std::lower_bound(kTypes, end, typeKey, [](const TypeInfo &t, std::uint32_t k) { return t.key < k; });
    return it != end && it->key == typeKey ? it : nullptr;
}

// Works like typeInfo() and needs kProperties sorted by key in the same way; nullptr means the
// table does not know the property.
const PropertyInfo *propertyInfo(std::uint32_t propertyKey)
{
    const PropertyInfo *end = kProperties + kPropertyCount;
    const PropertyInfo *it = std::lower_bound(kProperties, end, propertyKey,
                                              [](const PropertyInfo &p, std::uint32_t k) { return p.key < k; });
    return it != end && it->key == propertyKey ? it : nullptr;
}

// Object::num() falls back to this for properties the file left out. A key missing from the table
// gives 0.
double defaultValue(std::uint16_t propertyKey)
{
    const PropertyInfo *p = propertyInfo(propertyKey);
    return p ? p->defaultValue : 0.0;
}

// Maps a wire type to the two-bit code used in the file's table of contents. Several types share a
// code: String and Bytes are both 1, and UInt, ZigZag and Bool all fall to 0, so readObject()
// cannot notice a mismatch within such a group.
int tocCode(Wire wire)
{
    switch (wire) {
    case Wire::String:
    case Wire::Bytes: return 1;
    case Wire::Float: return 2;
    case Wire::Color: return 3;
    default: return 0;
    }
}

// ---- model helpers ----------------------------------------------------------

const Prop *Object::find(std::uint16_t key) const
{
    // The first match is enough, because readObject() stores at most one Prop per key. The pointer
    // lasts as long as props is not changed.
    for (const Prop &p : props)
        if (p.key == key)
            return &p;
    return nullptr;
}

// An absent property reads as its table default, so the result does not tell whether the file
// wrote it; use find() where that matters.
double Object::num(std::uint16_t key) const
{
    const Prop *p = find(key);
    return p ? p->num : defaultValue(key);
}

// Text has no table default: an absent property reads as an empty string.
std::string Object::text(std::uint16_t key) const
{
    const Prop *p = find(key);
    return p ? p->text : std::string();
}

// Work area bounds are counted in frames: workStart 30 at 60 fps starts at 0.5 s. A negative
// workStart counts as unset, and fps of 0 or less gives 0 instead of a division by zero.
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
    // The end is held at or after the start. With fps 60, workStart 90 and workEnd 30 the raw end
    // is 0.5 s, which is raised to the start, 1.5 s, so the length cannot be negative.
    const double end = enableWorkArea && workEnd >= 0 ? workEnd / fps : duration / fps;
    return std::max(end, startSeconds());
}

// Returns an index into stateMachines, or -1 when the artboard names none or one that does not
// exist.
int ArtboardDef::defaultStateMachine(const std::vector<Object> &objects) const
{
    if (components.empty() || components[0] < 0)
        return -1;
    const Object &ab = objects[static_cast<std::size_t>(components[0])];
    // find() instead of num(), so that an absent property means "none" and not whatever default
    // the table holds.
    const Prop *p = ab.find(Key::DefaultStateMachine);
    const std::int64_t i = p ? toIndex(p->num) : -1;
    if (i < 0 || i >= static_cast<std::int64_t>(stateMachines.size()))
        return -1;
    return static_cast<int>(i);
}

QStringList File::artboardNames() const
{
    QStringList names;
    for (const ArtboardDef &a : m_artboards)
        names << a.name;
    return names;
}

// The default is the first artboard in file order. The pointer belongs to this File and must not
// outlive it.
const ArtboardDef *File::defaultArtboard() const
{
    return m_artboards.empty() ? nullptr : &m_artboards.front();
}

const ArtboardDef *File::artboard(const QString &name) const
{
    // An empty name asks for the default artboard. Names need not be unique; of several equal ones
    // the first in the file is returned.
    if (name.isEmpty())
        return defaultArtboard();
    for (const ArtboardDef &a : m_artboards)
        if (a.name == name)
            return &a;
    return nullptr;
}

QSizeF File::artboardSize(const ArtboardDef &artboard) const
{
    // Component 0 is the artboard's own object, put there by importArtboard(), so its size comes
    // from that object's properties or their defaults.
    const Object *ab = component(artboard, 0);
    if (!ab)
        return {};
    return QSizeF(ab->num(Key::Width), ab->num(Key::Height));
}

// Looks up by the artboard's own component index, which is not the index in m_objects. nullptr
// covers both an index out of range and an empty slot (-1), so callers have to check even for
// indices below the component count.
const Object *File::component(const ArtboardDef &artboard, int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= artboard.components.size())
        return nullptr;
    const int o = artboard.components[static_cast<std::size_t>(index)];
    return o < 0 ? nullptr : &m_objects[static_cast<std::size_t>(o)];
}

// ---- reader -----------------------------------------------------------------

namespace {

// A forward cursor over bytes it does not own; the buffer must outlive it. The reads check what is
// left before they touch it and leave out unchanged on failure. The cursor may already have moved
// by then, so callers give up instead of trying again.
class Bytes {
public:
    explicit Bytes(QByteArrayView data) : m_p(reinterpret_cast<const std::uint8_t *>(data.data())), m_end(m_p + data.size()) {}

    std::size_t left() const { return static_cast<std::size_t>(m_end - m_p); }
    bool atEnd() const { return m_p >= m_end; }

    // Reads seven bits per byte, lowest group first, with the top bit set while more follow: AC 02
    // gives 0x2C + (2 << 7) = 300.
    bool varuint(std::uint64_t &out)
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

    bool u32(std::uint32_t &out)
    {
        if (left() < 4)
            return false;
        // Assembled byte by byte as little-endian, so neither the alignment of m_p nor the byte
        // order of the host matters.
        out = static_cast<std::uint32_t>(m_p[0]) | (static_cast<std::uint32_t>(m_p[1]) << 8) | (static_cast<std::uint32_t>(m_p[2]) << 16) |
            (static_cast<std::uint32_t>(m_p[3]) << 24);
        m_p += 4;
        return true;
    }

    bool f32(float &out)
    {
        std::uint32_t bits = 0;
        if (!u32(bits))
            return false;
        // Copying the bits is the defined way to view an integer as a float; a pointer cast would
        // break the aliasing rules.
        std::memcpy(&out, &bits, 4);
        return true;
    }

    bool u8(std::uint8_t &out)
    {
        if (m_p >= m_end)
            return false;
        out = *m_p++;
        return true;
    }

    bool bytes(std::string &out)
    {
        std::uint64_t n = 0;
        // The length is compared as a 64-bit value before it is narrowed or used, so a false
        // length fails here instead of causing a huge allocation or a read past the end.
        if (!varuint(n) || n > left())
            return false;
        out.assign(reinterpret_cast<const char *>(m_p), static_cast<std::size_t>(n));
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
    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
};

// Goes back from a table code to a wire type with the right length, not necessarily the exact
// type. Code 1 becomes String, which is laid out like Bytes, and code 0 becomes UInt, whose varint
// reading also steps over a ZigZag value or a bool byte of 0 or 1.
Wire wireOfToc(int code)
{
    switch (code) {
    case 1: return Wire::String;
    case 2: return Wire::Float;
    case 3: return Wire::Color;
    default: return Wire::UInt;
    }
}

}  // namespace

// Reads one file and is then used up: run() does not reset the table of contents, the backboard
// flag or the current pointers, so take a fresh Reader for each decode as File::decode() does.
class Reader {
public:
    std::shared_ptr<const File> run(QByteArrayView data, QString *reason);

private:
    // Returns false so that a caller can record the reason and leave in a single return statement.
    bool fail(const QString &why)
    {
        m_reason = why;
        return false;
    }
    bool header(Bytes &in);
    bool readObject(Bytes &in, Object &obj);
    bool readValue(Bytes &in, Wire wire, Prop &prop);
    bool import(Object &&obj);
    bool importParts(const Object &o);
    // One importer per object kind.
    bool importArtboard(const Object &o, int index);
    void importUnknown();
    void importAnimation(const Object &o);
    void importKeyedObject(const Object &o);
    bool importKeyedProperty(const Object &o);
    void importStateMachine(const Object &o);
    bool importLayer(const Object &o);
    void importKeyFrame(const Object &o);
    void importInput(const Object &o);
    void importState(const Object &o);
    void importBlendAnimation(const Object &o);
    void importTransition(const Object &o);
    void importCondition(const Object &o);
    void resolveArtboard(ArtboardDef &ab);

    // Says which list must hold a place for an object of unknown type. The container opened last
    // sets it and importUnknown() acts on it.
    enum class NullTaker { None, Artboard, KeyedProperty, StateMachine, Layer };

    std::shared_ptr<File> m_file;
    QString m_reason;
    // Property key to two-bit wire code, as declared by the file's header.
    std::unordered_map<std::uint32_t, int> m_toc;
    bool m_backboard = false;
    NullTaker m_nullTaker = NullTaker::None;
    // The current containers, each pointing at the last element of a list owned by the one above
    // it. Appending to a list may move its elements, so the code that appends must refresh its own
    // pointer and clear those below; a pointer left standing could dangle or collect parts for the
    // wrong owner.
    ArtboardDef *m_artboard = nullptr;
    LinearAnimationDef *m_animation = nullptr;
    KeyedObjectDef *m_keyedObject = nullptr;
    KeyedPropertyDef *m_keyedProperty = nullptr;
    StateMachineDef *m_stateMachine = nullptr;
    LayerDef *m_layer = nullptr;
    StateDef *m_state = nullptr;
    TransitionDef *m_transition = nullptr;
};

// Reads, in this order, the fingerprint, major and minor version, file id, a zero-terminated list
// of property keys, and then the packed codes for those keys.
bool Reader::header(Bytes &in)
{
    std::uint8_t sig[4];
    for (auto &c : sig)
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
    // Clamped before the cast, so that an oversized minor version still fits an int.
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
    // Each 32-bit word carries four codes, lowest bits first, and a new word is read at every
    // fourth key. Key number 5, counted from 0, is in the second word at bits 2 and 3. A word of
    // 0x24 gives its four keys the codes 0, 1, 2, 0.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i % 4 == 0 && !in.u32(word))
            return fail(QStringLiteral("truncated table of contents"));
        m_toc[keys[i]] = static_cast<int>((word >> (2 * (i % 4))) & 3u);
    }
    return true;
}

// All numeric types end up in prop.num as a double, and strings and byte blocks in prop.text. A
// double holds 32-bit colours exactly, but integers above 2^53 get rounded.
bool Reader::readValue(Bytes &in, Wire wire, Prop &prop)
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
        // Undoes zigzag coding, where the lowest bit carries the sign: 0, 1, 2, 3 become 0, -1, 1,
        // -2.
        const std::int64_t s = static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
        prop.num = static_cast<double>(s);
        return true;
    }
    case Wire::Bool: {
        std::uint8_t b = 0;
        if (!in.u8(b))
            return false;
        // Exactly 1 is true; other byte values read as false.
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
    case Wire::Bytes: return in.bytes(prop.text);
    case Wire::None: return false;
    }
    return false;
}

// An object is a type key followed by pairs of property key and value, closed by key 0. No length
// is stored, so one value read with the wrong wire type would put everything after it out of step.
bool Reader::readObject(Bytes &in, Object &obj)
{
    std::uint64_t type = 0;
    if (!in.varuint(type))
        return fail(QStringLiteral("truncated object"));
    // Type and property keys are stored in 16 bits; a larger one is refused here because narrowing
    // it could turn it into another valid key.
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
        // Two sources can tell how long the value is: the built-in table and the file's table of
        // contents. The value is kept if the built-in table knows the key and the file does not
        // contradict it. If they disagree, or just the file knows the key, the value is read by
        // the file's code and dropped.
        const PropertyInfo *info = propertyInfo(static_cast<std::uint32_t>(key));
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
            // With neither source there is no way to tell where the value ends, so the rest of the
            // file cannot be read.
            return fail(QStringLiteral("unknown property key %1 in object of type %2").arg(key).arg(type));
        }
        Prop prop;
        prop.key = static_cast<std::uint16_t>(key);
        // Runs for values that will be dropped too, because reading is what moves the cursor past
        // them.
        if (!readValue(in, wire, prop))
            return fail(QStringLiteral("truncated value of property %1").arg(key));
        if (!keep)
            continue;
        // Older files write an artboard's x/y under the alternate keys.
        if (prop.key == Key::XArtboard)
            prop.key = Key::X;
        else if (prop.key == Key::YArtboard)
            prop.key = Key::Y;
        // A repeated key overwrites the earlier value in place, so the last one wins and find()
        // can rely on unique keys. This comes after the renaming above, so an alternate x and a
        // plain x also merge into one.
        bool replaced = false;
        for (Prop &p : obj.props)
            if (p.key == prop.key) {
                p = std::move(prop);
                replaced = true;
                break;
            }
        if (!replaced)
            obj.props.push_back(std::move(prop));
    }
}

bool Reader::import(Object &&obj)
{
    // Must come before the push_back: importParts() takes the current size of m_objects as the
    // index this object is about to get, and obj is empty once moved.
    if (!importParts(obj))
        return false;
    m_file->m_objects.push_back(std::move(obj));
    return true;
}

// Files what the object adds to the artboard, animation or state machine
// read last; false (with the reason) for one out of place.
bool Reader::importParts(const Object &o)
{
    const TypeInfo *info = typeInfo(o.type);
    // A type missing from the table counts as Slot::Unknown, which may still need a placeholder.
    // Slot::None is for known types that take no component slot.
    const Slot slot = info ? info->slot : Slot::Unknown;
    const std::uint32_t cats = info ? info->cats : 0;
    const int index = static_cast<int>(m_file->m_objects.size());

    if (o.type == Type::Backboard) {
        m_backboard = true;
        return true;
    }
    if (slot == Slot::Artboard)
        return importArtboard(o, index);
    if (slot == Slot::Unknown) {
        importUnknown();
        return true;
    }
    if (slot == Slot::Component) {
        // Components read outside an artboard (file-level interpolators, view
        // model instances) take no slot anywhere we use.
        if (m_artboard)
            m_artboard->components.push_back(index);
        return true;
    }

    // Slot::None: animation and state machine parts, owned by position.
    switch (o.type) {
    case Type::LinearAnimation: importAnimation(o); return true;
    case Type::KeyedObject: importKeyedObject(o); return true;
    case Type::KeyedProperty: return importKeyedProperty(o);
    case Type::StateMachine: importStateMachine(o); return true;
    case Type::StateMachineLayer: return importLayer(o);
    default: break;
    }
    // Categories are bit flags, tested in turn for families with several concrete types. An object
    // that matches none is still stored in m_objects but filed nowhere.
    if (cats & Cat::KeyFrame)
        importKeyFrame(o);
    else if (cats & Cat::StateMachineInput)
        importInput(o);
    else if (cats & Cat::LayerState)
        importState(o);
    else if (cats & Cat::BlendAnimation)
        importBlendAnimation(o);
    else if (cats & Cat::StateTransition)
        importTransition(o);
    else if (cats & Cat::TransitionCondition)
        importCondition(o);
    return true;
}

bool Reader::importArtboard(const Object &o, int index)
{
    if (!m_backboard)
        return fail(QStringLiteral("artboard before the backboard"));
    m_file->m_artboards.emplace_back();
    m_artboard = &m_file->m_artboards.back();
    m_artboard->name = QString::fromStdString(o.text(Key::Name));
    // The artboard takes slot 0 of its own component list, so index 0 in a parent id means the
    // artboard itself.
    m_artboard->components.push_back(index);
    // The new entry may have moved the earlier artboards, and what follows belongs to this one, so
    // all pointers below the artboard are dropped.
    m_animation = nullptr;
    m_keyedObject = nullptr;
    m_keyedProperty = nullptr;
    m_stateMachine = nullptr;
    m_layer = nullptr;
    m_state = nullptr;
    m_transition = nullptr;
    m_nullTaker = NullTaker::Artboard;
    return true;
}

// An object of a type this reader does not know still takes the place in
// the list that owns such places, so that later indices stay right.
void Reader::importUnknown()
{
    switch (m_nullTaker) {
    case NullTaker::Artboard:
        // -1 marks an empty slot, the same mark buildTree() leaves for dropped components.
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
    // A missing key frame needs no placeholder: frames are ordered by time afterwards, not
    // addressed by their place in the file.
    case NullTaker::KeyedProperty:
    case NullTaker::None: break;
    }
}

void Reader::importAnimation(const Object &o)
{
    // An animation outside an artboard is skipped without failing the file.
    if (!m_artboard)
        return;
    LinearAnimationDef a;
    a.name = QString::fromStdString(o.text(Key::AnimName));
    a.fps = o.num(Key::Fps);
    a.duration = o.num(Key::Duration);
    a.speed = o.num(Key::Speed);
    const double loop = o.num(Key::Loop);
    // Loop values other than 1 and 2 play once.
    a.loop = loop == 1 ? LoopMode::Loop : loop == 2 ? LoopMode::PingPong : LoopMode::OneShot;
    a.workStart = o.num(Key::WorkStart);
    a.workEnd = o.num(Key::WorkEnd);
    a.enableWorkArea = o.num(Key::EnableWorkArea) != 0;
    m_artboard->animations.push_back(std::move(a));
    m_animation = &m_artboard->animations.back();
    m_keyedObject = nullptr;
    m_keyedProperty = nullptr;
}

void Reader::importKeyedObject(const Object &o)
{
    if (!m_animation)
        return;
    // The object id is stored unchecked. Its component may be read later or be emptied by
    // buildTree(), so whoever resolves it must expect an empty slot.
    m_animation->objects.push_back(KeyedObjectDef{toIndex(o.num(Key::ObjectId)), {}});
    m_keyedObject = &m_animation->objects.back();
    m_keyedProperty = nullptr;
}

// Outside an animation this fails the whole file, but inside one without a current keyed object
// the property is just ignored.
bool Reader::importKeyedProperty(const Object &o)
{
    if (!m_animation)
        return fail(QStringLiteral("keyed property outside an animation"));
    if (m_keyedObject) {
        const double key = o.num(Key::PropertyKey);
        // The range test precedes the cast because converting an out-of-range double to an integer
        // is undefined. A key that does not fit 16 bits becomes 0.
        m_keyedObject->properties.push_back(KeyedPropertyDef{static_cast<std::uint16_t>(key >= 0 && key <= 0xffff ? key : 0), {}});
        m_keyedProperty = &m_keyedObject->properties.back();
        m_nullTaker = NullTaker::KeyedProperty;
    }
    return true;
}

void Reader::importStateMachine(const Object &o)
{
    if (!m_artboard)
        return;
    m_artboard->stateMachines.push_back(StateMachineDef{QString::fromStdString(o.text(Key::AnimName)), {}, {}});
    m_stateMachine = &m_artboard->stateMachines.back();
    m_layer = nullptr;
    m_state = nullptr;
    m_transition = nullptr;
    m_nullTaker = NullTaker::StateMachine;
}

// Follows the same pattern as importKeyedProperty(): no artboard is an error, while a layer
// without a state machine is ignored.
bool Reader::importLayer(const Object &o)
{
    if (!m_artboard)
        return fail(QStringLiteral("state machine layer outside an artboard"));
    if (m_stateMachine) {
        m_stateMachine->layers.push_back(LayerDef{QString::fromStdString(o.text(Key::SmName)), {}});
        m_layer = &m_stateMachine->layers.back();
        m_state = nullptr;
        m_transition = nullptr;
        m_nullTaker = NullTaker::Layer;
    }
    return true;
}

void Reader::importKeyFrame(const Object &o)
{
    if (!m_keyedProperty || !m_animation)
        return;
    KeyFrameDef k;
    const double fps = m_animation->fps;
    // Frame numbers become seconds here, so the animation's fps must already be known: frame 30 at
    // 60 fps is 0.5 s. Without a positive fps all frames fall at 0.
    k.seconds = fps > 0 ? o.num(Key::Frame) / fps : 0;
    k.interpolation = toInt(o.num(Key::InterpolationType));
    k.interpolatorId = toIndex(o.num(Key::InterpolatorId));
    // Each frame type keeps its value under a different property. Bool, id and integer frames are
    // marked discrete; doubles and colours are not.
    switch (o.type) {
    case Type::KeyFrameDouble: k.value = o.num(Key::KfDouble); break;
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
    default: return;  // strings, callbacks: nothing to apply
    }
    m_keyedProperty->frames.push_back(k);
}

void Reader::importInput(const Object &o)
{
    if (!m_stateMachine)
        return;
    InputDef in;
    in.name = QString::fromStdString(o.text(Key::SmName));
    if (o.type == Type::StateMachineNumber) {
        in.kind = InputKind::Number;
        in.number = o.num(Key::NumberValue);
    } else if (o.type == Type::StateMachineBool) {
        in.kind = InputKind::Bool;
        in.boolean = o.num(Key::BoolValue) != 0;
    } else if (o.type == Type::StateMachineTrigger) {
        in.kind = InputKind::Trigger;
    }
    // Added even when its kind is none of the three above, because conditions refer to inputs by
    // index and a gap would shift the later ones.
    m_stateMachine->inputs.push_back(std::move(in));
}

void Reader::importState(const Object &o)
{
    if (!m_layer)
        return;
    StateDef s;
    s.speed = o.num(Key::StateSpeed);
    // The index this state will have once it is pushed below.
    const int at = static_cast<int>(m_layer->states.size());
    switch (o.type) {
    case Type::EntryState:
        s.kind = StateKind::Entry;
        // If a layer holds several entry states, the first one counts; exit and any states follow
        // the same rule.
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
        // has() tells "no animation set" (-1) apart from an id that happens to equal the table
        // default.
        s.animationId = o.has(Key::AnimationId) ? toIndex(o.num(Key::AnimationId)) : -1;
        break;
    case Type::BlendState1DInput:
        s.kind = StateKind::Blend1D;
        s.inputId = o.has(Key::BlendInputId) ? toIndex(o.num(Key::BlendInputId)) : -1;
        break;
    default: break;  // other blend kinds play nothing but keep their index
    }
    m_layer->states.push_back(std::move(s));
    m_state = &m_layer->states.back();
    m_transition = nullptr;
}

void Reader::importBlendAnimation(const Object &o)
{
    // Taken only as a child of a 1D blend state; under any other state the object is ignored.
    if (m_state && m_state->kind == StateKind::Blend1D && o.type == Type::BlendAnimation1D)
        m_state->blend.push_back(BlendAnimationDef{toIndex(o.num(Key::BlendAnimationId)), o.num(Key::BlendValue)});
}

void Reader::importTransition(const Object &o)
{
    if (!m_state)
        return;
    TransitionDef t;
    // Not checked here, because the target state may come later in the layer than this transition.
    t.stateTo = toIndex(o.num(Key::StateToId));
    t.flags = toBits(o.num(Key::TransitionFlags));
    t.duration = o.num(Key::TransitionDuration);
    t.exitTime = o.num(Key::ExitTime);
    t.interpolatorId = toIndex(o.num(Key::TransitionInterpolatorId));
    m_state->transitions.push_back(std::move(t));
    m_transition = &m_state->transitions.back();
}

void Reader::importCondition(const Object &o)
{
    if (!m_transition || !m_stateMachine)
        return;
    ConditionDef c;
    c.inputId = toIndex(o.num(Key::InputId));
    c.op = toInt(o.num(Key::OpValue));
    c.value = o.num(Key::ConditionValue);
    // Null means no input to check, which is how unsupported conditions pass the test below.
    InputKind want = InputKind::Null;
    switch (o.type) {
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
    default: c.kind = ConditionKind::Unsupported; break;
    }
    if (want != InputKind::Null) {
        // A condition must name an input already read, of its own kind
        // (a null input stands in for any kind).
        const auto &inputs = m_stateMachine->inputs;
        // An unfit condition is dropped by itself; the transition stays, with one condition fewer.
        if (c.inputId < 0 || c.inputId >= static_cast<std::int64_t>(inputs.size()))
            return;
        const InputKind have = inputs[static_cast<std::size_t>(c.inputId)].kind;
        if (have != want && have != InputKind::Null)
            return;
    }
    // Unsupported conditions are stored as well, so a transition that has one can be told from a
    // transition without conditions.
    m_transition->conditions.push_back(c);
}

namespace {

// Does not check i, which must be below the component count; nullptr means an empty slot.
const Object *componentObject(const ArtboardDef &ab, const std::vector<Object> &objects, std::size_t i)
{
    const int o = ab.components[i];
    return o < 0 ? nullptr : &objects[static_cast<std::size_t>(o)];
}

// Each component's parent, where it names a container of this artboard.
void linkParents(ArtboardDef &ab, const std::vector<Object> &objects)
{
    const std::size_t n = ab.components.size();
    ab.parent.assign(n, -1);
    // Starts at 1 because slot 0 is the artboard, the root, which keeps parent -1.
    for (std::size_t i = 1; i < n; ++i) {
        const Object *o = componentObject(ab, objects, i);
        if (!o || !hasCat(o->type, Cat::Component))
            continue;  // interpolators and friends have no parent
        const std::int64_t p = toIndex(o->num(Key::ParentId));
        // Refuses a component that names itself; longer loops pass here and are caught by
        // componentDepths().
        if (p < 0 || p >= static_cast<std::int64_t>(n) || static_cast<std::size_t>(p) == i)
            continue;
        const Object *po = componentObject(ab, objects, static_cast<std::size_t>(p));
        if (!po || !hasCat(po->type, Cat::ContainerComponent))
            continue;
        ab.parent[i] = static_cast<int>(p);
    }
}

// A component is kept only when its parent chain reaches the artboard;
// orphans and cycles leave their slot empty. The depth of each slot:
// -1 dropped, -3 kept outside the tree (interpolators), else its depth.
std::vector<int> componentDepths(const ArtboardDef &ab, const std::vector<Object> &objects)
{
    // From each unresolved slot it climbs until it meets a known depth, then hands depths back
    // down the chain. If 1 has parent 2 and 2 has parent 0, the climb from 1 collects 1 and 2 and
    // stops at depth 0; unwinding gives 2 depth 1 and 1 depth 2. The list must not be empty, which
    // importArtboard() ensures.
    const std::size_t n = ab.components.size();
    std::vector<int> depth(n, -2);  // -2 not yet known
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
                    const Object *o = componentObject(ab, objects, c);
                    // Non-components (interpolators) stay, with no place in the tree.
                    depth[c] = o && !hasCat(o->type, Cat::Component) ? -3 : -1;
                }
                break;
            }
            chain.push_back(c);
            // Marks the slot so that a loop shows itself. If 3 and 4 are each other's parent, the
            // climb 3, 4 comes back to 3, finds -4 and drops both.
            depth[c] = -4;  // on the current chain
            c = static_cast<std::size_t>(ab.parent[c]);
            if (depth[c] == -4) {
                base = -1;
                break;
            }
        }
        // Goes from the top of the chain down, so each slot is one deeper than the slot handled
        // before it. Any negative base, be it an orphan, a loop or an object outside the tree,
        // drops the whole chain.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            depth[*it] = base < 0 ? -1 : ++base;
    }
    return depth;
}

// Empties dropped slots, links children and orders the tree parents first.
void buildTree(ArtboardDef &ab, const std::vector<int> &depth)
{
    const std::size_t n = ab.components.size();
    ab.children.assign(n, {});
    for (std::size_t i = 1; i < n; ++i) {
        // The slot is emptied but not erased, since other objects refer to components by index.
        if (depth[i] == -1) {
            ab.components[i] = -1;
            ab.parent[i] = -1;
        } else if (depth[i] > 0) {
            // A positive depth guarantees a valid parent. Slots are visited in ascending order, so
            // children stay in file order.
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
    // Sorting by depth puts parents before their children, so one pass along topoOrder can build
    // on the parent's finished result. The stable sort keeps file order within a depth.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    ab.topoOrder.assign(order.begin(), order.end());
}

void sortKeyFrames(ArtboardDef &ab)
{
    // Stable, so that frames at the same time keep their file order.
    for (LinearAnimationDef &a : ab.animations)
        for (KeyedObjectDef &ko : a.objects)
            for (KeyedPropertyDef &kp : ko.properties)
                std::stable_sort(kp.frames.begin(), kp.frames.end(),
                                 [](const KeyFrameDef &x, const KeyFrameDef &y) { return x.seconds < y.seconds; });
}

}  // namespace

void Reader::resolveArtboard(ArtboardDef &ab)
{
    // Runs after all objects are read, when m_objects no longer grows. The steps build on each
    // other: depths need the parent links, and the tree needs the depths.
    const auto &objects = m_file->m_objects;
    linkParents(ab, objects);
    buildTree(ab, componentDepths(ab, objects));
    sortKeyFrames(ab);
}

std::shared_ptr<const File> Reader::run(QByteArrayView data, QString *reason)
{
    m_file = std::make_shared<File>();
    Bytes in(data);
    bool ok = header(in);
    while (ok && !in.atEnd()) {
        Object obj;
        // import() is skipped when readObject() fails, so a half-read object is not filed.
        ok = readObject(in, obj) && import(std::move(obj));
    }
    if (ok && m_file->m_artboards.empty())
        ok = fail(QStringLiteral("no artboard"));
    if (!ok) {
        if (reason)
            *reason = m_reason;
        return nullptr;
    }
    for (ArtboardDef &ab : m_file->m_artboards)
        resolveArtboard(ab);
    // Cleared on success, so that text from an earlier failure does not linger in the caller's
    // string.
    if (reason)
        reason->clear();
    return m_file;
}

std::shared_ptr<const File> File::decode(QByteArrayView bytes, QString *reason)
{
    Reader r;
    return r.run(bytes, reason);
}

std::shared_ptr<const File> File::decodeBase64(QByteArrayView text, QString *reason)
{
    // With the abort flag a character outside the Base64 alphabet fails the decoding; without it
    // such characters would be skipped and damaged data passed on.
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        if (reason)
            *reason = QStringLiteral("not Base64 text");
        return nullptr;
    }
    return decode(*decoded, reason);
}

}  // namespace morvi::riv
