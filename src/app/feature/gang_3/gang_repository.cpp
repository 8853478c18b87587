/*
 * Derives the list of gangs from the labels the hosts report for their slots, and changes a gang
 * by writing labels, not by editing the list. Host, module and label events lead to
 * updateGangData, which groups modules by label, recolours clashing gangs and publishes through
 * setGangs. Edits go out as label writes, and the hosts' label events bring the result back into
 * the list. While a published gang is relabelled, an entry in m_rewrites keeps its old form on
 * show. Each publication also renews the control subscriptions that repeat a control change on the
 * other members of a gang.
 */
#include "feature/gang_3/gang_repository.h"

#include "async/capture.h"
#include "async/when_all.h"
#include "core/log/log.h"
#include "feature/gang/domain/gang_color.h"
#include "feature/gang/domain/gang_label.h"
#include "feature/gang/domain/gang_list_extension.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace {
// Held gangs and gangs about to be recoloured count too. Labels are taken in the order labels()
// gives them, so those of the first hosts win.
constexpr int kMaxGangs = 8;

QCoro::Task<> writeLabel(HostRepositoryPtr host, QString label, int slot)
{
    // The host is held until its write ends, even if it leaves the list.
    co_await host->setSlotLabel(std::move(label), slot);
}

bool isMemberOf(const Gang &gang, const QString &hostUrl, int slot)
{
    // The list holds pairs of host address and slot, so membership follows the place and not the
    // serial number of the module sitting there.
    return std::any_of(gang.data.moduleSerialNumbers.begin(), gang.data.moduleSerialNumbers.end(),
                       [&](const GangedModule &m) { return m.hostDeviceUrl == hostUrl && m.slotNumber == slot; });
}
}  // namespace

// The label a gang carries as published. It has to be spelled exactly as on the hosts, because
// slots and rewrites are matched to it by string comparison. Id "1a2b3c4d", colour 3 and type
// index 1 give "1a2b3c4d31".
QString gangCurrentLabel(const Gang &gang)
{
    return gang.id + QString::number(gang.data.gangColorId) + QString::number(gangTypeIndex(gang.data.type));
}

// The starting lists are only stored; this body builds no gang and listens to no host's labels.
// Both follow when hostStream delivers a list.
GangRepository::GangRepository(morvi::Broadcast<Hosts> &hostStream, Hosts hosts, morvi::Broadcast<Modules> &moduleStream, Modules modules,
                               morvi::Broadcast<Snapshot> &snapshotStream)
    : m_hosts(std::move(hosts)), m_modules(std::move(modules))
{
    m_hostSub = hostStream.listen([this](const Hosts &list) { onHosts(list); });
    m_moduleSub = moduleStream.listen([this](const Modules &list) {
        m_modules = list;
        morvi::spawn(updateGangData(), "GangRepository.updateGangData");
    });
    // A changed module list reaches the control subscriptions this way: its rebuild publishes even
    // an unchanged gang list, and that runs resubscribeControls.
    m_gangSub = m_gangStream.listen([this](const QList<Gang> &) { resubscribeControls(); });
    m_snapshotSub = snapshotStream.listen(
        [this](const Snapshot &s) { morvi::spawn(morvi::guard(m_lifetime.token(), applySnapshot(s)), "GangRepository.applySnapshot"); });
}

GangRepository::~GangRepository()
{
    // Closed before the rest, so that a write still under way meets a closed token in heldWrite
    // before it goes on to touch members.
    m_lifetime.close();
    m_labelSubscriptions.clear();
    m_controlSubscriptions.clear();
    m_gangStream.close();
}

void GangRepository::setGangs(QList<Gang> gangs)
{
    // Stored before it is published, so a listener that reads m_gangs finds the list being
    // announced.
    m_gangs = std::move(gangs);
    m_gangStream.add(m_gangs);
}

void GangRepository::onHosts(const Hosts &hosts)
{
    m_hosts = hosts;
    morvi::spawn(morvi::guard(m_lifetime.token(), hostsChanged()), "GangRepository.hosts");
}

