/*
 * Turns a creator path into the text, key, host number and bus of its IO button, and holds the
 * port rules used around it. forPath looks up the path by column and finds its host; the host then
 * decides the port naming, and its number goes into the key. keyForPath uses the same host lookup
 * and the same keyOf, so both give one path the same key. Nothing is kept between calls.
 */
#include "feature/creator/presentation/io_buttons/io_button_utils.h"

#include "core/helpers/port_converter.h"
#include "core/services/key_service/key_groups.h"
#include "feature/module/domain/module_repository.h"

#include <cmath>

namespace IOButtonUtils {

QString getIOButtonText(bool isDigitalHost, bool isInput, const QString &portNumber)
{
    if (portNumber.isEmpty())
        return {};
    const int n = PortConverter::convertPortToIntIndex(portNumber);
    // On a digital host the shown number starts again in each bank of eight: an input with n 9
    // gets "D" and ((9 - 1) & 7) + 1 = 1, while n 8 keeps "A" and 8.
    const QString prefix = (!isDigitalHost || (isInput && n <= 8)) ? QStringLiteral("A") : QStringLiteral("D");
    const int shown = isDigitalHost ? ((n - 1) & 7) + 1 : n;
    return prefix + PortConverterInt::convertPortToStringDisplay(shown);
}

int getGroupContainerHeight(std::optional<int> portCount)
{
    constexpr int rowHeight = 44;
    if (!portCount)
        return rowHeight;
    // Rounds up to whole rows: 8 ports give 15 / 8 = 1 row and 44, 9 ports give 16 / 8 = 2 rows
    // and 88, and 0 ports give 0.
    return ((*portCount + 7) / 8) * rowHeight;
}

QList<Port> reArrangeDigitalPort(QList<Port> ports)
{
    if (ports.size() <= 8)
        return ports;
    QList<Port> out = ports.mid(8);
    out += ports.mid(0, 8);
    return out;
}

bool isPortSlotCompatible(int column, bool noHostChosen, bool isInput, const std::function<void(bool)> &callback, const Path &path,
                          const Port &port)
{
    if (noHostChosen)
        return true;
    if (column < 0)
        return false;
    QList<ModuleRepositoryPtr> modules;
    for (const auto &m : path.moduleRepositories)
        if (m)
            modules << m;
    if (modules.isEmpty())
        return false;
    // An input port is matched with the first module of the path and an output port with the last,
    // so only that module's slot counts.
    const ModuleRepositoryPtr &module = isInput ? modules.first() : modules.last();
    int slot = module->slotNumber();
    bool refused = false;
    if (module->isStereo() && path.label == module->stateData().secondSlotPathLabel) {
        // The right half of a stereo pair reads the module's second slot.
        if (module->isSingleWidthDualChannel())
            refused = true;
        else
            slot += 1;
    }
    // With the module in slot 3, the right half of a stereo pair is tested against slot 4.
    if (!port.compatibleSlots.contains(slot))
        refused = true;
    if (callback)
        callback(!refused);
    return refused;
}

IOButtonTextStyle getTextStyle(QColor colour)
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return {font, colour};
}

}  // namespace IOButtonUtils

namespace {

HostRepositoryPtr hostOf(const CreatorData &data, const Path &path)
{
    if (!data.hosts.isEmpty() && path.hostPathIndex >= 0 && path.hostPathIndex < data.hosts.size())
        return data.hosts.at(path.hostPathIndex);
    return nullptr;
}

std::optional<int> hostNumberOf(const HostRepositoryPtr &host, const Path &path)
{
    return host ? Path::getHostRepositoryIndex(host->index(), path) : std::nullopt;
}

// The key carries the host index, so H1 reads "host_1".
UiKey keyOf(std::optional<int> hostNumber, const std::optional<Bus> &bus, const QString &port, bool isInput, int column)
{
    const std::optional<int> hostIndex = hostNumber ? std::optional<int>(*hostNumber - 1) : std::nullopt;
    const std::optional<int> busNumber = bus ? std::optional<int>(bus->number) : std::nullopt;
    const std::optional<QString> portKey = port.isEmpty() ? std::nullopt : std::optional<QString>(port);
    if (isInput)
        return CreatorGridContentKeyGroup::ioButton(hostIndex, busNumber, portKey, std::nullopt, std::nullopt, column);
    return CreatorGridContentKeyGroup::ioButton(hostIndex, std::nullopt, std::nullopt, busNumber, portKey, column);
}

}  // namespace

IOButtonData IOButtonData::forPath(const CreatorData &data, int column, bool isInput)
{
    IOButtonData out;
    out.column = column;
    out.isInput = isInput;
    // For a column outside the list the column and side are still set, while the text stays empty
    // and the key keeps its default.
    if (column < 0 || column >= data.paths.size())
        return out;
    const Path &path = data.paths.at(column);
    const HostRepositoryPtr host = hostOf(data, path);
    out.hostNumber = hostNumberOf(host, path);
    // hostNumber holds a value only when host is not null, so this test also guards the read of
    // the host's ports.
    const bool digital = out.hostNumber && host->hostCreatorData().inputPorts.size() > 8;
    const QString port = isInput ? path.input : path.output;
    out.text = IOButtonUtils::getIOButtonText(digital, isInput, port);
    out.bus = isInput ? path.inputBus : path.bus;
    out.key = keyOf(out.hostNumber, out.bus, port, isInput, column);
    return out;
}

UiKey IOButtonData::keyForPath(const CreatorData &data, int column, bool isInput)
{
    if (column < 0 || column >= data.paths.size())
        return IOButtonData().key;
    const Path &path = data.paths.at(column);
    return keyOf(hostNumberOf(hostOf(data, path), path), isInput ? path.inputBus : path.bus, isInput ? path.input : path.output, isInput,
                 column);
}
