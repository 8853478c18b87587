#pragma once

#include "async/completer.h"
#include "presentation_2/theme.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

struct DialogOptions {
    // Blurs the window under the tint (the drawer's and the closing dialog's look).
    bool blurred = false;
    // A click on the barrier closes the dialog without a choice.
    bool dismissible = true;
    QColor barrier = QColor::fromRgba(theme::colour::dialogBarrier);
    // Top-left of the content in window coordinates; centred when absent.
    std::optional<QPoint> position;
};

// A dialog shown inside the main window, over a barrier that covers it.
//
// The result (a choice, or none) is awaited through result(): no nested
// event loop runs. A closed dialog is hidden, taken off the window and
// deleted, so "a dialog is open" means its widget exists. When the window
// goes away with the dialog still open, the result fails with
// morvi::OwnerClosed: the waiting coroutine unwinds (a spawned task swallows
// it quietly) instead of resuming into widgets that were deleted.
//
// Modal for the keyboard too: while it is the window's top dialog, keys and
// shortcuts of that window reach only the dialog, and Tab cycles inside it.
// A modifier's key-up still passes, so that no watcher keeps it held.
class DialogHost : public QWidget {
    Q_OBJECT
public:
    using Choice = std::optional<QVariant>;

    // Shows `content` (the host takes it over) over a barrier covering `window`.
    static DialogHost *open(QWidget *window, QWidget *content, DialogOptions options = {});
    // The open dialog of `window` whose content has the object name, or nullptr.
    static DialogHost *find(QWidget *window, const QString &contentName);
    // The host of the dialog that contains `widget`, or nullptr.
    static DialogHost *of(QWidget *widget);

    ~DialogHost() override;

    QWidget *content() const { return m_content; }
    bool isClosing() const { return m_closing; }
    const DialogOptions &options() const { return m_options; }

    // Completes once, when the dialog closes.
    morvi::Completer<Choice> result() const { return m_result; }

    // Closes with the choice (none: without a choice). Later calls do nothing.
    void close(Choice choice = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    DialogHost(QWidget *window, QWidget *content, DialogOptions options);
    void followWindow();
    bool isTopDialog() const;
    void focusInside();

    QPointer<QWidget> m_window;
    QWidget *m_content;
    DialogOptions m_options;
    morvi::Completer<Choice> m_result;
    QImage m_blurred;
    bool m_closing = false;
    bool m_pressedOnBarrier = false;
};

// Awaits a dialog's result as a T: none when it closed without a choice or
// with a choice of another type.
template<typename T>
QCoro::Task<std::optional<T>> awaitChoice(morvi::Completer<DialogHost::Choice> result)
{
    const DialogHost::Choice choice = co_await result;
    if (!choice || !choice->canConvert<T>())
        co_return std::nullopt;
    co_return choice->value<T>();
}
