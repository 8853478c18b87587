/*
 * Writes one text line per PDU to a file that open() creates or empties; until open() succeeds,
 * write() drops records.
 */
#include "sim/sim_recorder.h"

namespace morvi::sim {

bool SimRecorder::open(const QString &path)
{
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

QByteArray SimRecorder::line(const PduRecord &record)
{
    return record.time.toString(Qt::ISODateWithMs).toUtf8() + ' ' + record.address.toUtf8() + ':' + QByteArray::number(record.port) + ' ' +
        toHex(record.bytes).toUtf8() + '\n';
}

void SimRecorder::write(const PduRecord &record)
{
    if (!m_file.isOpen())
        return;
    m_file.write(line(record));
    // Flushed per record so that lines survive a crash of the simulator.
    m_file.flush();
}

}  // namespace morvi::sim
