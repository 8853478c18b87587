/*
 * Checks how the reader turns .riv bytes into artboards, components, animations and state
 * machines, and what it refuses or drops. Damaged files are byte strings written by hand,
 * well-formed ones come from Builder and Writer, and tests on sample files skip themselves when
 * those are absent. Broken bytes or objects out of order make File::decode return nothing and give
 * a reason, whereas a bad reference in readable data, such as a missing parent or input, loses
 * only the object or condition concerned. Components are addressed by position, so several tests
 * check that a dropped object still occupies its place.
 */
#include <gtest/gtest.h>

#include "riv/riv_file.h"
#include "riv/riv_writer.h"
#include "riv_test_support.h"

using namespace morvi::riv;

namespace {

// The length is passed because the bytes contain zeros; from a plain C string QByteArray would
// stop at the first one. Objects follow the header directly, so the body is appended with nothing
// between.
QByteArray header(QByteArray body = {})
{
    // RIVE 7.0, file id 0, empty table of contents.
    return QByteArray("RIVE\x07\x00\x00\x00", 8) + body;
}

// Each object is a type key followed by its properties, and a zero ends the list; here both lists
// are empty. Other tests append further objects to this body.
QByteArray minimalBody()
{
    // Backboard, then an artboard with no properties.
    return QByteArray("\x17\x00\x01\x00", 4);
}

// Flattens a layer into integers so that the order and kind of its states can be compared in one
// go. An animation state becomes 100 plus its animation id, so 103 plays animation 3; other kinds
// keep their enum value, which has to stay below 100 for the two not to mix.
std::vector<int> stateKinds(const LayerDef &layer)
{
    std::vector<int> kinds;
    for (const StateDef &s : layer.states)
        kinds.push_back(s.kind == StateKind::Animation ? 100 + static_cast<int>(s.animationId) : static_cast<int>(s.kind));
    return kinds;
}

constexpr int kAny = static_cast<int>(StateKind::Any);
constexpr int kEntry = static_cast<int>(StateKind::Entry);
constexpr int kExit = static_cast<int>(StateKind::Exit);

}  // namespace

TEST(RivReader, MinimalFileHasOneArtboard)
{
    QString reason;
    auto file = File::decode(header(minimalBody()), &reason);
    ASSERT_TRUE(file) << reason.toStdString();
    EXPECT_EQ(file->majorVersion(), 7);
    ASSERT_EQ(file->artboards().size(), 1u);
    // The artboard carries neither width nor height, so both read as 0.
    EXPECT_EQ(file->artboardSize(file->artboards()[0]), QSizeF(0, 0));
}

// A case passes only if no file comes back and the reason contains the expected words, so a file
// refused for some other cause is caught too.
TEST(RivReader, RefusesBadBytesWithAReason)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
    // Ten bytes with the continuation bit set and one to finish make eleven. At seven bits a byte,
    // ten are already enough for 64 bits.
    const QByteArray tenByteVaruint("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 11);
    // The overlong string announces 65535 bytes and supplies two. Its literal is split before ab
    // because a hex escape takes in all the hex digits that follow it. In the other cases, 0xf0
    // 0x7f is 112 + 127 x 128 = 16368, and 0x80 0x80 0x04 is 4 x 16384 = 65536, the first value
    // above 16 bits.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "too short"},
        {"wrong fingerprint", QByteArray("RIVX\x07\x00\x00\x00", 8), "fingerprint"},
        {"major 6", QByteArray("RIVE\x06\x00\x00\x00", 8), "unsupported version 6"},
        {"major 8", QByteArray("RIVE\x08\x00\x00\x00", 8), "unsupported version 8"},
        {"header cut in the file id", QByteArray("RIVE\x07\x00\x80", 7), "truncated header"},
        {"toc keys never end", QByteArray("RIVE\x07\x00\x00\x90\x01", 9), "table of contents"},
        {"toc word missing", QByteArray("RIVE\x07\x00\x00\x90\x01\x00\x00\x00", 12), "table of contents"},
        {"object never ends", header(QByteArray("\x17\x00\x01\x04", 4)), "truncated"},
        {"string longer than the file",
         header(QByteArray("\x17\x00\x01\x04\xff\xff\x03"
                           "ab",
                           9)),
         "truncated value"},
        {"float cut short", header(QByteArray("\x17\x00\x01\x07\x00\x00", 6)), "truncated value"},
        {"unknown property key", header(QByteArray("\x17\x00\x01\xf0\x7f\x00\x00", 7)), "unknown property key 16368"},
        {"varuint of eleven bytes", header(QByteArray("\x17\x00", 2) + tenByteVaruint), "truncated object"},
        {"type key above 16 bits", header(QByteArray("\x17\x00\x80\x80\x04\x00", 6)), "bad type key"},
        {"no artboard", header(QByteArray("\x17\x00", 2)), "no artboard"},
        {"artboard before backboard", header(QByteArray("\x01\x00", 2)), "before the backboard"},
        {"keyed property outside an animation", header(minimalBody() + QByteArray("\x1a\x00", 2)), "keyed property"},
    };
    for (const Case &c : cases) {
        QString reason;
        EXPECT_FALSE(File::decode(c.bytes, &reason)) << c.what;
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << c.what << ": " << reason.toStdString();
    }
}

