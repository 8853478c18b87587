/*
 * Moves a host from its current crosspoint matrix to a wanted one, where true means unmuted. A
 * push first checks the wanted matrix and the phantom-power inputs, then mutes what has to go and
 * unmutes what is wanted, handing the expected matrix to the update callback before each write. A
 * refused write is rolled back and reported as HostPushError, while a transport failure of either
 * write is rethrown without rollback. Separate steps read the current matrix and carry device
 * routing that the editor does not represent over into its matrix.
 */
#include "feature/host/application/helper/host_matrix/host_matrix_helper.h"

#include "core/aes70/custom/ocp_exception.h"
#include "core/helpers/port_converter.h"
#include "core/log/log.h"
#include "feature/host/domain/matrix_coordinates.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// Anything outside the matrix counts as false, so matrices of different sizes can be compared
// without indexing out of bounds.
bool at(const BoolMatrix &m, int row, int column)
{
    return row >= 0 && column >= 0 && row < static_cast<int>(m.size()) && column < static_cast<int>(m[row].size()) && m[row][column];
}

// The coordinates true in a and false in b, row by row.
std::vector<MatrixCoordinate> onlyIn(const BoolMatrix &a, const BoolMatrix &b)
{
    std::vector<MatrixCoordinate> out;
    for (int r = 0; r < static_cast<int>(a.size()); ++r)
        for (int c = 0; c < static_cast<int>(a[r].size()); ++c)
            if (a[r][c] && !at(b, r, c))
                out.push_back({c, r});
    return out;
}

// The input number a path's input text stands for; none when it names no input.
std::optional<int> inputNumber(const QString &input, const QList<Port> &inputPorts)
{
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    // The text "3" gives 3 directly, and a port whose number text matches at index 2 gives 3 as
    // well.
    if (decimal.match(input).hasMatch())
        return input.toInt();
    for (int k = 0; k < inputPorts.size(); ++k)
        if (inputPorts[k].number == input)
            return k + 1;  // ports are listed by number
    return std::nullopt;
}

void logMatrices(const BoolMatrix &a, const BoolMatrix &b, const ObjectNumberMatrix &members)
{
    nativeMatrixPrinter(a);
    nativeMatrixPrinter(b);
    nativeMatrixPrinter(members);
}
}  // namespace

QCoro::Task<BoolMatrix> HostMatrixHelper::getCurrentHostMatrix(ObjectNumberMatrix members)
{
    std::vector<int> objects;
    // Flattened row by row, so a single read covers the whole matrix and its answers can be cut
    // back into rows.
    for (const auto &row : members)
        for (const auto &o : row)
            objects.push_back(static_cast<int>(o.value));
    if (members.empty())
        co_return BoolMatrix{};
    const auto states = co_await m_access->getCrosspointStates(objects);
    co_return chunk(states, members.size());
}

BoolMatrix HostMatrixHelper::getUpdateHostMatrixUsingObjectNumbers(const std::vector<MatrixCoordinate> &coordinates,
                                                                   const BoolMatrix &matrix, int mode)
{
    BoolMatrix out = matrix;
    for (const auto &c : coordinates) {
        // The column count is an argument and is evaluated before isInside runs, so the row needs
        // its own check here before out[c.row] is indexed.
        if (!MatrixCoordinates::isInside(c, out.size(), c.row >= 0 && c.row < static_cast<int>(out.size()) ? out[c.row].size() : 0)) {
            Log::w(QStringLiteral("HostMatrixHelper.getUpdateHostMatrixUsingObjectNumbers: ") + c.toString() +
                   QStringLiteral(" outside the matrix"));
            continue;
        }
        out[c.row][c.column] = mode == OcaMuteState::unmuted;
    }
    return out;
}

