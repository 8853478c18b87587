#pragma once

#include "async/broadcast.h"
#include "state/bloc.h"

#include <QString>
#include <QStringList>

// The modules chosen for ganging, in the order chosen.
class GangSetupState {
public:
    // The model of the module that made the selection one long; kept when
    // modules are deselected or all are (de)selected.
    QString selectedGuid;
    QStringList selectedSerialNumbers;

    QString toString() const
    {
        return QStringLiteral("GangSetupState(selectedGuid: %1, selectedSerialNumbers: [%2])")
            .arg(selectedGuid, selectedSerialNumbers.join(u','));
    }
    friend bool operator==(const GangSetupState &, const GangSetupState &) = default;
};

class GangSetupEvent {
public:
    virtual ~GangSetupEvent() = default;
};

class GangSetupModuleSelected : public GangSetupEvent {
public:
    GangSetupModuleSelected(QString guid, QString serialNumber) : guid(std::move(guid)), serialNumber(std::move(serialNumber)) {}
    QString guid;
    QString serialNumber;
    QString toString() const { return QStringLiteral("GangSetupModuleSelected(%1, %2)").arg(guid, serialNumber); }
};

class GangSetupModuleDeselected : public GangSetupEvent {
public:
    explicit GangSetupModuleDeselected(QString serialNumber) : serialNumber(std::move(serialNumber)) {}
    QString serialNumber;
    QString toString() const { return QStringLiteral("GangSetupModuleDeselected(%1)").arg(serialNumber); }
};

class GangSetupAllModulesSelected : public GangSetupEvent {
public:
    QString toString() const { return QStringLiteral("GangSetupAllModulesSelected"); }
};

class GangSetupAllModulesDeselected : public GangSetupEvent {
public:
    QString toString() const { return QStringLiteral("GangSetupAllModulesDeselected"); }
};

// The selection shared by every gang screen. Modules that leave the device
// manager's list leave the selection. Concurrent; lives as long as the
// application.
class GangSetupBloc : public morvi::Bloc<GangSetupEvent, GangSetupState> {
public:
    GangSetupBloc(QStringList moduleSerialNumbers, morvi::Broadcast<QStringList> &moduleSerialNumbersStream);
    ~GangSetupBloc() override;

    void close() override;

    void select(QString guid, QString serialNumber) { add(GangSetupModuleSelected(std::move(guid), std::move(serialNumber))); }
    void deselect(QString serialNumber) { add(GangSetupModuleDeselected(std::move(serialNumber))); }
    void toggleSelection(QString guid, QString serialNumber);
    void selectAll() { add(GangSetupAllModulesSelected()); }
    void deselectAll() { add(GangSetupAllModulesDeselected()); }

    const QStringList &moduleSerialNumbers() const { return m_moduleSerialNumbers; }

private:
    void onModuleSerialNumbers(const QStringList &serialNumbers);

    QStringList m_moduleSerialNumbers;
    morvi::Subscription m_serialsSub;
};
