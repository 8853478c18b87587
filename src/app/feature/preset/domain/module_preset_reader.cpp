/*
 * Reads a preset file in one pass over the parser's events, filling the records directly instead
 * of building a tree of the whole file. The parser calls PresetSax for each value, key and
 * bracket, and finish checks the whole and hands out the preset. An event is offered first to
 * skipping, then to capturing, then to the state machine, whose state names the object or array
 * being read. A callback that returns false stops the parse; the resulting nullopt only tells the
 * caller to use the other read. The pool carries texts, lists and control counts from file to
 * file.
 */
#include "feature/preset/domain/module_preset_reader.h"

#include "feature/module/domain/object_number.h"

#include <QHash>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What one read leaves for the next. QString and QList share their data when copied, so records
// given the same entry hold one block of memory between them. Entries stay until the pool goes,
// and there is no lock, so a pool serves one read at a time.
struct ModulePresetReader::Pool::Data {
    QHash<QByteArray, QString> texts;
    // Keyed by the bits: 0.0 and -0.0 compare equal but are written apart.
    QHash<QByteArray, QList<double>> lists;
    // Controls per board, by board position, of the last file.
    QList<qsizetype> controlCounts;

    QString text(const std::string &s)
    {
        // The lookup key borrows the bytes of s and copies nothing; the key inserted below must
        // own its bytes, as s belongs to the parser.
        const auto it = texts.constFind(QByteArray::fromRawData(s.data(), qsizetype(s.size())));
        if (it != texts.constEnd())
            return it.value();
        const QString t = QString::fromStdString(s);
        texts.insert(QByteArray(s.data(), qsizetype(s.size())), t);
        return t;
    }
    QList<double> list(const QList<double> &values)
    {
        const auto bits = QByteArray::fromRawData(reinterpret_cast<const char *>(values.constData()),
                                                  values.size() * qsizetype(sizeof(double)));
        const auto it = lists.constFind(bits);
        if (it != lists.constEnd())
            return it.value();
        // A copy of its own: the caller's list is reused.
        const QList<double> kept(values.cbegin(), values.cend());
        lists.insert(QByteArray(bits.constData(), bits.size()), kept);
        return kept;
    }
};

ModulePresetReader::Pool::Pool() : d(std::make_unique<Data>()) {}
ModulePresetReader::Pool::~Pool() = default;

