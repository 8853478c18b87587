/*
 * Reads and sets mute states, for the proxy's own object or for a list of objects. Reading is
 * command 4.1 and writing is 4.2 in both forms; the list variants differ in the object numbers and
 * parameters they hand to the command engine.
 */
#include "core/aes70/oca/control_classes/oca_mute.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaMuteState>> OcaMute::getState() const
{
    return requireValue(runCommander<OcaMuteState>(4, 1, objectNumber, send,
                                                   {.deserialize = OcaDecoders::muteState(), .fallBackValue = OcaMuteState::muted}));
}

QCoro::Task<CustomResponse<OcaMuteState>> OcaMute::getMultipleState(const QList<OcaONo> &objectNumbers) const
{
    // Not wrapped in requireValue, unlike getState, so one object without a state does not fail
    // the whole call.
    return runCommander<OcaMuteState>(
        4, 1, objectNumber, send,
        {.deserialize = OcaDecoders::muteState(), .fallBackValue = OcaMuteState::muted, .objectNumbers = objectNumbers});
}

QCoro::Task<CustomResponse<OcaNothing>> OcaMute::setState(OcaMuteState state) const
{
    return runCommander<OcaNothing>(4, 2, objectNumber, send, {.parameter = QList<Ocp1Parameter>{state}});
}

QCoro::Task<CustomResponse<OcaNothing>> OcaMute::setMultipleState(const QList<OcaONo> &objectNumbers,
                                                                  const QList<OcaMuteState> &states) const
{
    QList<Ocp1Parameter> params;
    params.reserve(states.size());
    for (const auto &s : states)
        params.append(s);
    // The outer list has one entry, the run of states: for two objects it is {{muted, unmuted}},
    // matched to objectNumbers by position, so both lists need the same length and order.
    return runCommander<OcaNothing>(4, 2, objectNumber, send,
                                    {.objectNumbers = objectNumbers, .parameters = QList<QList<Ocp1Parameter>>{params}});
}
