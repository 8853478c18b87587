#pragma once

#include <QString>

#include <stdexcept>

namespace libmorvi {

// A module description refused by the check. The kind says what was wrong;
// the message is the text the log and the caller see.
class ModuleDescriptionError : public std::runtime_error {
public:
    enum class Kind {
        schema,  // the document does not match the schema
        content,  // no boards, an empty artboard name, no controls, an unnamed control
        type,  // a member of the wrong JSON kind
        format,  // a member whose text cannot be read (object numbers, colours, numbers)
        argument,  // an unknown control type
    };

    ModuleDescriptionError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {
    }

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

}  // namespace libmorvi
