/*
 * Turns the port name, phantom and crosspoint requests of one host into AES70 calls on many
 * objects at once, sent through m_send. The arguments come by value, so they live in the coroutine
 * across each co_await. Every result is as long as its input, with entry i answering input i, and
 * an empty input returns before anything is sent. A failed crosspoint read throws, while a failed
 * write comes back as a status per cell.
 */
#include "feature/host/application/repository/host_routing_access_aes70.h"

#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/custom/aes70_set.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/control_classes/oca_mute.h"
#include "core/aes70/oca/control_classes/oca_worker.h"

namespace {
// Rejects 0 as well as -1. Cast to quint32, -1 would become 4294967295 and be asked for as an
// object.
bool isCrosspoint(int objectNumber)
{
    return objectNumber > 0;
}
}  // namespace

QCoro::Task<std::vector<QString>> HostRoutingAccessAes70::getPortNames(std::vector<PortId> ports)
{
    // Sized before the request, so a port that the answer does not reach keeps a null QString.
    std::vector<QString> out(ports.size());
    if (ports.empty())
        co_return out;
    QList<OcaPortId> ids;
    ids.reserve(static_cast<qsizetype>(ports.size()));
    for (const auto &port : ports)
        ids << OcaPortId(OcaPortMode::fromValue(port.mode.mode()), port.index);
    const OcaWorker root(OcaONo(AES70Get::rootBlock), m_send);
    const auto response = co_await root.getPortNames(ids);
    if (response.dataList)
        for (std::size_t i = 0; i < out.size() && static_cast<qsizetype>(i) < response.dataList->items.size(); ++i)
            out[i] = response.dataList->items[static_cast<qsizetype>(i)];
    co_return out;
}

QCoro::Task<std::vector<bool>> HostRoutingAccessAes70::get48vPhantoms(std::vector<int> objectNumbers)
{
    std::vector<bool> out(objectNumbers.size(), false);
    if (objectNumbers.empty())
        co_return out;
    QList<quint32> read;
    read.reserve(static_cast<qsizetype>(objectNumbers.size()));
    for (int o : objectNumbers)
        read << static_cast<quint32>(o);
    const AES70Get get(m_send);
    const QList<bool> states = co_await get.getMultiMuteState(read);
    // Bounded by both lengths: a shorter answer leaves the remaining entries false, and a longer
    // one is cut off.
    for (std::size_t i = 0; i < out.size() && static_cast<qsizetype>(i) < states.size(); ++i)
        out[i] = states[static_cast<qsizetype>(i)];
    co_return out;
}

QCoro::Task<std::vector<bool>> HostRoutingAccessAes70::getCrosspointStates(std::vector<int> objectNumbers)
{
    QList<quint32> read;
    for (int o : objectNumbers)
        if (isCrosspoint(o))
            read << static_cast<quint32>(o);
    std::vector<bool> out(objectNumbers.size(), false);
    // Has to come before objects.first(), which needs a non-empty list. Input of nothing but -1
    // cells ends here with all false.
    if (read.isEmpty())
        co_return out;
    QList<OcaONo> objects;
    objects.reserve(read.size());
    for (quint32 o : read)
        objects << OcaONo(o);
    const OcaMute mute(objects.first(), m_send);
    const auto response = co_await mute.getMultipleState(objects);
    // A crosspoint that answered with an error was not read: taken as muted,
    // a push would then write over what it holds.
    if (!response.failedObjects.isEmpty()) {
        const auto &first = response.failedObjects.first();
        throw OcaError(OcaErrorKind::general, QStringLiteral("%1 of %2 crosspoints not read (%3)")
                                                  .arg(response.failedObjects.size())
                                                  .arg(read.size())
                                                  .arg(first.toString()));
    }
    QList<bool> states;
    // True stands for unmuted, so a connected crosspoint reads as true.
    for (const auto &state : response.dataList ? response.dataList->items : QList<OcaMuteState>{})
        states << (state == OcaMuteState::unmuted);
    // The answer holds real crosspoints only, so next moves on just for those. With objects {12,
    // -1, 15} and states {false, true}, cell 0 gets false, the gap stays false and cell 2 gets
    // true.
    qsizetype next = 0;
    for (std::size_t i = 0; i < objectNumbers.size(); ++i)
        if (isCrosspoint(objectNumbers[i]))
            out[i] = next < states.size() ? states[next++] : false;
    co_return out;
}

QCoro::Task<std::vector<OcaStatus>> HostRoutingAccessAes70::setCrosspointStates(std::vector<int> objectNumbers, OcaMuteState state)
{
    // Starts as ok throughout, because the call below returns only the objects that failed.
    std::vector<OcaStatus> out(objectNumbers.size(), OcaStatus::ok);
    QList<quint32> objects;
    QList<bool> states;
    for (int o : objectNumbers) {
        objects << static_cast<quint32>(o);
        states << (state.state() == OcaMuteState::unmuted);
    }
    if (objects.isEmpty())
        co_return out;
    const AES70Set set(m_send);
    const QList<OcaObjectStatus> failed = co_await set.setMultipleMuteState(objects, states);
    // Matched by object number, not by position, so a number given twice gets its status in both
    // places: for {7, 9, 7} with 7 failing, entries 0 and 2 change.
    for (const auto &f : failed)
        for (std::size_t i = 0; i < objectNumbers.size(); ++i)
            if (static_cast<quint32>(objectNumbers[i]) == f.objectNumber.value)
                out[i] = f.status;
    co_return out;
}