QCoro::Task<> GangRepository::hostsChanged()
{
    // Subscribed before the rebuild, so that a label changing while the rebuild is suspended is
    // heard and asks for another round.
    co_await resetHostLabelSubscription();
    co_await updateGangData();
}

QCoro::Task<> GangRepository::resetHostLabelSubscription()
{
    // Cancelling a subscription takes effect at once.
    m_labelSubscriptions.clear();
    for (const auto &host : m_hosts) {
        if (!host)
            continue;
        m_labelSubscriptions.push_back(host->hostSlotLabelsStream().listen(
            [this](const HostSlotLabels &) { morvi::spawn(updateGangData(), "GangRepository.updateGangData"); }));
    }
    // Nothing is awaited here; this statement is what makes the body a coroutine.
    co_return;
}

// Distinct gang labels in order of first appearance, host by host. The order matters: it decides
// which gang keeps a disputed colour and which labels fall beyond the limit.
QStringList GangRepository::labels() const
{
    QStringList out;
    for (const auto &host : m_hosts) {
        if (!host)
            continue;
        for (const QString &label : host->hostSlotLabels().allLabels())
            if (GangLabel::isGangLabel(label) && !out.contains(label))
                out << label;
    }
    return out;
}

ModuleRepositoryPtr GangRepository::_getModuleRepository(const QString &serialNumber) const
{
    for (const auto &m : m_modules)
        if (m && m->serialNumber() == serialNumber)
            return m;
    return nullptr;
}

HostRepositoryPtr GangRepository::_getHostByUrl(const QString &url) const
{
    for (const auto &h : m_hosts)
        if (h && h->deviceUrl() == url)
            return h;
    return nullptr;
}

GangRepository::Modules GangRepository::_getModulesOfHost(const HostRepository &host) const
{
    Modules out;
    const QString url = host.deviceUrl();
    for (const auto &m : m_modules)
        if (m && m->hostUrl().url() == url)
            out << m;
    return out;
}

GangRepository::Modules GangRepository::_getModulesBySlotLabel(const QString &label) const
{
    Modules result;
    // The first eight characters stand for the model. Different guids can share them, so the full
    // guid is compared below as well.
    const QString id = label.left(8);
    for (const auto &host : m_hosts) {
        if (!host)
            continue;
        // A copy: the host replaces its table as labels come in.
        const SlotLabelMap map = host->hostSlotLabels().hostSlotLabelMap();
        QList<int> slots;
        for (int slot : map.keys())
            if (map.value(slot) == label)
                slots << slot;
        if (slots.isEmpty())
            continue;
        for (const auto &m : _getModulesOfHost(*host)) {
            if (!slots.contains(m->slotNumber()))
                continue;
            // A stale label on a module of another model is no carrier, so it
            // cannot decide which model the gang is of.
            if (GangLabel::idFor(m->modelGuid()) != id)
                continue;
            // The first carrier fixes the model; a later one with the same short id but another
            // guid is left out.
            if (result.isEmpty() || m->modelGuid() == result.first()->modelGuid())
                result << m;
        }
    }
    return result;
}

std::optional<Gang> GangRepository::buildGang(const QString &label) const
{
    const Modules members = _getModulesBySlotLabel(label);
    // Modules are counted, not slots: a label on two slots with only one matching module in
    // m_modules makes no gang.
    if (members.size() < 2)
        return std::nullopt;
    const GangLabel parsed = GangLabel::parse(label);
    Gang gang;
    gang.createdAt = QDateTime::currentDateTime();
    gang.id = parsed.id;
    gang.faceplate = members.first()->facePlateFile();
    for (const auto &m : members)
        gang.data.moduleSerialNumbers << GangedModule{m->hostUrl().url(), m->slotNumber()};
    gang.data.guid = members.first()->modelGuid();
    gang.data.gangColorId = parsed.gangColorId;
    gang.data.type = parsed.type;
    return gang;
}

