#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// What the log needs of a text box with automatic keys.
class LogBox {
public:
    virtual ~LogBox() = default;
    virtual void add(const QString &row) = 0;
    virtual void flush() = 0;
    virtual QStringList values() = 0;
    virtual void close() = 0;
};

// Opens (or creates) the text box of that name; throws when it cannot.
class LogBoxOpener {
public:
    virtual ~LogBoxOpener() = default;
    virtual std::unique_ptr<LogBox> openLogBox(const QString &name) = 0;
};
