/*
 * Turns a module's configuration into the four files it serves. The effective controls and boards
 * are worked out first, and both the JSON description and the Rive faceplate are built from them,
 * so names, ranges and positions agree between the two. makeModuleFiles() runs the steps in order,
 * draws the preview picture from the faceplate it has just written, and lets configured files
 * replace the results at the end. The functions keep no state between calls.
 */
#include "sim/module_files.h"

#include "riv/riv_scene.h"
#include "riv/riv_writer.h"

#include <QPainter>

#include <QBuffer>
#include <QImage>

#include <cmath>

namespace morvi::sim {

namespace {

// Writes whole numbers without a fraction: 20.0 becomes 20, while 0.5 stays as it is. The 1e15
// limit keeps the cast within range and leaves infinities as doubles.
nlohmann::ordered_json number(double d)
{
    if (std::floor(d) == d && std::abs(d) < 1e15)
        return static_cast<long long>(d);
    return d;
}

}  // namespace

QList<ControlConfig> effectiveControls(const ModuleConfig &config)
{
    // One configured control is enough to drop all the defaults; the two are never mixed.
    if (!config.controls.isEmpty())
        return config.controls;
    const bool stereo = config.width > 1;
    auto make = [&](QString type, QString name, quint32 oNo, double min, double max, double initial, double x) {
        ControlConfig c;
        c.type = std::move(type);
        c.name = std::move(name);
        c.objectNumber = oNo;
        // The right channel's number is the left one plus 100: mute is 1001 and 1101, gain 1002
        // and 1102. The defaults lie close together, so the two ranges do not meet.
        if (stereo)
            c.rightObjectNumber = oNo + 100;
        c.minValue = min;
        c.maxValue = max;
        c.initial = initial;
        c.x = x;
        // Coordinates name the centre of a control, so this places it halfway down the artboard.
        c.y = config.artboardHeight / 2;
        return c;
    };
    return {
        make(QStringLiteral("switch"), QStringLiteral("mute"), 1001, 1, 2, 1, 60),
        make(QStringLiteral("knob"), QStringLiteral("gain"), 1002, -20, 20, 0, 160),
        make(QStringLiteral("meter"), QStringLiteral("level"), 1003, -60, 0, -60, 260),
    };
}

QString methodIdOf(const ControlConfig &control)
{
    // A configured id wins over the one derived from the type.
    if (!control.methodId.isEmpty())
        return control.methodId;
    if (control.type == QLatin1String("switch") || control.type == QLatin1String("switchControl") ||
        control.type == QLatin1String("timedDisable"))
        return QStringLiteral("04m01");
    // Knobs, meters and all types not listed above share this id.
    return QStringLiteral("05m01");
}

QList<BoardConfig> effectiveBoards(const ModuleConfig &config)
{
    BoardConfig first;
    first.artboard = config.artboard;
    first.label = config.label.isEmpty() ? config.modelName : config.label;
    first.width = config.artboardWidth;
    first.height = config.artboardHeight;
    first.controls = effectiveControls(config);
    // The module's own board always comes first, so the list is never empty, even without
    // moreBoards.
    return QList<BoardConfig>{first} + config.moreBoards;
}

QList<ControlConfig> allControls(const ModuleConfig &config)
{
    QList<ControlConfig> out;
    for (const auto &b : effectiveBoards(config))
        out += b.controls;
    return out;
}

nlohmann::ordered_json makeDescription(const ModuleConfig &config)
{
    // A configured document is returned whole and unchecked against the controls, while the
    // faceplate is still built from the controls.
    if (config.description)
        return *config.description;
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const auto &b : effectiveBoards(config)) {
        nlohmann::ordered_json assets = nlohmann::ordered_json::array();
        for (const auto &c : b.controls) {
            nlohmann::ordered_json a;
            a["type"] = c.type.toStdString();
            a["name"] = c.name.toStdString();
            // A stereo control has an array here, [1001, 1101], and a mono control a plain number,
            // 1001. Readers have to accept both forms.
            if (c.rightObjectNumber)
                a["objectNumber"] = {c.objectNumber, *c.rightObjectNumber};
            else
                a["objectNumber"] = c.objectNumber;
            a["methodId"] = methodIdOf(c).toStdString();
            a["minValue"] = number(c.minValue);
            a["maxValue"] = number(c.maxValue);
            a["controlWidth"] = c.width;
            a["controlHeight"] = c.height;
            a["coordinateX"] = c.x;
            a["coordinateY"] = c.y;
            assets.push_back(a);
        }
        nlohmann::ordered_json board;
        board["riveArtboard"] = b.artboard.toStdString();
        board["riveWidth"] = b.width;
        board["riveHeight"] = b.height;
        board["label"] = b.label.toStdString();
        board["htmlColor"] = "#3A7BD5";
        board["moduleInfo"] = "Simulated " + config.modelName.toStdString();
        board["initiallyLoaded"] = true;
        board["assets"] = assets;
        data.push_back(board);
    }
    nlohmann::ordered_json doc;
    doc["version"] = "1.0.0";
    doc["data"] = data;
    return doc;
}