QCoro::Task<void> HostMatrixHelper::write(const std::vector<MatrixCoordinate> &coordinates, OcaMuteState state)
{
    const auto objects = MatrixCoordinates::objectNumbers(coordinates);
    const auto statuses = co_await m_access->setCrosspointStates(objects, state);
    // A crosspoint the device refused fails the whole step, as a refused request does.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Objects missing from a short reply count as failed, so an incomplete answer cannot pass
        // for success.
        const OcaStatus status = i < statuses.size() ? statuses[i] : OcaStatus::processingFailed;
        if (status != OcaStatus::ok)
            throw OcpException(OcaONo(static_cast<quint32>(objects[i])), OcaMethodId(4, 2), status);
    }
}

// Swallows the failure after logging it, so the push can go on to its next restore and still throw
// its own error.
QCoro::Task<void> HostMatrixHelper::restore(const std::vector<MatrixCoordinate> &coordinates, OcaMuteState state)
{
    // Each restoring request is tried on its own; what it cannot bring back is logged.
    std::optional<QString> failure;
    try {
        co_await write(coordinates, state);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure)
        Log::e(QStringLiteral("HostMatrixHelper.processPushCurrentStateIntoHost: rollback incomplete"), failure);
}

// Adds to editor, in place, the device crosspoints that belong to no complete route from an input,
// such as an input into a module that leads nowhere. Rows and columns below channels are module
// channels, those from channels on are ports. A crosspoint is kept only if the editor uses neither
// its row nor its column.
void HostMatrixHelper::keepRoutingNoPathHolds(const BoolMatrix &device, BoolMatrix &editor, int channels)
{
    const int rows = static_cast<int>(device.size());
    const auto on = [&](int r, int c) { return r >= 0 && r < rows && c >= 0 && c < static_cast<int>(device[r].size()) && device[r][c]; };
    // The module channels an input reaches, through modules too; a slot's
    // signal goes on from either of its rows.
    std::vector<bool> fed(static_cast<std::size_t>(std::max(channels, 0)), false);
    std::vector<int> from;
    for (int r = channels; r < rows; ++r)
        from.push_back(r);
    // Flood fill from the input rows. Each column is marked once and only then adds its slot's
    // rows, so the loop ends even when modules feed each other in a circle.
    while (!from.empty()) {
        const int r = from.back();
        from.pop_back();
        for (int c = 0; c < channels; ++c) {
            if (!on(r, c) || fed[c])
                continue;
            fed[c] = true;
            // Clearing or setting the lowest bit gives both rows of a slot: column 5 continues
            // from rows 4 and 5.
            from.push_back(c & ~1);
            from.push_back(c | 1);
        }
    }
    const auto leadsOn = [&](int c) {
        for (int r : {c & ~1, c | 1})
            for (std::size_t k = 0; r < rows && k < device[r].size(); ++k)
                if (device[r][k])
                    return true;
        return false;
    };
    const auto isFed = [&](int r) { return fed[r & ~1] || ((r | 1) < channels && fed[r | 1]); };
    // Usage is taken before anything is added, so crosspoints kept below do not block one another.
    std::vector<bool> rowUsed(editor.size(), false);
    std::vector<bool> columnUsed;
    for (std::size_t r = 0; r < editor.size(); ++r)
        for (std::size_t c = 0; c < editor[r].size(); ++c)
            if (editor[r][c]) {
                rowUsed[r] = true;
                if (columnUsed.size() <= c)
                    columnUsed.resize(c + 1, false);
                columnUsed[c] = true;
            }
    for (int r = 0; r < rows && r < static_cast<int>(editor.size()); ++r) {
        for (int c = 0; c < static_cast<int>(device[r].size()) && c < static_cast<int>(editor[r].size()); ++c) {
            if (!device[r][c] || rowUsed[r] || (c < static_cast<int>(columnUsed.size()) && columnUsed[c]))
                continue;
            // From a module row, the crosspoint is kept if no input reaches the slot. From an
            // input row, it is kept if it goes straight to an output or into a slot with nothing
            // switched on behind it. With 20 channels, row 20 into column 4 is kept while rows 4
            // and 5 are empty, but not once row 5 leads to column 21.
            const bool unheld = r < channels ? !isFed(r) : (c >= channels || !leadsOn(c));
            if (unheld)
                editor[r][c] = true;
        }
    }
}