TEST(RivReader, DecodesBase64AndRefusesOtherText)
{
    EXPECT_TRUE(File::decodeBase64(header(minimalBody()).toBase64()));
    QString reason;
    EXPECT_FALSE(File::decodeBase64("not base64 at all!", &reason));
    EXPECT_FALSE(reason.isEmpty());
    // This is valid base64, but it decodes to four bytes, too few for a header, so the decoded
    // bytes must go through the usual checks.
    EXPECT_FALSE(File::decodeBase64(QByteArray("RIVE").toBase64(), &reason));
}

TEST(RivReader, RoundTripsEverythingTheWriterWrites)
{
    Builder b(4242);
    b.artboard("Main", 120, 80, 0.5, 0.25);
    b.solidColor(b.fill(0), 0xff102030);
    const int node = b.node(0, 10.5f, -3.25f, 0.5, "pivot");
    const int shape = b.shape(node, 1, 2, "shape");
    b.rectangle(shape, 30, 20, 4);
    b.ellipse(shape, 12, 14);
    const int path = b.pointsPath(shape, true);
    b.straightVertex(path, 0, 0, 2);
    b.cubicVertex(path, QPointF(10, 0), QPointF(8, -2), QPointF(12, 2));
    const int stroke = b.stroke(shape, 3, 1, 2);
    const int grad = b.linearGradient(stroke, QPointF(0, 0), QPointF(10, 0));
    b.gradientStop(grad, 0xffff0000, 0);
    b.gradientStop(grad, 0xff0000ff, 1);
    b.trimPath(stroke, 0.1, 0.9, 0.2, 2);
    // The easing is made before the animation so that its id can be passed to keyFrame; the same
    // id is expected back as interpolatorId.
    const int ease = b.cubicEase(0.4, 0, 0.6, 1);
    b.animation("spin", 30, 60, LoopMode::PingPong);
    b.keyed(node, Key::Rotation);
    b.keyFrame(0, 0);
    b.keyFrame(30, 3.14159, 2, ease);
    b.stateMachine("sm");
    const int level = b.numberInput("level", 12.5);
    const int on = b.boolInput("on", true);
    const int go = b.triggerInput("go");
    // States are numbered in the order they are added: entry 0, exit 1, any 2, animation 3, blend
    // 4. A transition belongs to the state written before it and names its target by number, so
    // transition(3, 150) leads from entry to the animation state.
    b.layer("layer");
    b.entryState();
    b.transition(3, 150);
    b.exitState();
    b.anyState();
    b.animationState(0, 2);
    // The three conditions that follow attach to this transition, so they must be written before
    // the next state.
    b.transition(4, 0, TransitionFlag::EnableExitTime | TransitionFlag::ExitTimeIsPercentage, 50);
    b.numberCondition(level, 3, 7);
    b.boolCondition(on, false);
    b.triggerCondition(go);
    b.blendState1D(level);
    b.blendAnimation(0, 0);
    b.blendAnimation(0, 100);
    // This has to stay the last property of the last object, because the expected list below drops
    // exactly that one.
    b.last().setRaw(4000, Wire::Float, 1.5);  // a key no reader knows, declared in the ToC

    QString reason;
    auto file = File::decode(b.bytes(), &reason);
    ASSERT_TRUE(file) << reason.toStdString();
    EXPECT_EQ(file->fileId(), 4242u);

    // Every object and property comes back, except the one the reader cannot know.
    std::vector<Object> expected = b.writer().objects();
    expected.back().props.pop_back();
    for (Object &o : expected)
        for (Prop &p : o.props) {
            // The writer's list can hold XArtboard where the reader reports X, so the expected
            // keys are brought to the reader's form before comparing.
            if (p.key == Key::XArtboard)
                p.key = Key::X;
        }
    EXPECT_EQ(file->objects(), expected);

    const ArtboardDef &ab = file->artboards().at(0);
    EXPECT_EQ(ab.name, "Main");
    EXPECT_EQ(file->artboardSize(ab), QSizeF(120, 80));
    // The ids returned by Builder are the component indices that the artboard's tables use, so
    // they can index parent directly.
    EXPECT_EQ(ab.parent[static_cast<std::size_t>(shape)], node);
    EXPECT_EQ(ab.defaultStateMachine(file->objects()), 0);
    ASSERT_EQ(ab.animations.size(), 1u);
    const LinearAnimationDef &anim = ab.animations[0];
    EXPECT_EQ(anim.loop, LoopMode::PingPong);
    // 60 frames at 30 a second last 2 seconds, and the keyframe on frame 30 falls at 1.
    EXPECT_DOUBLE_EQ(anim.endSeconds(), 2.0);
    ASSERT_EQ(anim.objects.size(), 1u);
    ASSERT_EQ(anim.objects[0].properties.size(), 1u);
    const auto &frames = anim.objects[0].properties[0].frames;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_DOUBLE_EQ(frames[1].seconds, 1.0);
    EXPECT_EQ(frames[1].interpolatorId, ease);

    const StateMachineDef &sm = ab.stateMachines.at(0);
    ASSERT_EQ(sm.inputs.size(), 3u);
    EXPECT_EQ(sm.inputs[0].kind, InputKind::Number);
    EXPECT_DOUBLE_EQ(sm.inputs[0].number, 12.5);
    EXPECT_TRUE(sm.inputs[1].boolean);
    EXPECT_EQ(sm.inputs[2].kind, InputKind::Trigger);
    const LayerDef &layer = sm.layers.at(0);
    EXPECT_TRUE(layer.valid());
    // The 100 is the animation state playing animation 0.
    EXPECT_EQ(stateKinds(layer), (std::vector<int>{kEntry, kExit, kAny, 100, static_cast<int>(StateKind::Blend1D)}));
    const TransitionDef &t = layer.states[3].transitions.at(0);
    EXPECT_EQ(t.conditions.size(), 3u);
    EXPECT_DOUBLE_EQ(t.exitTime, 50);
    EXPECT_EQ(layer.states[4].blend.size(), 2u);
}

