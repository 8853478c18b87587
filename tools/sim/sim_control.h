#pragma once

#include "sim/sim_host.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace morvi::sim {

// Front-panel and fault switches of a running simulator, one command a line
// on standard input (to try the app by hand: a module that drops, starts
// late or is swapped). Hosts count from 1 in the order they were started.
//   refuse H S on|off        the module of slot S refuses new connections
//   drop H S                 the module's connections are reset
//   insert H S KIND SERIAL   another module in slot S (KIND as --slots)
//   remove H S               slot S emptied
//   crosspoint H ROW COL on|off
//   refuse-host H on|off     the host (and its modules) refuse connections
//   drop-host H              every connection of the host and its modules reset
// Each command answers "ok" or "error: ..." on standard output.
class SimControl : public QObject {
public:
    explicit SimControl(std::vector<std::unique_ptr<SimHost>> &hosts);
    ~SimControl() override;

    // What one line does; the answer it prints.
    QString run(const QString &line);

private:
    void readInput();

    std::vector<std::unique_ptr<SimHost>> &m_hosts;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_pending;
};

}  // namespace morvi::sim
