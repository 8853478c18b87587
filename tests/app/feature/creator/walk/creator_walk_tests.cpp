// A seeded walk over device events and user edits: simulated hosts on
// loopback, a real device manager, the creator, its app bar and the
// dashboard. After every step has settled it checks that the editor equals
// the device where the user changed nothing, that a push writes the edit
// alone, that nothing failed quietly and that every view shows what the
// hosts hold. A failing seed prints its steps, the shortest list of them
// that still fails, and the command that replays it.
//
//   MORVI_WALK_SEED=17                one seed (its steps are drawn from it)
//   MORVI_WALK_SEEDS=1-500            many seeds, failures listed at the end
//   MORVI_WALK_STEPS="away:0:3:0 ..." these steps on the hosts of MORVI_WALK_SEED
//   MORVI_WALK_LENGTH=30              steps per seed
//   MORVI_WALK_SHRINK=0               no shortening of a failing list
#include "../support/memory_chain_order.h"
#include "support/run_task.h"
#include "support/scoped_override.h"
#include "support/sim_timings.h"

#include "async/detached.h"
#include "core/log/log_capture.h"
#include "async/dispatcher.h"
#include "feature/creator/application/creator_app_bar_bloc.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/application/default_snapshot_creator_loader.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/snapshot/application/snapshot_bloc_helper.h"
#include "feature/device_manager/device_manager.h"
#include "feature/host/application/repository/host_repository_online.h"
#include "feature/host/domain/host_repository.h"
#include "sim/sim_host.h"
#include "state/bloc_base.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// ---- Steps -------------------------------------------------------------------

enum class Kind {
    // The device.
    blip,  // a module's connection ends; it comes back at once
    away,  // a module's connection ends and it refuses new ones
    letIn,  // an away module takes connections again
    swap,  // a slot gets the same module, another serial, model or shape
    empty,  // a slot's module is pulled out
    fill,  // an empty slot gets a module
    restart,  // the host stops and starts again, with the same or other modules
    behind,  // a crosspoint changed on the device's front panel
    leave,  // the host goes
    join,  // a host that went comes back
    // The user.
    drop,
    move,
    deleteColumn,
    addColumn,  // an empty column of no host
    stereo,  // link or unlink
    clear,  // Clear System, or Clear System and Labels
    undo,
    push,  // UPDATE HOST
    sync,  // Sync Host
    save,  // a snapshot of the present system
    apply,  // a saved snapshot applied
};

struct KindName {
    Kind kind;
    const char *name;
    int weight;
};
constexpr KindName kKinds[] = {
    {Kind::blip, "blip", 2},    {Kind::away, "away", 5},       {Kind::letIn, "letin", 5},   {Kind::swap, "swap", 4},
    {Kind::empty, "empty", 2},  {Kind::fill, "fill", 2},       {Kind::restart, "restart", 2}, {Kind::behind, "behind", 2},
    {Kind::leave, "leave", 1},  {Kind::join, "join", 2},
    {Kind::drop, "drop", 6},    {Kind::move, "move", 4},       {Kind::deleteColumn, "delete", 3},
    {Kind::addColumn, "add", 2}, {Kind::stereo, "stereo", 4},
    {Kind::clear, "clear", 2},  {Kind::undo, "undo", 2},       {Kind::push, "push", 6},     {Kind::sync, "sync", 2},
    {Kind::save, "save", 1},    {Kind::apply, "apply", 1},
};

// A step names its kind and host; a and b choose among what is there when it
// runs (a module, a column, a variant), so any list of steps can run.
struct Step {
    Kind kind = Kind::push;
    int host = 0;
    int a = 0;
    int b = 0;
};

QString stepText(const Step &s)
{
    for (const auto &k : kKinds)
        if (k.kind == s.kind)
            return QStringLiteral("%1:%2:%3:%4").arg(QLatin1String(k.name)).arg(s.host).arg(s.a).arg(s.b);
    return {};
}

QString stepsText(const QList<Step> &steps)
{
    QStringList out;
    for (const auto &s : steps)
        out << stepText(s);
    return out.join(QLatin1Char(' '));
}

std::optional<QList<Step>> parseSteps(const QString &text)
{
    QList<Step> out;
    for (const auto &item : text.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)) {
        const auto parts = item.split(QLatin1Char(':'));
        if (parts.size() != 4)
            return std::nullopt;
        Step s;
        bool known = false;
        for (const auto &k : kKinds)
            if (parts[0] == QLatin1String(k.name)) {
                s.kind = k.kind;
                known = true;
            }
        bool ok1 = false, ok2 = false, ok3 = false;
        s.host = parts[1].toInt(&ok1);
        s.a = parts[2].toInt(&ok2);
        s.b = parts[3].toInt(&ok3);
        if (!known || !ok1 || !ok2 || !ok3)
            return std::nullopt;
        out << s;
    }
    return out;
}

// ---- What a seed draws ----------------------------------------------------------

// A host's starting modules, by first slot, each routed into a path of its own.
struct Layout {
    QMap<int, QString> kinds;  // "channel", "stereo", "dual", "boards"
};

const QList<Layout> &layouts()
{
    static const QList<Layout> all = {
        {{{1, QStringLiteral("channel")}, {3, QStringLiteral("stereo")}, {5, QStringLiteral("boards")}}},
        {{{1, QStringLiteral("stereo")}, {3, QStringLiteral("channel")}, {4, QStringLiteral("dual")}}},
        {{{2, QStringLiteral("channel")}, {3, QStringLiteral("channel")}, {5, QStringLiteral("stereo")}}},
        {{{1, QStringLiteral("boards")}, {2, QStringLiteral("stereo")}, {6, QStringLiteral("channel")}}},
    };
    return all;
}

struct Plan {
    quint32 seed = 0;
    QList<int> hostLayouts;  // one per host
    QList<Step> steps;
};

Plan planFor(quint32 seed, int length)
{
    std::mt19937 rng(seed);
    Plan plan;
    plan.seed = seed;
    const int hosts = 2 + static_cast<int>(rng() % 2);
    for (int i = 0; i < hosts; ++i)
        plan.hostLayouts << static_cast<int>(rng() % layouts().size());
    // MORVI_WALK_LEAVE_OUT names kinds not to draw (a fault found and not
    // yet mended can hide the rest in a long run).
    const QStringList leftOut = qEnvironmentVariable("MORVI_WALK_LEAVE_OUT").split(QLatin1Char(','), Qt::SkipEmptyParts);
    auto weight = [&](const KindName &k) { return leftOut.contains(QLatin1String(k.name)) ? 0 : k.weight; };
    int total = 0;
    for (const auto &k : kKinds)
        total += weight(k);
    for (int i = 0; i < length; ++i) {
        int pick = static_cast<int>(rng() % static_cast<quint32>(total));
        Step s;
        for (const auto &k : kKinds) {
            if (pick < weight(k)) {
                s.kind = k.kind;
                break;
            }
            pick -= weight(k);
        }
        s.host = static_cast<int>(rng() % static_cast<quint32>(hosts));
        s.a = static_cast<int>(rng() % 1000);
        s.b = static_cast<int>(rng() % 1000);
        plan.steps << s;
    }
    return plan;
}

morvi::sim::ModuleConfig moduleOf(const QString &kind, const QString &serial)
{
    auto m = *morvi::sim::modulePreset(kind);
    m.serialNumber = serial;
    return m;
}

QString kindOf(const morvi::sim::ModuleConfig &m)
{
    if (m.width > 1)
        return QStringLiteral("stereo");
    if (!m.moreBoards.isEmpty())
        return QStringLiteral("boards");
    return m.modelName == morvi::sim::modulePreset(QStringLiteral("dual"))->modelName ? QStringLiteral("dual") : QStringLiteral("channel");
}

QList<ModuleRepositoryPtr> noNulls(const ModuleCells &cells)
{
    return ModuleRepositoryWithNullListExtension::noNullsToList(cells);
}

// Every error a state holder reports.
class ErrorObserver : public morvi::BlocObserver {
public:
    QStringList errors;
    void onError(const morvi::BlocBase &, const std::string &error) override { errors << QString::fromStdString(error); }
};

// ---- One run of a list of steps ---------------------------------------------------

// What the walk knows of one host: the device it plays and what the user did.
struct HostModel {
    std::unique_ptr<morvi::sim::SimHost> sim;
    morvi::sim::HostConfig config;  // as started; modules follow the device
    QSet<int> refused;  // first slots whose module takes no connection
    bool edited = false;  // a user edit since the last push or pull
    bool deviceAhead = false;  // the device changed behind the app
    bool labelsEdited = false;  // the user changed input names
    QSet<int> touched;  // inputs whose path the user changed since the last push or pull
    int serials = 0;
};

