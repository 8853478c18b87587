/*
 * Turns a device's answers into plain values: the coroutines make a proxy for an object number,
 * await one command and unpack the optional data. Where the data is missing, a method throws,
 * falls back to a default such as false or an empty list, or passes the empty optional on, so
 * callers need to know which one they use. The matrix reads build on each other: getMatrixMembers
 * yields a grid of crosspoint numbers, and readHostValidMatrix flattens such a grid into one
 * command and lays the answers back into the same shape.
 */
#include "core/aes70/custom/aes70_get.h"

#include "core/aes70/helper/matrix_coordinate_number.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/control_classes/oca_block.h"
#include "core/aes70/oca/control_classes/oca_device_manager.h"
#include "core/aes70/oca/control_classes/oca_float32_actuator.h"
#include "core/aes70/oca/control_classes/oca_float32_sensor.h"
#include "core/aes70/oca/control_classes/oca_identification_actuator.h"
#include "core/aes70/oca/control_classes/oca_matrix.h"
#include "core/aes70/oca/control_classes/oca_mute.h"
#include "core/aes70/oca/control_classes/oca_string_sensor.h"
#include "core/log/log.h"

namespace {
QList<OcaONo> toOnos(const QList<quint32> &numbers)
{
    QList<OcaONo> out;
    out.reserve(numbers.size());
    for (quint32 n : numbers)
        out.append(OcaONo(n));
    return out;
}

// The proxy of a multi-object read is made on the first object, which then
// only names the call in error texts.
OcaONo firstOf(const QList<quint32> &numbers)
{
    // first() must not be called on an empty list. As the callers are coroutines, the error comes
    // out when their task is awaited.
    if (numbers.isEmpty())
        throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: no object numbers"));
    return OcaONo(numbers.first());
}

OcaError nullValue(const QString &what)
{
    return OcaError(OcaErrorKind::nullValue, what + QStringLiteral(" carried no value"));
}

const QString kSlotRolePrefix = QStringLiteral("MORVI slot ");
}  // namespace

// Values keep the order of the answer's items. An answer without a data list gives an empty
// result, not one as long as the request, so compare sizes before pairing values with object
// numbers by index.
QCoro::Task<QList<double>> AES70Get::getMultiFloat32SensorReading(QList<quint32> objectNumbers) const
{
    const OcaFloat32Sensor sensor(firstOf(objectNumbers), send);
    const auto r = co_await sensor.getMultiReading(toOnos(objectNumbers));
    QList<double> out;
    // The conditional yields a list by value, which the range-for keeps alive for the whole loop;
    // without a data list it is an empty one.
    for (const auto &item : r.dataList ? r.dataList->items : decltype(r.dataList->items){})
        out.append(item.value);
    co_return out;
}

QCoro::Task<QList<double>> AES70Get::getMultiFloat32ActuatorSetting(QList<quint32> objectNumbers) const
{
    const OcaFloat32Actuator actuator(firstOf(objectNumbers), send);
    const auto r = co_await actuator.getMultiSetting(toOnos(objectNumbers));
    QList<double> out;
    for (const auto &item : r.dataList ? r.dataList->items : decltype(r.dataList->items){})
        out.append(item.value);
    co_return out;
}

QCoro::Task<QList<bool>> AES70Get::getMultiMuteState(QList<quint32> objectNumbers) const
{
    const OcaMute mute(firstOf(objectNumbers), send);
    const auto r = co_await mute.getMultipleState(toOnos(objectNumbers));
    QList<bool> out;
    // The enum is mapped here, so callers see only the flag: a state other than unmuted becomes
    // false.
    for (const auto &state : r.dataList ? r.dataList->items : QList<OcaMuteState>{})
        out.append(state == OcaMuteState::unmuted);
    co_return out;
}

QCoro::Task<QString> AES70Get::getSlotLabel(int slot) const
{
    // Slot 3 is object 20003. The slot is not range-checked here, so the caller must pass a real
    // one.
    const OcaWorker worker(OcaONo(slotBase + slot), send);
    const auto r = co_await worker.getLabel();
    if (!r.data)
        throw OcaError(OcaErrorKind::general, QStringLiteral("Error fetching slot label at %1").arg(slot));
    co_return *r.data;
}

