#pragma once

#include <QString>

enum class PromptType { error, success };

// "PromptType.error".
QString toString(PromptType type);

// A short message to the user. Equal when message and type are equal.
struct Prompt {
    QString message;
    PromptType type = PromptType::error;

    friend bool operator==(const Prompt &, const Prompt &) = default;
    QString toString() const;
};
