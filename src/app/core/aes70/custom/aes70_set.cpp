/*
 * Writes labels, mute states, phantom power and the identification state to a host, through a
 * proxy made for the object concerned. The methods share only the send function and take their
 * fixed object numbers from AES70Get, whose phantom read also decides whether set48vPhantom writes
 * at all.
 */
#include "core/aes70/custom/aes70_set.h"

#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/control_classes/oca_identification_actuator.h"
#include "core/aes70/oca/control_classes/oca_mute.h"
#include "core/log/log.h"

QCoro::Task<void> AES70Set::setPathLabel(QString label, OcaPortId portId) const
{
    Log::console(QStringLiteral("setPathLabel: ") + label);
    const OcaWorker root(OcaONo(AES70Get::rootBlock), send);
    co_await root.setPortName(label, portId);
}

QCoro::Task<void> AES70Set::set48vPhantom(bool turnOff, quint32 objectNumber) const
{
    const OcaMute mute(OcaONo(objectNumber), send);
    // Both helpers take the send function before the first suspension, so nothing after it reads
    // this object.
    const AES70Get get(send);
    const bool isOn = co_await get.get48vPhantomState(objectNumber);
    // Phantom on means unmuted. With turnOff true and power on, true differs from false and muted
    // is written; with power already off both sides are false and nothing is sent. A missing state
    // reads as off.
    if (isOn == !turnOff)
        co_return;
    co_await mute.setState(turnOff ? OcaMuteState::muted : OcaMuteState::unmuted);
}

QCoro::Task<QList<OcaObjectStatus>> AES70Set::setMultipleMuteState(QList<quint32> objectNumbers, QList<bool> states) const
{
    // States are matched to objects by index, so unequal lengths are refused before anything is
    // sent.
    if (objectNumbers.size() != states.size())
        throw OcaError(OcaErrorKind::general, QStringLiteral("Object numbers and states length mismatch"));
    if (objectNumbers.isEmpty())
        throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: no object numbers"));
    QList<OcaONo> onos;
    QList<OcaMuteState> muteStates;
    for (qsizetype i = 0; i < objectNumbers.size(); ++i) {
        onos.append(OcaONo(objectNumbers[i]));
        muteStates.append(states[i] ? OcaMuteState::unmuted : OcaMuteState::muted);
    }
    const OcaMute mute(onos.first(), send);
    const auto r = co_await mute.setMultipleState(onos, muteStates);
    co_return r.failedObjects;
}

QCoro::Task<void> AES70Set::setSlotLabel(QString label, int slot) const
{
    const OcaWorker worker(OcaONo(AES70Get::slotBase + slot), send);
    co_await worker.setLabel(label);
}

QCoro::Task<void> AES70Set::setIdentifierActiveState(bool active) const
{
    const OcaIdentificationActuator actuator(OcaONo(AES70Get::identification), send);
    co_await actuator.setActive(active);
}