QByteArray faceplateRiv(const ModuleConfig &config)
{
    using morvi::riv::ControlLayout;
    std::vector<morvi::riv::FaceplateLayout> faces;
    for (const auto &b : effectiveBoards(config)) {
        morvi::riv::FaceplateLayout face;
        face.artboard = b.artboard;
        face.size = QSizeF(b.width, b.height);
        face.background = b.background;
        for (const auto &c : b.controls) {
            ControlLayout s;
            // Picks the drawn kind from the type text. A type that is neither a meter nor a switch
            // is drawn as a knob.
            if (c.type == QLatin1String("meter") || c.type == QLatin1String("vuMeter"))
                s.kind = ControlLayout::Kind::Meter;
            else if (c.type.contains(QLatin1String("switch"), Qt::CaseInsensitive) || c.type == QLatin1String("timedDisable"))
                s.kind = ControlLayout::Kind::Switch;
            else
                s.kind = ControlLayout::Kind::Knob;
            // The input carries the control's name, the same text the description gives as "name",
            // so one can be matched to the other.
            s.input = c.name;
            // Moves from the centre to the top left corner: a control at x 160 with width 40 spans
            // 140 to 180.
            s.box = QRectF(c.x - c.width / 2, c.y - c.height / 2, c.width, c.height);
            s.minimum = c.minValue;
            s.maximum = c.maxValue;
            s.initial = c.initial;
            face.controls.push_back(s);
        }
        faces.push_back(face);
    }
    return morvi::riv::writeFaceplates(faces);
}

QByteArray meteringRiv()
{
    using morvi::riv::ControlLayout;
    morvi::riv::FaceplateLayout meter;
    meter.artboard = QStringLiteral("Meter");
    meter.size = QSizeF(20, 200);
    ControlLayout bar;
    bar.kind = ControlLayout::Kind::Meter;
    bar.input = QStringLiteral("Value");
    // Leaves a margin of 2 on every side of the 20 by 200 artboard.
    bar.box = QRectF(2, 2, 16, 196);
    bar.minimum = -60;
    bar.maximum = 0;
    bar.initial = -60;
    meter.controls.push_back(bar);
    return morvi::riv::writeFaceplates({meter});
}

// The explicit length of 6 keeps the zero byte at the end of the prefix, where a plain C string
// would stop.
QByteArray placeholderRiv(const QString &what)
{
    // Not a valid Rive file: decoders reject it, which the app must survive.
    return QByteArray("RIVE\x07\x00", 6) + "morvi-sim placeholder " + what.toUtf8();
}

ModuleFiles makeModuleFiles(const ModuleConfig &config)
{
    ModuleFiles f;
    f.riveJson = QByteArray::fromStdString(makeDescription(config).dump(2));
    f.indexRiv = faceplateRiv(config);
    f.meteringRiv = meteringRiv();
    // The picture the library tiles show: the first board as our runtime
    // draws it; a flat colour when the faceplate cannot be read.
    QImage image(264, 132, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x3A, 0x7B, 0xD5));
    // Decoding and scene creation may each fail; the image then keeps the fill colour and is still
    // saved. The painter lives only in the inner block, so it has finished with the image before
    // the save.
    if (auto file = morvi::riv::File::decode(f.indexRiv)) {
        if (auto scene = morvi::riv::createScene(file, config.artboard)) {
            scene->advance(0);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            scene->draw(painter, QRectF(image.rect()), morvi::riv::Fit::Cover);
        }
    }
    QBuffer buffer(&f.facePlatePng);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Runs after the picture is drawn, so a configured index.riv changes the served file but not
    // the generated facePlate.png. A name that is present with empty bytes replaces the file as
    // well.
    auto over = [&](const char *name, QByteArray &slot) {
        const QString key = QString::fromLatin1(name);
        if (config.files.contains(key))
            slot = config.files.value(key);
    };
    over("rive.json", f.riveJson);
    over("index.riv", f.indexRiv);
    over("metering.riv", f.meteringRiv);
    over("facePlate.png", f.facePlatePng);
    return f;
}

}  // namespace morvi::sim