// ParentId is a slot number, so one miscounted object would shift the references after it. Had
// type 447 taken a slot, parent 3 would no longer be the shape. Type 12345 does take one, 5, which
// puts the fill at 6 and the total at 7.
TEST(RivReader, UnknownTypesKeepTheirSlotsAndOthersTakeNone)
{
    // Slots: 0 artboard, 1 abstract type 9 (null), 2 layout style (kept, unused),
    // then a data bind context that takes no slot, then the shape at 3.
    Writer w;
    w.object(Type::Backboard);
    w.object(Type::Artboard).set(Key::Width, 10).set(Key::Height, 10);
    w.object(9);
    w.object(420).set(Key::ParentId, 0);
    w.object(447);
    w.object(Type::Shape).set(Key::ParentId, 0);
    w.object(Type::Rectangle).set(Key::ParentId, 3);
    w.object(12345);  // not in the tables at all
    w.object(Type::Fill).set(Key::ParentId, 3);
    auto file = File::decode(w.bytes());
    ASSERT_TRUE(file);
    const ArtboardDef &ab = file->artboards()[0];
    ASSERT_EQ(ab.components.size(), 7u);
    EXPECT_EQ(ab.components[1], -1);
    EXPECT_EQ(file->component(ab, 3)->type, Type::Shape);
    EXPECT_EQ(file->component(ab, 4)->type, Type::Rectangle);
    EXPECT_EQ(ab.parent[4], 3);
    EXPECT_EQ(ab.components[5], -1);
    EXPECT_EQ(ab.parent[6], 3);
}

TEST(RivReader, TableOfContentsStepsOverKeysItDeclares)
{
    // Five unknown keys of all four codes, so the codes span two ToC words.
    Writer w;
    w.object(Type::Backboard);
    w.object(Type::Artboard).set(Key::Width, 10);
    w.setRaw(5001, Wire::UInt, 300).setRaw(5002, Wire::String, 0, "skip me");
    w.setRaw(5003, Wire::Float, 2.5).setRaw(5004, Wire::Color, 0x11223344).setRaw(5005, Wire::UInt, 7);
    // Height comes after the unknown values, so it reads as 20 only if each of them was skipped by
    // its exact length.
    w.set(Key::Height, 20);
    auto file = File::decode(w.bytes());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->artboardSize(file->artboards()[0]), QSizeF(10, 20));
    // Object 1 is the artboard. Width and height are kept, and the five skipped values leave no
    // trace in it.
    EXPECT_EQ(file->objects()[1].props.size(), 2u);
}