// Rebuilds the list from the labels. A call that finds a rebuild suspended returns at once, so
// awaiting it does not mean the new list is out.
QCoro::Task<> GangRepository::updateGangData()
{
    // m_idle is cleared only while clashing gangs are recoloured. A call landing there leaves a
    // note, and the running loop goes round once more.
    if (!m_idle) {
        m_rebuildPending = true;
        co_return;
    }
    do {
        // Cleared at the start of the round, so a request that comes in during the recolouring is
        // kept for the next one.
        m_rebuildPending = false;
        // A gang whose labels are being rewritten stays as it was until all
        // have come back.
        m_rewrites.erase(std::remove_if(m_rewrites.begin(), m_rewrites.end(), [this](const auto &r) { return isSettled(*r); }),
                         m_rewrites.end());
        // 1.-2. One gang per label with at least two carriers, at most eight.
        QList<Gang> built;
        // Grows in step with built, so held[i] belongs to built[i] in step 3.
        QList<const Rewrite *> held;  // per gang built: its rewrite, or none
        for (const QString &label : labels()) {
            if (built.size() >= kMaxGangs)
                continue;
            if (const Rewrite *rewrite = rewriteFor(label)) {
                // Old and new labels of one change lead to the same rewrite. With some slots on
                // colour 3 and others already on 5, the gang is still listed once, in its
                // published form.
                if (!held.contains(rewrite)) {
                    built << rewrite->gang;
                    built.last().createdAt = QDateTime::currentDateTime();
                    held << rewrite;
                }
                continue;
            }
            // A label that cannot be built costs only its own gang; the others are still
            // published.
            try {
                if (auto gang = buildGang(label)) {
                    built << *gang;
                    held << nullptr;
                }
            } catch (const std::exception &e) {
                Log::e(QString::fromUtf8(e.what()));
            }
        }
        // 3. The first gang of a colour keeps it; a held gang is not
        // recoloured while its own change is under way.
        QList<Gang> accepted, clashing;
        for (qsizetype i = 0; i < built.size(); ++i) {
            const Gang &g = built[i];
            // Built colours 2, 2 and 5 give accepted 2 and 5, with the second 2 clashing. If that
            // second gang is held, it is accepted despite the shared colour.
            const bool taken = std::any_of(accepted.begin(), accepted.end(),
                                           [&](const Gang &a) { return a.data.gangColorId == g.data.gangColorId; });
            (taken && !held[i] ? clashing : accepted) << g;
        }
        // 4. The others get the lowest free colours; their echo rebuilds.
        if (!clashing.isEmpty()) {
            // Set before the writes start, because a host may echo a label inside the write and
            // the rebuild it asks for must not run within this one.
            m_idle = false;
            QList<int> free = GangListExtension::availableColorIds(accepted);
            std::vector<QCoro::Task<>> rewrites;
            for (const auto &g : clashing) {
                // Gangs left without a colour keep their labels and are missing from the list
                // published below.
                if (free.isEmpty())
                    break;
                // The gang is passed along because it was only just built and need not be in
                // m_gangs, where a look-up by key would search.
                rewrites.push_back(updateColorId(g.key(), free.takeFirst(), g));
            }
            try {
                // This waits until the writes are started, not until the hosts have taken them,
                // since updateColorId spawns them.
                co_await morvi::whenAll(std::move(rewrites));
            } catch (const std::exception &e) {
                Log::e(QString::fromUtf8(e.what()));
            }
            m_idle = true;
        }
        // 5. Published even when nothing changed.
        setGangs(accepted);
    } while (m_rebuildPending);
}

void GangRepository::writeToModules(const QString &label, const QStringList &serialNumbers)
{
    // Serial numbers without a known module or host are skipped, and the others are still written.
    for (const QString &serial : serialNumbers) {
        const auto module = _getModuleRepository(serial);
        if (!module)
            continue;
        const auto host = _getHostByUrl(module->hostUrl().url());
        if (!host)
            continue;
        startWrite(host, label, module->slotNumber());
    }
}

