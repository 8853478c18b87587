#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

// Names a component on screen, so that another screen can find its size.
// The component attaches itself; the key forgets it when it is destroyed.
class GlobalKey {
public:
    explicit GlobalKey(QString name) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }
    void attach(QWidget *widget) { m_widget = widget; }
    QWidget *widget() const { return m_widget.data(); }
    // The component's size while it exists and is on screen.
    std::optional<QSize> size() const;

private:
    QString m_name;
    QPointer<QWidget> m_widget;
};

class GlobalKeys {
public:
    // The key for the name, made on first request and reused afterwards.
    // Host setup uses "Setup_H<n>" and "Setup_H<n>_M<index>".
    static std::shared_ptr<GlobalKey> getKey(const QString &name);
};
