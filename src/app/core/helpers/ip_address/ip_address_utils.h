#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

struct DnsSdServiceInfo;

// What was typed for a host address could not be used; what() is the text
// shown for it ("Invalid IP Address.", "Invalid IP address format.", ...).
class InvalidIpAddressException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A valid range with more addresses than the bound: the one refusal the
// user is told about.
class IpRangeTooLargeException : public InvalidIpAddressException {
public:
    using InvalidIpAddressException::InvalidIpAddressException;
};

// Validation and expansion of typed host addresses, and the address of a
// discovered service.
class IpAddressUtils {
public:
    // A range expands to at most this many addresses.
    static constexpr int maxRangeAddresses = 1024;

    // An address, a host name or a CIDR range, as the addresses to connect:
    // a range gives the addresses strictly between its network and its last
    // address (none for /31, /32, /127, /128); IPv6 addresses come in brackets.
    // Four dot-separated numbers are an IPv4 address or nothing, never a name.
    // Throws InvalidIpAddressException.
    static QStringList getUsableAddresses(const QString &text);

    // The first IPv4 address of a resolved service, else its first address;
    // IPv6 in brackets. "" when it has none.
    static QString extractServiceAddress(const DnsSdServiceInfo &service);

    static bool isValidIPv4(const QString &text);
    static bool isValidIPv6(const QString &text);
    static bool isValidHostname(const QString &text);
    static bool isValidCidrNotation(const QString &text);
    static bool isValidPrefixLength(bool ipv6, const QString &text);

    // A port typed as a decimal number from 1 to 65535; nothing otherwise.
    static std::optional<int> parsePort(const QString &text);
};
