/*
 * Reads text commands from standard input and applies them to running simulated hosts, printing
 * one answer line per non-empty command line. A socket notifier calls readInput from the event
 * loop; it gathers bytes in m_pending, cuts out complete lines and passes them to run. run checks
 * the command word and host number first, then handles host-wide commands, host faults and
 * routing, and lastly commands that need a module in the slot. Its answers are "ok" or a text
 * starting with "error: ".
 */
#include "sim/sim_control.h"

#include "sim/sim_module.h"
#include "sim/sim_server.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

namespace morvi::sim {

SimControl::SimControl(std::vector<std::unique_ptr<SimHost>> &hosts) : m_hosts(hosts)
{
    m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    // One read per activation does not stall the event loop, since the signal means that input is
    // ready.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readInput(); });
}

SimControl::~SimControl() = default;

void SimControl::readInput()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A descriptor at end of file stays readable, so a notifier left enabled would fire without
    // pause. A failed read takes the same path, and an unfinished last line is never run.
    if (n <= 0) {
        // Input closed: nothing more will come.
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, static_cast<qsizetype>(n));
    // One read may bring several commands or half of one; the rest after the last newline waits
    // for the next read. Decoding complete lines also keeps a UTF-8 character split between two
    // reads intact.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const QString answer = run(line);
        std::printf("%s\n", answer.toUtf8().constData());
        // Standard output is block-buffered on a pipe, so without the flush a controlling program
        // would wait for an answer still held here.
        std::fflush(stdout);
    }
}

QString SimControl::run(const QString &line)
{
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QStringList known{QStringLiteral("refuse"), QStringLiteral("drop"), QStringLiteral("insert"), QStringLiteral("remove"),
                                   QStringLiteral("crosspoint"), QStringLiteral("refuse-host"), QStringLiteral("drop-host"),
                                   QStringLiteral("slot-status"), QStringLiteral("crosspoint-status"), QStringLiteral("crosspoint-malform")};
    if (!known.contains(w.value(0)))
        return QStringLiteral("error: unknown command ") + w.value(0);
    // A missing word reads as an empty string, which fails the conversion and clears ok, so no
    // length check is needed.
    const auto number = [&](int i, bool &ok) { return w.value(i).toInt(&ok); };
    bool ok = false;
    const int h = number(1, ok);
    // Hosts are numbered from 1: "drop 1 3" addresses m_hosts[0].
    if (!ok || h < 1 || h > static_cast<int>(m_hosts.size()))
        return QStringLiteral("error: no host %1").arg(w.value(1));
    SimHost &host = *m_hosts[static_cast<std::size_t>(h - 1)];
    const QString cmd = w.value(0);
    // nullopt keeps a missing or misspelt word apart from "off".
    const auto onOff = [&](int i) -> std::optional<bool> {
        if (w.value(i) == QLatin1String("on"))
            return true;
        if (w.value(i) == QLatin1String("off"))
            return false;
        return std::nullopt;
    };
    // These two take no slot, so they must be handled before the slot number is parsed. drop-host
    // needs no on/off word, and its branch below never dereferences the optional.
    if (cmd == QLatin1String("refuse-host") || cmd == QLatin1String("drop-host")) {
        const auto on = onOff(2);
        if (cmd == QLatin1String("refuse-host") && !on)
            return QStringLiteral("error: on or off");
        // The host and its modules are separate devices with their own connections, so a host-wide
        // fault has to visit them all.
        QList<SimDevice *> devices{&host};
        for (SimModule *m : host.modules())
            devices << m;
        for (SimDevice *d : devices) {
            if (cmd == QLatin1String("drop-host"))
                d->abortConnections();
            else
                d->setRefusing(*on);
        }
        return QStringLiteral("ok");
    }
    // The crosspoint commands reuse this second number as their row, so a bad row is reported as a
    // bad slot.
    const int slot = number(2, ok);
    if (!ok)
        return QStringLiteral("error: no slot %1").arg(w.value(2));
    // Faults of the host's own objects: an error status for every command
    // to a slot object or a crosspoint (0 clears it), malformed answers to
    // a crosspoint's reads.
    if (cmd == QLatin1String("slot-status")) {
        const int code = number(3, ok);
        // The range matches Status, Ok to BufferOverflow. For instance "slot-status 1 3 5" makes
        // slot 3 of the first host answer BadONo, and code 0 removes the entry again.
        if (!ok || code < 0 || code > 14)
            return QStringLiteral("error: slot-status H S CODE");
        if (code == 0)
            host.faults().statusFor.remove(slotONo(slot));
        else
            host.faults().statusFor.insert(slotONo(slot), Status(code));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("crosspoint-status") || cmd == QLatin1String("crosspoint-malform")) {
        const int row = slot;
        const int column = number(3, ok);
        if (!ok)
            return QStringLiteral("error: %1 H ROW COL ...").arg(cmd);
        const quint32 object = crosspointONo(row, column);
        if (cmd == QLatin1String("crosspoint-status")) {
            const int code = number(4, ok);
            if (!ok || code < 0 || code > 14)
                return QStringLiteral("error: crosspoint-status H ROW COL CODE");
            if (code == 0)
                host.faults().statusFor.remove(object);
            else
                host.faults().statusFor.insert(object, Status(code));
            return QStringLiteral("ok");
        }
        const auto on = onOff(4);
        if (!on)
            return QStringLiteral("error: crosspoint-malform H ROW COL on|off");
        // The method is one setting for the host's faults, while malformFor holds an entry per
        // crosspoint object.
        host.faults().malformOnlyMethod = MethodId{4, 1};
        if (*on)
            host.faults().malformFor.insert(object, Malform::WrongSize);
        else
            host.faults().malformFor.remove(object);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("crosspoint")) {
        // number() overwrites ok for the column, so the row keeps a flag of its own. With six
        // slots, "crosspoint 1 12 0 on" connects input 1 to the first module channel.
        bool rowOk = false;
        const int row = w.value(2).toInt(&rowOk);
        const int column = number(3, ok);
        const auto on = onOff(4);
        if (!rowOk || !ok || !on)
            return QStringLiteral("error: crosspoint H ROW COL on|off");
        host.setCrosspoint(row, column, *on);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("insert")) {
        auto config = modulePreset(w.value(3));
        // An unknown kind and a missing serial get the same usage text. The serial is a single
        // word, as the line is split at spaces.
        if (!config || w.value(4).isEmpty())
            return QStringLiteral("error: insert H S KIND SERIAL");
        config->serialNumber = w.value(4);
        return host.insertModule(slot, *config) ? QStringLiteral("ok") : QStringLiteral("error: ") + host.errorString();
    }
    // Handled before the module lookup, so removing from an empty slot also answers "ok".
    if (cmd == QLatin1String("remove")) {
        host.removeModule(slot);
        return QStringLiteral("ok");
    }
    SimModule *m = host.module(slot);
    if (!m)
        return QStringLiteral("error: no module in slot %1").arg(slot);
    if (cmd == QLatin1String("refuse")) {
        const auto on = onOff(3);
        if (!on)
            return QStringLiteral("error: on or off");
        return m->setRefusing(*on) ? QStringLiteral("ok") : QStringLiteral("error: cannot listen again");
    }
    if (cmd == QLatin1String("drop")) {
        m->abortConnections();
        return QStringLiteral("ok");
    }
    // Reached only if a word is added to the known list without a branch above.
    return QStringLiteral("error: unknown command ") + cmd;
}

}  // namespace morvi::sim