class Walk {
public:
    Walk(const Plan &plan, int run) : m_plan(plan), m_run(run) {}

    // The failure of the first step whose checks fail, with its index; none
    // when every step held.
    std::optional<std::pair<int, QString>> run(const QList<Step> &steps)
    {
        start();
        std::optional<std::pair<int, QString>> failure;
        if (!m_failure.isEmpty())
            failure = std::make_pair(-1, m_failure);
        for (int i = 0; !failure && i < steps.size(); ++i) {
            m_step = i;
            if (qEnvironmentVariableIsSet("MORVI_WALK_TRACE"))
                std::printf("walk step %d: %s\n", i, qPrintable(stepText(steps[i])));
            perform(steps[i]);
            if (m_failure.isEmpty())
                settleAndCheck();
            if (!m_failure.isEmpty())
                failure = std::make_pair(i, m_failure);
        }
        if (failure && qEnvironmentVariableIsSet("MORVI_WALK_TRACE"))
            for (const auto &r : m_log.records)
                if (r.level >= (qEnvironmentVariableIsSet("MORVI_WALK_TRACE_ALL") ? LogLevel::trace : LogLevel::info))
                    std::printf("  log %s: %s\n", qPrintable(logLevelName(r.level)), qPrintable(r.message));
        stop();
        return failure;
    }

private:
    // ---- Set-up and tear-down ----
    void start()
    {
        DeviceManager::_hostInitList().clear();
        morvi::setBlocObserver(m_observer);
        m_previousHandler = morvi::setErrorHandler([this](const char *what, const char *message) {
            m_reported << QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(message));
        });
        DeviceManagerSettings settings;
        settings.firstHostListDelay = 1ms;
        m_manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
        m_bloc = std::make_unique<CreatorBloc>(*m_manager, DefaultSnapshotCreatorLoader::factory());
        CreatorAppBarSettings barSettings;
        barSettings.undoProcessingTime = 50ms;
        m_appBar = std::make_unique<CreatorAppBarBloc>(*m_manager, barSettings);
        m_dashboard = std::make_unique<DashboardBloc>(*m_manager, std::make_shared<MemoryChainOrder>());
        for (int i = 0; i < m_plan.hostLayouts.size(); ++i) {
            HostModel h;
            h.config = hostConfig(i);
            for (auto it = layouts()[m_plan.hostLayouts[i]].kinds.cbegin(); it != layouts()[m_plan.hostLayouts[i]].kinds.cend(); ++it)
                h.config.modules.insert(it.key(), moduleOf(it.value(), QStringLiteral("W%1-%2-%3").arg(i).arg(it.key()).arg(h.serials++)));
            h.config.crosspoints = routing(h.config);
            const int routedInputs = static_cast<int>(h.config.crosspoints.size()) / 2;
            for (int n = 1; n <= h.config.inputs; ++n)
                h.config.ports << morvi::sim::PortConfig{1, quint16(n), n <= routedInputs ? QStringLiteral("In %1").arg(n) : QString()};
            for (int n = 1; n <= h.config.outputs; ++n)
                h.config.ports << morvi::sim::PortConfig{2, quint16(n), QString()};
            m_hosts.push_back(std::move(h));
            startHost(i);
            if (!m_failure.isEmpty())
                return;
        }
        settleAndCheck();
    }

    void stop()
    {
        m_dashboard->close();
        m_appBar->close();
        m_bloc->close();
        waitUntil([&] { return m_bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0; }, 10s);
        for (const auto &h : QList(m_manager->hosts()))
            try {
                testing_support::runTask(h->close(), 10s);
            } catch (...) {
            }
        m_dashboard.reset();
        m_appBar.reset();
        m_bloc.reset();
        m_manager.reset();
        m_hosts.clear();
        testing_support::spin(30ms);
        morvi::setErrorHandler(m_previousHandler);
        morvi::setBlocObserver(nullptr);
    }

    // Each module in a path of its own, in slot order, each channel of a
    // dual module in one: input k into the channel, the channel into output k.
    static QList<QPair<int, int>> routing(const morvi::sim::HostConfig &cfg)
    {
        QList<QPair<int, int>> cells;
        const int channels = 2 * cfg.slotCount;
        int port = 0;
        for (auto it = cfg.modules.cbegin(); it != cfg.modules.cend(); ++it) {
            QList<int> used;
            if (it->width > 1)
                used = {2 * (it.key() - 1), 2 * it.key()};
            else if (kindOf(*it) == QLatin1String("dual"))
                used = {2 * (it.key() - 1), 2 * (it.key() - 1) + 1};
            else
                used = {2 * (it.key() - 1)};
            for (int ch : used) {
                cells << qMakePair(channels + port, ch) << qMakePair(ch, channels + port);
                ++port;
            }
        }
        return cells;
    }

    morvi::sim::HostConfig hostConfig(int i) const
    {
        morvi::sim::HostConfig cfg;
        // Own addresses per process, run and host: a host started again
        // never waits for its old sockets.
        cfg.address = QHostAddress(QStringLiteral("127.%1.%2.%3").arg(100 + ::getpid() % 100).arg(m_run % 250).arg(10 + i));
        cfg.port = 32000;
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("WALK-%1").arg(i);
        cfg.modules.clear();
        return cfg;
    }

    // The device goes with the routing and names it holds; the app lets
    // its host go.
    void stopHost(int i)
    {
        auto &h = m_hosts[i];
        h.config.crosspoints.clear();
        for (int r = 0; r < h.sim->rows(); ++r)
            for (int c = 0; c < h.sim->columns(); ++c)
                if (h.sim->crosspoint(r, c))
                    h.config.crosspoints << qMakePair(r, c);
        for (auto &p : h.config.ports)
            if (p.mode == 1)
                p.name = h.sim->inputName(p.index);
        h.config.modules.clear();
        for (auto *m : h.sim->modules())
            h.config.modules.insert(m->slot(), m->config());
        h.sim->stopAll();
        h.sim.reset();
        h.edited = false;
        h.deviceAhead = false;
        h.labelsEdited = false;
        h.touched.clear();
        const QString address = h.config.address.toString();
        if (!waitUntil(
                [&] {
                    const auto hosts = m_manager->hosts();
                    return std::none_of(hosts.begin(), hosts.end(), [&](const HostRepositoryPtr &x) { return x->address() == address; });
                },
                20s))
            fail(QStringLiteral("host %1 stayed listed after it stopped").arg(i));
        settle();
    }

    // With start faults: those objects answer with an error until the host
    // is listed (it has read everything once by then).
    void startHost(int i, const QMap<quint32, morvi::sim::Status> &startFaults = {})
    {
        auto &h = m_hosts[i];
        h.sim = std::make_unique<morvi::sim::SimHost>(h.config);
        h.sim->faults().statusFor = startFaults;
        if (!h.sim->start()) {
            fail(QStringLiteral("host %1 did not start: %2").arg(i).arg(h.sim->errorString()));
            return;
        }
        h.refused.clear();
        m_manager->addHost(h.config.address.toString(), h.config.port);
        if (!waitUntil([&] { return hostOf(i) != nullptr; }, 20s))
            fail(QStringLiteral("host %1 was not listed").arg(i));
        h.sim->faults().statusFor.clear();
    }

    // ---- Lookups ----
    HostRepositoryPtr hostOf(int i) const
    {
        if (i < 0 || i >= static_cast<int>(m_hosts.size()) || !m_hosts[i].sim)
            return nullptr;
        for (const auto &h : m_manager->hosts())
            if (h->address() == m_hosts[i].config.address.toString())
                return h;
        return nullptr;
    }
    int hostNumberOf(int index) const
    {
        for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i)
            if (const auto h = hostOf(i); h && h->index() == index)
                return i;
        return -1;
    }
    static ModuleRepositoryPtr liveIn(const HostRepository &h, int slot)
    {
        for (const auto &m : h.moduleRepositories())
            if (m->slotNumber() == slot && m->isLive())
                return m;
        return nullptr;
    }
    QList<int> modulesOf(int i) const
    {
        QList<int> out;
        for (auto *m : m_hosts[i].sim->modules())
            out << m->slot();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Slots no module covers.
    QList<int> emptySlots(int i) const
    {
        QList<int> out;
        for (int s = 1; s <= m_hosts[i].config.slotCount; ++s)
            if (m_hosts[i].sim->slotText(s).isEmpty())
                out << s;
        return out;
    }
    const QList<Path> &columns() const { return m_bloc->state().data.paths; }
    void markEdited(int hostIndex)
    {
        const int n = hostNumberOf(hostIndex);
        if (n >= 0)
            m_hosts[n].edited = true;
    }
    static void trace(const QString &what)
    {
        if (qEnvironmentVariableIsSet("MORVI_WALK_TRACE"))
            std::printf("  %s\n", qPrintable(what));
    }
    void fail(const QString &why)
    {
        if (!m_failure.isEmpty())
            return;
        QStringList shown;
        for (const auto &c : columns())
            shown << QStringLiteral("h%1p%2:%3").arg(hostNumberOf(c.hostPathIndex)).arg(c.pathIndex).arg(slotsText(c));
        m_failure = why + QStringLiteral("\n  columns:  ") + shown.join(QLatin1Char(' '));
    }

    // ---- Steps ----
    // Per host, per input: the label and modules of its path.
    using Shown = QMap<int, QMap<int, QPair<QString, QList<ModuleRepositoryPtr>>>>;
    Shown shown() const
    {
        Shown out;
        for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i)
            if (const auto h = hostOf(i))
                for (const auto &p : h->hostCreatorData().paths)
                    if (p.input.toInt() >= 1)
                        out[i][p.input.toInt()] = qMakePair(p.label, noNulls(p.moduleRepositories));
        return out;
    }
    // After a user step: the inputs whose path changed are his.
    void takeTouched()
    {
        if (!m_before)
            return;
        const Shown after = shown();
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            for (auto p = it->cbegin(); p != it->cend() && !m_undone.contains(it.key()); ++p)
                if (m_before->value(it.key()).value(p.key()) != p.value()) {
                    m_hosts[it.key()].touched.insert(p.key());
                    m_hosts[it.key()].edited = true;
                    // A module two channels wide takes the next input for its second.
                    const auto &was = m_before->value(it.key()).value(p.key()).second;
                    for (const auto &m : p.value().second + was)
                        if (m->isStereo())
                            m_hosts[it.key()].touched.insert(p.key() + 1);
                }
        m_before.reset();
        m_undone.clear();
    }

    // The a-th of the slots in ascending order, round the list; none of none.
    static std::optional<int> pick(QList<int> slots, int a)
    {
        if (slots.isEmpty())
            return std::nullopt;
        std::sort(slots.begin(), slots.end());
        return slots[a % slots.size()];
    }

    void perform(const Step &s)
    {
        const int i = s.host % static_cast<int>(m_hosts.size());
        if (s.kind >= Kind::drop && s.kind != Kind::push && s.kind != Kind::sync && s.kind != Kind::save)
            m_before = shown();
        auto &h = m_hosts[i];
        if (s.kind < Kind::behind && !h.sim)
            return;
        switch (s.kind) {
        case Kind::blip:
        case Kind::away: {
            QList<int> slots;
            for (int slot : modulesOf(i))
                if (!h.refused.contains(slot))
                    slots << slot;
            const auto chosen = pick(slots, s.a);
            if (!chosen)
                return;
            const int slot = *chosen;
            if (s.kind == Kind::away) {
                h.sim->module(slot)->setRefusing(true);
                h.refused.insert(slot);
            }
            h.sim->module(slot)->closeConnections();
            if (s.kind == Kind::blip)
                waitForNewInstance(i, slot);
            return;
        }
        case Kind::letIn: {
            const auto chosen = pick(QList<int>(h.refused.begin(), h.refused.end()), s.a);
            if (!chosen)
                return;
            const int slot = *chosen;
            h.refused.remove(slot);
            if (!h.sim->module(slot)->setRefusing(false))
                fail(QStringLiteral("slot %1 of host %2 cannot listen again").arg(slot).arg(i));
            return;
        }
        case Kind::swap: {
            if (const auto slot = pick(modulesOf(i), s.a))
                replaceModule(i, *slot, s.b % 4);
            return;
        }
        case Kind::empty: {
            const auto chosen = pick(modulesOf(i), s.a);
            if (!chosen)
                return;
            const int slot = *chosen;
            const int reads = slotReads(i, slot);
            h.refused.remove(slot);
            h.sim->removeModule(slot);
            waitUntil([&] { return slotReads(i, slot) > reads; }, 10s);
            return;
        }
        case Kind::fill: {
            const auto chosen = pick(emptySlots(i), s.a);
            if (!chosen)
                return;
            const int slot = *chosen;
            static const QStringList kinds = {QStringLiteral("channel"), QStringLiteral("boards"), QStringLiteral("dual"), QStringLiteral("stereo")};
            QString kind = kinds[s.b % kinds.size()];
            if (kind == QLatin1String("stereo") && !emptySlots(i).contains(slot + 1))
                kind = QStringLiteral("channel");
            h.sim->insertModule(slot, moduleOf(kind, QStringLiteral("W%1-%2-%3").arg(i).arg(slot).arg(h.serials++)));
            return;
        }
        case Kind::restart:
            restartHost(i, s.a % 4, s.b);
            return;
        case Kind::behind:
            if (h.sim)
                frontPanel(i, s.a, s.b);
            return;
        case Kind::leave:
            if (h.sim && std::count_if(m_hosts.begin(), m_hosts.end(), [](const HostModel &m) { return m.sim != nullptr; }) > 1)
                stopHost(i);
            return;
        case Kind::join:
            for (int n = 0; n < static_cast<int>(m_hosts.size()); ++n)
                if (!m_hosts[(i + n) % m_hosts.size()].sim) {
                    startHost((i + n) % m_hosts.size());
                    return;
                }
            return;
        case Kind::drop:
            dropModule(s.a, s.b);
            return;
        case Kind::move:
            moveModule(s.a, s.b);
            return;
        case Kind::deleteColumn: {
            if (columns().isEmpty())
                return;
            const int column = s.a % static_cast<int>(columns().size());
            markEdited(columns()[column].hostPathIndex);
            m_bloc->add(CreatorCleared(CreatorClearType::path, column));
            return;
        }
        case Kind::addColumn:
            m_bloc->add(CreatorEmptyPathAdded());
            return;
        case Kind::stereo:
            switchStereo(s.a);
            return;
        case Kind::clear:
            for (auto &m : m_hosts) {
                m.edited = true;
                m.labelsEdited = m.labelsEdited || s.a % 2 == 1;
            }
            m_bloc->add(CreatorCleared(s.a % 2 == 1 ? CreatorClearType::systemLabel : CreatorClearType::system));
            return;
        case Kind::undo:
            undo();
            return;
        case Kind::push:
            push();
            return;
        case Kind::sync:
            pull();
            return;
        case Kind::save: {
            Snapshot snapshot;
            snapshot.id = QStringLiteral("walk %1").arg(m_snapshots.size() + 1);
            snapshot.hosts = HostRepositoryExtension::snapshotHosts(m_manager->hosts());
            m_snapshots << snapshot;
            return;
        }
        case Kind::apply:
            applySnapshot(s.a);
            return;
        }
    }

    int slotReads(int i, int slot) const
    {
        int n = 0;
        for (const auto &c : m_hosts[i].sim->commands())
            n += c.target == morvi::sim::slotONo(slot) ? 1 : 0;
        return n;
    }

    void waitForNewInstance(int i, int slot)
    {
        const auto h = hostOf(i);
        const ModuleRepositoryPtr before = h ? liveIn(*h, slot) : nullptr;
        if (!waitUntil([&] {
                const auto m = h ? liveIn(*h, slot) : nullptr;
                return m && m != before;
            }, 20s))
            fail(QStringLiteral("the module of slot %1 of host %2 did not come back").arg(slot).arg(i));
    }

    // Variant 0: the same module again; 1: another serial; 2: another model;
    // 3: another shape. An away slot stays away.
    void replaceModule(int i, int slot, int variant)
    {
        auto &h = m_hosts[i];
        const auto old = h.sim->module(slot)->config();
        QString kind = kindOf(old);
        QString serial = old.serialNumber;
        if (variant >= 1)
            serial = QStringLiteral("W%1-%2-%3").arg(i).arg(slot).arg(h.serials++);
        if (variant == 2)
            kind = kind == QLatin1String("channel") ? QStringLiteral("boards") : kind == QLatin1String("stereo") ? kind : QStringLiteral("channel");
        if (variant == 3) {
            if (kind == QLatin1String("stereo"))
                kind = QStringLiteral("channel");
            else if (slot < h.config.slotCount && h.sim->slotText(slot + 1).isEmpty())
                kind = QStringLiteral("stereo");
            else
                kind = kind == QLatin1String("dual") ? QStringLiteral("channel") : QStringLiteral("dual");
        }
        const bool away = h.refused.contains(slot);
        const int reads = slotReads(i, slot);
        h.sim->insertModule(slot, moduleOf(kind, serial));
        if (away)
            h.sim->module(slot)->setRefusing(true);
        waitUntil([&] { return slotReads(i, slot) > reads; }, 10s);
    }

    // The host stops; it starts again with the device's routing and names,
    // its modules as they were (variant 0), one of them another serial (1),
    // one slot's text failing to read at the start (2), or the reads of its
    // routing failing at the start (3).
    void restartHost(int i, int variant, int b)
    {
        auto &h = m_hosts[i];
        stopHost(i);
        if (!m_failure.isEmpty())
            return;
        const auto slots = h.config.modules.keys();
        if (variant == 1 && !slots.isEmpty())
            h.config.modules[slots.first()].serialNumber = QStringLiteral("W%1-%2-%3").arg(i).arg(slots.first()).arg(h.serials++);
        QMap<quint32, morvi::sim::Status> startFaults;
        if (variant == 2 && !slots.isEmpty())
            startFaults.insert(morvi::sim::slotONo(slots[b % slots.size()]), morvi::sim::Status::DeviceError);
        if (variant == 3)
            for (const auto &c : h.config.crosspoints)
                if (c.first >= 2 * h.config.slotCount)  // the inputs' crosspoints
                    startFaults.insert(morvi::sim::crosspointONo(c.first, c.second), morvi::sim::Status::DeviceError);
        startHost(i, startFaults);
    }

    // A change the editor can show: a path of one module channel taken off
    // (a crosspoint alone would leave half a path, which no editor shows), or
    // an unrouted module channel put between a free input and a free output.
    void frontPanel(int i, int a, int b)
    {
        auto &h = m_hosts[i];
        auto &sim = *h.sim;
        const int channels = 2 * h.config.slotCount;
        auto rowFree = [&](int r) {
            for (int c = 0; c < sim.columns(); ++c)
                if (sim.crosspoint(r, c))
                    return false;
            return true;
        };
        auto columnFree = [&](int c) {
            for (int r = 0; r < sim.rows(); ++r)
                if (sim.crosspoint(r, c))
                    return false;
            return true;
        };
        auto onCells = [&](int line, bool asRow) {
            QList<int> out;
            for (int k = 0; k < (asRow ? sim.columns() : sim.rows()); ++k)
                if (asRow ? sim.crosspoint(line, k) : sim.crosspoint(k, line))
                    out << k;
            return out;
        };
        QList<QPair<int, int>> change;
        if (b % 2 == 0) {
            // Input > channel > output, with nothing else on the input or the channel.
            QList<QList<QPair<int, int>>> paths;
            for (auto *m : sim.modules()) {
                if (h.refused.contains(m->slot()) || m->config().width != 1 || kindOf(m->config()) == QLatin1String("dual"))
                    continue;
                const int ch = 2 * (m->slot() - 1);
                const QList<int> from = onCells(ch, false), to = onCells(ch, true);
                if (from.size() == 1 && to.size() == 1 && from[0] >= channels && to[0] >= channels && onCells(from[0], true).size() == 1)
                    paths << QList<QPair<int, int>>{qMakePair(from[0], ch), qMakePair(ch, to[0])};
            }
            if (!paths.isEmpty())
                change = paths[a % paths.size()];
        } else {
            QList<int> inputs, outputs, free;
            for (int n = 0; n < h.config.inputs; ++n)
                if (rowFree(channels + n) && sim.crosspointValid(channels + n, 0))
                    inputs << channels + n;
            for (int n = 0; n < h.config.outputs; ++n)
                if (columnFree(channels + n))
                    outputs << channels + n;
            for (auto *m : sim.modules())
                if (!h.refused.contains(m->slot()) && m->config().width == 1 && kindOf(m->config()) != QLatin1String("dual")) {
                    const int ch = 2 * (m->slot() - 1);
                    if (rowFree(ch) && columnFree(ch))
                        free << ch;
                }
            if (!inputs.isEmpty() && !outputs.isEmpty() && !free.isEmpty()) {
                const int ch = free[a % free.size()];
                change << qMakePair(inputs.first(), ch) << qMakePair(ch, outputs.first());
            }
        }
        if (change.isEmpty())
            return;
        for (const auto &c : change)
            sim.setCrosspoint(c.first, c.second, !sim.crosspoint(c.first, c.second));
        h.deviceAhead = true;
        const auto host = hostOf(i);
        if (host && !waitUntil([&] { return matrixDiff(i, *host->currentHostMatrix()).isEmpty(); }, 10s))
            fail(QStringLiteral("host %1 did not take in the front panel").arg(i));
    }

    // The target column and row: a column of the module's host, a free one
    // or a new one; a module two columns wide needs the next one as well.
    std::optional<std::pair<int, int>> target(const ModuleRepositoryPtr &m, int b) const
    {
        const int count = static_cast<int>(columns().size());
        int hostIndex = -1;
        for (const auto &h : m_manager->hosts())
            if (h->url() == m->hostUrl())
                hostIndex = h->index();
        const bool wide = m->isStereo() || m->isSingleWidthDualChannel();
        auto fits = [&](int c) {
            if (c >= count)
                return true;
            const int owner = columns()[c].hostPathIndex;
            return owner == -1 || owner == hostIndex;
        };
        QList<int> open;
        for (int c = 0; c <= count; ++c)
            if (fits(c) && (!wide || fits(c + 1)))
                open << c;
        const int column = open[b % open.size()];
        const int rows = column < count ? columns()[column].moduleCount() : 0;
        return std::make_pair(column, (b / 7) % (rows + 1));
    }

    void dropModule(int a, int b)
    {
        QList<ModuleRepositoryPtr> free;
        for (const auto &h : m_manager->hosts())
            for (const auto &m : h->moduleRepositories())
                if (!m->stateData().isLoadedInCreator)
                    free << m;
        if (free.isEmpty())
            return;
        const auto m = free[a % free.size()];
        const auto [column, row] = *target(m, b);
        trace(QStringLiteral("dropping %1@%2 at column %3 row %4").arg(m->serialNumber()).arg(m->slotNumber()).arg(column).arg(row));
        for (const auto &h : m_manager->hosts())
            if (h->url() == m->hostUrl())
                markEdited(h->index());
        if (column < columns().size())
            markEdited(columns()[column].hostPathIndex);
        m_bloc->add(CreatorModuleDragAccepted(m, true, std::nullopt, std::nullopt, column, row, false));
    }

    void moveModule(int a, int b)
    {
        QList<std::pair<int, int>> cells;
        for (int c = 0; c < columns().size(); ++c)
            for (int r = 0; r < columns()[c].moduleRepositories.size(); ++r) {
                // A module two columns wide is dragged by its tile, in its left column.
                const auto &m = columns()[c].moduleRepositories[r];
                if (m && !(c > 0 && columns()[c - 1].moduleRepositories.value(r) == m))
                    cells << std::make_pair(c, r);
            }
        if (cells.isEmpty())
            return;
        const auto [fromColumn, fromRow] = cells[a % cells.size()];
        const auto m = columns()[fromColumn].moduleRepositories[fromRow];
        const auto [column, row] = *target(m, b);
        trace(QStringLiteral("moving %1@%2 from column %3 row %4 to column %5 row %6")
                  .arg(m->serialNumber())
                  .arg(m->slotNumber())
                  .arg(fromColumn)
                  .arg(fromRow)
                  .arg(column)
                  .arg(row));
        markEdited(columns()[fromColumn].hostPathIndex);
        if (column < columns().size())
            markEdited(columns()[column].hostPathIndex);
        m_bloc->add(CreatorModuleDragAccepted(m, false, fromColumn, fromRow, column, row, false));
    }

    void switchStereo(int a)
    {
        QList<ModuleRepositoryPtr> candidates;
        for (const auto &h : m_manager->hosts())
            for (const auto &m : h->moduleRepositories())
                // As the module dialog offers Link and Unlink.
                if (m->isLive() && (m->isStereo() || m->previousIsStereo()) && !m->isSingleWidthDualChannel() &&
                    !ModuleRepositoryExtension::isSecondSlot(*m))
                    candidates << m;
        if (candidates.isEmpty())
            return;
        const auto m = candidates[a % candidates.size()];
        trace(QStringLiteral("switching %1@%2 (stereo %3) of %4 candidates").arg(m->serialNumber()).arg(m->slotNumber()).arg(m->isStereo()).arg(candidates.size()));
        for (const auto &h : m_manager->hosts())
            if (h->url() == m->hostUrl())
                markEdited(h->index());
        try {
            testing_support::runTask(m->setIsStereo(!m->isStereo()), 20s);
        } catch (const std::exception &e) {
            fail(QStringLiteral("switching %1 to %2 failed: %3").arg(m->serialNumber(), m->isStereo() ? "mono" : "stereo", e.what()));
        }
    }

    // As the snapshot list does: resolved against the present system, not
    // applied when that finds it unfit; the creator clears with labels and
    // loads it.
    void applySnapshot(int a)
    {
        if (m_snapshots.isEmpty())
            return;
        Snapshot present;
        present.hosts = HostRepositoryExtension::snapshotHosts(m_manager->hosts());
        const Snapshot resolved = SnapshotBlocHelper().resolveSnapshotConflicts(m_snapshots[a % m_snapshots.size()], present);
        if (resolved.filtered)
            return;
        for (auto &m : m_hosts) {
            m.edited = true;
            m.labelsEdited = true;
        }
        m_manager->snapshotNotifier().addSnapshot(resolved);
    }

    void undo()
    {
        if (!HostRepositoryExtension::anyHostHasLastPushedMatrix(m_manager->hosts()))
            return;
        // As the app bar's button: the creator clears, then every host that
        // pushed puts its matrix of before back; the others keep the clear.
        for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i) {
            const auto h = hostOf(i);
            const auto last = h ? h->lastPushedMatrix() : nullptr;
            const bool undoes = last && !last->empty();
            m_hosts[i].edited = !undoes;
            m_hosts[i].deviceAhead = m_hosts[i].deviceAhead && !undoes;
            if (undoes) {
                m_undone.insert(i);
                m_hosts[i].touched.clear();
                m_hosts[i].labelsEdited = false;
            }
        }
        morvi::Completer<void> cleared;
        if (!m_bloc->add(CreatorCleared(CreatorClearType::system, std::nullopt, cleared)))
            cleared.complete();
        m_appBar->add(CreatorAppBarLastStateMatrixSent(cleared));
        waitUntil([&] { return m_appBar->state().isLoading(); }, 5s);
        if (!waitUntil([&] { return !m_appBar->state().isLoading(); }, 30s))
            fail(QStringLiteral("the undo did not end"));
    }

    // UPDATE HOST: each host that lights it pushes; afterwards the device
    // holds the editor's matrix, and names changed only where the user did.
    void push()
    {
        struct Before {
            int host;
            BoolMatrix editor;
            QStringList names;
            QMap<int, QString> labels;  // by input, of the paths with modules
            QSet<int> unrouted;  // inputs the device routes nowhere
        };
        QList<Before> pushing;
        for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i)
            if (const auto h = hostOf(i); h && h->canPushHostUpdate()) {
                Before b{i, h->currentStateHostMatrix(), inputNames(i), {}, {}};
                for (const auto &p : h->hostCreatorData().paths)
                    if (!noNulls(p.moduleRepositories).isEmpty())
                        b.labels[p.input.toInt()] = p.label;
                const auto &sim = *m_hosts[i].sim;
                for (int n = 1; n <= m_hosts[i].config.inputs; ++n) {
                    bool routed = false;
                    for (int c = 0; c < sim.columns(); ++c)
                        routed = routed || sim.crosspoint(2 * m_hosts[i].config.slotCount + n - 1, c);
                    if (!routed)
                        b.unrouted.insert(n);
                }
                pushing << b;
            }
        if (pushing.isEmpty())
            return;
        QSet<QString> succeeded;
        QStringList errors;
        auto sub = m_manager->promptRepository().promptStream().listen([&](const Prompt &p) {
            if (p.message.startsWith(QStringLiteral("Host ")) && p.message.endsWith(QStringLiteral(" update is successful!")))
                succeeded.insert(p.message.mid(5, p.message.size() - 5 - 22));
            else if (p.type == PromptType::error)
                errors << p.message;
        });
        m_appBar->add(CreatorAppBarCurrentStateMatrixSent());
        waitUntil([&] { return m_appBar->state().isLoading(); }, 5s);
        if (!waitUntil([&] { return !m_appBar->state().isLoading() && quiet(); }, 30s))
            fail(QStringLiteral("the push did not end"));
        for (const auto &b : pushing) {
            auto &h = m_hosts[b.host];
            if (!succeeded.contains(h.sim->serialNumber())) {
                fail(QStringLiteral("host %1's push did not succeed: %2").arg(b.host).arg(errors.join(QStringLiteral("; "))));
                continue;
            }
            const QString diff = matrixDiff(b.host, b.editor);
            if (!diff.isEmpty())
                fail(QStringLiteral("host %1's push wrote other than the edit: %2").arg(b.host).arg(diff));
            const auto names = inputNames(b.host);
            for (int n = 0; n < names.size(); ++n) {
                const QString before = b.names.value(n);
                // A name changes only where the user changed the path, or
                // an unnamed input takes the label its path shows; an input
                // the device routes nowhere has no path whose name it is.
                const bool his = h.labelsEdited || h.touched.contains(n + 1);
                const bool shownLabel = before.isEmpty() && names[n] == b.labels.value(n + 1);
                const bool pathless = names[n].isEmpty() && b.unrouted.contains(n + 1) && !b.labels.contains(n + 1);
                if (names[n] != before && !his && !shownLabel && !pathless)
                    fail(QStringLiteral("host %1's push renamed input %2 from \"%3\" to \"%4\" (touched %5)")
                             .arg(b.host)
                             .arg(n + 1)
                             .arg(before, names[n], touchedText(h.touched)));
            }
            h.edited = false;
            h.deviceAhead = false;
            h.labelsEdited = false;
            h.touched.clear();
        }
    }

    static QString touchedText(const QSet<int> &inputs)
    {
        QList<int> sorted(inputs.begin(), inputs.end());
        std::sort(sorted.begin(), sorted.end());
        QStringList out;
        for (int n : sorted)
            out << QString::number(n);
        return out.join(QLatin1Char(','));
    }

    void pull()
    {
        QList<int> pulling;
        for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i)
            if (const auto h = hostOf(i); h && h->hostUpdateAvailable())
                pulling << i;
        if (pulling.isEmpty())
            return;
        int ended = 0;
        auto sub = m_manager->promptRepository().promptStream().listen([&](const Prompt &p) {
            if (p.message.startsWith(QStringLiteral("Client pulled update from")) || p.message.startsWith(QStringLiteral("Client failed to pull")))
                ++ended;
        });
        m_appBar->add(CreatorAppBarHostMatrixApplied());
        if (!waitUntil([&] { return ended >= pulling.size() && !m_appBar->state().isLoading(); }, 30s))
            fail(QStringLiteral("the pull did not end"));
        for (int i : pulling) {
            m_hosts[i].edited = false;
            m_hosts[i].deviceAhead = false;
            m_hosts[i].labelsEdited = false;
            m_hosts[i].touched.clear();
        }
    }

    QStringList inputNames(int i) const
    {
        QStringList out;
        for (int n = 1; n <= m_hosts[i].config.inputs; ++n)
            out << m_hosts[i].sim->inputName(n);
        return out;
    }

    // The cells where the device differs from `expected` ("row>column on/off"),
    // left aside those of empty slots: no editor can show a routing there.
    QString matrixDiff(int i, const BoolMatrix &expected) const
    {
        const auto &sim = *m_hosts[i].sim;
        const int channels = 2 * m_hosts[i].config.slotCount;
        auto empty = [&](int n) { return n < channels && sim.slotText(n / 2 + 1).isEmpty(); };
        QStringList out;
        for (int r = 0; r < sim.rows(); ++r)
            for (int c = 0; c < sim.columns(); ++c) {
                if (!sim.crosspointValid(r, c) || empty(r) || empty(c))
                    continue;
                const bool want = r < static_cast<int>(expected.size()) && c < static_cast<int>(expected[r].size()) && expected[r][c];
                if (sim.crosspoint(r, c) != want)
                    out << QStringLiteral("%1>%2 device %3").arg(r).arg(c).arg(sim.crosspoint(r, c) ? "on" : "off");
            }
        return out.join(QStringLiteral(", "));
    }

    // ---- Settling ----
    bool quiet() const { return busy().isEmpty(); }
    // What still runs, named, so that a step that never settles says what.
    QString busy() const
    {
        if (m_bloc->runningHandlers() != 0)
            return QStringLiteral("creator handler");
        if (morvi::pendingPosts() != 0)
            return QStringLiteral("posted calls");
        if (CreatorLookups::runningHostCalls() != 0)
            return QStringLiteral("creator host calls");
        if (m_appBar->state().isLoading())
            return QStringLiteral("app bar loading");
        if (m_dashboard->runningHandlers() != 0)
            return QStringLiteral("dashboard handler");
        for (const auto &h : m_manager->hosts()) {
            const QString name = QStringLiteral("host at index %1 ").arg(h->index());
            if (h->isLoading())
                return name + QStringLiteral("loading");
            if (h->isProcessingLastPushedMatrix())
                return name + QStringLiteral("taking in its push");
            if (const auto *online = dynamic_cast<const HostRepositoryOnline *>(h.get())) {
                if (online->slotWorkRunning())
                    return name + QStringLiteral("slot work");
                if (online->switchCheckPending())
                    return name + QStringLiteral("front-panel check");
            }
        }
        return {};
    }
    // Every running host listed, every module that takes connections live
    // with its serial, none of the refused ones live.
    QString unconverged() const
    {
        for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i) {
            const auto &h = m_hosts[i];
            if (!h.sim)
                continue;
            const auto host = hostOf(i);
            if (!host)
                return QStringLiteral("host %1 not listed").arg(i);
            // A routing not read yet is read again after a while.
            if (const auto *online = dynamic_cast<const HostRepositoryOnline *>(host.get()); online && !online->routingRead())
                return QStringLiteral("host %1's routing not read").arg(i);
            for (auto *m : h.sim->modules()) {
                const auto live = liveIn(*host, m->slot());
                if (h.refused.contains(m->slot()) && live)
                    return QStringLiteral("host %1 slot %2 live while refused").arg(i).arg(m->slot());
                if (!h.refused.contains(m->slot()) && (!live || live->serialNumber() != m->serialNumber())) {
                    QStringList listed;
                    for (const auto &x : host->moduleRepositories())
                        listed << QStringLiteral("%1@%2%3").arg(x->serialNumber()).arg(x->slotNumber()).arg(x->isLive() ? "" : "~");
                    return QStringLiteral("host %1 slot %2 not live with %3 (lists %4)").arg(i).arg(m->slot()).arg(m->serialNumber(), listed.join(QLatin1Char(' ')));
                }
            }
            for (const auto &m : host->moduleRepositories())
                if (m->isLive() && h.sim->slotText(m->slotNumber()).isEmpty())
                    return QStringLiteral("host %1 slot %2 live while empty").arg(i).arg(m->slotNumber());
        }
        return {};
    }
    void settle()
    {
        waitUntil([&] { return quiet(); }, 20s);
    }
    void settleAndCheck()
    {
        // Settled: the hosts follow the devices and nothing runs, twice in a
        // row (a finished operation may start the next).
        int calm = 0;
        const bool settled = waitUntil(
            [&] {
                calm = quiet() && unconverged().isEmpty() ? calm + 1 : 0;
                return calm >= 3;
            },
            30s);
        if (!settled) {
            fail(QStringLiteral("did not settle: ") + (unconverged().isEmpty() ? QStringLiteral("still busy: ") + busy() : unconverged()));
            return;
        }
        takeTouched();
        check();
    }

    // ---- Checks ----
    void check()
    {
        if (qEnvironmentVariableIsSet("MORVI_WALK_TRACE")) {
            QStringList shown;
            for (const auto &c : columns())
                shown << QStringLiteral("h%1p%2:%3").arg(hostNumberOf(c.hostPathIndex)).arg(c.pathIndex).arg(slotsText(c));
            std::printf("  shown: %s\n", qPrintable(shown.join(QLatin1Char(' '))));
            for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i)
                if (const auto h = hostOf(i)) {
                    QStringList listed;
                    for (const auto &m : h->moduleRepositories())
                        listed << QStringLiteral("%1@%2%3%4%5")
                                      .arg(m->serialNumber())
                                      .arg(m->slotNumber())
                                      .arg(m->isLive() ? "" : "~")
                                      .arg(m->isStereo() ? "s" : m->previousIsStereo() ? "u" : "")
                                      .arg(m->stateData().isLoadedInCreator ? "+" : "");
                    std::printf("  host %d lists %s\n", i, qPrintable(listed.join(QLatin1Char(' '))));
                }
        }
        if (!m_observer->errors.isEmpty())
            fail(QStringLiteral("a state holder reported: ") + m_observer->errors.join(QStringLiteral("; ")));
        if (!m_reported.isEmpty())
            fail(QStringLiteral("a failure was logged: ") + m_reported.join(QStringLiteral("; ")));
        for (int i = 0; i < static_cast<int>(m_hosts.size()); ++i)
            checkHost(i);
        checkCells();
    }

    void checkHost(int i)
    {
        const auto &h = m_hosts[i];
        const auto host = hostOf(i);
        if (!h.sim || !host)
            return;
        const auto editor = host->hostCreatorData();
        // No unasked push: where the user changed nothing, the editor is the device.
        if (!h.edited && !h.deviceAhead) {
            if (host->canPushHostUpdate())
                fail(QStringLiteral("host %1 lights UPDATE HOST with no edit").arg(i));
            const QString diff = matrixDiff(i, host->currentStateHostMatrix());
            if (!diff.isEmpty())
                fail(QStringLiteral("host %1's editor is not its device: %2").arg(i).arg(diff));
            for (const auto &p : editor.paths) {
                const int input = p.input.toInt();
                static const QRegularExpression defaultLabel(QRegularExpression::anchoredPattern(QStringLiteral("Path \\d+")));
                const QString name = h.sim->inputName(input);
                // An unnamed input's path shows a label of its own.
                const bool same = p.label == name || (name.isEmpty() && defaultLabel.match(p.label).hasMatch());
                if (input >= 1 && !noNulls(p.moduleRepositories).isEmpty() && !same)
                    fail(QStringLiteral("host %1 path of input %2 is labelled \"%3\", the device says \"%4\"")
                             .arg(i)
                             .arg(input)
                             .arg(p.label, h.sim->inputName(input)));
            }
        }
        // The creator's columns hold exactly the host's paths.
        for (const auto &p : editor.paths) {
            if (noNulls(p.moduleRepositories).isEmpty())
                continue;
            const auto it = std::find_if(columns().begin(), columns().end(), [&](const Path &c) {
                return c.hostPathIndex == host->index() && c.pathIndex == p.pathIndex;
            });
            if (it == columns().end())
                fail(QStringLiteral("host %1's path %2 (%3) has no column").arg(i).arg(p.pathIndex).arg(slotsText(p)));
            else if (noNulls(it->moduleRepositories) != noNulls(p.moduleRepositories))
                fail(QStringLiteral("host %1's path %2 holds %3, its column %4").arg(i).arg(p.pathIndex).arg(slotsText(p), slotsText(*it)));
        }
        for (const auto &c : columns()) {
            if (c.hostPathIndex != host->index() || noNulls(c.moduleRepositories).isEmpty())
                continue;
            if (c.pathIndex < 0 || c.pathIndex >= editor.paths.size())
                fail(QStringLiteral("a column of host %1 names path %2, which it does not have").arg(i).arg(c.pathIndex));
        }
        // The module list: one module per occupied slot, more only where a
        // path still routes or places the slot.
        const auto device = host->currentHostMatrix();
        for (const auto &m : host->moduleRepositories()) {
            const int s = m->slotNumber();
            if (!h.sim->slotText(s).isEmpty())
                continue;
            bool routed = false;
            for (int ch = 2 * s - 2; device && ch <= 2 * s - 1; ++ch)
                for (std::size_t k = 0; k < device->size(); ++k)
                    routed = routed || (ch < static_cast<int>((*device)[k].size()) && (*device)[k][ch]) ||
                        (ch < static_cast<int>(device->size()) && k < (*device)[ch].size() && (*device)[ch][k]);
            bool placed = false;
            for (const auto &p : editor.paths)
                placed = placed || p.moduleRepositories.contains(m);
            if (!routed && !placed)
                fail(QStringLiteral("host %1 lists %2 in empty slot %3, which nothing routes").arg(i).arg(m->serialNumber()).arg(s));
        }
        // The Dashboard shows the module of each path the device routes. It
        // reads the routing in tasks of its own: its state is waited for.
        if (!h.edited && !h.deviceAhead) {
            QString wrong;
            waitUntil([&] { return (wrong = dashboardMismatch(*host)).isEmpty(); }, 5s);
            if (!wrong.isEmpty())
                fail(QStringLiteral("host %1: %2").arg(i).arg(wrong));
        }
    }

    QString dashboardMismatch(const HostRepository &host) const
    {
        const auto paths = host.hostCreatorData().paths;
        for (const auto &d : m_dashboard->state().orderedPaths) {
            if (d.hostPathIndex != host.index())
                continue;
            const auto it = std::find_if(paths.begin(), paths.end(), [&](const Path &p) { return p.pathIndex == d.pathIndex; });
            if (it == paths.end() || noNulls(it->moduleRepositories) != noNulls(d.moduleRepositories))
                return QStringLiteral("the dashboard shows path %1 with %2, the host has %3")
                    .arg(d.pathIndex)
                    .arg(slotsText(d), it == paths.end() ? QStringLiteral("no such path") : slotsText(*it));
        }
        for (const auto &p : paths) {
            if (p.label.isEmpty() || noNulls(p.moduleRepositories).isEmpty())
                continue;
            const auto &shown = m_dashboard->state().orderedPaths;
            if (std::none_of(shown.begin(), shown.end(), [&](const Path &d) { return d.hostPathIndex == host.index() && d.pathIndex == p.pathIndex; }))
                return QStringLiteral("the dashboard has no column for path %1 %2").arg(p.pathIndex).arg(slotsText(p));
        }
        return {};
    }

    // A live module stands in no cell beyond its own, and no stand-in stands
    // where its slot's live module is back.
    void checkCells()
    {
        QHash<ModuleRepository *, int> cells;
        for (const auto &c : columns())
            for (const auto &m : noNulls(c.moduleRepositories))
                ++cells[m.get()];
        for (const auto &c : columns())
            for (const auto &m : noNulls(c.moduleRepositories)) {
                const int allowed = m->isStereo() ? 2 : 1;
                if (cells.value(m.get()) > allowed)
                    fail(QStringLiteral("%1 (slot %2) stands in %3 cells").arg(m->serialNumber()).arg(m->slotNumber()).arg(cells.value(m.get())));
                if (m->isLive())
                    continue;
                for (const auto &h : m_manager->hosts())
                    if (h->url() == m->hostUrl())
                        if (const auto live = liveIn(*h, m->slotNumber()))
                            fail(QStringLiteral("a stand-in of slot %1 stands in a cell while %2 is live there").arg(m->slotNumber()).arg(live->serialNumber()));
            }
    }

    static QString slotsText(const Path &p)
    {
        QStringList out;
        for (const auto &m : p.moduleRepositories)
            out << (m ? QStringLiteral("%1%2").arg(m->slotNumber()).arg(m->isLive() ? "" : "~") : QStringLiteral("-"));
        return QLatin1Char('[') + out.join(QLatin1Char(' ')) + QLatin1Char(']');
    }

    Plan m_plan;
    LogCapture m_log;
    std::optional<Shown> m_before;
    QSet<int> m_undone;  // hosts the last undo put back
    int m_run = 0;
    int m_step = 0;
    QString m_failure;
    QStringList m_reported;
    morvi::ErrorHandler m_previousHandler;
    std::shared_ptr<ErrorObserver> m_observer = std::make_shared<ErrorObserver>();
    std::vector<HostModel> m_hosts;
    QList<Snapshot> m_snapshots;
    std::unique_ptr<DeviceManager> m_manager;
    std::unique_ptr<CreatorBloc> m_bloc;
    std::unique_ptr<CreatorAppBarBloc> m_appBar;
    std::unique_ptr<DashboardBloc> m_dashboard;
};