void GangRepository::startWrite(HostRepositoryPtr host, QString label, int slot)
{
    morvi::spawn(writeLabel(std::move(host), std::move(label), slot), "GangRepository.setSlotLabel");
}

QCoro::Task<> GangRepository::createGang(std::optional<int> colorId, QString guid, QStringList serialNumbers, GangType type)
{
    // 1. The label; a colour that would not read back takes the first free one.
    if (colorId && !GangColor::fromId(*colorId)) {
        Log::w(QStringLiteral("Gang colour id %1 is not a gang colour; the first free colour is used.").arg(*colorId));
        colorId.reset();
    }
    // Only the colours of published gangs count as taken here. A colour given by the caller is not
    // compared with them; a clash is settled in the rebuild.
    if (!colorId) {
        const QList<int> free = GangListExtension::availableColorIds(m_gangs);
        if (free.isEmpty())
            throw NoGangColorFreeError();
        colorId = free.first();
    }
    const QString label = GangLabel{GangLabel::id8(guid), *colorId, type}.toLabel();
    // 2. All of one model, or nothing.
    Modules chosen;
    for (const auto &m : m_modules)
        if (m && serialNumbers.contains(m->serialNumber()))
            chosen << m;
    if (chosen.isEmpty())
        co_return;
    // One module of another model refuses the whole request before any write. A label names a
    // single model, and _getModulesBySlotLabel would pass the odd module over.
    for (const auto &m : chosen)
        if (!(m->modelGuid() == chosen.first()->modelGuid()))
            co_return;
    // 3. Started, not awaited: the echo rebuilds the list.
    writeToModules(label, serialNumbers);
}

QCoro::Task<> GangRepository::addModulesToGang(GangKey key, QStringList serialNumbers)
{
    const auto gang = GangListExtension::getGang(m_gangs, key);
    if (!gang)
        co_return;
    // During a colour change from 3 to 5 the new modules get the label with 5 at once, so they end
    // up with the others.
    writeToModules(labelToWriteFor(*gang), serialNumbers);
}

QCoro::Task<> GangRepository::updateType(GangKey key, GangType type)
{
    const auto gang = GangListExtension::getGang(m_gangs, key);
    if (!gang)
        co_return;
    // Colour comes from the label being written, not from the published gang. If 3 is changing to
    // 5, a type change now writes 5 with the new type instead of bringing 3 back.
    const GangLabel now = GangLabel::parse(labelToWriteFor(*gang));
    rewriteHeld(*gang, GangLabel{gang->id, now.gangColorId, type}.toLabel());
}

// With a gang given, as the rebuild does, its slots are relabelled without holding it. Without
// one, the published gang is looked up by key and held in its old form until the labels come back.
QCoro::Task<> GangRepository::updateColorId(GangKey key, int colorId, std::optional<Gang> gang)
{
    if (gang) {
        _updateSlotLabel(GangLabel{gang->id, colorId, gang->data.type}.toLabel(), gangCurrentLabel(*gang));
        co_return;
    }
    const auto published = GangListExtension::getGang(m_gangs, key);
    if (!published)
        co_return;
    const GangLabel now = GangLabel::parse(labelToWriteFor(*published));
    rewriteHeld(*published, GangLabel{published->id, colorId, now.type}.toLabel());
}

QCoro::Task<> GangRepository::deleteGang(GangKey key)
{
    const auto gang = GangListExtension::getGang(m_gangs, key);
    if (!gang)
        co_return;
    // Also the slots a change still under way has reached; the deletion is
    // published as the labels come back.
    const QStringList labels = currentLabelsOf(*gang);
    // Taken out only after currentLabelsOf has read it. Left in place, it would make the next
    // rebuild show the gang in its held form.
    takeRewriteOf(*gang);
    for (const QString &label : labels)
        _updateSlotLabel(GangLabel::noGang(), label);
}

