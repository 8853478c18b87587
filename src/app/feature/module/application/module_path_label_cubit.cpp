/*
 * Publishes a module's two path labels, first those in its current state data, then a new state
 * for each item of the state-data stream until close or destruction cancels the subscription.
 */
#include "feature/module/application/module_path_label_cubit.h"

namespace {
quint64 nextSerial()
{
    // The first serial is 1 and each state built from labels takes the next, so two built with
    // equal labels still carry different serials.
    static quint64 serial = 0;
    return ++serial;
}

ModulePathLabelState initialState(const ModuleRepositoryPtr &module)
{
    if (!module)
        return {};
    const auto data = module->stateData();
    return ModulePathLabelState(data.pathLabel, data.secondSlotPathLabel);
}
}  // namespace

ModulePathLabelState::ModulePathLabelState(QString pathLabel, QString secondSlotPathLabel)
    : pathLabel(std::move(pathLabel)), secondSlotPathLabel(std::move(secondSlotPathLabel)), m_serial(nextSerial())
{
}

QString ModulePathLabelState::toString() const
{
    return QStringLiteral("ModulePathLabelState(pathLabel: %1, secondSlotPathLabel: %2)").arg(pathLabel, secondSlotPathLabel);
}

ModulePathLabelCubit::ModulePathLabelCubit(ModuleRepositoryPtr moduleRepository)
    : morvi::Cubit<ModulePathLabelState>(initialState(moduleRepository)), m_moduleRepository(std::move(moduleRepository))
{
    notifyCreate();
    // Without a module the cubit keeps its first state and listens to nothing.
    if (m_moduleRepository) {
        _streamSubscription = m_moduleRepository->stateDataStream().listen(
            [this](const ModuleRepositoryStateData &data) { emit(ModulePathLabelState(data.pathLabel, data.secondSlotPathLabel)); });
    }
}

ModulePathLabelCubit::~ModulePathLabelCubit()
{
    // The callback holds this, so the subscription must not outlive the cubit.
    _streamSubscription.cancel();
}

void ModulePathLabelCubit::close()
{
    _streamSubscription.cancel();
    morvi::Cubit<ModulePathLabelState>::close();
}