// ---- Seeds, shortening and replay ------------------------------------------------------

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok ? v : fallback;
}

struct Finding {
    quint32 seed = 0;
    QString why;
    QList<Step> steps;  // up to the failing one
    QList<Step> shortest;
};

int g_runs = 0;

// The timings of a walk: those of a simulated host, and a slot whose module
// refused is read again soon, so that a module let in is back soon. Not too
// soon: a round of attempts counts as work, and under load refused modules
// read again every 200 ms left no quiet moment to check in.
class WalkTimings {
public:
    WalkTimings()
    {
        m_slotRetry->slotRetryDelay = 20ms;
        m_slotRetry->slotRetryDelayMax = 1000ms;
    }

private:
    testing_support::SimTimings m_sim{true};
    testing_support::ScopedOverride<ConnectionSettings> m_slotRetry{ConnectionSettings::current()};
};

std::optional<QString> runOnce(const Plan &plan, const QList<Step> &steps, int *failedAt = nullptr)
{
    Walk walk(plan, g_runs++);
    const auto failure = walk.run(steps);
    if (!failure)
        return std::nullopt;
    if (failedAt)
        *failedAt = failure->first;
    return failure->second;
}

// Drops steps one at a time while the rest still fails; a step list that
// fails again is kept, so what remains is needed for the failure.
QString kindOfFailure(const QString &why)
{
    return why.section(QLatin1Char(':'), 0, 0).remove(QRegularExpression(QStringLiteral("[0-9]+")));
}

