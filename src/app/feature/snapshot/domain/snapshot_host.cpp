#include "feature/snapshot/domain/snapshot_host.h"

#include <QStringList>

const SnapshotHost &SnapshotHost::empty()
{
    static const SnapshotHost e;
    return e;
}

QString SnapshotHost::toString() const
{
    const auto join = [](const auto &list) {
        QStringList texts;
        for (const auto &x : list)
            texts << x.toString();
        return texts.join(QStringLiteral(", "));
    };
    return QStringLiteral("SnapshotHost(\n  paths: [%1],\n  busses: [%2],\n  inputPorts: [%3],\n  outputPorts: [%4],\n"
                          "  presetModules: [%5],\n  slotCount: %6,\n  hostName: %7\n)")
        .arg(join(paths))
        .arg(join(busses))
        .arg(join(inputPorts))
        .arg(join(outputPorts))
        .arg(join(presetModules))
        .arg(slotCount)
        .arg(hostName);
}
