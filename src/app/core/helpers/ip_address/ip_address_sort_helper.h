#pragma once

#include <QString>

// The order in which host addresses are listed: IPv4 (numerically), then IPv6
// (numerically; brackets and zone ignored), then anything else by text.
class IpAddressSortHelper {
public:
    // Negative when a comes first, 0 when both have the same place, else positive.
    static int compare(const QString &a, const QString &b);
};
