#pragma once

#include "core/json/json.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace snapshot_fixtures {

inline QString dir()
{
    const QByteArray root = qgetenv("MORVI_SOURCE_DIR");
    return QString::fromLocal8Bit(root.isEmpty() ? QByteArray(MORVI_TEST_SOURCE_DIR) : root) + QStringLiteral("/tests/fixtures/snapshots");
}

inline QByteArray text(const QString &fileName)
{
    QFile file(dir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << file.fileName().toStdString();
        return QByteArrayLiteral("{}");
    }
    return file.readAll();
}

inline Json document(const QString &fileName)
{
    return JsonUtil::parse(text(fileName));
}

}  // namespace snapshot_fixtures
