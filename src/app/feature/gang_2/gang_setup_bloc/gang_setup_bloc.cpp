/*
 * Keeps an ordered list of selected serial numbers and changes it through events: the public
 * methods add an event, and its handler copies the state, edits the copy and emits it. The known
 * modules come in at construction and then from the stream. A selected module missing from a new
 * list is removed by the same deselect event that a click uses.
 */
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"

GangSetupBloc::GangSetupBloc(QStringList moduleSerialNumbers, morvi::Broadcast<QStringList> &moduleSerialNumbersStream)
    : Bloc(GangSetupState{}, morvi::EventPolicy::concurrent), m_moduleSerialNumbers(std::move(moduleSerialNumbers))
{
    onSync<GangSetupModuleSelected>([this](const GangSetupModuleSelected &e, EmitterT &emit) {
        GangSetupState s = state();
        if (s.selectedSerialNumbers.contains(e.serialNumber))
            return;
        s.selectedSerialNumbers << e.serialNumber;
        // Reached when the list grows from empty to one entry, so selecting A and then B keeps A's
        // guid.
        if (s.selectedSerialNumbers.size() == 1)
            s.selectedGuid = e.guid;
        emit(s);
    });
    onSync<GangSetupModuleDeselected>([this](const GangSetupModuleDeselected &e, EmitterT &emit) {
        GangSetupState s = state();
        if (s.selectedSerialNumbers.removeAll(e.serialNumber) > 0)
            emit(s);
    });
    onSync<GangSetupAllModulesSelected>([this](const GangSetupAllModulesSelected &, EmitterT &emit) {
        GangSetupState s = state();
        s.selectedSerialNumbers = m_moduleSerialNumbers;
        // toggleSelection and the size tests behind the gang buttons rely on one entry per module.
        s.selectedSerialNumbers.removeDuplicates();
        emit(s);
    });
    onSync<GangSetupAllModulesDeselected>([this](const GangSetupAllModulesDeselected &, EmitterT &emit) {
        GangSetupState s = state();
        s.selectedSerialNumbers.clear();
        emit(s);
    });
    m_serialsSub = moduleSerialNumbersStream.listen([this](const QStringList &serials) { onModuleSerialNumbers(serials); });
    notifyCreate();
}

GangSetupBloc::~GangSetupBloc()
{
    close();
}

void GangSetupBloc::close()
{
    // The listener adds events through deselect, so it is stopped before the base bloc closes.
    m_serialsSub.cancel();
    Bloc::close();
}

void GangSetupBloc::toggleSelection(QString guid, QString serialNumber)
{
    if (state().selectedSerialNumbers.contains(serialNumber))
        deselect(std::move(serialNumber));
    else
        select(std::move(guid), std::move(serialNumber));
}

void GangSetupBloc::onModuleSerialNumbers(const QStringList &serialNumbers)
{
    m_moduleSerialNumbers = serialNumbers;
    for (const QString &selected : state().selectedSerialNumbers)
        if (!serialNumbers.contains(selected))
            deselect(selected);
}