// Every label the gang's slots may carry now: the published one and, during a change, its old and
// new ones. For 3 changing to 5 that is both labels.
QStringList GangRepository::currentLabelsOf(const Gang &gang) const
{
    const QString label = gangCurrentLabel(gang);
    QStringList all{label};
    for (const auto &r : m_rewrites)
        if (r->publishedLabel == label) {
            for (const QString &l : r->fromLabels + QStringList{r->toLabel})
                if (!all.contains(l))
                    all << l;
            // One entry per published label is enough, as rewriteHeld takes out the old one before
            // adding another.
            break;
        }
    return all;
}

QString GangRepository::labelToWriteFor(const Gang &gang) const
{
    const QString label = gangCurrentLabel(gang);
    for (const auto &r : m_rewrites)
        if (r->publishedLabel == label)
            return r->toLabel;
    return label;
}

std::shared_ptr<GangRepository::Rewrite> GangRepository::takeRewriteOf(const Gang &published)
{
    const QString label = gangCurrentLabel(published);
    const auto it = std::find_if(m_rewrites.begin(), m_rewrites.end(), [&](const auto &r) { return r->publishedLabel == label; });
    if (it == m_rewrites.end())
        return nullptr;
    auto out = *it;
    // Writes already started share ownership of the entry, so they can still mark a failed target
    // on it after it has left the list.
    m_rewrites.erase(it);
    return out;
}

// The pointer is borrowed from m_rewrites and holds only while the entry stays there.
const GangRepository::Rewrite *GangRepository::rewriteFor(const QString &label) const
{
    for (const auto &r : m_rewrites)
        if (r->toLabel == label || r->publishedLabel == label || r->fromLabels.contains(label))
            return r.get();
    return nullptr;
}

// A rewrite is settled once no target shows an old label. Failed targets and hosts that are gone
// or off the list are not waited for, or they could hold the gang forever.
bool GangRepository::isSettled(const Rewrite &rewrite) const
{
    for (const auto &t : rewrite.targets) {
        if (t.failed)
            continue;
        const auto host = t.host.lock();
        if (!host || !m_hosts.contains(host))
            continue;
        // Still an old label: its write, or the host's echo of it, is to come.
        if (rewrite.fromLabels.contains(host->hostSlotLabels().hostSlotLabelMap().value(t.slot)))
            return false;
    }
    return true;
}

void GangRepository::rewriteHeld(const Gang &published, const QString &newLabel)
{
    // A change on top of one still under way covers the slots of both.
    QStringList from = currentLabelsOf(published);
    takeRewriteOf(published);
    // Left in, the new label would count as old in isSettled and the gang would stay held after
    // its writes came back. Picking 5 again while 3 changes to 5 turns the labels of 3 and 5 into
    // that of 3 alone.
    from.removeAll(newLabel);
    auto rewrite = std::make_shared<Rewrite>();
    rewrite->gang = published;
    rewrite->publishedLabel = gangCurrentLabel(published);
    rewrite->fromLabels = from;
    rewrite->toLabel = newLabel;
    std::vector<std::pair<HostRepositoryPtr, int>> writes;
    for (const auto &host : m_hosts) {
        if (!host)
            continue;
        // A copy: an echoing host replaces its table inside the write.
        const SlotLabelMap map = host->hostSlotLabels().hostSlotLabelMap();
        for (int slot : map.keys())
            if (from.contains(map.value(slot))) {
                // Targets and writes are filled in step, since heldWrite marks its failure by the
                // index they share.
                rewrite->targets.push_back({host, slot, false});
                writes.emplace_back(host, slot);
            }
    }
    if (writes.empty())
        return;
    // Registered before the first write starts: a host may echo inside the write, and the rebuild
    // that follows must already find the gang held.
    m_rewrites.push_back(rewrite);
    for (std::size_t i = 0; i < writes.size(); ++i)
        morvi::spawn(heldWrite(rewrite, i, writes[i].first, newLabel, writes[i].second), "GangRepository.setSlotLabel");
}