QList<Step> shorten(const Plan &plan, QList<Step> steps, const QString &kind, int budget)
{
    for (int i = static_cast<int>(steps.size()) - 2; i >= 0 && budget > 0; --i, --budget) {
        QList<Step> fewer = steps;
        fewer.removeAt(i);
        int at = -1;
        const auto why = runOnce(plan, fewer, &at);
        if (why && at >= 0 && kindOfFailure(*why) == kind)
            steps = fewer.mid(0, at + 1);
    }
    return steps;
}

std::optional<Finding> walkSeed(quint32 seed, int length, const std::optional<QList<Step>> &given, bool shrink)
{
    const Plan plan = planFor(seed, length);
    const QList<Step> steps = given.value_or(plan.steps);
    int at = -1;
    const auto why = runOnce(plan, steps, &at);
    if (!why)
        return std::nullopt;
    Finding f;
    f.seed = seed;
    f.why = *why;
    f.steps = steps.mid(0, at + 1);
    f.shortest = f.steps;
    if (shrink && at > 0) {
        // Once more as it stands: a failure that does not come again is told as such.
        int again = -1;
        if (!runOnce(plan, f.steps, &again))
            f.why += QStringLiteral(" (did not fail again on a replay)");
        else
            f.shortest = shorten(plan, f.steps.mid(0, again + 1), kindOfFailure(f.why), envInt("MORVI_WALK_SHRINK_RUNS", 40));
    }
    return f;
}

