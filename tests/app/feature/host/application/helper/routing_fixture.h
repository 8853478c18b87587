/*
 * Stands in for a connected host so that routing code can be exercised in memory. The fake access
 * keeps its crosspoint state between calls, so a read after a write reports what that write
 * changed. The fixture functions build matching ports, member object numbers and matrices, with a
 * compact text form for set cells. Host ties them together: its translator turns a matrix into
 * creator data, toMatrix goes the other way, and both work on the same member numbers. The
 * translator and its callbacks share the host's module list, access object and gate.
 */
#pragma once

#include "fakes/fake_module_repository.h"
#include "feature/host/application/helper/host_creator/get_data_from_current_host_matrix.h"
#include "feature/host/application/helper/host_matrix/get_matrix_from_current_state.h"
#include "feature/host/application/helper/host_matrix/host_matrix_helper.h"
#include "core/aes70/custom/ocp_exception.h"

#include <QStringList>

#include <set>

// A host without a connection: port names, phantom states and a crosspoint
// store that answers each write with the configured statuses.
class FakeRoutingAccess : public HostRoutingAccess {
public:
    QMap<int, QString> portNames;  // by input index
    std::set<int> phantomOn;  // objects 30001.. switched on
    // Gets one entry per call, so a test can check both how many reads went out and how the
    // objects were grouped.
    std::vector<std::vector<int>> phantomReads;  // each read, its objects
    std::set<int> refused;  // crosspoint objects answered with a status other than ok
    bool refuseMute = false;  // whole mute requests fail
    struct Request {
        std::vector<int> objects;
        OcaMuteState state;
    };
    std::vector<Request> writes;
    std::set<int> unmuted;  // the device's crosspoints

    bool failNameReads = false;  // every name read fails, as one timing out
    QCoro::Task<std::vector<QString>> getPortNames(std::vector<PortId> ports) override
    {
        // The body is a coroutine, so the exception is kept in the task and surfaces where the
        // caller awaits it.
        if (failNameReads)
            throw std::runtime_error("port names: no answer");
        // The lookup uses the index and ignores the port mode: output 3 gets the name stored for
        // input 3. An index without a name yields an empty string.
        std::vector<QString> out;
        for (const auto &port : ports)
            out.push_back(portNames.value(port.index));
        co_return out;
    }
    QCoro::Task<std::vector<bool>> get48vPhantoms(std::vector<int> objects) override
    {
        phantomReads.push_back(objects);
        std::vector<bool> out;
        for (int o : objects)
            out.push_back(phantomOn.count(o) > 0);
        co_return out;
    }
    QCoro::Task<std::vector<bool>> getCrosspointStates(std::vector<int> objects) override
    {
        std::vector<bool> out;
        for (int o : objects)
            out.push_back(unmuted.count(o) > 0);
        co_return out;
    }
    QCoro::Task<std::vector<OcaStatus>> setCrosspointStates(std::vector<int> objects, OcaMuteState state) override
    {
        // Recorded before the refusal below, so a mute request that throws still shows up in
        // writes.
        writes.push_back({objects, state});
        // Throws before the crosspoint set is touched, so a failed mute leaves the stored states
        // as they were. The object list must not be empty, since front() is read here.
        if (refuseMute && state == OcaMuteState::muted)
            throw OcpException(OcaONo(static_cast<quint32>(objects.front())), OcaMethodId(4, 2), OcaStatus::locked);
        std::vector<OcaStatus> statuses;
        for (int o : objects) {
            // A refused object keeps its state while the rest of the request is applied. The
            // continue still leaves one status per object, in request order.
            if (refused.count(o)) {
                statuses.push_back(OcaStatus::parameterError);
                continue;
            }
            statuses.push_back(OcaStatus::ok);
            if (state == OcaMuteState::unmuted)
                unmuted.insert(o);
            else
                unmuted.erase(o);
        }
        co_return statuses;
    }
};

