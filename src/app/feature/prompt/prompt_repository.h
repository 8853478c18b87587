#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "feature/prompt/prompt.h"

// The prompt channel as the repositories see it.
class PromptRepository {
public:
    virtual ~PromptRepository() = default;
    // Publishes at once; listeners that are not listening yet miss it.
    virtual void addPrompt(Prompt prompt) = 0;
    virtual morvi::Broadcast<Prompt> &promptStream() = 0;
    // Dead once this channel is destroyed.
    morvi::LifetimeToken lifetime() const { return m_lifetime.token(); }

private:
    morvi::Lifetime m_lifetime;
};

// A prompt channel held by a repository that may outlive the channel's owner
// (a push still waiting for its host when the device manager ends): empty
// once the channel is gone, so the prompt is dropped instead of written
// into freed memory.
class PromptRef {
public:
    PromptRef() = default;
    PromptRef(PromptRepository *repository) : m_repository(repository)
    {
        if (repository)
            m_alive = repository->lifetime();
    }
    PromptRepository *get() const { return m_alive.isAlive() ? m_repository : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    PromptRepository *operator->() const { return get(); }

private:
    PromptRepository *m_repository = nullptr;
    morvi::LifetimeToken m_alive;
};
