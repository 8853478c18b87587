#pragma once

#include "async/broadcast.h"
#include "feature/module/domain/module_repository.h"
#include "state/cubit.h"

#include <QString>

// The path labels of one module. Every state data the module publishes gives
// a new state, also when its labels did not change: states compare by
// identity (each carries its own serial).
class ModulePathLabelState {
public:
    ModulePathLabelState(QString pathLabel = {}, QString secondSlotPathLabel = {});

    QString pathLabel;
    QString secondSlotPathLabel;

    QString toString() const;
    friend bool operator==(const ModulePathLabelState &a, const ModulePathLabelState &b) { return a.m_serial == b.m_serial; }

private:
    quint64 m_serial;
};

// Follows a module's path labels; without a module it keeps empty labels.
class ModulePathLabelCubit : public morvi::Cubit<ModulePathLabelState> {
public:
    explicit ModulePathLabelCubit(ModuleRepositoryPtr moduleRepository);
    ~ModulePathLabelCubit() override;
    void close() override;

private:
    ModuleRepositoryPtr m_moduleRepository;
    morvi::Subscription _streamSubscription;
};
