/*
 * Builds nested preset values for tests and moves raw bytes to and from disk. preset() fills its
 * list through board(), which fills its own through control(), so one call gives a whole tree
 * whose size the counts set.
 */
#pragma once

#include "feature/preset/domain/module_preset.h"

#include <QFile>
#include <QString>

namespace preset_fixtures {

inline GUID guidA()
{
    return GUID({0}, {0, 1, 2}, {0, 0, 0, 3});
}
// Differs from guidA only in its last number, 4 against 3, so a comparison that skips the tail
// takes them for equal.
inline GUID guidB()
{
    return GUID({0}, {0, 1, 2}, {0, 0, 0, 4});
}

inline RiveControl control(const QString &name, double value, ControlType type = ControlType::knob, int objectNumber = 100)
{
    RiveControl c;
    c.controlType = type;
    c.minValue = 0;
    c.maxValue = 10;
    c.methodId = QStringLiteral("4.2");
    c.objectNumber = objectNumber;
    c.name = name;
    c.minMaxWidth = {10.0, 20.0};
    c.minMaxHeight = {10.0, 20.0};
    c.coordinate = {1.5, 2.5};
    c.value = value;
    return c;
}

// A board with `controls` knobs, values 0.5, 1.5, ...
inline RiveDatum board(const QString &artboard, int index, int controls = 2, MonoPart part = MonoPart::left)
{
    RiveDatum d;
    d.riveWidth = 400.0;
    d.riveHeight = 250.0;
    d.riveArtboard = artboard;
    d.moduleInfo = QStringLiteral("info");
    d.label = artboard;
    d.monoPart = part;
    d.index = index;
    // With i = 1 this adds "knob1" with value 1.5 and object number 101; the names repeat from
    // board to board.
    for (int i = 0; i < controls; ++i)
        d.riveControls << control(QStringLiteral("knob%1").arg(i), 0.5 + i, ControlType::knob, 100 + i);
    return d;
}

inline ModulePreset preset(const QString &name, const GUID &guid = guidA(), int boards = 1, int controls = 2)
{
    ModulePreset p;
    p.fileName = name;
    p.moduleDescription = ModelDescription(QStringLiteral("Maker"), QStringLiteral("Channel"), QStringLiteral("1.0"));
    p.guid = guid;
    for (int b = 0; b < boards; ++b)
        p.controlData << board(QStringLiteral("Board%1").arg(b), b, controls);
    return p;
}

// A file that can't be opened reads as an empty array, just like an empty file.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // Closing is left to the destructor.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace preset_fixtures