QCoro::Task<QString> AES70Get::getSerialNumberFromStringSensor(quint32 objectNumber) const
{
    const OcaStringSensor sensor(OcaONo(objectNumber), send);
    const auto r = co_await sensor.getString();
    if (!r.data)
        throw nullValue(QStringLiteral("The string sensor's answer"));
    co_return *r.data;
}

// Reads the object's role, not its string value, and parses the number out of it. The prefix is
// cut out where it first occurs and the whole remainder must be an integer: "MORVI slot 12" leaves
// "12" and gives 12, "MORVI slot A" gives -1, and a bare "12" also gives 12.
QCoro::Task<int> AES70Get::getSlotNumberFromStringSensor(quint32 objectNumber) const
{
    // The role belongs to the root class, so this proxy works whatever class the object has.
    const OcaRoot root(OcaONo(objectNumber), send);
    const auto r = co_await root.getRole();
    if (!r.data)
        throw nullValue(QStringLiteral("The role answer"));
    QString rest = *r.data;
    if (const auto at = rest.indexOf(kSlotRolePrefix); at >= 0)
        rest.remove(at, kSlotRolePrefix.size());
    bool ok = false;
    const int slot = rest.toInt(&ok);
    co_return ok ? slot : -1;
}

QCoro::Task<bool> AES70Get::get48vPhantomState(quint32 objectNumber) const
{
    const OcaMute mute(OcaONo(objectNumber), send);
    const auto r = co_await mute.getState();
    // A missing state counts as muted, which means phantom power off.
    co_return r.data.value_or(OcaMuteState::muted) == OcaMuteState::unmuted;
}

QCoro::Task<QString> AES70Get::getSerialNumber() const
{
    const OcaDeviceManager manager(OcaONo(deviceManager), send);
    const auto r = co_await manager.getSerialNumber();
    if (!r.data)
        throw OcaError(OcaErrorKind::general, QStringLiteral("Serial number is null"));
    co_return *r.data;
}

QCoro::Task<std::optional<OcaModelGuid>> AES70Get::getModelGuid() const
{
    const OcaDeviceManager manager(OcaONo(deviceManager), send);
    const auto r = co_await manager.getModelGuid();
    // Absence is passed on as an empty optional instead of an error, unlike the serial number.
    co_return r.data;
}

QCoro::Task<QString> AES70Get::getDeviceRole() const
{
    const OcaDeviceManager manager(OcaONo(deviceManager), send);
    const auto r = co_await manager.getDeviceRole();
    // The caller cannot tell a missing role from an empty one.
    co_return r.data.value_or(QString());
}

QCoro::Task<std::optional<OcaModelDescription>> AES70Get::getModelDescription() const
{
    const OcaDeviceManager manager(OcaONo(deviceManager), send);
    const auto r = co_await manager.getModelDescription();
    co_return r.data;
}

QCoro::Task<QStringList> AES70Get::getPortNames() const
{
    // No object number is passed, so the proxy's own default decides which block is read.
    const OcaBlock block(send);
    const auto r = co_await block.getPorts();
    if (!r.data)
        throw nullValue(QStringLiteral("The ports answer"));
    QStringList names;
    for (const auto &port : r.data->items)
        names << port.name;
    co_return names;
}

QCoro::Task<QList<OcaPort>> AES70Get::getPorts() const
{
    const OcaBlock block(send);
    const auto r = co_await block.getPorts();
    if (!r.data)
        throw nullValue(QStringLiteral("The ports answer"));
    co_return r.data->items;
}

QCoro::Task<QList<quint32>> AES70Get::getHostMembers() const
{
    const OcaBlock block(send);
    const auto r = co_await block.getMembers();
    if (!r.data)
        throw nullValue(QStringLiteral("The members answer"));
    QList<quint32> out;
    // Only the object number is kept of what the answer says about a member.
    for (const auto &member : r.data->items)
        out.append(member.oNo.value);
    co_return out;
}

