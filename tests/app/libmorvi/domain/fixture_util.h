/*
 * Loads module description JSON from the source tree for tests. A file that cannot be opened is
 * recorded as a test failure and gives an empty object, so the caller carries on.
 */
#pragma once

#include "core/json/json.h"
#include "support/test_paths.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace fixtures {

inline QString modulesDir()
{
    return testing_support::sourceDir() + QStringLiteral("/tests/fixtures/modules");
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