// Every rule below mirrors ModulePreset::fromJson, RiveDatum::fromJson and
// RiveControl::fromJson (with the left part): a required member that is
// missing, null or of another type, an integer where a real is required, a
// repeated key, all end the fast read with nullopt. The small objects
// ("moduleDescription", "guid", "assets" entries, "objectNumber") are built
// as JSON and handed to their own fromJson, so their rules stay in one place.
namespace {

bool sameKey(const std::string &key, const char *name)
{
    return key.size() == std::strlen(name) && key == name;
}

// The position of each enumerator is its bit in the seen masks, so an enum must stay within 32
// entries. The value other is caught before its bit would be set.
enum class TopKey { other, fileName, controlData, moduleDescription, guid };
enum class BoardKey { other, riveWidth, riveHeight, riveArtboard, moduleInfo, assets, label, initiallyLoaded, riveControls, index };
enum class ControlKey {
    other,
    objectNumber,
    controlType,
    minValue,
    maxValue,
    fixedValue,
    methodId,
    name,
    minMaxWidth,
    minMaxHeight,
    coordinate,
    value,
    alertPoint
};

TopKey topKey(const std::string &k)
{
    if (sameKey(k, "fileName"))
        return TopKey::fileName;
    if (sameKey(k, "controlData"))
        return TopKey::controlData;
    if (sameKey(k, "moduleDescription"))
        return TopKey::moduleDescription;
    if (sameKey(k, "guid"))
        return TopKey::guid;
    return TopKey::other;
}

BoardKey boardKey(const std::string &k)
{
    if (sameKey(k, "riveControls"))
        return BoardKey::riveControls;
    if (sameKey(k, "riveWidth"))
        return BoardKey::riveWidth;
    if (sameKey(k, "riveHeight"))
        return BoardKey::riveHeight;
    if (sameKey(k, "riveArtboard"))
        return BoardKey::riveArtboard;
    if (sameKey(k, "moduleInfo"))
        return BoardKey::moduleInfo;
    if (sameKey(k, "assets"))
        return BoardKey::assets;
    if (sameKey(k, "label"))
        return BoardKey::label;
    if (sameKey(k, "initiallyLoaded"))
        return BoardKey::initiallyLoaded;
    if (sameKey(k, "index"))
        return BoardKey::index;
    return BoardKey::other;
}

// A new key goes into the enum and under the case of its length; left out here, it counts as
// unknown and its value is skipped without an error.
ControlKey controlKey(const std::string &k)
{
    // Sorted by length first: most keys are told apart by it.
    switch (k.size()) {
    case 4: return k == "name" ? ControlKey::name : ControlKey::other;
    case 5: return k == "value" ? ControlKey::value : ControlKey::other;
    case 8:
        if (k == "minValue")
            return ControlKey::minValue;
        if (k == "maxValue")
            return ControlKey::maxValue;
        if (k == "methodId")
            return ControlKey::methodId;
        return ControlKey::other;
    case 10:
        if (k == "fixedValue")
            return ControlKey::fixedValue;
        if (k == "coordinate")
            return ControlKey::coordinate;
        if (k == "alertPoint")
            return ControlKey::alertPoint;
        return ControlKey::other;
    case 11:
        if (k == "controlType")
            return ControlKey::controlType;
        if (k == "minMaxWidth")
            return ControlKey::minMaxWidth;
        return ControlKey::other;
    case 12:
        if (k == "objectNumber")
            return ControlKey::objectNumber;
        if (k == "minMaxHeight")
            return ControlKey::minMaxHeight;
        return ControlKey::other;
    default: return ControlKey::other;
    }
}

// Members that must be present (bit per key) for a control to be read.
constexpr uint32_t bit(ControlKey k)
{
    return 1u << static_cast<int>(k);
}
// Bits 1 to 10, together 2046. The members value and alertPoint are left out: a control without
// them keeps the defaults of RiveControl. Boards have no such mask, so any of their members may be
// missing.
constexpr uint32_t kRequiredControlKeys = bit(ControlKey::objectNumber) | bit(ControlKey::controlType) | bit(ControlKey::minValue) |
    bit(ControlKey::maxValue) | bit(ControlKey::fixedValue) | bit(ControlKey::methodId) | bit(ControlKey::name) |
    bit(ControlKey::minMaxWidth) | bit(ControlKey::minMaxHeight) | bit(ControlKey::coordinate);
constexpr uint32_t topBit(TopKey k)
{
    return 1u << static_cast<int>(k);
}
// Bits 1 to 4, so 2 + 4 + 8 + 16 = 30. A file without moduleDescription reaches 2 + 4 + 16 = 22,
// and finish refuses it.
constexpr uint32_t kRequiredTopKeys = topBit(TopKey::fileName) | topBit(TopKey::controlData) | topBit(TopKey::moduleDescription) |
    topBit(TopKey::guid);

// One scalar event of the parser.
struct Scalar {
    enum Kind { null, boolean, integer, unsignedInt, real, text } kind = null;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
    // Points at the parser's own string, to be used during the callback only. Converting to JSON
    // moves the text out, so that can be done once.
    std::string *s = nullptr;

    Json toJson() const
    {
        switch (kind) {
        case null: return Json();
        case boolean: return Json(b);
        case integer: return Json(i);
        case unsignedInt: return Json(u);
        case real: return Json(d);
        case text: return Json(std::move(*s));
        }
        return Json();
    }
    // An integer member read as int64 (JsonUtil::optInt's rule).
    bool toInt64(int64_t &out) const
    {
        if (kind == integer) {
            out = i;
            return true;
        }
        // The parser reports numbers without a minus sign as unsigned, so 5 arrives here and not
        // above; 9223372036854775808, one past INT64_MAX, is refused.
        if (kind == unsignedInt && u <= static_cast<uint64_t>(INT64_MAX)) {
            out = static_cast<int64_t>(u);
            return true;
        }
        return false;
    }
};

// The state follows the nesting: start, top, boards, board, then either assets or controls,
// control and reals, and back out again to done. The key callback notes which member comes next,
// and the value callbacks decide by it where the value goes and whether its type fits.
class PresetSax {
public:
    explicit PresetSax(ModulePresetReader::Pool::Data &pool) : m_pool(pool) {}

