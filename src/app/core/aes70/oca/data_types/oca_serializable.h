#pragma once

#include <QtGlobal>

class BinaryStream;

// Every value that can be written into an OCP.1 message.
class OcaSerializable {
public:
    virtual ~OcaSerializable() = default;
    virtual void serialize(BinaryStream &stream) const = 0;
    // The bytes serialize() writes. This one writes them aside to count
    // them; fixed-size values say it without writing.
    virtual qsizetype encodedSize() const;

    // Lets the value types default their own comparison; carries no state.
    bool operator==(const OcaSerializable &) const = default;
};
