#pragma once

class BinaryStream;

// Every value that can be written into an OCP.1 message.
class OcaSerializable {
public:
    virtual ~OcaSerializable() = default;
    virtual void serialize(BinaryStream &stream) const = 0;

    // Lets the value types default their own comparison; carries no state.
    bool operator==(const OcaSerializable &) const = default;
};
