#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <vector>

#include "riv/riv_file.h"

namespace morvi::riv {

// Writes .riv files object by object, for tests and fixture faceplates.
// Floats are stored as float32, so what is read back equals what was kept here.
class Writer {
public:
    explicit Writer(std::uint64_t fileId = 0, int minorVersion = 0);

    // Starts an object; the property calls that follow belong to it.
    Writer &object(std::uint16_t type);
    // A property with the layout the key tables give for key.
    Writer &set(std::uint16_t key, double value);
    Writer &set(std::uint16_t key, const QString &text);
    // A property with an explicit layout (keys the tables do not know go into the
    // table of contents, so readers can step over them).
    Writer &setRaw(std::uint16_t key, Wire wire, double value, const std::string &text = {});
    // Changes a property of an earlier object (e.g. an artboard's default state machine).
    void amend(int object, std::uint16_t key, double value);

    int objectCount() const { return static_cast<int>(m_objects.size()); }
    const std::vector<Object> &objects() const { return m_objects; }
    QByteArray bytes() const;

private:
    std::uint64_t m_fileId;
    int m_minor;
    std::vector<Object> m_objects;
};

// Builds artboards in the order the format wants them and keeps count of the
// indexes that objects use to refer to each other. Component calls return the
// component index in the current artboard; state machine calls return indexes
// in their own lists.
class Builder {
public:
    explicit Builder(std::uint64_t fileId = 0);

    int artboard(const QString &name, double width, double height, double originX = 0, double originY = 0);
    int node(int parent, double x, double y, double rotation = 0, const QString &name = {});
    int shape(int parent, double x = 0, double y = 0, const QString &name = {});
    int rectangle(int shape, double width, double height, double cornerRadius = 0, double originX = 0.5, double originY = 0.5);
    int ellipse(int shape, double width, double height);
    int pointsPath(int shape, bool closed);
    int straightVertex(int path, double x, double y, double radius = 0);
    // A cubic vertex with free in and out control points.
    int cubicVertex(int path, QPointF point, QPointF in, QPointF out);
    int fill(int parent, int fillRule = 0);
    int stroke(int parent, double thickness, int cap = 0, int join = 0);
    int solidColor(int paint, std::uint32_t argb);
    int linearGradient(int paint, QPointF start, QPointF end);
    int radialGradient(int paint, QPointF centre, QPointF edge);
    int gradientStop(int gradient, std::uint32_t argb, double position);
    int trimPath(int stroke, double start, double end, double offset = 0, int mode = 1);
    int clippingShape(int parent, int source);
    int cubicEase(double x1, double y1, double x2, double y2);

    int animation(const QString &name, int fps = 60, int durationFrames = 60, LoopMode loop = LoopMode::OneShot);
    // Starts the keyframes of one property of a component in the current animation.
    void keyed(int component, std::uint16_t key);
    void keyFrame(int frame, double value, int interpolation = 1, int interpolator = -1);
    void keyFrameColor(int frame, std::uint32_t argb, int interpolation = 1, int interpolator = -1);

    int stateMachine(const QString &name, bool makeDefault = true);
    int numberInput(const QString &name, double initial = 0);
    int boolInput(const QString &name, bool initial = false);
    int triggerInput(const QString &name);
    int layer(const QString &name);
    int entryState();
    int exitState();
    int anyState();
    int animationState(int animation, double speed = 1);
    int blendState1D(int numberInput);
    void blendAnimation(int animation, double value);
    // A transition out of the state written last.
    void transition(int toState, double durationMs = 0, std::uint32_t flags = 0, double exitTime = 0);
    void numberCondition(int input, int op, double value);
    void boolCondition(int input, bool expected);
    void triggerCondition(int input);

    // Adds properties to the object written last.
    Writer &last() { return m_writer; }
    const Writer &writer() const { return m_writer; }
    QByteArray bytes() const { return m_writer.bytes(); }

private:
    int component(std::uint16_t type, int parent);

    Writer m_writer;
    int m_artboardObject = -1;
    int m_components = 0;
    int m_animations = 0;
    int m_stateMachines = 0;
    int m_inputs = 0;
    int m_states = 0;
};

// Fixture faceplates: artboards of given names and sizes holding simple
// controls, each driven by one state machine input named after the control.
struct ControlLayout {
    enum class Kind { Knob, Switch, Meter };
    Kind kind = Kind::Knob;
    QString input;
    QRectF box;  // in artboard coordinates (origin top-left)
    double minimum = 0;  // knob and meter range
    double maximum = 100;
    double initial = 0;  // number inputs; a switch starts on when != 0
    double transitionMs = 0;  // mix time of the state changes (0: instant)
    std::uint32_t offColor = 0xFF3A3A3A;  // knob body, meter track, switch off
    std::uint32_t onColor = 0xFF20C040;  // knob pointer, meter bar, switch on
};

struct FaceplateLayout {
    QString artboard;
    QSizeF size;
    std::uint32_t background = 0xFF202020;
    std::vector<ControlLayout> controls;
};

// One file with an artboard per faceplate; each artboard's default state machine
// has one layer per control. A knob's input turns its pointer from -135 to
// +135 degrees over its range; a meter's input raises its bar from empty to
// full; a switch's boolean input swaps its colour.
QByteArray writeFaceplates(const std::vector<FaceplateLayout> &faceplates, std::uint64_t fileId = 0);

}  // namespace morvi::riv
