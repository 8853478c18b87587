/*
 * Turns prompts and their types into text.
 */
#include "feature/prompt/prompt.h"

QString toString(PromptType type)
{
    return type == PromptType::error ? QStringLiteral("PromptType.error") : QStringLiteral("PromptType.success");
}

QString Prompt::toString() const
{
    // The leading :: is needed because the member toString hides the free function.
    return QStringLiteral("Prompt(message: %1, type: %2)").arg(message, ::toString(type));
}