QString report(const Finding &f)
{
    return QStringLiteral("walk seed %1 failed at step %2: %3\n  steps:    %4\n  shortest: %5\n  replay:   MORVI_WALK_SEED=%1 "
                          "MORVI_WALK_STEPS=\"%5\" creator_walk_tests --gtest_filter=CreatorWalk.Seeds\n")
        .arg(f.seed)
        .arg(f.steps.size())
        .arg(f.why, stepsText(f.steps), stepsText(f.shortest));
}

QList<quint32> seedsFromEnvironment(const QList<quint32> &fallback)
{
    if (qEnvironmentVariableIsSet("MORVI_WALK_SEED"))
        return {static_cast<quint32>(envInt("MORVI_WALK_SEED", 1))};
    const QString range = qEnvironmentVariable("MORVI_WALK_SEEDS");
    const auto parts = range.split(QLatin1Char('-'));
    if (parts.size() == 2 && parts[0].toUInt() <= parts[1].toUInt()) {
        QList<quint32> out;
        for (quint32 s = parts[0].toUInt(); s <= parts[1].toUInt(); ++s)
            out << s;
        return out;
    }
    return fallback;
}

}  // namespace

// The steps read back as written, and a bad list is refused whole.
TEST(CreatorWalkSteps, TextRoundTripsAndBadListsAreRefused)
{
    const Plan plan = planFor(7, 40);
    const auto back = parseSteps(stepsText(plan.steps));
    ASSERT_TRUE(back);
    EXPECT_EQ(stepsText(*back), stepsText(plan.steps));
    EXPECT_EQ(stepsText(planFor(7, 40).steps), stepsText(plan.steps));
    for (const char *bad : {"away:1:2", "nothing:0:0:0", "push:x:0:0", "push:0:0:0:0"})
        EXPECT_FALSE(parseSteps(QString::fromLatin1(bad))) << bad;
}