QCoro::Task<> GangRepository::heldWrite(std::shared_ptr<Rewrite> rewrite, std::size_t target, HostRepositoryPtr host, QString label,
                                        int slot)
{
    // Taken before the await, because the repository may be gone when the write ends.
    const auto token = m_lifetime.token();
    // Captured instead of thrown, so a failure can be recorded and the list rebuilt before the
    // error goes on.
    const auto written = co_await morvi::capture(writeLabel(std::move(host), std::move(label), slot));
    token.check();
    if (!written) {
        // The old label stays on that slot: it no longer holds the gang back.
        rewrite->targets[target].failed = true;
        // A failed write may bring no label event, so the rebuild is asked for here. If one of
        // three slots fails on the way from 3 to 5, the two on 5 form the gang and the one left on
        // 3 is too few for its own.
        co_await updateGangData();
        written.rethrow();
    }
}

QCoro::Task<> GangRepository::ungangModules(QStringList serialNumbers)
{
    std::vector<QCoro::Task<>> writes;
    for (const QString &serial : serialNumbers) {
        const auto module = _getModuleRepository(serial);
        if (!module)
            continue;
        const auto host = _getHostByUrl(module->hostUrl().url());
        if (!host)
            continue;
        writes.push_back(writeLabel(host, GangLabel::noGang(), module->slotNumber()));
    }
    // Unlike the other edits this waits for its writes, and applySnapshot depends on that.
    co_await morvi::whenAll(std::move(writes));
}

// Moves the slots whose whole label equals the old one, without holding the gang; recolouring in
// the rebuild and deletion use it.
void GangRepository::_updateSlotLabel(const QString &newLabel, const QString &oldLabel)
{
    for (const auto &host : m_hosts) {
        if (!host)
            continue;
        // A copy: an echoing host replaces its table inside the write.
        const SlotLabelMap map = host->hostSlotLabels().hostSlotLabelMap();
        for (int slot : map.keys())
            if (map.value(slot) == oldLabel)
                startWrite(host, newLabel, slot);
    }
}

// Keeps the order of the members. A member whose place has no module in the list is dropped, so
// the result can be shorter.
QStringList GangRepository::getSerialNumbersFromGangedModules(const Modules &modules, const QList<GangedModule> &members)
{
    QStringList out;
    for (const auto &member : members)
        for (const auto &m : modules)
            if (m && m->hostUrl().url() == member.hostDeviceUrl && m->slotNumber() == member.slotNumber) {
                out << m->serialNumber();
                break;
            }
    return out;
}

QCoro::Task<> GangRepository::applySnapshot(Snapshot snapshot)
{
    // 1. Every module slot of every host leaves its gang first.
    QStringList all;
    for (const auto &m : m_modules)
        if (m)
            all << m->serialNumber();
    // Awaited so that no clearing write is still under way when new labels go to the same slots; a
    // late one could wipe them.
    co_await ungangModules(all);
    // 2. The snapshot's gangs as they are; a colour clash is the rebuild's.
    std::vector<QCoro::Task<>> creates;
    for (const GangData &data : snapshot.gangDatas)
        creates.push_back(createGang(data.gangColorId, data.guid.string(),
                                     getSerialNumbersFromGangedModules(m_modules, data.moduleSerialNumbers), data.type));
    // createGang only starts its writes, so this can end before the new labels are on the hosts.
    co_await morvi::whenAll(std::move(creates));
}

void GangRepository::resubscribeControls()
{
    // A module that stays in the list keeps its subscription: cancelling it
    // would drop a change already published and not yet delivered, and the
    // other members would miss it.
    std::vector<ControlSubscription> kept;
    kept.reserve(static_cast<std::size_t>(m_modules.size()));
    // Found by address, then checked alive: a new module may sit where a
    // freed one was.
    QHash<const ModuleRepository *, std::size_t> byAddress;
    for (std::size_t i = 0; i < m_controlSubscriptions.size(); ++i)
        if (const auto m = m_controlSubscriptions[i].module.lock())
            byAddress.insert(m.get(), i);
    for (const auto &module : m_modules) {
        if (!module)
            continue;
        const auto old = byAddress.constFind(module.get());
        if (old != byAddress.constEnd()) {
            auto &s = m_controlSubscriptions[*old];
            if (s.module.lock() == module) {
                kept.push_back(std::move(s));
                // The subscription has moved on, so the emptied entry must not match again if the
                // list names the same module twice.
                s.module.reset();
                byAddress.erase(old);
                continue;
            }
        }
        // A strong pointer in the callback would keep the module alive for as long as its
        // subscription lasts.
        std::weak_ptr<ModuleRepository> weak = module;
        kept.push_back({weak, module->controlUpdateStream().listen([this, weak](const ControlUpdate &update) {
                            if (auto m = weak.lock())
                                _moduleControlSubscription(update, m->serialNumber());
                        })});
    }
    m_controlSubscriptions = std::move(kept);  // the rest, of modules that left, end here
}

