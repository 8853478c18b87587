/*
 * Fills in what a host configuration leaves out and builds ready-made modules and routings. Matrix
 * rows and columns share one layout: two channels per slot come first, then the host's inputs
 * (rows) or outputs (columns). Slots, inputs and outputs count from 1, matrix indexes from 0.
 */
#include "sim/sim_config.h"

#include <algorithm>

namespace morvi::sim {

QList<QList<bool>> HostConfig::effectiveValidity() const
{
    // An explicit matrix is returned as given, without a check against rows() and columns().
    if (validity)
        return *validity;
    const int channels = 2 * slotCount;
    QList<QList<bool>> v(rows(), QList<bool>(columns(), true));
    // With six slots there are 12 module channels, so input 1 is row 12 and its cell in column 11
    // becomes false. Without slots there is no last channel, and the column index would be -1.
    for (int k = 1; k <= inputs; ++k) {
        if (restrictedInputs.contains(k) || channels == 0)
            continue;
        v[channels + k - 1][channels - 1] = false;
    }
    return v;
}

QList<PortConfig> HostConfig::effectivePorts() const
{
    // A non-empty list replaces the whole default; the two are not merged.
    if (!ports.isEmpty())
        return ports;
    QList<PortConfig> out;
    for (int k = 1; k <= inputs; ++k)
        out.append(PortConfig{1, quint16(k), QString(), 100});
    // Output indexes start again at 1, so a port is identified by mode and index together.
    for (int k = 1; k <= outputs; ++k)
        out.append(PortConfig{2, quint16(k), QString(), 100});
    return out;
}

std::optional<ModuleConfig> modulePreset(const QString &kind)
{
    ModuleConfig m;
    if (kind == QLatin1String("channel")) {
        m.modelName = QStringLiteral("Sim Channel");
        m.modelGuid = QByteArray::fromHex("0000001D00000101");
        return m;
    }
    if (kind == QLatin1String("stereo")) {
        m.modelName = QStringLiteral("Sim Stereo");
        m.modelGuid = QByteArray::fromHex("0000001D00000102");
        m.width = 2;
        m.portNames = {QStringLiteral("input left"), QStringLiteral("output left"), QStringLiteral("unused"),
                       QStringLiteral("unused"),     QStringLiteral("input right"), QStringLiteral("output right")};
        return m;
    }
    if (kind == QLatin1String("dual")) {
        m.modelName = QStringLiteral("Sim Dual");
        m.modelGuid = QByteArray::fromHex("0000001D00000103");
        m.width = 1;
        m.portNames = {QStringLiteral("input left"), QStringLiteral("output left"), QStringLiteral("input right"),
                       QStringLiteral("output right")};
        // Right-channel numbers make the board unlinkable, as on a stereo module.
        ControlConfig mute{QStringLiteral("switch"), QStringLiteral("mute"), 1001, 1101, {}, 1, 2, 1, 60, 100, 40, 40};
        // The initialisers are positional: both object numbers, the method ID, minimum, maximum,
        // initial value, then centre and size. A field added in the middle of ControlConfig would
        // shift them.
        ControlConfig gain{QStringLiteral("knob"), QStringLiteral("gain"), 1002, 1102, {}, -20, 20, 0, 160, 100, 40, 40};
        ControlConfig level{QStringLiteral("meter"), QStringLiteral("level"), 1003, 1103, {}, -60, 0, -60, 260, 100, 40, 40};
        m.controls = {mute, gain, level};
        return m;
    }
    if (kind == QLatin1String("boards")) {
        // The channel model on a newer firmware: one GUID, so it gangs with
        // channels, but its own description and board file.
        m.version = QStringLiteral("1.1.0");
        // The GUID stays at the ModuleConfig default, which equals the one "channel" sets;
        // changing either would part the two models.
        m.label = QStringLiteral("Channel");
        BoardConfig dyn;
        dyn.artboard = QStringLiteral("Dynamics");
        dyn.label = QStringLiteral("Dynamics");
        dyn.background = 0xFF1B2633;
        ControlConfig comp{QStringLiteral("switch"), QStringLiteral("comp"), 1011, {}, {}, 1, 2, 2, 60, 100, 40, 40};
        ControlConfig threshold{QStringLiteral("knob"), QStringLiteral("threshold"), 1012, {}, {}, -40, 0, -20, 160, 100, 40, 40};
        ControlConfig ratio{QStringLiteral("knob"), QStringLiteral("ratio"), 1013, {}, {}, 1, 10, 2, 240, 100, 40, 40};
        ControlConfig reduction{QStringLiteral("meter"), QStringLiteral("reduction"), 1014, {}, {}, -60, 0, -60, 330, 100, 40, 40};
        dyn.controls = {comp, threshold, ratio, reduction};
        m.moreBoards = {dyn};
        return m;
    }
    return std::nullopt;
}

QList<QPair<int, int>> oneModulePerPathRouting(const HostConfig &config)
{
    QList<QPair<int, int>> cells;
    const int channels = 2 * config.slotCount;
    int port = 0;
    // QMap iterates in ascending key order, which gives the slot order.
    for (auto it = config.modules.cbegin(); it != config.modules.cend(); ++it) {
        for (int ch = 0; ch < std::max(1, it->width); ++ch) {
            // Running out of ports ends the routing at once, even between the two channels of a
            // double-width module.
            if (port >= config.inputs || port >= config.outputs)
                return cells;
            // For defaultModules() on six slots, the modules in slots 1, 3 and 5 use channels 0,
            // 4, 6 and 8. Ports 0 to 3 are then indexes 12 to 15, so the first pair of cells is
            // (12, 0) and (0, 12).
            const int channel = 2 * (it.key() - 1 + ch);  // a double-width module: the left channel of each slot
            cells << QPair<int, int>(channels + port, channel) << QPair<int, int>(channel, channels + port);
            ++port;
        }
    }
    return cells;
}

QMap<int, ModuleConfig> defaultModules()
{
    // Slot 4 has no entry because the stereo module in slot 3 covers it. The results are
    // dereferenced unchecked, so these kinds must stay known to modulePreset.
    return {{1, *modulePreset(QStringLiteral("channel"))},
            {3, *modulePreset(QStringLiteral("stereo"))},
            {5, *modulePreset(QStringLiteral("boards"))}};
}

}  // namespace morvi::sim
