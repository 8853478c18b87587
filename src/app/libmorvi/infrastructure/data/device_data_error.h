#pragma once

#include <stdexcept>

// A read that yields nothing where something is required
// ("ModelDescription is null", "GUID is null").
class DeviceDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
