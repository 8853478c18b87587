#pragma once

#include "feature/device/domain/guid.h"
#include "feature/gang/domain/gang_type.h"

#include <QString>

#include <stdexcept>

// A 10-character label that is not a readable gang label.
class GangLabelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The slot-label form of a gang membership, as written to the hosts:
// characters 1-8 the gang id, 9 the colour id, 10 the type's position.
struct GangLabel {
    static constexpr int kLength = 10;
    // What a slot outside every gang carries.
    static QString noGang() { return QStringLiteral(" "); }

    QString id;
    int gangColorId = 0;
    GangType type = GangType::absolute;

    // SHA-256 of the UTF-8 text in lower-case hex, first 8 characters.
    static QString id8(const QString &text);
    // The gang id of a model: id8 of its GUID text.
    static QString idFor(const GUID &guid) { return id8(guid.string()); }

    // Only labels of exactly 10 characters are gang labels; every other one
    // is ignored by the readers.
    static bool isGangLabel(const QString &label) { return label.size() == kLength; }
    // Reads a gang label. Throws GangLabelError when it is not 10 characters
    // long, when character 9 or 10 is not a decimal digit, or character 10 is
    // above "2".
    static GangLabel parse(const QString &label);
    // True when the label's first 8 characters are the id of that model, so a
    // label copied onto a module of another model is not taken.
    static bool belongsTo(const QString &label, const GUID &guid);

    // The label text. Throws GangLabelError for an id that is not 8
    // characters or a colour id outside 1 to 8, which would not read back.
    QString toLabel() const;

    friend bool operator==(const GangLabel &, const GangLabel &) = default;
};
