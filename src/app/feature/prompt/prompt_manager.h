#pragma once

#include "feature/prompt/prompt_repository.h"

// The one prompt channel of the process, owned by the device manager.
class PromptManager : public PromptRepository {
public:
    PromptManager() = default;
    ~PromptManager() override;
    PromptManager(const PromptManager &) = delete;
    PromptManager &operator=(const PromptManager &) = delete;

    void addPrompt(Prompt prompt) override;
    morvi::Broadcast<Prompt> &promptStream() override { return m_stream; }

private:
    morvi::Broadcast<Prompt> m_stream;
};
