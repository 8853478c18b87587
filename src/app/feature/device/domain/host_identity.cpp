/*
 * Compares a failed host with an address and serial number; either match is enough.
 */
#include "feature/device/domain/host_identity.h"

bool HostIdentity::matches(const QString &otherAddress, const QString &otherSerialNumber) const
{
    return (!otherAddress.isEmpty() && otherAddress == address) || (!otherSerialNumber.isEmpty() && otherSerialNumber == serialNumber);
}
