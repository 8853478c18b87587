/*
 * Mirrors one module repository as a ModuleState. The constructor takes a full snapshot with
 * fromRepository, registers a handler for each event type, then subscribes to two repository
 * streams, whose items become events through add instead of being emitted directly. Each handler
 * emits a changed copy of the current state. ModuleChainedBusNumberUpdated has no stream behind it
 * here, and handling it changes the state alone without writing to the repository.
 */
#include "feature/module/application/module_bloc.h"

namespace {
QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString optText(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}
}  // namespace

// An absent change keeps the current value, while a present one is written even when it is 0,
// false or empty. So {.chainedBusNumber = 0} resets the number and leaves the colour, and an empty
// splitParts list makes isSplit false.
ModuleState ModuleState::copyWith(const Changes &c) const
{
    ModuleState s = *this;
    if (c.splitParts)
        s.splitParts = *c.splitParts;
    if (c.isLoadedInCreator)
        s.isLoadedInCreator = *c.isLoadedInCreator;
    if (c.chainedBusNumber)
        s.chainedBusNumber = *c.chainedBusNumber;
    if (c.chainedBusColorValue)
        s.chainedBusColorValue = *c.chainedBusColorValue;
    if (c.secondChainedBusNumber)
        s.secondChainedBusNumber = *c.secondChainedBusNumber;
    if (c.secondChainedBusColorValue)
        s.secondChainedBusColorValue = *c.secondChainedBusColorValue;
    if (c.monosCount)
        s.monosCount = *c.monosCount;
    if (c.pathLabel)
        s.pathLabel = *c.pathLabel;
    if (c.secondSlotPathLabel)
        s.secondSlotPathLabel = *c.secondSlotPathLabel;
    if (c.isSecondSlotLoadedInCreator)
        s.isSecondSlotLoadedInCreator = *c.isSecondSlotLoadedInCreator;
    if (c.isStereo)
        s.isStereo = *c.isStereo;
    if (c.isUnlinked)
        s.isUnlinked = *c.isUnlinked;
    if (c.isSecondSlot)
        s.isSecondSlot = *c.isSecondSlot;
    return s;
}

ModuleState ModuleState::fromRepository(const ModuleRepository &module)
{
    const ModuleRepositoryStateData d = module.stateData();
    ModuleState s;
    s.splitParts = d.splitParts;
    s.isLoadedInCreator = d.isLoadedInCreator;
    s.chainedBusNumber = d.chainedBusNumber;
    s.chainedBusColorValue = d.chainedBusColorValue;
    s.secondChainedBusNumber = d.secondChainedBusNumber;
    s.secondChainedBusColorValue = d.secondChainedBusColorValue;
    s.monosCount = module.monosCount();
    s.pathLabel = d.pathLabel;
    s.secondSlotPathLabel = d.secondSlotPathLabel;
    s.isSecondSlotLoadedInCreator = d.isSecondSlotLoadedInCreator;
    // A single-width dual-channel module counts as not stereo here even when its isStereo is true.
    // The data handler in the constructor repeats this expression and must stay in step, or the
    // flag could change at the first stream item.
    s.isStereo = module.isStereo() && !module.isSingleWidthDualChannel();
    s.isUnlinked = ModuleRepositoryExtension::isUnlinked(module);
    s.isSecondSlot = ModuleRepositoryExtension::isSecondSlot(module);
    return s;
}

QString ModuleState::toString() const
{
    // Each arg call fills the lowest remaining placeholder, so the order must follow the numbers.
    // The labels go in with the last flags in one multi-argument call, which keeps a label
    // containing text such as %10 from being taken as a placeholder.
    return QStringLiteral("ModuleState(splitParts: %1, isLoadedInCreator: %2, chainedBusNumber: %3, chainedBusColorValue: %4, "
                          "secondChainedBusNumber: %5, secondChainedBusColorValue: %6, monosCount: %7, pathLabel: %8, "
                          "secondSlotPathLabel: %9, isSecondSlotLoadedInCreator: %10, isStereo: %11, isUnlinked: %12, "
                          "isSecondSlot: %13)")
        .arg(splitParts.size())
        .arg(flag(isLoadedInCreator))
        .arg(chainedBusNumber)
        .arg(chainedBusColorValue)
        .arg(secondChainedBusNumber)
        .arg(secondChainedBusColorValue)
        .arg(monosCount)
        .arg(pathLabel, secondSlotPathLabel, flag(isSecondSlotLoadedInCreator), flag(isStereo), flag(isUnlinked), flag(isSecondSlot));
}