// A dropped object leaves -1 in its slot, so the ids of the objects after it still hold.
TEST(RivReader, DropsOrphansCyclesAndChildrenOfNonContainers)
{
    Writer w;
    w.object(Type::Backboard);
    w.object(Type::Artboard);
    w.object(Type::Node).set(Key::ParentId, 2);  // 1: its own parent
    // Objects 2 and 3 point at each other and never lead up to the artboard, so both are dropped.
    w.object(Type::Node).set(Key::ParentId, 3);  // 2: cycle with 3
    w.object(Type::Node).set(Key::ParentId, 2);  // 3
    w.object(Type::SolidColor).set(Key::ParentId, 0);  // 4: fine
    w.object(Type::Node).set(Key::ParentId, 4);  // 5: parent is no container
    w.object(Type::Node).set(Key::ParentId, 99);  // 6: out of range
    // The parent is written after its child, so a parent that has not been read yet must not count
    // as missing.
    w.object(Type::Node).set(Key::ParentId, 8);  // 7: forward parent, fine
    w.object(Type::Node).set(Key::ParentId, 0);  // 8
    auto file = File::decode(w.bytes());
    ASSERT_TRUE(file);
    const ArtboardDef &ab = file->artboards()[0];
    const std::vector<int> kept = {1, -1, -1, -1, 1, -1, -1, 1, 1};
    // Starts at 1, since slot 0 is the artboard itself.
    for (std::size_t i = 1; i < kept.size(); ++i)
        EXPECT_EQ(ab.components[i] >= 0, kept[i] == 1) << "component " << i;
    EXPECT_EQ(ab.parent[7], 8);
    // Parents come before children in the update order.
    const auto &order = ab.topoOrder;
    // If 8 were missing, find would return the end and the strict comparison would fail.
    EXPECT_LT(std::find(order.begin(), order.end(), 8), std::find(order.begin(), order.end(), 7));
}

// A condition that names an unusable input is left out while its transition stays. Inputs are
// named by index: n is 0, and 5 is past the end of the list.
TEST(RivReader, ConditionsOnMissingOrWrongInputsAreDropped)
{
    Builder b;
    b.artboard("a", 10, 10);
    b.stateMachine("sm");
    const int n = b.numberInput("n");
    b.layer("l");
    b.entryState();
    b.transition(0);
    b.boolCondition(n, true);  // wrong kind
    b.numberCondition(5, 0, 1);  // no such input
    b.numberCondition(n, 0, 1);  // fine
    auto file = File::decode(b.bytes());
    ASSERT_TRUE(file);
    const auto &conditions = file->artboards()[0].stateMachines[0].layers[0].states[0].transitions[0].conditions;
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0].kind, ConditionKind::Number);
}

