/*
 * Maps a conflict's type to a severity, a debug name and the text for the user. The type drives
 * all three: the severity is looked up on each call rather than stored, and message() picks by
 * type which optional fields go into its sentence. The switches have no default branch, so a new
 * enumerator needs a case in three of them. Records are const and shared, and the two without
 * details are made once, on first use.
 */
#include "feature/snapshot/domain/snapshot_conflict.h"

#include <QStringList>

SnapshotConflictLevel snapshotConflictLevel(SnapshotConflictType type)
{
    switch (type) {
    case SnapshotConflictType::hostNotPresent:
    case SnapshotConflictType::slotSameDeviceDifferentSerial:
    case SnapshotConflictType::pathModuleRemoved: return SnapshotConflictLevel::low;
    case SnapshotConflictType::unresolved:
    case SnapshotConflictType::hostCountNotMatch:
    case SnapshotConflictType::slotModuleNotPresentInSystem:
    case SnapshotConflictType::slotModuleNotPresentInSelected:
    case SnapshotConflictType::slotDifferentDevices:
    case SnapshotConflictType::slotInterchangedModules:
    case SnapshotConflictType::moduleInDifferentSlot: return SnapshotConflictLevel::high;
    }
    // Reached only by a value outside the enumerators, such as one cast from an int. It counts as
    // high, so an unknown kind of difference is not tolerated by accident.
    return SnapshotConflictLevel::high;
}

QString snapshotConflictTypeToString(SnapshotConflictType type)
{
    // The start value covers a type outside the enumerators, so the pointer read after the switch
    // is set on that path too.
    const char *name = "unresolved";
    switch (type) {
    case SnapshotConflictType::unresolved: name = "unresolved"; break;
    case SnapshotConflictType::hostCountNotMatch: name = "hostCountNotMatch"; break;
    case SnapshotConflictType::hostNotPresent: name = "hostNotPresent"; break;
    case SnapshotConflictType::slotModuleNotPresentInSystem: name = "slotModuleNotPresentInSystem"; break;
    case SnapshotConflictType::slotModuleNotPresentInSelected: name = "slotModuleNotPresentInSelected"; break;
    case SnapshotConflictType::slotDifferentDevices: name = "slotDifferentDevices"; break;
    case SnapshotConflictType::slotSameDeviceDifferentSerial: name = "slotSameDeviceDifferentSerial"; break;
    case SnapshotConflictType::slotInterchangedModules: name = "slotInterchangedModules"; break;
    case SnapshotConflictType::moduleInDifferentSlot: name = "moduleInDifferentSlot"; break;
    case SnapshotConflictType::pathModuleRemoved: name = "pathModuleRemoved"; break;
    }
    return QStringLiteral("SnapshotConflictType.") + QLatin1String(name);
}

QString snapshotConflictLevelToString(SnapshotConflictLevel level)
{
    // Tests for low alone, so any other value reads as high, in line with the fallback of
    // snapshotConflictLevel().
    return level == SnapshotConflictLevel::low ? QStringLiteral("SnapshotConflictLevel.low") : QStringLiteral("SnapshotConflictLevel.high");
}

const SnapshotConflictPtr &SnapshotConflict::unresolved()
{
    // A function-local static is built once, even with several threads calling. Since conflicts
    // are told apart by identity, two calls here give the same conflict, while two make() calls
    // with this type would give two different ones.
    static const SnapshotConflictPtr c = make(SnapshotConflictType::unresolved);
    return c;
}

const SnapshotConflictPtr &SnapshotConflict::hostCountNotMatch()
{
    static const SnapshotConflictPtr c = make(SnapshotConflictType::hostCountNotMatch);
    return c;
}

QString SnapshotConflict::message() const
{
    // The test is on presence, not on the number: slot 0 prints as "0" and only an unset slot as
    // "N/A". The number is printed as stored, with no offset added.
    const QString slot = fields.slot ? QString::number(*fields.slot) : QStringLiteral("N/A");
    // Replaces only an absent name. A name that is set but empty stays empty and shows as a bare
    // pair of quotes.
    const auto nameOr = [](const std::optional<QString> &name) { return name.value_or(QStringLiteral("Unknown")); };
    const QString current = nameOr(fields.currentModuleName);
    const QString selected = nameOr(fields.selectedModuleName);
    const QString q = QStringLiteral("\"");
    switch (type) {
    case SnapshotConflictType::unresolved: return QStringLiteral("The snapshot could not be resolved with the system.");
    case SnapshotConflictType::hostCountNotMatch:
        return QStringLiteral("The number of hosts in the selected snapshot does not match the system.");
    case SnapshotConflictType::hostNotPresent:
        return QStringLiteral("Host ") + q + nameOr(fields.hostName) + q + QStringLiteral(" is not present in the system.");
    case SnapshotConflictType::slotModuleNotPresentInSystem:
        // Names the selected module, the one the system lacks; the next case is the mirror image
        // and names the current one. With slot 3 and the name Amp the text is: Slot 3: "Amp" is
        // not present in the system.
        return QStringLiteral("Slot ") + slot + QStringLiteral(": ") + q + selected + q + QStringLiteral(" is not present in the system.");
    case SnapshotConflictType::slotModuleNotPresentInSelected:
        return QStringLiteral("Slot ") + slot + QStringLiteral(": ") + q + current + q +
            QStringLiteral(" is not present in the selected snapshot.");
    case SnapshotConflictType::slotDifferentDevices:
        return QStringLiteral("Slot ") + slot + QStringLiteral(": ") + q + current + q + QStringLiteral(" differs from ") + q + selected +
            q + QStringLiteral(".");
    case SnapshotConflictType::slotSameDeviceDifferentSerial:
        return QStringLiteral("Slot ") + slot + QStringLiteral(": ") + q + current + q + QStringLiteral(" matches ") + q + selected + q +
            QStringLiteral(" but has a different serial.");
    case SnapshotConflictType::slotInterchangedModules:
        return QStringLiteral("Slot ") + slot + QStringLiteral(": ") + q + current + q + QStringLiteral(" and ") + q + selected + q +
            QStringLiteral(" are interchanged.");
    case SnapshotConflictType::moduleInDifferentSlot:
        return QStringLiteral("Module ") + q + nameOr(fields.moduleName) + q + QStringLiteral(" is in a different slot.");
    case SnapshotConflictType::pathModuleRemoved:
        // The path name goes in without quotes and has its own fallback, so with neither field set
        // the text is: Unknown path: "Unknown" has been removed.
        return fields.pathName.value_or(QStringLiteral("Unknown path")) + QStringLiteral(": ") + q + nameOr(fields.moduleName) + q +
            QStringLiteral(" has been removed.");
    }
    // A type outside the enumerators gives a null string, although its level is still high.
    return {};
}

QString SnapshotConflict::toString() const
{
    // Absent fields print as null, which keeps them apart from fields that are set but empty.
    const auto opt = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); };
    return QStringLiteral("SnapshotConflict(type: %1, slot: %2, hostName: %3, currentModuleName: %4, "
                          "selectedModuleName: %5, moduleName: %6, pathName: %7)")
        .arg(snapshotConflictTypeToString(type), fields.slot ? QString::number(*fields.slot) : QStringLiteral("null"), opt(fields.hostName),
             opt(fields.currentModuleName), opt(fields.selectedModuleName), opt(fields.moduleName), opt(fields.pathName));
}
