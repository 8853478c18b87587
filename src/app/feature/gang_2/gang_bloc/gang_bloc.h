/*
 * Defines the state, the events and the bloc through which gangs are shown and changed. A method
 * such as updateType only wraps its arguments in an event and adds it; the handlers set up in the
 * constructor pass it on to the repository. The result is not returned to the caller but arrives
 * later as a newly published list, which becomes the next GangState.
 */
#pragma once

#include "feature/gang/domain/gang.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/gang_3/gang_repository.h"
#include "state/bloc.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>

// The gangs as the repository last published them. Every state is new (the
// sequence number), so every rebuild reaches the screens.
class GangState {
public:
    QList<Gang> gangs;
    // Is 0 in the starting state and higher in each later one.
    std::uint64_t sequence = 0;

    QString toString() const { return QStringLiteral("GangState(gangs: %1)").arg(gangs.size()); }
    // Gangs compare by their data alone, so without the sequence a rebuild with the same data
    // would equal the state before it.
    friend bool operator==(const GangState &, const GangState &) = default;
};

// Common base of the events; the virtual destructor allows deleting one through a GangEvent
// pointer.
class GangEvent {
public:
    virtual ~GangEvent() = default;
};

// Carries a GUID instead of a GangKey, because the gang does not exist yet and has no colour to be
// named by.
class GangModulesGanged : public GangEvent {
public:
    // Parameters and members share their names: in the initialisers the outer name is the member
    // and the inner one the parameter, which is moved from and must not be read afterwards.
    GangModulesGanged(QString guid, QStringList serialNumbers) : guid(std::move(guid)), serialNumbers(std::move(serialNumbers)) {}
    QString guid;
    QStringList serialNumbers;
    QString toString() const { return QStringLiteral("GangModulesGanged(%1, %2)").arg(guid, serialNumbers.join(u',')); }
};

// The events on one gang name it by its key: gangs of one model share the id.
class GangModulesAdded : public GangEvent {
public:
    GangModulesAdded(GangKey gang, QStringList serialNumbers) : gang(std::move(gang)), serialNumbers(std::move(serialNumbers)) {}
    GangKey gang;
    QStringList serialNumbers;
    QString toString() const { return QStringLiteral("GangModulesAdded(%1, %2)").arg(gang.toString(), serialNumbers.join(u',')); }
};

// Names the modules only, not the gang they are in.
class GangModulesUnganged : public GangEvent {
public:
    explicit GangModulesUnganged(QStringList serialNumbers) : serialNumbers(std::move(serialNumbers)) {}
    QStringList serialNumbers;
    QString toString() const { return QStringLiteral("GangModulesUnganged(%1)").arg(serialNumbers.join(u',')); }
};

// The key stays valid after this change, since it holds the id and the colour but not the type.
class GangTypeUpdated : public GangEvent {
public:
    GangTypeUpdated(GangKey gang, GangType type) : gang(std::move(gang)), type(type) {}
    GangKey gang;
    GangType type;
    QString toString() const { return QStringLiteral("GangTypeUpdated(%1, %2)").arg(gang.toString(), gangTypeToString(type)); }
};

// The key holds the colour before the change. Moving "1a2b3c4d/2" to colour 5 makes the gang's key
// "1a2b3c4d/5", and the old key no longer finds it.
class GangColorUpdated : public GangEvent {
public:
    GangColorUpdated(GangKey gang, int colorId) : gang(std::move(gang)), colorId(colorId) {}
    GangKey gang;
    int colorId;
    QString toString() const { return QStringLiteral("GangColorUpdated(%1, %2)").arg(gang.toString()).arg(colorId); }
};

class GangDeleted : public GangEvent {
public:
    explicit GangDeleted(GangKey gang) : gang(std::move(gang)) {}
    GangKey gang;
    QString toString() const { return QStringLiteral("GangDeleted(%1)").arg(gang.toString()); }
};

// Comes from the repository's stream and holds the whole list, which replaces the one in the state
// instead of being merged into it.
class GangGangsUpdated : public GangEvent {
public:
    explicit GangGangsUpdated(QList<Gang> gangs) : gangs(std::move(gangs)) {}
    QList<Gang> gangs;
    QString toString() const { return QStringLiteral("GangGangsUpdated(%1)").arg(gangs.size()); }
};

// Mirrors the repository's gang list and turns the screens' requests into
// repository operations. Concurrent: only ganging and ungang wait, for their
// repository operation. Lives as long as the application.
class GangBloc : public morvi::Bloc<GangEvent, GangState> {
public:
    using Callback = std::function<void()>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    // Three of the callbacks have the same type, so swapping two of them still compiles; note that
    // onError stands before afterUngang.
    GangBloc(GangRepository &repository, Callback afterAddingModules, Callback afterGanging, ErrorCallback onError, Callback afterUngang);
    ~GangBloc() override;

    void close() override;

    // Called by the stream subscription for each published list.
    void updateGangs(QList<Gang> gangs) { add(GangGangsUpdated(std::move(gangs))); }
    void createGang(QString guid, QStringList serialNumbers) { add(GangModulesGanged(std::move(guid), std::move(serialNumbers))); }
    // The after-adding callback runs at once, not after the writes.
    void addModules(GangKey gang, QStringList serialNumbers);
    void ungangModules(QStringList serialNumbers) { add(GangModulesUnganged(std::move(serialNumbers))); }
    void updateType(GangKey gang, GangType type) { add(GangTypeUpdated(std::move(gang), type)); }
    void updateColorId(GangKey gang, int colorId) { add(GangColorUpdated(std::move(gang), colorId)); }
    void deleteGang(GangKey gang) { add(GangDeleted(std::move(gang))); }

private:
    // Takes the operation by value, so the coroutine owns it while it is suspended.
    QCoro::Task<> runThenCall(QCoro::Task<> operation, const Callback &after);

    // Not owned; it must outlive the bloc, whose handlers call it.
    GangRepository &m_repository;
    // Each callback may be empty and is tested before it is called.
    Callback m_afterAddingModules;
    Callback m_afterGanging;
    // Receives failures of ganging, ungang and their callbacks; the spawned operations are not
    // connected to it.
    ErrorCallback m_onError;
    Callback m_afterUngang;
    // The number given to the latest emitted state.
    std::uint64_t m_sequence = 0;
    // Its listener captures this. Declared last, it is destroyed before the other members.
    morvi::Subscription m_gangsSub;
};
