/*
 * Checks riv animation and state machine playback on files built in memory, and at the end on
 * sample files if they are there. Controls come from fixture(), which goes through the faceplate
 * writer, while key frames and state graphs are put together with Builder. The decoded file is
 * played either through a Rig or bare instances, whose component values are read, or through a
 * Scene, whose pixels and inputs are checked. The usual order is to set an input, call advance(0)
 * so that a transition can start, and then advance by a time to play it.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "riv/riv_scene.h"
#include "riv/riv_state_machine.h"
#include "riv/riv_writer.h"
#include "riv_test_support.h"

using namespace morvi::riv;

namespace {

constexpr double kPi = std::numbers::pi;
// The knob pointer turns from -kSweep at 0 to +kSweep at 100, so a value v stands at (v / 50 - 1)
// * kSweep: 25 gives -67.5 degrees and 50 points straight up.
constexpr double kSweep = 135.0 * kPi / 180.0;
// Expected colours of unlit and lit parts; they have to agree with what writeFaceplates() puts
// into the file.
constexpr QRgb kOff = 0xff3a3a3a;
constexpr QRgb kOn = 0xff20c040;
constexpr QRgb kBackground = 0xff202020;

// The result is an index into ab.components, as ArtboardInstance::value() takes it, or -1 if no
// component has the name. Slots without an object are passed over, and the first match wins.
int componentNamed(const File &file, const ArtboardDef &ab, const QString &name)
{
    for (std::size_t i = 0; i < ab.components.size(); ++i) {
        const Object *o = file.component(ab, static_cast<int>(i));
        if (o && QString::fromStdString(o->text(Key::Name)) == name)
            return static_cast<int>(i);
    }
    return -1;
}

// One 100 x 100 artboard per control, named after the control.
QByteArray fixture(ControlLayout::Kind kind, double transitionMs, double initial = 0)
{
    ControlLayout c;
    c.kind = kind;
    c.input = QStringLiteral("Ctl");
    // The box is centred on (50, 50) and spans 10 to 90 both ways; the pixel tests rely on these
    // numbers.
    c.box = QRectF(10, 10, 80, 80);
    c.transitionMs = transitionMs;
    c.initial = initial;
    FaceplateLayout face;
    face.artboard = QStringLiteral("Face");
    face.size = QSizeF(100, 100);
    face.controls = {c};
    return writeFaceplates({face});
}

// A decoded control with its state machine, for reading component values without drawing. The
// members build on the ones above them, and destruction in reverse order takes the machine down
// before the artboard it works on.
struct Rig {
    std::shared_ptr<const File> file;
    std::unique_ptr<ArtboardInstance> artboard;
    std::unique_ptr<StateMachineInstance> machine;

    explicit Rig(const QByteArray &bytes)
    {
        file = File::decode(bytes);
        EXPECT_TRUE(file);
        artboard = ArtboardInstance::create(file);
        const ArtboardDef &def = artboard->def();
        const int sm = def.defaultStateMachine(file->objects());
        EXPECT_GE(sm, 0);
        machine = std::make_unique<StateMachineInstance>(*artboard, def.stateMachines[static_cast<std::size_t>(sm)]);
        // Moves on from the entry state, so that the values are those of the control's starting
        // pose.
        machine->advance(0);
    }
    double valueOf(const QString &component, std::uint16_t key) const
    {
        return artboard->value(componentNamed(*file, artboard->def(), component), key);
    }
};

QImage draw(Scene &scene)
{
    // The same size as the fixture's artboard, so Contain does not scale and a pixel position
    // equals an artboard position.
    QImage img(100, 100, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    scene.draw(p, QRectF(0, 0, 100, 100), Fit::Contain);
    return img;
}

// The pixel 30 units out from the knob centre in the pointer's direction.
QRgb alongPointer(const QImage &img, double rotation)
{
    // Rotation 0 points up and grows clockwise, with y running down: 0 gives (50, 20) and +135
    // degrees gives about (71, 71).
    const double x = 50 + 30 * std::sin(rotation), y = 50 - 30 * std::cos(rotation);
    return img.pixel(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// One node keyed 0 -> 100 over one second, with the interpolation asked for.
QByteArray ramp(int interpolation, LoopMode loop = LoopMode::OneShot, bool withEase = false)
{
    Builder b;
    b.artboard("A", 10, 10);
    // The first object after the artboard, so it is component 1, the index the tests use. Adding
    // the ease after it keeps that number.
    const int node = b.node(0, 0, 0, 0, "n");
    const int ease = withEase ? b.cubicEase(0.42, 0, 0.58, 1) : -1;
    // 60 frames at 60 per second make the ramp one second long, so a time in seconds is also the
    // fraction played.
    b.animation("ramp", 60, 60, loop);
    // Key frames go to the property keyed last, so the order of these calls matters.
    b.keyed(node, Key::X);
    b.keyFrame(0, 0, interpolation, ease);
    b.keyFrame(60, 100, interpolation, ease);
    b.keyed(node, Key::Y);  // a colour-free second property, keyed at one time only
    b.keyFrame(30, 7);
    return b.bytes();
}

}  // namespace

TEST(RivAnimation, InterpolationKinds)
{
    struct Case {
        const char *what;
        int interpolation;
        bool ease;
        double at;
        double expected;
    };
    // The interpolation numbers are 0 for hold, 1 for linear and 2 for cubic. Hold keeps 0 until
    // the second key is reached; times outside the keys take the value of the nearest one.
    const std::vector<Case> cases = {
        {"hold", 0, false, 0.5, 0},
        {"hold at the end", 0, false, 1.0, 100},
        {"linear", 1, false, 0.25, 25},
        {"linear past the end", 1, false, 3, 100},
        {"before the start", 1, false, -1, 0},
        {"cubic midpoint", 2, true, 0.5, 50},
    };
    for (const Case &c : cases) {
        auto file = File::decode(ramp(c.interpolation, LoopMode::OneShot, c.ease));
        ASSERT_TRUE(file);
        ArtboardInstance ab(file, file->artboards()[0]);
        applyAnimation(ab, ab.def().animations[0], c.at, 1);
        EXPECT_NEAR(ab.value(1, Key::X), c.expected, 1e-3) << c.what;
        EXPECT_DOUBLE_EQ(ab.value(1, Key::Y), 7) << c.what;  // single keyframe holds everywhere
    }
    // The cubic ease starts slow: at a quarter of the time it is well below a quarter.
    auto file = File::decode(ramp(2, LoopMode::OneShot, true));
    ArtboardInstance ab(file, file->artboards()[0]);
    applyAnimation(ab, ab.def().animations[0], 0.25, 1);
    // This curve gives about 12.9 here, where a straight line would give 25. The lower bound rules
    // out a value that is simply held at 0.
    EXPECT_LT(ab.value(1, Key::X), 15);
    EXPECT_GT(ab.value(1, Key::X), 5);
}

TEST(RivAnimation, MixBlendsFromTheCurrentValue)
{
    auto file = File::decode(ramp(1));
    ArtboardInstance ab(file, file->artboards()[0]);
    ab.setValue(1, Key::X, 40);
    // The last argument weighs the animation against the value already there, 30 + 25 = 55,
    // instead of overwriting it.
    applyAnimation(ab, ab.def().animations[0], 1.0, 0.25);  // key value 100
    EXPECT_DOUBLE_EQ(ab.value(1, Key::X), 40 * 0.75 + 100 * 0.25);
}

TEST(RivAnimation, ColourKeyframesMixPerChannel)
{
    Builder b;
    b.artboard("A", 10, 10);
    const int colour = b.solidColor(b.fill(0), 0xff000000);
    b.animation("fade", 60, 60);
    b.keyed(colour, Key::ColorValue);
    b.keyFrameColor(0, 0xff000000);
    b.keyFrameColor(60, 0x00ff8040);
    auto file = File::decode(b.bytes());
    ArtboardInstance ab(file, file->artboards()[0]);
    applyAnimation(ab, ab.def().animations[0], 0.5, 1);
    // Half way, each channel is mixed by itself: alpha ff to 00 and red 00 to ff both give 80,
    // green 00 to 80 gives 40, blue 00 to 40 gives 20. The 127.5 of alpha and red is rounded up.
    EXPECT_EQ(static_cast<std::uint32_t>(ab.value(colour, Key::ColorValue)), 0x80804020u);
}

TEST(RivAnimation, LoopModesAndWorkArea)
{
    struct Case {
        const char *what;
        LoopMode loop;
        double step;
        int steps;
        double time;
        bool moving;
    };
    // The animation lasts one second and starts at 0. Loop: 3 * 0.5 = 1.5 wraps to 0.5. Ping pong:
    // 1.25 is 0.25 past the end and comes back to 0.75; another 1.25 makes 2.5, which is 0.5 on
    // the way out again after a full round of 2.
    const std::vector<Case> cases = {
        {"one shot stops at the end", LoopMode::OneShot, 0.5, 3, 1.0, false},
        {"one shot on its way", LoopMode::OneShot, 0.25, 1, 0.25, true},
        {"loop wraps", LoopMode::Loop, 0.5, 3, 0.5, true},
        {"loop wraps mid step", LoopMode::Loop, 1.25, 1, 0.25, true},
        {"ping pong comes back", LoopMode::PingPong, 1.25, 1, 0.75, true},
        {"ping pong goes out again", LoopMode::PingPong, 1.25, 2, 0.5, true},
    };
    for (const Case &c : cases) {
        auto file = File::decode(ramp(1, c.loop));
        // Points into the file's own definition, so file must stay alive while a is used.
        LinearAnimationInstance a(&file->artboards()[0].animations[0]);
        bool moving = true;
        for (int i = 0; i < c.steps; ++i)
            moving = a.advance(c.step);
        EXPECT_NEAR(a.time(), c.time, 1e-9) << c.what;
        EXPECT_EQ(moving, c.moving) << c.what;
    }

    Builder b;
    b.artboard("A", 10, 10);
    b.animation("work", 60, 120, LoopMode::Loop);
    // last() is the animation just added. Frames 30 to 45 at 60 per second limit it to 0.5 to 0.75
    // s.
    b.last().set(Key::WorkStart, 30).set(Key::WorkEnd, 45).set(Key::EnableWorkArea, 1);
    auto file = File::decode(b.bytes());
    const LinearAnimationDef &def = file->artboards()[0].animations[0];
    EXPECT_DOUBLE_EQ(def.startSeconds(), 0.5);
    EXPECT_DOUBLE_EQ(def.endSeconds(), 0.75);
    LinearAnimationInstance a(&def);
    EXPECT_DOUBLE_EQ(a.time(), 0.5);
    // 0.5 + 0.3 = 0.8 is 0.05 past the end, which wraps to 0.05 after the work start, not after 0.
    a.advance(0.3);
    EXPECT_NEAR(a.time(), 0.55, 1e-9);
}

TEST(RivStateMachine, KnobTurnsWithItsNumberInput)
{
    struct Case {
        double value;
        double rotation;
    };
    for (double transition : {0.0, 200.0}) {
        Rig rig(fixture(ControlLayout::Kind::Knob, transition));
        EXPECT_NEAR(rig.valueOf("Ctl pointer", Key::Rotation), -kSweep, 1e-6);
        // The values are set one after another on the same rig, so each starts from the pose
        // before.
        for (const Case &c : {Case{100, kSweep}, Case{50, 0}, Case{25, -kSweep / 2}, Case{0, -kSweep}}) {
            ASSERT_TRUE(rig.machine->setNumber("Ctl", c.value));
            // advance(0) lets the machine react to the input; one second then outlasts the 200 ms
            // transition.
            rig.machine->advance(0);
            rig.machine->advance(1);
            EXPECT_NEAR(rig.valueOf("Ctl pointer", Key::Rotation), c.rotation, 1e-4) << "value " << c.value << " transition " << transition;
            // False means that nothing is left to play.
            EXPECT_FALSE(rig.machine->advance(0)) << "settled at " << c.value;
        }
    }
}

TEST(RivStateMachine, KnobTransitionMixesOverItsDuration)
{
    Rig rig(fixture(ControlLayout::Kind::Knob, 200));
    rig.machine->setNumber("Ctl", 100);
    // The transition has begun, but with no time passed the old pose still shows in full.
    EXPECT_TRUE(rig.machine->advance(0));
    EXPECT_NEAR(rig.valueOf("Ctl pointer", Key::Rotation), -kSweep, 1e-6);
    EXPECT_TRUE(rig.machine->advance(0.1));
    EXPECT_NEAR(rig.valueOf("Ctl pointer", Key::Rotation), 0, 1e-4);  // half way from -135 to +135
    // The two steps of 0.1 s use up the 200 ms exactly, which already counts as finished.
    EXPECT_FALSE(rig.machine->advance(0.1));
    EXPECT_NEAR(rig.valueOf("Ctl pointer", Key::Rotation), kSweep, 1e-6);
}

TEST(RivStateMachine, KnobPixelsFollowThePointer)
{
    for (double transition : {0.0, 200.0}) {
        auto scene = createScene(File::decode(fixture(ControlLayout::Kind::Knob, transition)), "Face");
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->inputNames(), QStringList{"Ctl"});
        // Drawn before an input is set: value 0 lights the lower left pixel near (29, 71) and
        // leaves (71, 71) unlit.
        EXPECT_TRUE(near(alongPointer(draw(*scene), -kSweep), kOn));
        EXPECT_TRUE(near(alongPointer(draw(*scene), kSweep), kOff));
        scene->setNumber("Ctl", 100);
        scene->advance(0);
        // Without a transition there is no frame in between to look at.
        if (transition > 0) {
            scene->advance(0.1);
            const QImage mid = draw(*scene);
            EXPECT_TRUE(near(alongPointer(mid, 0), kOn)) << "mid transition points up";
            EXPECT_TRUE(near(alongPointer(mid, kSweep), kOff));
        }
        scene->advance(1);
        const QImage end = draw(*scene);
        EXPECT_TRUE(near(alongPointer(end, kSweep), kOn));
        EXPECT_TRUE(near(alongPointer(end, -kSweep), kOff));
        EXPECT_EQ(scene->number("Ctl"), 100.0);
    }
}

TEST(RivStateMachine, SwitchChangesColourWithItsBooleanInput)
{
    for (double transition : {0.0, 100.0}) {
        auto scene = createScene(File::decode(fixture(ControlLayout::Kind::Switch, transition)));
        ASSERT_TRUE(scene);
        EXPECT_TRUE(near(draw(*scene).pixel(50, 50), kOff));
        ASSERT_TRUE(scene->setBoolean("Ctl", true));
        EXPECT_EQ(scene->boolean("Ctl"), true);
        // Only a switch with a transition still has something to play after taking up the input.
        EXPECT_EQ(scene->advance(0), transition > 0);
        if (transition > 0) {
            scene->advance(0.05);
            const QRgb mid = draw(*scene).pixel(50, 50);
            // 50 of 100 ms have passed, so each channel is the mean of off and on: (45, 125, 61).
            // The tolerance of 2 leaves room for rounding.
            EXPECT_TRUE(near(mid, qRgb((0x3a + 0x20) / 2, (0x3a + 0xc0) / 2, (0x3a + 0x40) / 2), 2)) << std::hex << mid;
        }
        scene->advance(1);
        EXPECT_TRUE(near(draw(*scene).pixel(50, 50), kOn));
        scene->setBoolean("Ctl", false);
        scene->advance(0);
        scene->advance(1);
        EXPECT_TRUE(near(draw(*scene).pixel(50, 50), kOff));
    }
}

TEST(RivStateMachine, MeterBarFollowsItsNumberInput)
{
    struct Case {
        double value;
        int litUpTo;  // rows from the bottom of the 80-high box that are lit
    };
    for (double transition : {0.0, 150.0}) {
        auto scene = createScene(File::decode(fixture(ControlLayout::Kind::Meter, transition)));
        ASSERT_TRUE(scene);
        for (const Case &c : {Case{50, 40}, Case{100, 80}, Case{25, 20}, Case{0, 0}}) {
            scene->setNumber("Ctl", c.value);
            scene->advance(0);
            scene->advance(1);
            const QImage img = draw(*scene);
            // The box runs from y 10 to 90.
            if (c.litUpTo > 2) {
                // Value 50 lights 40 rows, so the edge is at y 50: 52 must be lit and 48 not. Two
                // pixels of distance keep clear of a blended edge.
                EXPECT_TRUE(near(img.pixel(50, 90 - c.litUpTo + 2), kOn)) << c.value;
            }
            // At 100 the bar fills the box, and the sample above it would fall outside.
            if (c.litUpTo < 78) {
                EXPECT_TRUE(near(img.pixel(50, 90 - c.litUpTo - 2), kOff)) << c.value;
            }
        }
    }
    // Half way through a transition from empty to full the bar is half up.
    Rig rig(fixture(ControlLayout::Kind::Meter, 200));
    rig.machine->setNumber("Ctl", 100);
    rig.machine->advance(0);
    rig.machine->advance(0.1);
    EXPECT_NEAR(rig.valueOf("Ctl level", Key::ScaleY), 0.5, 1e-6);
}

TEST(RivStateMachine, ASceneSaysWhetherWhatItDrawsChanged)
{
    struct Step {
        const char *name;
        std::optional<double> value;  // set before advancing
        double seconds;
        bool changed;
    };
    for (double transition : {0.0, 150.0}) {
        SCOPED_TRACE(transition);
        auto scene = createScene(File::decode(fixture(ControlLayout::Kind::Meter, transition, 20)));
        ASSERT_TRUE(scene);
        // takeChanged() also clears the flag, which is why the second call gives false.
        EXPECT_TRUE(scene->takeChanged());  // the first frame is always new
        EXPECT_FALSE(scene->takeChanged());
        scene->advance(1);  // whatever the entry states still had to do
        scene->takeChanged();
        // Run in this order on one scene that started at 20, so setting 20 again is no change.
        const Step steps[] = {
            {"settled, nothing set", std::nullopt, 1, false},
            {"the same value again", 20, 1, false},
            {"a new value, once settled", 60, 1, true},
            {"nothing more", std::nullopt, 1, false},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            if (step.value)
                scene->setNumber("Ctl", *step.value);
            scene->advance(0);
            scene->advance(step.seconds);
            // Asked once after both advances, so a change in either counts; one second outlasts
            // the 150 ms transition.
            EXPECT_EQ(scene->takeChanged(), step.changed);
        }
    }
}

TEST(RivStateMachine, InitialValuesAndMissingInputs)
{
    for (double transition : {0.0, 300.0}) {
        auto knob = createScene(File::decode(fixture(ControlLayout::Kind::Knob, transition, 100)));
        ASSERT_TRUE(knob);
        EXPECT_EQ(knob->number("Ctl"), 100.0);
        EXPECT_TRUE(near(alongPointer(draw(*knob), kSweep), kOn)) << "initial value shows before the first frame";
        auto sw = createScene(File::decode(fixture(ControlLayout::Kind::Switch, transition, 1)));
        EXPECT_TRUE(near(draw(*sw).pixel(50, 50), kOn));
    }
    auto scene = createScene(File::decode(fixture(ControlLayout::Kind::Knob, 0, 100)));
    // An input that is missing or of another type is reported by the return value and leaves the
    // scene as it was, so the settled scene has nothing to advance afterwards.
    EXPECT_FALSE(scene->setNumber("Missing", 1));
    EXPECT_EQ(scene->number("Missing"), std::nullopt);
    EXPECT_EQ(scene->boolean("Ctl"), std::nullopt);  // a number, not a boolean
    EXPECT_FALSE(scene->setBoolean("Ctl", true));
    EXPECT_FALSE(scene->fireTrigger("Ctl"));
    EXPECT_FALSE(scene->advance(0.016));

    QString reason;
    // A name not found in the file yields no scene, and the reason, if asked for, contains that
    // name.
    EXPECT_FALSE(createScene(File::decode(fixture(ControlLayout::Kind::Knob, 0)), "Nope", {}, &reason));
    EXPECT_TRUE(reason.contains("Nope"));
    EXPECT_FALSE(createScene(File::decode(fixture(ControlLayout::Kind::Knob, 0)), {}, "Nope"));
}

TEST(RivStateMachine, TriggersFireOncePerAdvanceAndExitTimesWait)
{
    Builder b;
    b.artboard("A", 10, 10);
    const int node = b.node(0, 0, 0, 0, "n");
    // Each animation holds X at one value, 100 or 200, so X tells which of them is playing.
    for (int pose = 0; pose < 2; ++pose) {
        b.animation(pose ? "b" : "a", 10, 10);  // one second each
        b.keyed(node, Key::X);
        b.keyFrame(0, pose ? 200 : 100);
    }
    b.stateMachine("sm");
    const int next = b.triggerInput("next");
    b.layer("l");
    // States are numbered in the order added, and a transition names its target by that number,
    // even a state added later. A transition belongs to the state added last, a condition to the
    // transition added last.
    b.entryState();  // 0
    b.transition(3);
    b.exitState();  // 1
    b.anyState();  // 2
    b.animationState(0);  // 3
    b.transition(4);
    b.triggerCondition(next);
    b.animationState(1);  // 4: back to 3 on the same trigger, but only after its whole animation
    // The percentage flag makes 100 the full length of the animation, one second; without it, the
    // 500 below is in milliseconds.
    b.transition(3, 0, TransitionFlag::EnableExitTime | TransitionFlag::ExitTimeIsPercentage, 100);
    b.triggerCondition(next);
    b.transition(5, 0, TransitionFlag::EnableExitTime, 500);  // to exit after 500 ms
    b.exitState();  // 5: a second exit state is just a state
    auto file = File::decode(b.bytes());
    ArtboardInstance ab(file, file->artboards()[0]);
    StateMachineInstance sm(ab, file->artboards()[0].stateMachines[0]);
    sm.advance(0);
    EXPECT_EQ(sm.currentState(0), 3);
    EXPECT_DOUBLE_EQ(ab.value(node, Key::X), 100);
    ASSERT_TRUE(sm.fire("next"));
    sm.advance(0);
    EXPECT_EQ(sm.currentState(0), 4) << "one trigger moves one step";
    EXPECT_DOUBLE_EQ(ab.value(node, Key::X), 200);
    // State 4 has now played 0.1 s, and then 0.2 s and 0.6 s after the next steps. The trigger
    // fired in between comes too early for the way back, open from 1 s, while at 0.6 s the 500 ms
    // for state 5 have passed.
    sm.advance(0.1);
    EXPECT_EQ(sm.currentState(0), 4) << "the trigger was used up";
    sm.fire("next");
    sm.advance(0.1);
    EXPECT_EQ(sm.currentState(0), 4) << "exit time not reached";
    sm.advance(0.4);
    EXPECT_EQ(sm.currentState(0), 5);
}

TEST(RivStateMachine, SamplesExposeInputsThatChangeTheDrawing)
{
    struct Case {
        const char *file;
        const char *input;
        bool boolean;
    };
    for (const Case &c : {Case{"volume_bars.riv", "Volume", false}, Case{"radio_button_example.riv", "Pressed", true}}) {
        const QByteArray bytes = readRivSample(QString::fromLatin1(c.file));
        // The skip leaves the whole test, so a missing first file also passes over the second.
        if (bytes.isEmpty()) {
            GTEST_SKIP() << "sample files not present";
        }
        auto scene = createScene(File::decode(bytes));
        ASSERT_TRUE(scene) << c.file;
        EXPECT_EQ(scene->inputNames(), QStringList{QString::fromLatin1(c.input)}) << c.file;
        auto frame = [&] {
            // Plays until the scene settles, but at most 120 frames or two seconds, since a
            // looping animation would not settle.
            for (int i = 0; i < 120 && scene->advance(1.0 / 60); ++i) {
            }
            return draw(*scene);
        };
        // Played out first, so that an opening animation is not mistaken for the effect of the
        // input.
        const QImage before = frame();
        if (c.boolean) {
            ASSERT_TRUE(scene->setBoolean(c.input, true)) << c.file;
        } else {
            ASSERT_TRUE(scene->setNumber(c.input, 100)) << c.file;
        }
        scene->advance(0);
        const QImage after = frame();
        EXPECT_NE(before, after) << c.file;
    }
}
