/*
 * Turns prompts from a repository's stream into events, then into numbered exposed states.
 */
#include "feature/prompt/prompt_bloc.h"

QString PromptState::toString() const
{
    if (!m_prompt)
        return QStringLiteral("PromptInitial()");
    return QStringLiteral("PromptExposed(") + m_prompt->toString() + QLatin1Char(')');
}

PromptBloc::PromptBloc(PromptRepository &prompts) : Bloc(PromptState::initial(), morvi::EventPolicy::sequential)
{
    // Counts up before use, so the first exposure is 1 and 0 stays with the initial state.
    onSync<PromptNewlyFetched>(
        [this](const PromptNewlyFetched &event, EmitterT &emit) { emit(PromptState::exposed(event.prompt, ++m_exposures)); });
    m_subscription = prompts.promptStream().listen([this](const Prompt &prompt) { add(PromptNewlyFetched(prompt)); });
    notifyCreate();
}

PromptBloc::~PromptBloc()
{
    close();
}

void PromptBloc::close()
{
    // Cancelled first, so no prompt is added to a closed bloc.
    m_subscription.cancel();
    Bloc::close();
}