    // The parser's interface.
    bool null() { return scalar(Scalar{}); }
    bool boolean(bool v)
    {
        Scalar s;
        s.kind = Scalar::boolean;
        s.b = v;
        return scalar(s);
    }
    bool number_integer(int64_t v)
    {
        Scalar s;
        s.kind = Scalar::integer;
        s.i = v;
        return scalar(s);
    }
    bool number_unsigned(uint64_t v)
    {
        Scalar s;
        s.kind = Scalar::unsignedInt;
        s.u = v;
        return scalar(s);
    }
    // The text 1.0 arrives here but 1 does not, which is how members that require a real tell the
    // two apart.
    bool number_float(double v, const std::string &)
    {
        Scalar s;
        s.kind = Scalar::real;
        s.d = v;
        return scalar(s);
    }
    bool string(std::string &v)
    {
        Scalar s;
        s.kind = Scalar::text;
        s.s = &v;
        return scalar(s);
    }
    bool binary(Json::binary_t &) { return false; }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string &k);
    // Returning false makes sax_parse return false, so broken JSON ends the read without an
    // exception.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    std::optional<ModulePreset> finish();

private:
    enum class State { start, top, boards, board, assets, controls, control, reals, done };
    enum class Target { moduleDescription, guid, asset, objectNumber };

    bool scalar(const Scalar &v);
    bool open(bool object);
    bool close();

    bool topValue(const Scalar &v);
    bool boardValue(const Scalar &v);
    bool controlValue(const Scalar &v);
    bool endControl();

    // A member value kept as JSON until it ends.
    void beginCapture(Target target, Json *root)
    {
        // Nothing is stored yet: the next value event, scalar or opening bracket, sees the pending
        // flag and becomes the root.
        m_captureTarget = target;
        m_captureRoot = root;
        m_capturePending = true;
    }
    bool captureScalar(const Scalar &v);
    bool captureOpen(bool object);
    bool captureClose();
    Json &place(Json value);
    bool captured();

    ModulePresetReader::Pool::Data &m_pool;
    State m_state = State::start;
    ModulePreset m_preset;
    QString m_encodedName;
    uint32_t m_topSeen = 0;
    TopKey m_topKey = TopKey::other;
    Json m_moduleDescription;
    Json m_guid;

    RiveDatum m_board;
    uint32_t m_boardSeen = 0;
    BoardKey m_boardKey = BoardKey::other;

    RiveControl m_control;
    uint32_t m_controlSeen = 0;
    ControlKey m_controlKey = ControlKey::other;
    Json m_objectNumber;
    QList<double> *m_reals = nullptr;
    QList<double> m_realsRead;
    // The last type text converted, kept with its result below; equal text in a later control
    // reuses the result.
    std::string m_lastControlType;
    ControlType m_lastControlTypeValue = ControlType::knob;

    // Skipping an unknown member's value.
    bool m_skipPending = false;
    // Open brackets inside the skipped value. Zero means that nothing is being skipped, or that
    // the value's first event is still to come.
    int m_skipDepth = 0;

    // Capturing a member's value.
    bool m_capturePending = false;
    bool m_capturing = false;
    Target m_captureTarget = Target::asset;
    Json *m_captureRoot = nullptr;
    // The open objects and arrays of the captured value, outermost first; empty again when the
    // value is complete.
    std::vector<Json *> m_captureStack;
    // Where the next value of the innermost captured object goes, set by its key.
    Json *m_captureSlot = nullptr;
    Json m_asset;
};

bool PresetSax::scalar(const Scalar &v)
{
    // Skipping is tested before the state, since events inside a skipped value say nothing about
    // the member being read.
    if (m_skipDepth > 0)
        return true;
    if (m_skipPending) {
        m_skipPending = false;
        return true;
    }
    if (m_capturePending || m_capturing)
        return captureScalar(v);
    switch (m_state) {
    case State::top: return topValue(v);
    case State::board: return boardValue(v);
    case State::control: return controlValue(v);
    case State::reals:
        // An integer in a list ends the fast read: [1.0, 2] stops at the 2.
        if (v.kind != Scalar::real)
            return false;
        m_realsRead.append(v.d);
        return true;
    case State::assets: beginCapture(Target::asset, &m_asset); return captureScalar(v);
    default: return false;  // a board or a control that is no object, or a bare value
    }
}

