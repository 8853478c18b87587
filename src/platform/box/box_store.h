#pragma once

#include "box/box.h"
#include "box/type_registry.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace morvi::box {

// The key-value store: a directory of boxes and the type adapters that read
// and write their values.
class BoxStore {
public:
    using ConsoleFn = std::function<void(const QString &)>;

    BoxStore();
    ~BoxStore();
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;

    // A trailing "/" is dropped. The directory is created, with its parents,
    // when the first box is opened.
    void setDirectory(const QString &path);
    const QString &directory() const { return m_directory; }

    TypeRegistry &registry() { return m_registry; }
    const TypeRegistry &registry() const { return m_registry; }

    // Opens the box of that name (compared in lower case), or returns it when
    // it is open already. Throws BoxError when it cannot be opened.
    std::shared_ptr<Box> openBox(const QString &name);
    // The open box of that name, or nullptr.
    std::shared_ptr<Box> box(const QString &name) const;
    bool isBoxOpen(const QString &name) const;
    void closeAll();

    // Where the store's console lines ("Recovering corrupted box.") go;
    // standard output unless set.
    void setConsole(ConsoleFn console) { m_console = std::move(console); }

private:
    friend class Box;
    void forget(const QString &name);
    void console(const QString &line) const;

    QString m_directory;
    TypeRegistry m_registry;
    QHash<QString, std::shared_ptr<Box>> m_boxes;
    ConsoleFn m_console;
};

}  // namespace morvi::box
