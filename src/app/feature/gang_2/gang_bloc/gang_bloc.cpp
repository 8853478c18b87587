/*
 * Connects the screens' requests and the repository's gang list. Each request event starts one
 * repository operation and leaves the state alone; a published list returns through the gang
 * stream as a GangGangsUpdated event, whose handler is the one that emits a state. Ganging and
 * ungang go through runThenCall, which reports the outcome to callbacks, while the other
 * operations are spawned and their handlers return at once.
 */
#include "feature/gang_2/gang_bloc/gang_bloc.h"

#include "core/log/log.h"

GangBloc::GangBloc(GangRepository &repository, Callback afterAddingModules, Callback afterGanging, ErrorCallback onError,
                   Callback afterUngang)
    : Bloc(GangState{repository.gangs(), 0}, morvi::EventPolicy::concurrent), m_repository(repository),
      m_afterAddingModules(std::move(afterAddingModules)), m_afterGanging(std::move(afterGanging)), m_onError(std::move(onError)),
      m_afterUngang(std::move(afterUngang))
{
    on<GangModulesGanged>([this](const GangModulesGanged &e, EmitterT &) -> QCoro::Task<> {
        // A gang created here starts as absolute; another type takes a later GangTypeUpdated.
        return runThenCall(m_repository.createGang(std::nullopt, e.guid, e.serialNumbers, GangType::absolute), m_afterGanging);
    });
    onSync<GangModulesAdded>([this](const GangModulesAdded &e, EmitterT &) {
        morvi::spawn(m_repository.addModulesToGang(e.gang, e.serialNumbers), "GangRepository.addModulesToGang");
    });
    on<GangModulesUnganged>([this](const GangModulesUnganged &e, EmitterT &) -> QCoro::Task<> {
        return runThenCall(m_repository.ungangModules(e.serialNumbers), m_afterUngang);
    });
    onSync<GangTypeUpdated>([this](const GangTypeUpdated &e, EmitterT &) {
        morvi::spawn(m_repository.updateType(e.gang, e.type), "GangRepository.updateType");
    });
    onSync<GangColorUpdated>([this](const GangColorUpdated &e, EmitterT &) {
        morvi::spawn(m_repository.updateColorId(e.gang, e.colorId), "GangRepository.updateColorId");
    });
    onSync<GangDeleted>(
        [this](const GangDeleted &e, EmitterT &) { morvi::spawn(m_repository.deleteGang(e.gang), "GangRepository.deleteGang"); });
    // The number is raised before use, so the first published list gets 1 and differs from the
    // starting state's 0 even if the gangs are equal.
    onSync<GangGangsUpdated>([this](const GangGangsUpdated &e, EmitterT &emit) { emit(GangState{e.gangs, ++m_sequence}); });
    Log::i(QStringLiteral("GangBloc instantiated with state GangState."));
    // Subscribed after the handlers are registered, so that a published list finds its handler in
    // place.
    m_gangsSub = m_repository.gangStream().listen([this](const QList<Gang> &gangs) { updateGangs(gangs); });
    notifyCreate();
}

GangBloc::~GangBloc()
{
    // Runs a second time if the owner has already closed the bloc, so close must stay repeatable.
    close();
}

void GangBloc::close()
{
    // Cancelled first, so no published list is added as an event to a closed bloc.
    m_gangsSub.cancel();
    Bloc::close();
}

void GangBloc::addModules(GangKey gang, QStringList serialNumbers)
{
    add(GangModulesAdded(std::move(gang), std::move(serialNumbers)));
    if (m_afterAddingModules)
        m_afterAddingModules();
}

// Waits for the operation and then calls after; a failure goes to onError and skips after. Both
// callbacks are copied into the coroutine frame, so nothing past the co_await reads the bloc's
// members.
QCoro::Task<> GangBloc::runThenCall(QCoro::Task<> operation, const Callback &after)
{
    // The callbacks belong to the root and outlive this holder.
    const ErrorCallback onError = m_onError;
    const Callback then = after;
    try {
        co_await operation;
    } catch (...) {
        if (onError)
            onError(std::current_exception());
        co_return;
    }
    // A separate try, because the operation has already succeeded here: onError may also report a
    // failure of the callback alone.
    try {
        if (then)
            then();
    } catch (...) {
        if (onError)
            onError(std::current_exception());
    }
}
