/*
 * Keeps each added prompt in a public list, then publishes it, so a test can check both what was
 * asked and in which order.
 */
#pragma once

#include "async/broadcast.h"
#include "fakes/printers.h"
#include "feature/prompt/prompt_repository.h"

#include <QList>

// Every prompt added, in order, and their stream.
class RecordingPrompts : public PromptRepository {
public:
    void addPrompt(Prompt prompt) override
    {
        prompts << prompt;
        m_stream.add(prompt);
    }
    morvi::Broadcast<Prompt> &promptStream() override { return m_stream; }
    QList<Prompt> prompts;

private:
    morvi::Broadcast<Prompt> m_stream;
};
