#pragma once

#include "libmorvi/domain/meter_values.h"
#include "async/broadcast.h"
#include "feature/module/domain/module_repository.h"
#include "state/bloc.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace morvi::riv {
class File;
}

// The module's boards as the faceplate shows them and which one is on show.
class ModuleRiveState {
public:
    RiveDataList riveData = std::make_shared<const QList<RiveDatum>>();
    int selectedRiveDatumIndex = 0;
    bool isUnlinked = false;
    bool isSecondSlot = false;

    const QList<RiveDatum> &boards() const { return *riveData; }
    // The board on show, or null when the position is outside the list.
    const RiveDatum *selectedBoard() const
    {
        return selectedRiveDatumIndex >= 0 && selectedRiveDatumIndex < riveData->size() ? &(*riveData)[selectedRiveDatumIndex] : nullptr;
    }

    QString toString() const;
    // Boards compare by value; a new list object with equal boards is equal.
    friend bool operator==(const ModuleRiveState &a, const ModuleRiveState &b)
    {
        return a.selectedRiveDatumIndex == b.selectedRiveDatumIndex && a.isUnlinked == b.isUnlinked && a.isSecondSlot == b.isSecondSlot &&
            (a.riveData == b.riveData || *a.riveData == *b.riveData);
    }
};

class ModuleRiveEvent {
public:
    virtual ~ModuleRiveEvent() = default;
};

// A change the user made on the faceplate.
class ModuleRiveControlValueChanged : public ModuleRiveEvent {
public:
    ModuleRiveControlValueChanged(QString name, double value) : name(std::move(name)), value(value) {}
    QString name;
    double value;
    QString toString() const;
};

class ModuleRiveSelectedRiveDatumIndexChanged : public ModuleRiveEvent {
public:
    explicit ModuleRiveSelectedRiveDatumIndexChanged(int index) : index(index) {}
    int index;
    QString toString() const;
};

class ModuleRiveModuleDataUpdated : public ModuleRiveEvent {
public:
    ModuleRiveModuleDataUpdated(bool isUnlinked, bool isSecondSlot) : isUnlinked(isUnlinked), isSecondSlot(isSecondSlot) {}
    bool isUnlinked;
    bool isSecondSlot;
    QString toString() const;
};

class ModuleRiveDataUpdated : public ModuleRiveEvent {
public:
    explicit ModuleRiveDataUpdated(RiveDataList riveData) : riveData(std::move(riveData)) {}
    RiveDataList riveData;
    QString toString() const;
};

// The faceplate boards of one module and the road of the user's control
// changes to it. Sequential. The type name is what the event log keys on.
class ModuleRiveBloc : public morvi::Bloc<ModuleRiveEvent, ModuleRiveState> {
public:
    explicit ModuleRiveBloc(ModuleRepositoryPtr repository);
    ~ModuleRiveBloc() override;

    const ModuleRepositoryPtr &repository() const { return m_repository; }
    // The decoded board file of the module's model (null when none).
    const std::shared_ptr<const morvi::riv::File> &boardRiveFile() const { return m_boardRiveFile; }
    morvi::Broadcast<MeterValues> &meteringIndicatorStream() { return m_meteringIndicatorStream; }

    // The control a pointer drags; none when released.
    void setSelectedOno(std::optional<int> objectNumber);

    // The key the shown tab is saved under.
    static QString tabKey(const ModuleRepository &module) { return module.serialNumber(); }

    void close() override;

private:
    void controlValueChanged(const ModuleRiveControlValueChanged &e);

    ModuleRepositoryPtr m_repository;
    std::shared_ptr<const morvi::riv::File> m_boardRiveFile;
    morvi::Broadcast<MeterValues> m_meteringIndicatorStream;
    morvi::Subscription isStereoStreamSubscription;
    morvi::Subscription riveDataStreamSubscription;
};
