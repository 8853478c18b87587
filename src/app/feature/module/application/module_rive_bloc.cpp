/*
 * Turns what happens on a module's faceplate into view state and into control changes on the
 * module repository. The constructor takes its first state from the repository, registers the
 * handlers, then queues events for the saved tab and the board list. Handlers that change the
 * state emit an edited copy of it, while a control change emits nothing and goes straight to the
 * repository. Stereo and board-list streams come back in as events, so their updates pass through
 * the same sequential queue as the user's.
 */
#include "feature/module/application/module_rive_bloc.h"

#include "core/log/log.h"
#include "core/services/artboard_tab/artboard_tab_service.h"
#include "feature/gang/domain/gang_type.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"

namespace {
QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

ModuleRiveState firstState(const ModuleRepository &m)
{
    ModuleRiveState s;
    // With no boards the default empty list stays, because the state's accessors dereference
    // riveData without a null check.
    if (auto boards = m.faceplateRiveData())
        s.riveData = boards;
    s.selectedRiveDatumIndex = m.selectedRiveDatumIndex();
    s.isUnlinked = ModuleRepositoryExtension::isUnlinked(m);
    s.isSecondSlot = false;
    return s;
}

bool hasControl(const RiveDatum &board, const QString &name)
{
    for (const auto &c : board.riveControls)
        if (c.name == name)
            return true;
    return false;
}
}  // namespace

QString ModuleRiveState::toString() const
{
    return QStringLiteral("ModuleRiveState(riveData: %1 boards, selectedRiveDatumIndex: %2, isUnlinked: %3, isSecondSlot: %4)")
        .arg(riveData->size())
        .arg(selectedRiveDatumIndex)
        .arg(boolText(isUnlinked), boolText(isSecondSlot));
}

QString ModuleRiveControlValueChanged::toString() const
{
    return QStringLiteral("ModuleRiveControlValueChanged(%1, %2)").arg(name).arg(value);
}
QString ModuleRiveSelectedRiveDatumIndexChanged::toString() const
{
    return QStringLiteral("ModuleRiveSelectedRiveDatumIndexChanged(%1)").arg(index);
}
QString ModuleRiveModuleDataUpdated::toString() const
{
    return QStringLiteral("ModuleRiveModuleDataUpdated(isUnlinked: %1, isSecondSlot: %2)").arg(boolText(isUnlinked), boolText(isSecondSlot));
}
QString ModuleRiveDataUpdated::toString() const
{
    return QStringLiteral("ModuleRiveDataUpdated(%1 boards)").arg(riveData ? riveData->size() : 0);
}

// The base is built before the members, so firstState still reads a filled pointer before the move
// empties it.
ModuleRiveBloc::ModuleRiveBloc(ModuleRepositoryPtr repository)
    : Bloc(firstState(*repository), morvi::EventPolicy::sequential), m_repository(std::move(repository))
{
    // 1-2. File and metering stream.
    m_boardRiveFile = m_repository->boardRiveFile();
    m_meteringIndicatorStream = m_repository->meteringIndicatorStream();

    // 4. Handlers.
    onSync<ModuleRiveDataUpdated>([this](const ModuleRiveDataUpdated &e, EmitterT &emit) {
        ModuleRiveState s = state();
        s.riveData = e.riveData ? e.riveData : std::make_shared<const QList<RiveDatum>>();
        emit(s);
    });
    onSync<ModuleRiveModuleDataUpdated>([this](const ModuleRiveModuleDataUpdated &e, EmitterT &emit) {
        ModuleRiveState s = state();
        s.isUnlinked = e.isUnlinked;
        s.isSecondSlot = e.isSecondSlot;
        emit(s);
    });
    onSync<ModuleRiveSelectedRiveDatumIndexChanged>([this](const ModuleRiveSelectedRiveDatumIndexChanged &e, EmitterT &emit) {
        const RiveDataList boards = m_repository->faceplateRiveData();
        const int count = boards ? int(boards->size()) : 0;
        // With two boards, 0 and 1 pass, while -1 and 2 are logged and change neither repository
        // nor state. A saved tab takes this check too.
        if (e.index < 0 || e.index >= count) {
            Log::w(QStringLiteral("Invalid Rive Datum index: %1").arg(e.index));
            return;
        }
        // Kept in the repository as well, since firstState reads the index from there for the next
        // bloc on this module.
        m_repository->setSelectedRiveDatumIndex(e.index);
        ModuleRiveState s = state();
        s.selectedRiveDatumIndex = e.index;
        // The list the index was checked against goes into the state with it, so the two agree.
        s.riveData = boards;
        emit(s);
    });
    onSync<ModuleRiveControlValueChanged>([this](const ModuleRiveControlValueChanged &e, EmitterT &) { controlValueChanged(e); });

    // 5. Saved tab.
    if (auto saved = ArtboardTabService::getIndex(tabKey(*m_repository)))
        add(ModuleRiveSelectedRiveDatumIndexChanged(*saved));

    // 6. Stereo changes.
    isStereoStreamSubscription = m_repository->isStereoUpdateStream().listen([this](bool) {
        // The stream's bool is ignored; both flags are read afresh from the repository.
        add(ModuleRiveModuleDataUpdated(ModuleRepositoryExtension::isUnlinked(*m_repository),
                                        ModuleRepositoryExtension::isSecondSlot(*m_repository)));
    });

    // 7-8. The UI board list, seeded with a copy of the module's boards.
    if (ModuleDataRepository *data = m_repository->dataRepository()) {
        riveDataStreamSubscription = data->riveDataStreamUi().listen([this](const RiveDataList &l) { add(ModuleRiveDataUpdated(l)); });
        const RiveDataList boards = m_repository->riveData();
        data->setRiveDataUi(boards ? *boards : QList<RiveDatum>{});
        // Queued after the saved tab, so this list replaces the one that handler stored and the
        // chosen index stays.
        add(ModuleRiveDataUpdated(data->riveDataUi()));
    }
}

ModuleRiveBloc::~ModuleRiveBloc()
{
    ModuleRiveBloc::close();
}

void ModuleRiveBloc::setSelectedOno(std::optional<int> objectNumber)
{
    m_repository->selectedObjectNumber = objectNumber;
}

void ModuleRiveBloc::controlValueChanged(const ModuleRiveControlValueChanged &e)
{
    const ModuleRiveState &s = state();
    const int selected = s.selectedRiveDatumIndex;
    QList<int> targets{selected};
    if (!s.isUnlinked) {
        if (const RiveDatum *shown = s.selectedBoard()) {
            const auto &boards = s.boards();
            // A linked module also changes the first board of another monoPart that has the same
            // control. With parts A, A, B and board 0 shown, the targets are 0 and 2 if board 2
            // has the control.
            for (int i = 0; i < boards.size(); ++i)
                if (boards[i].monoPart != shown->monoPart && hasControl(boards[i], e.name)) {
                    targets << i;
                    break;
                }
        }
    }
    for (int index : targets)
        m_repository->riveControlValueChanged(e.name, false, index, GangType::none, e.value);
}

void ModuleRiveBloc::close()
{
    // The listeners capture this and add events, so they are cancelled before the bloc closes. The
    // destructor calls this again after an explicit close.
    isStereoStreamSubscription.cancel();
    riveDataStreamSubscription.cancel();
    Bloc::close();
}
