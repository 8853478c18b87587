/*
 * Helpers for the box tests: a printer that googletest uses for Value in failure messages,
 * whole-file reading and writing, and a store that records its console output. The functions are
 * inline so that several sources can include the header.
 */
#pragma once

#include "box/box_store.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "box/binary_io.h"
#include "box/type_registry.h"

#include <ostream>

namespace morvi::box {
// Readable failures: the kind and the encoded bytes.
inline void PrintTo(const Value &v, std::ostream *os)
{
    TypeRegistry none;
    QByteArray bytes;
    BinaryWriter w(none, &bytes);
    // A record is named by its type and never reaches the writer, whose registry has no types
    // added.
    if (v.kind() == Value::Kind::Object) {
        *os << "record " << v.toObject().typeName;
        return;
    }
    w.write(v);
    *os << "value " << bytes.left(64).toHex().constData() << (bytes.size() > 64 ? "..." : "");
}
}  // namespace morvi::box

namespace boxtest {

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads like an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A store in dir whose console lines are collected in lines.
struct TestStore {
    explicit TestStore(const QString &dir)
    {
        store.setDirectory(dir);
        // The callback holds this, so a TestStore must not be copied or moved.
        store.setConsole([this](const QString &l) { lines.append(l); });
    }
    morvi::box::BoxStore store;
    QStringList lines;
};

}  // namespace boxtest
