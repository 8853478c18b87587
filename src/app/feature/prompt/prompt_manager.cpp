/*
 * Forwards prompts to a stream that it closes on destruction.
 */
#include "feature/prompt/prompt_manager.h"

PromptManager::~PromptManager()
{
    m_stream.close();
}

void PromptManager::addPrompt(Prompt prompt)
{
    m_stream.add(std::move(prompt));
}