QCoro::Task<void> HostMatrixHelper::processPushCurrentStateIntoHost(BoolMatrix d, BoolMatrix t, ObjectNumberMatrix members,
                                                                    QList<Path> paths, QString serialNumber, MatrixUpdate update,
                                                                    BoolMatrix v, QList<Port> inputPorts)
{
    const QString invalid = QStringLiteral("Host ") + serialNumber + QStringLiteral(" update is invalid!");
    const auto target = getMuteStateCoordinates(t);
    // Both checks run before the first write, so a rejected configuration leaves the host as it
    // was.
    for (const auto &c : target) {
        if (!at(v, c.row, c.column)) {
            logMatrices(v, t, members);
            throw HostPushError(invalid);
        }
    }
    for (const auto &p : paths) {
        if (p.creatorPathIndex < 0 || !p.is48VOn || p.input.isEmpty())
            continue;
        const auto n = inputNumber(p.input, inputPorts);
        // An input that cannot be resolved is rejected like one above 8, since phantom power is
        // then asked for on an unknown input.
        if (!n || *n > 8) {
            Log::w(QStringLiteral("HostMatrixHelper.processPushCurrentStateIntoHost: phantom power on input ") + p.input);
            throw HostPushError(invalid);
        }
    }

    // If d holds A and B and t holds B and C, A is muted first, d1 is B alone, and d2 becomes B
    // and C. Muting first keeps old and new routes from being on together.
    const auto toMute = onlyIn(d, t);
    BoolMatrix d1 = d;
    if (!toMute.empty()) {
        d1 = getUpdateHostMatrixUsingObjectNumbers(toMute, d, OcaMuteState::muted);
        update(d1);
        // The refusal is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and the rollback has to await.
        std::optional<QString> refused;
        try {
            co_await write(toMute, OcaMuteState::muted);
        } catch (const OcpException &e) {
            // A host that did not answer refused nothing: no rollback into silence.
            if (e.category == OcpExceptionCategory::transport)
                throw;
            refused = e.toString();
        }
        if (refused) {
            Log::e(QStringLiteral("HostMatrixHelper.processPushCurrentStateIntoHost: mute refused"), refused);
            co_await restore(toMute, OcaMuteState::unmuted);
            // The callback has already been given d1, so it gets d again once the rollback has
            // been tried.
            update(d);
            nativeMatrixPrinter(d);
            throw HostPushError(QStringLiteral("Host update failed: unable to mute required connections"));
        }
    }
    if (target.empty())
        co_return;
    const BoolMatrix d2 = getUpdateHostMatrixUsingObjectNumbers(target, d1, OcaMuteState::unmuted);
    update(d2);
    std::optional<QString> refused;
    try {
        // Writes every wanted crosspoint, including those already on in d, not just the new ones.
        co_await write(target, OcaMuteState::unmuted);
    } catch (const OcpException &e) {
        if (e.category == OcpExceptionCategory::transport)
            throw;
        refused = e.toString();
    }
    if (!refused)
        co_return;
    Log::e(QStringLiteral("HostMatrixHelper.processPushCurrentStateIntoHost: unmute refused"), refused);
    logMatrices(v, d1, members);
    // Only crosspoints that were off before the push are muted again; in the example C goes off
    // and A comes back, while B stays on because d had it. New routes go before old ones return.
    const auto added = onlyIn(t, d);
    if (!added.empty())
        co_await restore(added, OcaMuteState::muted);
    if (!toMute.empty())
        co_await restore(toMute, OcaMuteState::unmuted);
    update(d);
    throw HostPushError(QStringLiteral("Host ") + serialNumber +
                        QStringLiteral(" update failed! Invalid configuration. Reverting to the last valid configuration."));
}
