#pragma once

#include "core/services/key_service/key_records.h"

#include <QString>

#include <variant>

// The stable identity of a screen element. A text key equals another text key
// with the same text; an object key wraps a key record and equals another
// object key with an equal record. Screens set toString() as the element's
// object name.
class UiKey {
public:
    using Record = std::variant<SideChainIndicatorKey, IoButtonKey, PathLabelKey>;

    static UiKey text(QString text) { return UiKey(std::move(text)); }
    static UiKey object(Record record) { return UiKey(std::move(record)); }

    bool isObjectKey() const { return std::holds_alternative<Record>(m_value); }
    // The wrapped record of an object key, else nullptr.
    const Record *record() const { return std::get_if<Record>(&m_value); }
    template<typename R>
    const R *recordAs() const
    {
        const Record *r = record();
        return r ? std::get_if<R>(r) : nullptr;
    }

    // The key's text, or its record's text form.
    QString toString() const;

    friend bool operator==(const UiKey &, const UiKey &) = default;

private:
    explicit UiKey(QString text) : m_value(std::move(text)) {}
    explicit UiKey(Record record) : m_value(std::move(record)) {}
    std::variant<QString, Record> m_value;
};
