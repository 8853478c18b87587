/*
 * Reads snapshot fixture files from the source tree, as raw bytes or parsed JSON. A fixture that
 * cannot be opened fails the running test but still yields an empty JSON object, so parsing goes
 * on.
 */
#pragma once

#include "core/json/json.h"
#include "support/test_paths.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace snapshot_fixtures {

inline QString dir()
{
    return testing_support::sourceDir() + QStringLiteral("/tests/fixtures/snapshots");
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
