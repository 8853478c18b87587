#pragma once

#include "async/broadcast.h"
#include "feature/prompt/prompt.h"

// The prompt channel as the repositories see it.
class PromptRepository {
public:
    virtual ~PromptRepository() = default;
    // Publishes at once; listeners that are not listening yet miss it.
    virtual void addPrompt(Prompt prompt) = 0;
    virtual morvi::Broadcast<Prompt> &promptStream() = 0;
};
