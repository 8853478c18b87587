#pragma once

#include "async/broadcast.h"
#include "feature/gang/domain/gang_data.h"
#include "feature/module/domain/module_repository.h"
#include "feature/snapshot/domain/snapshot_data.h"
#include "state/bloc.h"

#include <QList>
#include <QStringList>

class DeviceManager;

class SnapshotEvent {
public:
    virtual ~SnapshotEvent() = default;
    virtual QString toString() const = 0;
};

// "Save As A Snapshot", with the present gangs.
class SnapshotSaved : public SnapshotEvent {
public:
    explicit SnapshotSaved(QList<GangData> gangDatas) : gangDatas(std::move(gangDatas)) {}
    QList<GangData> gangDatas;
    QString toString() const override { return QStringLiteral("SnapshotSaved(%1 gangs)").arg(gangDatas.size()); }
};

// "Load Snapshot".
class SnapshotFileLoaded : public SnapshotEvent {
public:
    QString toString() const override { return QStringLiteral("SnapshotFileLoaded()"); }
};

// A tap on the tile at `index`.
class SnapshotSelected : public SnapshotEvent {
public:
    explicit SnapshotSelected(int index) : index(index) {}
    int index;
    QString toString() const override { return QStringLiteral("SnapshotSelected(%1)").arg(index); }
};

// The close icon of a tile, or a filtered tile being selected.
class SnapshotRemoved : public SnapshotEvent {
public:
    explicit SnapshotRemoved(int index) : index(index) {}
    int index;
    QString toString() const override { return QStringLiteral("SnapshotRemoved(%1)").arg(index); }
};

// The set of modules changed: every snapshot is resolved again.
class SnapshotConflictsRechecked : public SnapshotEvent {
public:
    QString toString() const override { return QStringLiteral("SnapshotConflictsRechecked()"); }
};

enum class SnapshotStateKind {
    initial,  // SnapshotInitial
    loading,  // SnapshotLoading: a selection runs
    selectionSuccess,  // SnapshotSelectionSuccess
    filesLoadSuccess,  // SnapshotFilesLoadSuccess
    savingSuccess,  // SnapshotSavingSuccess
    deletionSuccess,  // SnapshotDeletionSuccess
    resolvedSuccess,  // SnapshotResolvedSuccess
};

QString snapshotStateName(SnapshotStateKind kind);

// Equal when kind and data are.
class SnapshotState {
public:
    SnapshotState() = default;
    SnapshotState(SnapshotStateKind kind, SnapshotData data) : kind(kind), data(std::move(data)) {}
    SnapshotStateKind kind = SnapshotStateKind::initial;
    SnapshotData data;
    bool is(SnapshotStateKind k) const { return kind == k; }
    QString toString() const { return snapshotStateName(kind) + QStringLiteral("(") + data.toString() + QStringLiteral(")"); }
    friend bool operator==(const SnapshotState &, const SnapshotState &) = default;
};

// The snapshot strip's state: the snapshots loaded or saved in this run,
// each as read and as last resolved against the present hosts. Every event
// is handled one at a time in arrival order; of rechecks waiting in the
// queue only the newest runs.
class SnapshotBloc : public morvi::Bloc<SnapshotEvent, SnapshotState> {
public:
    explicit SnapshotBloc(DeviceManager &deviceManager);
    ~SnapshotBloc() override;
    void close() override;

    // "snapshot_2025-03-07T09-15-42-123" for that local time.
    static QString suggestedName(const QDateTime &time);
    // The last component of the file name without ".host.json" and ".json",
    // "%20" read as a blank.
    static QString fileNameId(const QString &fileName);
    // A file's text as strict UTF-8, read as a snapshot; throws naming the fault.
    static Snapshot readSnapshotFile(const QString &path);

private:
    QCoro::Task<> handle(const SnapshotEvent &event, EmitterT &emit);
    Snapshot _checkSnapshotCreatorForConflicts(const Snapshot &snapshot);
    Snapshot presentSnapshot() const;
    void rememberModules();
    void onModules(const QList<ModuleRepositoryPtr> &modules);
    void prompt(const QString &message, bool success);

    QCoro::Task<> _snapshotSaved(const SnapshotSaved &event, EmitterT &emit);
    QCoro::Task<> _snapshotLoaded(EmitterT &emit);
    QCoro::Task<> _snapshotItemSelected(const SnapshotSelected &event, EmitterT &emit);
    void _snapshotItemRemoved(const SnapshotRemoved &event, EmitterT &emit);
    void _snapshotConflictsRechecked(EmitterT &emit);

    DeviceManager &m_deviceManager;
    morvi::Subscription m_modulesSubscription;
    QStringList m_rememberedSerials;
    int m_pendingRechecks = 0;
};
