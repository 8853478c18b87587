#pragma once

#include "feature/prompt/prompt_repository.h"
#include "state/bloc.h"

#include <optional>

class PromptEvent {
public:
    virtual ~PromptEvent() = default;
};

// A prompt arrived on the channel.
class PromptNewlyFetched : public PromptEvent {
public:
    explicit PromptNewlyFetched(Prompt prompt) : prompt(std::move(prompt)) {}
    Prompt prompt;
    QString toString() const { return QStringLiteral("PromptNewlyFetched(") + prompt.toString() + QLatin1Char(')'); }
};

// PromptInitial, or PromptExposed with the prompt to show. Each exposure has
// its own sequence number, so that the same prompt raised again is a new
// state and reaches the snack bar, which applies the repeat rules itself.
class PromptState {
public:
    static PromptState initial() { return PromptState(); }
    static PromptState exposed(Prompt prompt, quint64 sequence) { return PromptState(std::move(prompt), sequence); }

    bool isExposed() const { return m_prompt.has_value(); }
    // The prompt of a PromptExposed state.
    const std::optional<Prompt> &prompt() const { return m_prompt; }
    quint64 sequence() const { return m_sequence; }

    friend bool operator==(const PromptState &, const PromptState &) = default;
    QString toString() const;

private:
    PromptState() = default;
    PromptState(Prompt prompt, quint64 sequence) : m_prompt(std::move(prompt)), m_sequence(sequence) {}
    std::optional<Prompt> m_prompt;
    quint64 m_sequence = 0;
};

// Follows a prompt channel from construction on and exposes every prompt.
class PromptBloc : public morvi::Bloc<PromptEvent, PromptState> {
public:
    explicit PromptBloc(PromptRepository &prompts);
    ~PromptBloc() override;

    // Stops listening, then closes the holder.
    void close() override;

private:
    morvi::Subscription m_subscription;
    quint64 m_exposures = 0;
};
