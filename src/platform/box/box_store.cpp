/*
 * Keeps one shared Box per lower-cased name, so repeated opens of a name share the same index and
 * file handles. Boxes call back into forget() when closed and console() for messages; destroying
 * the store closes the boxes it holds.
 */
#include "box/box_store.h"

#include "box/box_error.h"

#include <cstdio>

namespace morvi::box {

BoxStore::BoxStore() = default;

BoxStore::~BoxStore()
{
    closeAll();
}

void BoxStore::setDirectory(const QString &path)
{
    m_directory = path;
    if (m_directory.size() > 1 && m_directory.endsWith(QLatin1Char('/')))
        m_directory.chop(1);
}

std::shared_ptr<Box> BoxStore::openBox(const QString &name)
{
    const QString lower = name.toLower();
    if (auto open = box(lower))
        return open;
    if (m_directory.isEmpty())
        throw BoxError(QStringLiteral("The box store has no directory."));
    // The constructor is private and BoxStore is a friend, so std::make_shared could not call it.
    // The box is registered only after open() succeeds.
    std::shared_ptr<Box> b(new Box(this, lower, m_directory));
    b->open();
    m_boxes.insert(lower, b);
    return b;
}

std::shared_ptr<Box> BoxStore::box(const QString &name) const
{
    return m_boxes.value(name.toLower());
}

bool BoxStore::isBoxOpen(const QString &name) const
{
    return m_boxes.contains(name.toLower());
}

void BoxStore::closeAll()
{
    // Iterates over a copy because close() removes the box from m_boxes; the copy also keeps each
    // box alive during its own close().
    const auto boxes = m_boxes.values();
    for (const auto &b : boxes)
        b->close();
    m_boxes.clear();
}

void BoxStore::forget(const QString &name)
{
    m_boxes.remove(name);
}

void BoxStore::console(const QString &line) const
{
    if (m_console) {
        m_console(line);
        return;
    }
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace morvi::box