ModuleRepositoryDataUpdated::ModuleRepositoryDataUpdated(const ModuleRepositoryStateData &d)
    : isLoadedInCreator(d.isLoadedInCreator), chainedBusNumber(d.chainedBusNumber), chainedBusColorValue(d.chainedBusColorValue),
      secondChainedBusNumber(d.secondChainedBusNumber), secondChainedBusColorValue(d.secondChainedBusColorValue), pathLabel(d.pathLabel),
      secondSlotPathLabel(d.secondSlotPathLabel), isSecondSlotLoadedInCreator(d.isSecondSlotLoadedInCreator), splitParts(d.splitParts)
{
}

QString ModuleRepositoryDataUpdated::toString() const
{
    return QStringLiteral("ModuleRepositoryDataUpdated(isLoadedInCreator: %1, pathLabel: %2, secondSlotPathLabel: %3)")
        .arg(flag(isLoadedInCreator), pathLabel, secondSlotPathLabel);
}

QString ModuleMonosCountChanged::toString() const
{
    return QStringLiteral("ModuleMonosCountChanged(%1)").arg(monosCount);
}

QString ModuleChainedBusNumberUpdated::toString() const
{
    // An absent value prints as null, which tells it apart from a given 0.
    auto n = [](const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("null"); };
    return QStringLiteral("ModuleChainedBusNumberUpdated(%1, %2, %3, %4)")
        .arg(n(chainedBusNumber), optText(chainedBusColorValue), n(secondChainedBusNumber), optText(secondChainedBusColorValue));
}

// The repository must not be null, as the base initializer dereferences it for the first state.
// That happens before the pointer is moved into m_repository, since bases are initialized before
// members.
ModuleBloc::ModuleBloc(ModuleRepositoryPtr repository)
    : Bloc(ModuleState::fromRepository(*repository), morvi::EventPolicy::sequential), m_repository(std::move(repository))
{
    // Absent optionals pass straight through to copyWith, so a pick for the second pair leaves the
    // first as it was.
    onSync<ModuleChainedBusNumberUpdated>([this](const ModuleChainedBusNumberUpdated &e, EmitterT &emit) {
        emit(state().copyWith({.chainedBusNumber = e.chainedBusNumber,
                               .chainedBusColorValue = e.chainedBusColorValue,
                               .secondChainedBusNumber = e.secondChainedBusNumber,
                               .secondChainedBusColorValue = e.secondChainedBusColorValue}));
    });
    onSync<ModuleMonosCountChanged>(
        [this](const ModuleMonosCountChanged &e, EmitterT &emit) { emit(state().copyWith({.monosCount = e.monosCount})); });
    // The stereo flags are read from the module when the event is handled, not when the item was
    // sent. monosCount is left alone, as it has its own stream.
    onSync<ModuleRepositoryDataUpdated>([this](const ModuleRepositoryDataUpdated &e, EmitterT &emit) {
        const ModuleRepository &m = *m_repository;
        emit(state().copyWith({.splitParts = e.splitParts,
                               .isLoadedInCreator = e.isLoadedInCreator,
                               .chainedBusNumber = e.chainedBusNumber,
                               .chainedBusColorValue = e.chainedBusColorValue,
                               .secondChainedBusNumber = e.secondChainedBusNumber,
                               .secondChainedBusColorValue = e.secondChainedBusColorValue,
                               .pathLabel = e.pathLabel,
                               .secondSlotPathLabel = e.secondSlotPathLabel,
                               .isSecondSlotLoadedInCreator = e.isSecondSlotLoadedInCreator,
                               .isStereo = m.isStereo() && !m.isSingleWidthDualChannel(),
                               .isUnlinked = ModuleRepositoryExtension::isUnlinked(m),
                               .isSecondSlot = ModuleRepositoryExtension::isSecondSlot(m)}));
    });
    moduleRepositoryStateDataSub = m_repository->stateDataStream().listen(
        [this](const ModuleRepositoryStateData &d) { add(ModuleRepositoryDataUpdated(d)); });
    monosCountStreamSub = m_repository->monosCountStream().listen([this](int n) { add(ModuleMonosCountChanged(n)); });
}

ModuleBloc::~ModuleBloc()
{
    // Ends the subscriptions even if close was not called before, because their callbacks hold
    // this. After an explicit close the whole sequence runs a second time.
    ModuleBloc::close();
}

void ModuleBloc::close()
{
    // Cancelled first so that no stream item can call add on a bloc that is closing.
    moduleRepositoryStateDataSub.cancel();
    monosCountStreamSub.cancel();
    Bloc::close();
}
