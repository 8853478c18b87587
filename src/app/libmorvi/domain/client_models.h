#pragma once

// The client-model interfaces of the older model layer. They carry no code;
// the data repositories hand their values out through them.
namespace libmorvi {

class DeviceLibmorvi {
public:
    virtual ~DeviceLibmorvi() = default;
};

class HostLibmorvi : public DeviceLibmorvi {};
class ModuleLibmorvi : public DeviceLibmorvi {};

class GUIDLibmorvi {
public:
    virtual ~GUIDLibmorvi() = default;
};

class ModelDescriptionLibmorvi {
public:
    virtual ~ModelDescriptionLibmorvi() = default;
};

class DevicePortLibmorvi {
public:
    virtual ~DevicePortLibmorvi() = default;
};

class DevicePortIdLibmorvi {
public:
    virtual ~DevicePortIdLibmorvi() = default;
};

class RiveFileDataLibmorvi {
public:
    virtual ~RiveFileDataLibmorvi() = default;
};

class RiveBoardDataLibmorvi {
public:
    virtual ~RiveBoardDataLibmorvi() = default;
};

class ControlLibmorvi {
public:
    virtual ~ControlLibmorvi() = default;
};

// Implemented by the editor's Path and Bus.
class PathBase {
public:
    virtual ~PathBase() = default;
};

class BusBase {
public:
    virtual ~BusBase() = default;
};

}  // namespace libmorvi