bool PresetSax::open(bool object)
{
    // For an unknown member holding {"a": [1]} the depth goes 1, 2, 1, 0, and the events in
    // between are dropped.
    if (m_skipDepth > 0 || m_skipPending) {
        m_skipPending = false;
        ++m_skipDepth;
        return true;
    }
    if (m_capturePending || m_capturing)
        return captureOpen(object);
    switch (m_state) {
    case State::start:
        if (!object)
            return false;
        m_state = State::top;
        return true;
    case State::top:
        // The two captured members do not come this far, so the one bracket accepted at this level
        // opens the list of boards.
        if (m_topKey != TopKey::controlData || object)
            return false;
        m_state = State::boards;
        return true;
    case State::boards:
        if (!object)
            return false;
        // Members missing from this board keep the defaults set here, not the values of the board
        // before.
        m_board = RiveDatum();
        m_boardSeen = 0;
        m_state = State::board;
        return true;
    case State::board:
        if (object)
            return false;
        if (m_boardKey == BoardKey::assets) {
            m_state = State::assets;
            return true;
        }
        if (m_boardKey == BoardKey::riveControls) {
            // The board at the same position in an earlier file gives the size to reserve; a wrong
            // guess costs memory or a reallocation, not the result.
            const qsizetype position = m_preset.controlData.size();
            if (position < m_pool.controlCounts.size())
                m_board.riveControls.reserve(m_pool.controlCounts[position]);
            m_state = State::controls;
            return true;
        }
        return false;
    case State::assets: beginCapture(Target::asset, &m_asset); return captureOpen(object);
    case State::controls:
        if (!object)
            return false;
        m_control = RiveControl();
        m_controlSeen = 0;
        m_objectNumber = Json();
        m_state = State::control;
        return true;
    case State::control:
        if (object)
            return false;
        switch (m_controlKey) {
        case ControlKey::minMaxWidth: m_reals = &m_control.minMaxWidth; break;
        case ControlKey::minMaxHeight: m_reals = &m_control.minMaxHeight; break;
        case ControlKey::coordinate: m_reals = &m_control.coordinate; break;
        default: return false;
        }
        m_realsRead.clear();
        m_state = State::reals;
        return true;
    default: return false;
    }
}

bool PresetSax::close()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    if (m_capturing)
        return captureClose();
    switch (m_state) {
    case State::top: m_state = State::done; return true;
    case State::boards: m_state = State::top; return true;
    case State::board: {
        const qsizetype position = m_preset.controlData.size();
        const qsizetype count = m_board.riveControls.size();
        // With 40 reserved and 10 controls read, the limit is 10 + 5 + 4 = 19, so the spare room
        // is given back.
        if (m_board.riveControls.capacity() > count + count / 2 + 4)
            m_board.riveControls.squeeze();  // another model than the file before
        if (position < m_pool.controlCounts.size())
            m_pool.controlCounts[position] = count;
        else
            m_pool.controlCounts.append(count);
        m_preset.controlData.append(std::move(m_board));
        m_state = State::boards;
        return true;
    }
    case State::assets:
    case State::controls: m_state = State::board; return true;
    case State::control:
        if (!endControl())
            return false;
        m_state = State::controls;
        return true;
    case State::reals:
        *m_reals = m_pool.list(m_realsRead);
        m_state = State::control;
        return true;
    default: return false;
    }
}

bool PresetSax::key(std::string &k)
{
    if (m_skipDepth > 0)
        return true;
    if (m_capturing) {
        // A key comes only inside an object, so the top of the stack is one. Indexing creates the
        // member, or finds it again when the key is repeated, in which case the later value
        // replaces the earlier.
        Json *top = m_captureStack.back();
        m_captureSlot = &(*top)[k];
        return true;
    }
    switch (m_state) {
    case State::top: {
        m_topKey = topKey(k);
        if (m_topKey == TopKey::other) {
            m_skipPending = true;
            return true;
        }
        const uint32_t b = topBit(m_topKey);
        if (m_topSeen & b)
            return false;
        // The bit tells that the key was there, not that its value was good; the type is checked
        // with the value.
        m_topSeen |= b;
        // These two are captured whatever their type; finish checks that they are objects.
        if (m_topKey == TopKey::moduleDescription)
            beginCapture(Target::moduleDescription, &m_moduleDescription);
        else if (m_topKey == TopKey::guid)
            beginCapture(Target::guid, &m_guid);
        return true;
    }
    case State::board: {
        m_boardKey = boardKey(k);
        if (m_boardKey == BoardKey::other) {
            m_skipPending = true;
            return true;
        }
        const uint32_t b = 1u << static_cast<int>(m_boardKey);
        if (m_boardSeen & b)
            return false;
        m_boardSeen |= b;
        return true;
    }
    case State::control: {
        m_controlKey = controlKey(k);
        if (m_controlKey == ControlKey::other) {
            m_skipPending = true;
            return true;
        }
        const uint32_t b = bit(m_controlKey);
        if (m_controlSeen & b)
            return false;
        m_controlSeen |= b;
        if (m_controlKey == ControlKey::objectNumber)
            beginCapture(Target::objectNumber, &m_objectNumber);
        return true;
    }
    default: return false;
    }
}