// Cases the walk found, each as the steps that showed it, on given hosts.
TEST(CreatorWalkCases, FoundCasesHold)
{
    WalkTimings timings;
    // The hosts are those of the seed the steps came from, or the layouts given.
    struct Case {
        const char *name;
        quint32 seed;
        QList<int> layouts;
        const char *steps;
    };
    const Case cases[] = {
        // A single-width dual channel module put in before an occupied slot:
        // the next slot's module stays listed and live.
        {"dual before an occupied slot", 0, {2, 2}, "swap:0:0:3"},
        // An unlinked pair away while its columns are cleared: no merge
        // asks its stand-in to link.
        {"away unlinked pair cleared", 249, {}, "stereo:1:429:491 away:1:1:679 clear:0:530:165"},
        // A routed slot emptied, cleared and pushed: its stand-in leaves.
        {"emptied slot cleared and pushed", 175, {}, "empty:1:584:892 clear:1:749:230 push:0:945:244"},
        // A linked stereo module replaced by a mono one: one cell, no push.
        {"stereo replaced by a mono module", 12, {}, "swap:2:219:83"},
        // A stand-in moved into a free column: its module fills it on return.
        {"stand-in in a free column", 192, {}, "away:1:64:958 add:0:655:337 move:0:424:166 letin:1:554:742"},
        // A stereo module's left column deleted, then the module dropped
        // back: its host paths are shown side by side, in two cells.
        {"stereo left column deleted and dropped back", 331, {}, "delete:0:81:640 drop:0:985:281"},
        // A routed linked stereo slot emptied, and a stereo module put in
        // the slot before it: its right half and the slot after take the
        // routed places, no push.
        {"stereo filled before an emptied stereo slot", 127, {}, "empty:1:557:387 fill:1:209:571"},
        // A restart whose slot before a module's cannot be read: the module's
        // slot stands where the device routes it too, two columns wide for
        // a stereo module.
        {"unreadable slot before a module", 116, {}, "restart:2:986:210"},
        {"unreadable slot before a stereo module", 40, {}, "restart:0:942:759"},
        // A stereo module swapped for a mono one leaves a routed empty
        // slot; its host restarts with the slot before unreadable: the
        // mono module taking its place later offers no push.
        {"late module beside a routed empty slot", 71, {}, "swap:2:58:543 restart:2:422:819"},
        // An empty slot the device routes when its host starts: another
        // host's edit stores every host's data and lights nothing there.
        {"routed empty slot at start, an edit elsewhere", 71, {}, "swap:2:58:543 restart:2:422:819 move:1:454:986"},
        // A stereo module swapped for a mono one, all cleared and pushed:
        // the stand-in of the emptied right slot leaves with its routing.
        {"right slot emptied by a swap, cleared and pushed", 481, {}, "swap:0:211:355 clear:1:670:899 push:1:17:865"},
        // A push on a host with an unshown routed empty slot keeps the
        // name of the input routed through it.
        {"push beside routed empty slots after a rejoin", 80, {},
         "empty:2:410:388 empty:2:697:692 leave:2:98:700 join:0:923:566 delete:1:422:665 push:1:92:464"},
        // A stereo module swapped for a mono one after a clear, then Sync
        // Host: the emptied right slot's routing is the device's, no push.
        {"sync beside a slot emptied by a swap", 486, {}, "behind:1:105:56 clear:0:421:405 swap:1:427:739 sync:0:597:588"},
        // A front-panel path taken off and synced: a push may blank the name
        // of an input the device routes nowhere.
        {"push after a front-panel path taken off", 498, {}, "behind:1:473:584 sync:1:561:14 drop:1:702:323 push:2:81:509"},
        // A path taken off on the front panel, the creator cleared, Sync
        // Host: the editor is the device, nothing to push.
        {"front panel, clear and sync", 5, {}, "behind:0:404:974 away:0:630:985 clear:2:434:847 sync:2:99:571"},
        // Edits made while a push's own crosspoints still come back light no
        // Sync Host: no pull takes the editor over.
        {"edits after a push, then sync", 409, {},
         "stereo:2:432:73 delete:2:144:276 push:1:654:687 swap:2:745:824 stereo:0:0:638 delete:2:880:938 away:0:128:939 sync:0:555:887"},
        // A push blanks the names of the paths it empties: its undo writes
        // them back with the routing, and the editor shows the device's names.
        {"undo restores the names a push blanked", 16, {}, "delete:0:884:157 push:0:868:24 undo:2:538:522"},
        // A dual channel module swapped for a stereo or a mono one: what the
        // device routes through its second channel is no module's path.
        {"dual swapped for a stereo module", 300, {}, "swap:0:149:403"},
        {"dual swapped for a mono module", 255, {}, "swap:2:122:46"},
        // The same on an edited host, and a push after: the new module
        // stands in its own cell, the push leaves that routing and the
        // name of its input as they are.
        {"dual swapped for a mono module on an edited host", 255, {}, "delete:2:9:0 swap:2:122:46 push:0:0:0"},
        {"dual swapped for a stereo module, then a push", 300, {}, "swap:0:149:403 delete:0:0:0 push:0:0:0"},
        // A cleared host pushed: the routing of its inputs goes with the rest.
        {"cleared host pushed after a fill", 161, {}, "clear:0:29:43 fill:0:8:421 push:0:106:747 empty:0:15:388"},
        // A mono module swapped for a stereo one over an emptied routed slot:
        // the stereo module's last channel is no module's, so what the device
        // routes there stays out of its paths.
        {"mono swapped for a stereo module over an emptied slot", 928, {}, "empty:1:14:326 swap:1:881:927"},
        // A module put above a dual channel module's second channel, pushed,
        // and the host restarted: both of the dual's cells come back in one row.
        {"module above a dual's second channel, restarted", 395, {}, "fill:0:444:341 drop:1:760:886 push:1:54:987 restart:0:261:156"},
        // A dual channel module's cell moved onto an occupied cell of the
        // column before, then a push: its two cells stay in one row, so the
        // device routes each path through its own channel.
        {"dual's cell moved onto an occupied cell, pushed", 933, {}, "stereo:0:889:323 move:1:229:296 push:2:763:484"},
        // A restart whose inputs' crosspoints answer an error at first: which
        // of them exist is read again with the routing, and a push after a
        // move through an input is taken.
        {"push after a restart with unreadable crosspoints", 442, {}, "restart:0:131:59 move:0:869:611 push:1:173:199"},
        // A front-panel change leaves half a chain (a module's output that no
        // input feeds; an input into a module that leads nowhere), then the
        // host restarts: no path shows it, yet it counts as held, so nothing
        // lights, also after an edit of another host.
        {"restart after a module's input is taken off", 2, {}, "behind:1:687:426 restart:1:171:693"},
        {"restart after a module's output is taken off", 100, {}, "behind:0:147:284 restart:0:839:25"},
        {"edit elsewhere after half a chain is read", 410, {}, "behind:1:869:802 restart:1:731:241 move:0:862:811"},
        // A module moved from its host's path into a free column beside
        // another host's stereo half: the library offers it no more.
        {"module moved into a free column", 124, {}, "move:0:681:880 move:0:492:118 drop:1:150:630"},
        // A mono module swapped for a stereo one, its host edited: the
        // column its right half got goes with it once the editor takes the
        // device's routing there, or once it stands unlinked.
        {"mono moved and swapped for a stereo one", 91, {}, "move:1:820:53 swap:1:454:675"},
        {"mono swapped for a stereo one after a clear", 455, {}, "clear:2:455:126 swap:0:921:999"},
        // A linked stereo module swapped for a mono one: the routed empty
        // slot after it leaves the list once its column is deleted and pushed.
        {"routed second slot of a swapped stereo module", 211, {}, "swap:0:551:303 delete:0:403:289 push:1:840:610"},
        // An unlinked pair whose left column is deleted, linked again and
        // pushed: its second instance stands in no path.
        {"pair linked again with its left column deleted", 119, {},
         "stereo:0:454:720 add:0:368:201 delete:0:515:428 stereo:0:532:463 push:0:599:667"},
        // A host leaves while the Dashboard reads the hosts' routing: the
        // host now at its number is shown with its own paths.
        {"host leaving while the dashboard reads", 273, {}, "stereo:2:307:817 push:0:456:591 leave:1:791:361 drop:2:427:604 push:2:904:109"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan = planFor(c.seed, 0);
        if (!c.layouts.isEmpty())
            plan.hostLayouts = c.layouts;
        const auto steps = parseSteps(QString::fromLatin1(c.steps));
        ASSERT_TRUE(steps);
        const auto why = runOnce(plan, *steps);
        EXPECT_FALSE(why) << why.value_or(QString()).toStdString();
    }
}

// The seeds CI runs in every build; MORVI_WALK_SEED, MORVI_WALK_SEEDS and
// MORVI_WALK_STEPS replace them.
TEST(CreatorWalk, Seeds)
{
    WalkTimings timings;
    const int length = envInt("MORVI_WALK_LENGTH", 14);
    std::optional<QList<Step>> given;
    if (qEnvironmentVariableIsSet("MORVI_WALK_STEPS")) {
        given = parseSteps(qEnvironmentVariable("MORVI_WALK_STEPS"));
        ASSERT_TRUE(given) << "MORVI_WALK_STEPS: a step is kind:host:a:b";
    }
    const QList<quint32> seeds = seedsFromEnvironment({1, 3, 4, 6, 9, 11, 13, 14, 15, 17, 18, 21, 22, 23, 25, 26, 27, 30, 31, 32, 33, 34, 36, 37});
    const bool shrink = envInt("MORVI_WALK_SHRINK", 1) != 0;
    QElapsedTimer clock;
    clock.start();
    QStringList failed;
    for (quint32 seed : seeds) {
        const auto f = walkSeed(seed, length, given, shrink);
        if (!f)
            continue;
        failed << QString::number(seed);
        ADD_FAILURE() << report(*f).toStdString();
    }
    std::printf("walk: %lld seeds of %d steps in %.1f s; failing seeds: %s\n", static_cast<long long>(seeds.size()), length,
                clock.elapsed() / 1000.0, failed.isEmpty() ? "none" : qPrintable(failed.join(QLatin1Char(' '))));
}
