#pragma once

#include "core/json/json.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace fixtures {

inline QString modulesDir()
{
    const QByteArray root = qgetenv("MORVI_SOURCE_DIR");
    return QString::fromLocal8Bit(root.isEmpty() ? QByteArray(MORVI_TEST_SOURCE_DIR) : root) + QStringLiteral("/tests/fixtures/modules");
}

inline Json moduleDescription(const QString &fileName)
{
    QFile file(modulesDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << file.fileName().toStdString();
        return Json::object();
    }
    return JsonUtil::parse(file.readAll());
}

}  // namespace fixtures