bool PresetSax::topValue(const Scalar &v)
{
    // Also reached when controlData is given as a scalar, which is refused even if it is null.
    if (m_topKey != TopKey::fileName || v.kind != Scalar::text)
        return false;
    m_encodedName = QString::fromStdString(*v.s);  // one per file: not pooled
    return true;
}

bool PresetSax::boardValue(const Scalar &v)
{
    // Null is accepted for every member here and leaves the default that the new RiveDatum came
    // with, as if the key were missing.
    switch (m_boardKey) {
    case BoardKey::riveWidth:
    case BoardKey::riveHeight:
        if (v.kind == Scalar::null)
            return true;
        if (v.kind != Scalar::real)
            return false;
        (m_boardKey == BoardKey::riveWidth ? m_board.riveWidth : m_board.riveHeight) = v.d;
        return true;
    case BoardKey::riveArtboard:
    case BoardKey::moduleInfo:
    case BoardKey::label: {
        if (v.kind == Scalar::null)
            return true;
        if (v.kind != Scalar::text)
            return false;
        QString &field = m_boardKey == BoardKey::riveArtboard ? m_board.riveArtboard
            : m_boardKey == BoardKey::moduleInfo              ? m_board.moduleInfo
                                                              : m_board.label;
        field = m_pool.text(*v.s);
        return true;
    }
    case BoardKey::initiallyLoaded:
        if (v.kind == Scalar::null)
            return true;
        if (v.kind != Scalar::boolean)
            return false;
        m_board.initiallyLoaded = v.b;
        return true;
    case BoardKey::index: {
        if (v.kind == Scalar::null)
            return true;
        int64_t i = 0;
        if (!v.toInt64(i))
            return false;
        m_board.index = static_cast<int>(i);
        return true;
    }
    case BoardKey::assets:
    case BoardKey::riveControls: return v.kind == Scalar::null;  // null stands for no list
    case BoardKey::other: break;
    }
    return false;
}

bool PresetSax::controlValue(const Scalar &v)
{
    switch (m_controlKey) {
    case ControlKey::controlType:
        if (v.kind != Scalar::text)
            return false;
        if (*v.s != m_lastControlType) {
            try {
                m_lastControlTypeValue = ControlTypes::fromJson(QString::fromStdString(*v.s));
            } catch (const std::exception &) {
                m_lastControlType.clear();
                return false;
            }
            m_lastControlType = *v.s;
        }
        m_control.controlType = m_lastControlTypeValue;
        return true;
    case ControlKey::minValue:
    case ControlKey::maxValue: {
        int64_t i = 0;
        if (!v.toInt64(i))
            return false;
        (m_controlKey == ControlKey::minValue ? m_control.minValue : m_control.maxValue) = static_cast<int>(i);
        return true;
    }
    case ControlKey::fixedValue:
        if (v.kind != Scalar::real)
            return false;
        m_control.fixedValue = v.d;
        return true;
    case ControlKey::methodId:
    case ControlKey::name:
        if (v.kind != Scalar::text)
            return false;
        (m_controlKey == ControlKey::name ? m_control.name : m_control.methodId) = m_pool.text(*v.s);
        return true;
    case ControlKey::value:
    case ControlKey::alertPoint:
        if (v.kind == Scalar::null) {
            // null reads as absent: the default stays
            return true;
        }
        if (v.kind != Scalar::real)
            return false;
        (m_controlKey == ControlKey::value ? m_control.value : m_control.alertPoint) = v.d;
        return true;
    default: return false;  // lists given as no list, or null for a required member
    }
}