TEST(RivReader, SamplesLoadWithTheirArtboardsAndInputs)
{
    struct Sample {
        const char *file;
        std::uint64_t id;
        const char *artboard;
        QSizeF size;
        QStringList animations;
        const char *machine;
        std::vector<std::pair<const char *, InputKind>> inputs;
        // The first layer in the form stateKinds returns, in file order. An empty list means that
        // the states are not compared.
        std::vector<int> states;
        // -1 stands for no default. The stroke sample has a state machine and still expects -1, so
        // the first machine must not be chosen in its place.
        int defaultMachine;
    };
    // The sizes are whole multiples of 1/256, which floating point holds exactly, so they can be
    // compared for equality. Animation ids follow the order of the names: in the first sample 103
    // is Volume_0.
    const std::vector<Sample> samples = {
        {"volume_bars.riv",
         562750,
         "Bars",
         QSizeF(96.703125, 47.20703125),
         {"Volume_3", "Volume_2", "Volume_1", "Volume_0", "Example"},
         "Volume",
         {{"Volume", InputKind::Number}},
         {kAny, 100, kExit, 103, 102, 101, kEntry},
         0},
        {"radio_button_example.riv",
         562749,
         "New Artboard",
         QSizeF(40.20703125, 40.20703125),
         {"on", "of", "Example"},
         "State Machine 1",
         {{"Pressed", InputKind::Bool}},
         {101, kAny, kExit, kEntry, 100},
         0},
        {"stroke_name_test.riv",
         2354,
         "New Artboard",
         QSizeF(500, 500),
         {"Clockwise", "Corner", "Grow"},
         "Beats",
         {{"Next", InputKind::Trigger}, {"Prev", InputKind::Trigger}},
         {},
         -1},
    };
    for (const Sample &s : samples) {
        const QByteArray bytes = readRivSample(QString::fromLatin1(s.file));
        if (bytes.isEmpty()) {
            GTEST_SKIP() << "sample files not present";
        }
        QString reason;
        auto file = File::decode(bytes, &reason);
        ASSERT_TRUE(file) << s.file << ": " << reason.toStdString();
        EXPECT_EQ(file->fileId(), s.id) << s.file;
        ASSERT_EQ(file->artboards().size(), 1u) << s.file;
        const ArtboardDef &ab = file->artboards()[0];
        EXPECT_EQ(ab.name, QString::fromLatin1(s.artboard)) << s.file;
        EXPECT_EQ(file->artboardSize(ab), s.size) << s.file;
        QStringList names;
        for (const auto &a : ab.animations)
            names << a.name;
        EXPECT_EQ(names, s.animations) << s.file;
        ASSERT_EQ(ab.stateMachines.size(), 1u) << s.file;
        EXPECT_EQ(ab.stateMachines[0].name, QString::fromLatin1(s.machine)) << s.file;
        EXPECT_EQ(ab.defaultStateMachine(file->objects()), s.defaultMachine) << s.file;
        const auto &inputs = ab.stateMachines[0].inputs;
        ASSERT_EQ(inputs.size(), s.inputs.size()) << s.file;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(inputs[i].name, QString::fromLatin1(s.inputs[i].first)) << s.file;
            EXPECT_EQ(inputs[i].kind, s.inputs[i].second) << s.file;
        }
        if (!s.states.empty()) {
            EXPECT_EQ(stateKinds(ab.stateMachines[0].layers.at(0)), s.states) << s.file;
        }
        // Every keyed object names a component that exists.
        for (const auto &a : ab.animations) {
            for (const auto &ko : a.objects) {
                // An id that leads to no object gives null here, so a keyed object aimed at a
                // dropped component fails the test.
                EXPECT_TRUE(file->component(ab, static_cast<int>(ko.objectId))) << s.file;
            }
        }
    }
}

TEST(RivReader, SampleDefaultsApplyToAbsentProperties)
{
    const QByteArray bytes = readRivSample("stroke_name_test.riv");
    if (bytes.isEmpty())
        GTEST_SKIP() << "sample files not present";
    auto file = File::decode(bytes);
    ASSERT_TRUE(file);
    const ArtboardDef &ab = file->artboards()[0];
    // The grey fill's SolidColor writes no colour: the default applies.
    bool found = false;
    for (std::size_t i = 0; i < ab.components.size(); ++i) {
        const Object *o = file->component(ab, static_cast<int>(i));
        // Empty slots give null and are passed over. has tells whether the file wrote the
        // property, while num falls back to the default when it did not.
        if (o && o->type == Type::SolidColor && !o->has(Key::ColorValue)) {
            EXPECT_EQ(static_cast<std::uint32_t>(o->num(Key::ColorValue)), 0xFF747474u);
            found = true;
        }
    }
    // Without this the test would also pass if the loop met no such colour.
    EXPECT_TRUE(found);
}

TEST(RivReader, UnknownObjectInALayerBecomesAnEmptyStateThatOwnsWhatFollows)
{
    Builder b;
    b.artboard("a", 10, 10);
    b.stateMachine("sm");
    b.layer("l");
    b.entryState();
    b.transition(2);
    // These become states 1 to 40, so the any state added at the end is number 41 and the layer
    // has 42 in all.
    for (int i = 0; i < 40; ++i)  // enough to make the state list grow and move
        b.last().object(9);
    // Belongs to state 40, the last of the unknown objects. The entry state must keep its single
    // transition, which shows that an unknown object really ends the state before it.
    b.transition(0);
    b.anyState();
    auto file = File::decode(b.bytes());
    ASSERT_TRUE(file);
    const LayerDef &layer = file->artboards()[0].stateMachines[0].layers[0];
    ASSERT_EQ(layer.states.size(), 42u);
    EXPECT_EQ(layer.states[0].transitions.size(), 1u);
    EXPECT_EQ(layer.states[40].kind, StateKind::Empty);
    EXPECT_EQ(layer.states[40].transitions.size(), 1u);
    EXPECT_EQ(layer.any, 41);
}
