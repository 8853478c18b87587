#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "feature/gang/domain/gang.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/host/domain/host_repository.h"
#include "feature/module/domain/module_repository.h"
#include "feature/snapshot/domain/snapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <vector>

// Ganging asked for a free colour while all eight are taken.
class NoGangColorFreeError : public std::runtime_error {
public:
    NoGangColorFreeError() : std::runtime_error("No gang colour is free.") {}
};

// The gang engine. Gangs live only in the hosts' slot labels: the list is
// rebuilt from them on every host-list, module-list and label event, and the
// writing operations only write labels (the rebuild their echo triggers
// publishes the change). A control change on a ganged module is repeated on
// the other members. One per application, never closed.
class GangRepository {
public:
    using Hosts = QList<HostRepositoryPtr>;
    using Modules = QList<ModuleRepositoryPtr>;

    GangRepository(morvi::Broadcast<Hosts> &hostStream, Hosts hosts, morvi::Broadcast<Modules> &moduleStream, Modules modules,
                   morvi::Broadcast<Snapshot> &snapshotStream);
    ~GangRepository();
    GangRepository(const GangRepository &) = delete;
    GangRepository &operator=(const GangRepository &) = delete;

    const QList<Gang> &gangs() const { return m_gangs; }
    morvi::Broadcast<QList<Gang>> &gangStream() { return m_gangStream; }
    bool isIdle() const { return m_idle; }
    const Hosts &hosts() const { return m_hosts; }
    const Modules &modules() const { return m_modules; }

    // The 10-character labels of all hosts, host by host, without repeats.
    QStringList labels() const;

    // Rebuilds and publishes the gang list. Asked for while a rebuild waits
    // for its colour rewrites, it runs once after that one.
    QCoro::Task<> updateGangData();
    // One label subscription per host of the current list.
    QCoro::Task<> resetHostLabelSubscription();

    // colorId none: the first free colour (fails before writing when none is
    // free). Writes nothing when the modules are not all of one model.
    QCoro::Task<> createGang(std::optional<int> colorId, QString guid, QStringList serialNumbers, GangType type);
    // The operations on one gang name it by id and colour: gangs of one
    // model share the id.
    QCoro::Task<> addModulesToGang(GangKey gang, QStringList serialNumbers);
    QCoro::Task<> updateType(GangKey gang, GangType type);
    // Without `gang` (the user's change) the gang stays published as it was
    // until every slot carries the new label; with it (a rebuild's colour
    // clash, for a gang not published) the labels are only rewritten.
    QCoro::Task<> updateColorId(GangKey key, int colorId, std::optional<Gang> gang = std::nullopt);
    QCoro::Task<> deleteGang(GangKey gang);
    // Writes " " to every module's slot; ends when every write has ended and
    // fails with the first failure.
    QCoro::Task<> ungangModules(QStringList serialNumbers);

    // For each member in order, the serial number of the first module at
    // that host URL and slot; members without one are left out.
    static QStringList getSerialNumbersFromGangedModules(const Modules &modules, const QList<GangedModule> &members);

private:
    void setGangs(QList<Gang> gangs);
    void onHosts(const Hosts &hosts);
    QCoro::Task<> hostsChanged();
    void resubscribeControls();
    QCoro::Task<> applySnapshot(Snapshot snapshot);
    void _moduleControlSubscription(const ControlUpdate &update, const QString &serialNumber);
    std::optional<double> propagatedValue(const RiveControl &control, const ControlUpdate &update, GangType type) const;
    void _updateSlotLabel(const QString &newLabel, const QString &oldLabel);
    void startWrite(HostRepositoryPtr host, QString label, int slot);

    // A user's change of a published gang's label (colour or type) while its
    // slots are rewritten one by one: until each slot that carried an old
    // label shows the new one (its host's echo), or its write failed, or its
    // host left, rebuilds publish the gang as it was. A half-written gang
    // (one host at the new label, another still at the old) is no gang
    // going away.
    struct Rewrite {
        struct Target {
            std::weak_ptr<HostRepository> host;
            int slot = 0;
            bool failed = false;
        };
        Gang gang;  // as published
        QString publishedLabel;
        QStringList fromLabels;  // what its slots may still carry instead of toLabel
        QString toLabel;
        std::vector<Target> targets;
    };
    void rewriteHeld(const Gang &published, const QString &newLabel);
    std::shared_ptr<Rewrite> takeRewriteOf(const Gang &published);
    const Rewrite *rewriteFor(const QString &label) const;
    bool isSettled(const Rewrite &rewrite) const;
    QCoro::Task<> heldWrite(std::shared_ptr<Rewrite> rewrite, std::size_t target, HostRepositoryPtr host, QString label, int slot);
    // The labels a published gang's slots may carry now, and the one a new
    // member gets.
    QStringList currentLabelsOf(const Gang &gang) const;
    QString labelToWriteFor(const Gang &gang) const;
    // Started, not awaited, on each module's own host (matched by host URL).
    void writeToModules(const QString &label, const QStringList &serialNumbers);
    std::optional<Gang> buildGang(const QString &label) const;

    ModuleRepositoryPtr _getModuleRepository(const QString &serialNumber) const;
    HostRepositoryPtr _getHostByUrl(const QString &url) const;
    // The modules on that host; matched by host URL, as two hosts may share
    // an address.
    Modules _getModulesOfHost(const HostRepository &host) const;
    Modules _getModulesBySlotLabel(const QString &label) const;

    Hosts m_hosts;
    Modules m_modules;
    QList<Gang> m_gangs;
    morvi::Broadcast<QList<Gang>> m_gangStream;
    bool m_idle = true;
    bool m_rebuildPending = false;
    std::vector<std::shared_ptr<Rewrite>> m_rewrites;
    std::vector<morvi::Subscription> m_labelSubscriptions;
    struct ControlSubscription {
        std::weak_ptr<ModuleRepository> module;
        morvi::Subscription subscription;
    };
    std::vector<ControlSubscription> m_controlSubscriptions;
    morvi::Subscription m_hostSub;
    morvi::Subscription m_moduleSub;
    morvi::Subscription m_gangSub;
    morvi::Subscription m_snapshotSub;
    morvi::Lifetime m_lifetime;
};

// The label text of a gang as it stands: id, colour id, type index. Unlike
// GangLabel::toLabel it takes colour ids a host may carry but we never write.
QString gangCurrentLabel(const Gang &gang);
