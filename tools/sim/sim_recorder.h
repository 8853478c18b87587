// Writes every received PDU as one line: UTC time, address:port, hex bytes.
#pragma once

#include "sim/sim_device.h"

#include <QFile>

namespace morvi::sim {

class SimRecorder {
public:
    bool open(const QString &path);
    void write(const PduRecord &record);
    static QByteArray line(const PduRecord &record);

private:
    QFile m_file;
};

}  // namespace morvi::sim