std::optional<double> GangRepository::propagatedValue(const RiveControl &control, const ControlUpdate &update, GangType type) const
{
    // A button sends the target's own fixed value, whatever value the source reported.
    if (control.controlType == ControlType::fixedValueButton)
        return control.fixedValue;
    if (control.controlType != ControlType::knob || type != GangType::relative)
        return update.newValue;
    // Limited like a knob drag, so a member near its end stops there.
    const double lo = control.minValue, hi = control.maxValue;
    // std::clamp is undefined when the lower bound exceeds the upper, so such a control gets no
    // value.
    if (lo > hi) {
        Log::w(QStringLiteral("Control %1 has a minimum above its maximum; the gang change is not sent to it.").arg(control.name));
        return std::nullopt;
    }
    // The source's movement is added to the member's own value. With a range of 0 to 10 and a
    // member at 8, a source going from 2 to 5 gives 11, limited to 10. Going back to 2 then gives
    // 7, so the former distance is not restored.
    return std::clamp(control.value + update.newValue - update.oldValue, lo, hi);
}

void GangRepository::_moduleControlSubscription(const ControlUpdate &update, const QString &serialNumber)
{
    // 1.-2. The source's place and its gang.
    HostRepositoryPtr host;
    ModuleRepositoryPtr source;
    for (const auto &h : m_hosts) {
        if (!h)
            continue;
        // Searched through the hosts, since the owning host's address is needed along with the
        // slot to find the gang.
        for (const auto &m : h->moduleRepositories())
            if (m && m->serialNumber() == serialNumber) {
                host = h;
                source = m;
                break;
            }
        if (host)
            break;
    }
    if (!host) {
        Log::e(QStringLiteral("A module with serial number ") + serialNumber + QStringLiteral(" has no host."));
        return;
    }
    const QString hostUrl = host->deviceUrl();
    const int slot = source->slotNumber();
    const auto gang = std::find_if(m_gangs.begin(), m_gangs.end(), [&](const Gang &g) { return isMemberOf(g, hostUrl, slot); });
    // 3.
    if (gang == m_gangs.end() || gang->data.type == GangType::none)
        return;
    // 4.-6. Every other member, suppressed so that it is not repeated again.
    for (const auto &target : m_modules) {
        if (!target || target->serialNumber() == serialNumber || !isMemberOf(*gang, target->hostUrl().url(), target->slotNumber()))
            continue;
        const RiveDataList boards = target->riveData();
        // Checked for each member, as its boards may be absent or fewer than the source's, and
        // indexing past the end is undefined.
        if (!boards || update.riveDatumIndex < 0 || update.riveDatumIndex >= boards->size()) {
            Log::d(QStringLiteral("Module %1 has no board %2; the gang change skips it.")
                       .arg(target->serialNumber())
                       .arg(update.riveDatumIndex));
            continue;
        }
        const auto &controls = (*boards)[update.riveDatumIndex].riveControls;
        // Matched by name within the same board; a member without such a control is passed over.
        const auto control = std::find_if(controls.begin(), controls.end(), [&](const RiveControl &c) { return c.name == update.name; });
        if (control == controls.end())
            continue;
        if (const auto value = propagatedValue(*control, update, gang->data.type))
            target->riveControlValueChanged(update.name, true, update.riveDatumIndex, gang->data.type, *value);
    }
}