namespace fixture {
inline QList<DevicePort> hostPorts(int inputs, int outputs, quint32 owner = 100)
{
    QList<DevicePort> ports;
    for (int i = 1; i <= inputs; ++i)
        ports << DevicePort(PortId(i, PortMode::input), QStringLiteral("In %1").arg(i), owner);
    for (int i = 1; i <= outputs; ++i)
        ports << DevicePort(PortId(i, PortMode::output), QStringLiteral("Out %1").arg(i), owner);
    return ports;
}

inline ObjectNumberMatrix members(int rows, int columns)
{
    ObjectNumberMatrix m(rows, std::vector<OcaONo>(columns));
    // Rows count up by 1 and columns by 100: row 2, column 3 gives 10101 + 300 + 2 = 10403.
    // Numbers stay unique up to 100 rows.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m[r][c] = OcaONo(static_cast<quint32>(10101 + 100 * c + r));
    return m;
}

// "12:2 2:12" sets [12][2] and [2][12].
inline BoolMatrix matrix(int rows, int columns, const QString &cells)
{
    BoolMatrix m(rows, std::vector<bool>(columns, false));
    for (const auto &pair : cells.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto rc = pair.split(QLatin1Char(':'));
        // An index outside the matrix throws from the vector's at() instead of writing past the
        // end.
        m.at(rc.at(0).toInt()).at(rc.at(1).toInt()) = true;
    }
    return m;
}

// Lists cells row by row whatever order they were set in: a matrix built from "12:2 2:12" prints
// as "2:12 12:2", so expected strings must follow that order.
inline QString cells(const BoolMatrix &m)
{
    QStringList out;
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = 0; c < m[r].size(); ++c)
            if (m[r][c])
                out << QStringLiteral("%1:%2").arg(r).arg(c);
    return out.join(QLatin1Char(' '));
}

// A six-slot host with 8 inputs and 8 outputs: a 20 x 20 matrix.
struct Host {
    int slots = 6;
    int inputs = 8;
    int outputs = 8;
    QList<int> restricted;
    std::shared_ptr<FakeRoutingAccess> access = std::make_shared<FakeRoutingAccess>();
    QList<ModuleRepositoryPtr> modules;
    std::shared_ptr<TranslationGate> gate = std::make_shared<TranslationGate>();
    int switches = 0;

    // Two rows per slot, then one per input: 2 * 6 + 8 = 20.
    int rows() const { return 2 * slots + inputs; }
    int columns() const { return 2 * slots + outputs; }
    QList<DevicePort> ports() const { return hostPorts(inputs, outputs); }

    // The returned callback captures this, so the Host must outlive it and stay at the same
    // address.
    StereoDualMonoSwitch stereoSwitch()
    {
        return [this](ModuleRepositoryPtr m, bool) -> QCoro::Task<ModuleRepositoryPtr> {
            ++switches;
            auto other = m->copy();
            // Unchecked cast: the modules a test puts in the list must copy to
            // FakeModuleRepository.
            auto *fake = static_cast<FakeModuleRepository *>(other.get());
            fake->m_slot = m->slotNumber() + 1;
            // The index is capped at the list size, so a short list gets the copy at its end. With
            // slots 1 and 2 filled, the copy of slot 1 goes to index 1, between them.
            modules.insert(std::min<qsizetype>(m->slotNumber(), modules.size()), other);
            co_return other;
        };
    }

    GetDataFromCurrentHostMatrix translator(const BoolMatrix &m, bool processState = true)
    {
        // The module list is passed as a function, so a read after a stereo switch also sees the
        // copy that the switch inserted.
        return GetDataFromCurrentHostMatrix(
            m, members(rows(), columns()), [this] { return modules; }, stereoSwitch(), ports(), restricted, access, processState, gate);
    }

    BoolMatrix toMatrix(const HostCreatorData &data) const
    {
        return GetMatrixFromCurrentState(data, members(rows(), columns()), slots, DeviceUrl(QStringLiteral("10.0.0.1"), 50000)).acquire();
    }
};
}  // namespace fixture