bool PresetSax::endControl()
{
    // All ten required bits must be set; the mask drops value and alertPoint, so their presence
    // makes no difference.
    if ((m_controlSeen & kRequiredControlKeys) != kRequiredControlKeys)
        return false;
    // A throw from fromJson becomes a refusal, so that read ends with nullopt and the caller goes
    // on to the tree read.
    try {
        m_control.objectNumber = ObjectNumber::fromJson(m_objectNumber).left;
    } catch (const std::exception &) {
        return false;
    }
    m_board.riveControls.append(std::move(m_control));
    return true;
}

// Stores a value where the capture now stands and returns it in its final place: the root when the
// stack is empty, the end of the innermost array, or the slot named by the last key. A push may
// move earlier elements of the array, but those are closed and no longer on the stack, so the
// pointers held there stay good.
Json &PresetSax::place(Json value)
{
    if (m_captureStack.empty()) {
        *m_captureRoot = std::move(value);
        return *m_captureRoot;
    }
    Json *top = m_captureStack.back();
    if (top->is_array()) {
        top->push_back(std::move(value));
        return top->back();
    }
    *m_captureSlot = std::move(value);
    return *m_captureSlot;
}

bool PresetSax::captureScalar(const Scalar &v)
{
    m_capturePending = false;
    place(v.toJson());
    return m_captureStack.empty() ? captured() : true;
}

// Take a guid of the form {"a": [1, 2]}: the object becomes the root and goes on the stack, the
// array goes into the slot of a and on the stack, 1 and 2 are pushed to the array, and the two
// closing brackets empty the stack, which ends the capture.
bool PresetSax::captureOpen(bool object)
{
    m_capturePending = false;
    m_capturing = true;
    Json &j = place(object ? Json::object() : Json::array());
    m_captureStack.push_back(&j);
    return true;
}

bool PresetSax::captureClose()
{
    m_captureStack.pop_back();
    return m_captureStack.empty() ? captured() : true;
}

bool PresetSax::captured()
{
    m_capturing = false;
    if (m_captureTarget != Target::asset)
        return true;  // checked where the member is used
    try {
        // Converted at once, because the next entry overwrites m_asset.
        m_board.assets.append(RiveControlInformation::fromJson(m_asset, false));
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

std::optional<ModulePreset> PresetSax::finish()
{
    if (m_state != State::done || (m_topSeen & kRequiredTopKeys) != kRequiredTopKeys)
        return std::nullopt;
    if (!m_moduleDescription.is_object() || !m_guid.is_object())
        return std::nullopt;
    try {
        // The name's own JSON text: mostly a plain quoted name.
        const QString &e = m_encodedName;
        // The text "Lead" has six characters, quotes included, and gives the middle four. A
        // backslash or an inner quote needs the parser, and so does a character below 0x20, which
        // JSON does not allow bare in a string.
        bool plain = e.size() >= 2 && e.front() == QLatin1Char('"') && e.back() == QLatin1Char('"');
        for (qsizetype i = 1; plain && i + 1 < e.size(); ++i) {
            const QChar c = e[i];
            plain = c != QLatin1Char('"') && c != QLatin1Char('\\') && c.unicode() >= 0x20;
        }
        if (plain) {
            m_preset.fileName = e.mid(1, e.size() - 2);
        } else {
            const Json name = JsonUtil::parse(e.toUtf8());
            if (!name.is_string())
                return std::nullopt;
            m_preset.fileName = JsonUtil::toQString(name);
        }
        m_preset.moduleDescription = ModelDescription::fromJson(m_moduleDescription);
        m_preset.guid = GUID::fromJson(m_guid);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // Moves the preset out, so finish is good for one call per reader.
    return std::move(m_preset);
}

}  // namespace

namespace ModulePresetReader {

std::optional<ModulePreset> read(const QByteArray &bytes, Pool *pool)
{
    // The tree read names a document nested too deep.
    if (!JsonUtil::withinDepth(bytes))
        return std::nullopt;
    // Declared before sax, which keeps a reference to the pool's data. A pool made here can go
    // when the read ends, as the preset's texts and lists share their data by count.
    std::optional<Pool> own;
    if (!pool)
        pool = &own.emplace();
    PresetSax sax(*pool->d);
    // False both for broken JSON and for a callback that refused; the two are not told apart here.
    if (!Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &sax))
        return std::nullopt;
    return sax.finish();
}

}  // namespace ModulePresetReader
