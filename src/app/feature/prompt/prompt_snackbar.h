#pragma once

#include "feature/prompt/prompt_bloc.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

struct PromptSnackbarSettings {
    std::chrono::milliseconds showFor{3000};  // how long one snack bar stays
    std::chrono::milliseconds forgetAfter{3000};  // the one removal timer
};

// Shows error prompts as snack bars along the bottom of a main window, one
// after the other. A prompt equal to one still in the shown list is dropped;
// the list forgets a prompt when its snack bar is tapped, or when the one
// removal timer (restarted by every shown prompt) runs out.
// Object names: "prompt_snackbar" (this overlay), "prompt_snackbar_message"
// (the text of the bar on screen), "prompt_snackbar_bar_timer" and
// "prompt_snackbar_removal_timer".
class PromptSnackbar : public QWidget {
public:
    PromptSnackbar(QWidget *window, PromptRepository &prompts, PromptSnackbarSettings settings = {});
    ~PromptSnackbar() override;

    const QList<Prompt> &shownPrompts() const { return m_shown; }
    // The prompt of the snack bar on screen.
    std::optional<Prompt> currentPrompt() const { return m_current; }
    int queuedBars() const { return static_cast<int>(m_queue.size()); }
    // Snack bars put on screen so far.
    int barsShown() const { return m_barsShown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onState(const PromptState &state);
    void enqueueBar(const Prompt &prompt);
    void showNext();
    void hideCurrent();
    void placeAtBottom();

    QPointer<QWidget> m_window;
    PromptSnackbarSettings m_settings;
    std::unique_ptr<PromptBloc> m_bloc;
    morvi::Subscription m_subscription;
    QList<Prompt> m_shown;
    std::deque<Prompt> m_queue;
    std::optional<Prompt> m_current;
    QLabel *m_label = nullptr;
    QTimer *m_barTimer = nullptr;
    QTimer *m_removalTimer = nullptr;
    std::optional<Prompt> m_removalTarget;
    int m_barsShown = 0;
};