QCoro::Task<QList<QList<int>>> AES70Get::getMatrixMembers() const
{
    const OcaMatrix matrixObject(OcaONo(matrix), send);
    const auto r = co_await matrixObject.getMembers();
    if (!r.data)
        throw nullValue(QStringLiteral("The matrix members answer"));
    const auto &members = *r.data;
    // nX counts columns and nY rows. Negative counts become 0, as a list cannot be built with a
    // negative size.
    const int columns = qMax(0, members.nX);
    const int rowCount = qMax(0, members.nY);
    // Cells start at -1 and keep it unless a member below claims them. With nX 3 and nY 2 this is
    // two rows of three.
    QList<QList<int>> rows(rowCount, QList<int>(columns, -1));
    for (const auto &memberRow : members.items) {
        for (const auto &member : memberRow) {
            // The cell comes from the object number, not from the member's place in the answer's
            // nested lists, so the order in which members are listed does not matter and a
            // repeated one lands on the same cell.
            const auto at = matrixCoordinateFromObjectNumber(member.value);
            // Has to come before the indexing below, which does no range handling of its own.
            if (at.row < 0 || at.row >= rowCount || at.column < 0 || at.column >= columns) {
                Log::w(QStringLiteral("AES70Get.getMatrixMembers: crosspoint %1 lies outside the %2 x %3 matrix, ignored")
                           .arg(member.value)
                           .arg(columns)
                           .arg(rowCount));
                continue;
            }
            // Column comes first in this call but row first in the grid; swapping either would
            // transpose the matrix.
            rows[at.row][at.column] = int(crosspointObjectNumber(at.column, at.row));
        }
    }
    co_return rows;
}

QCoro::Task<QList<QList<bool>>> AES70Get::getHostValidMatrix(QList<QList<int>> matrixMembers) const
{
    // Drops the list of unread crosspoints. Callers that must tell a failed read from a disabled
    // crosspoint need readHostValidMatrix.
    co_return (co_await readHostValidMatrix(std::move(matrixMembers))).rows;
}

// Collects the wanted crosspoints and their cells in two parallel lists, reads them with one
// command and writes answer i to cell i. Cells that get no answer keep their initial false.
QCoro::Task<AES70Get::HostValidMatrix> AES70Get::readHostValidMatrix(QList<QList<int>> matrixMembers) const
{
    // Copied before the first suspension, after which the facade may be gone and its members must
    // not be touched.
    const OcpSend sendCopy = send;
    HostValidMatrix result;
    QList<QList<bool>> &valid = result.rows;
    valid.reserve(matrixMembers.size());
    // The shape is copied row by row, so rows of different lengths are kept as they are.
    for (const auto &row : matrixMembers)
        valid.append(QList<bool>(row.size(), false));

    QList<quint32> crosspoints;
    QList<MatrixCoordinateNumber> places;
    for (const auto &row : matrixMembers) {
        for (int member : row) {
            if (member < 0)
                continue;  // the matrix names no crosspoint here: nothing to read
            const auto at = matrixCoordinateFromObjectNumber(member);
            // The row is checked first because the column check indexes valid with it.
            if (at.row < 0 || at.row >= valid.size() || at.column < 0 || at.column >= valid[at.row].size()) {
                Log::w(QStringLiteral("AES70Get.getHostValidMatrix: crosspoint %1 lies outside the matrix, ignored").arg(member));
                continue;
            }
            // Both lists grow together, here and nowhere else; an entry in only one would shift
            // the later answers to wrong cells.
            crosspoints.append(quint32(crosspointObjectNumber(at.column, at.row)));
            places.append(at);
        }
    }
    // Without crosspoints no command is sent and the grid is returned all false. The proxy below
    // also needs a first element.
    if (crosspoints.isEmpty())
        co_return result;

    const OcaWorker worker(OcaONo(crosspoints.first()), sendCopy);
    const auto r = co_await worker.getMultipleEnabled(toOnos(crosspoints));
    const QList<bool> answers = r.dataList ? r.dataList->items : QList<bool>{};
    // Stops at the shorter list: six crosspoints with four answers leave the last two cells false.
    for (qsizetype i = 0; i < places.size() && i < answers.size(); ++i)
        valid[places[i].row][places[i].column] = answers[i];
    result.unread = r.failedObjects;
    co_return result;
}

QCoro::Task<bool> AES70Get::getIdentifierActiveState() const
{
    const OcaIdentificationActuator actuator(OcaONo(identification), send);
    const auto r = co_await actuator.getActive();
    // An answer without a value reads as not active.
    co_return r.data.value_or(false);
}
