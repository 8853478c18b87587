/*
 * Checks typed addresses and ports and expands an address range into a list of hosts.
 * getUsableAddresses() tries the forms from the strictest to the loosest, and a valid range goes
 * on to expandRange(), which works on the address as a number. IPv6 results are put in brackets,
 * while IPv4 addresses and names stay bare. The yes/no checks return false for bad text, but
 * getUsableAddresses() throws.
 */
#include "core/helpers/ip_address/ip_address_utils.h"

#include "core/platform/platform_services.h"

#include <QRegularExpression>

#include <arpa/inet.h>

namespace {

const QString kInvalidAddress = QStringLiteral("Invalid IP Address.");
const QString kInvalidFormat = QStringLiteral("Invalid IP address format.");

// Marked noreturn so that a function returning a value may end with a call to it.
[[noreturn]] void fail(const QString &message)
{
    throw InvalidIpAddressException(message.toStdString());
}

bool matchesWhole(const QRegularExpression &re, const QString &text)
{
    // Covers the whole text just because the patterns passed in are built with anchoredPattern();
    // a bare pattern would also match a part.
    return re.match(text).hasMatch();
}

const QRegularExpression &ipv4Pattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(R"(([0-9]{1,3}\.){3}[0-9]{1,3})")));
    return re;
}

const QRegularExpression &ipv6Pattern()
{
    // The alternatives go through the places where "::" can stand, followed by link-local
    // addresses with a zone and forms ending in a dotted IPv4 address.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((([0-9a-fA-F]{1,4}:){7}([0-9a-fA-F]{1,4}|:)|([0-9a-fA-F]{1,4}:){1,7}:|([0-9a-fA-F]{1,4}:){1,6}:[0-9a-fA-F]{1,4})"
        R"(|([0-9a-fA-F]{1,4}:){1,5}(:[0-9a-fA-F]{1,4}){1,2}|([0-9a-fA-F]{1,4}:){1,4}(:[0-9a-fA-F]{1,4}){1,3})"
        R"(|([0-9a-fA-F]{1,4}:){1,3}(:[0-9a-fA-F]{1,4}){1,4}|([0-9a-fA-F]{1,4}:){1,2}(:[0-9a-fA-F]{1,4}){1,5})"
        R"(|[0-9a-fA-F]{1,4}:((:[0-9a-fA-F]{1,4}){1,6})|:((:[0-9a-fA-F]{1,4}){1,7}|:))"
        R"(|fe80:(:[0-9a-fA-F]{0,4}){0,4}%[0-9a-zA-Z]{1,})"
        R"(|::(ffff(:0{1,4}){0,1}:){0,1}((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3,3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?))"
        R"(|([0-9a-fA-F]{1,4}:){1,4}:((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3,3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)))")));
    return re;
}

const QRegularExpression &labelPattern()
{
    // A label starts and ends with a letter or digit, and hyphens may stand between: 1 + 61 + 1
    // gives the 63-character limit.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([a-zA-Z0-9]([a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])?)")));
    return re;
}

const QRegularExpression &digitsPattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return re;
}

// A decimal number within [0, max]; nothing for other text.
std::optional<int> decimal(const QString &text, int max)
{
    // Rules out signs and blanks, which toLongLong() would accept.
    if (!matchesWhole(digitsPattern(), text))
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // A number too long for 64 bits clears ok and is refused like one above max.
    if (!ok || v > max)
        return std::nullopt;
    return int(v);
}

QString bracketed(const QString &address)
{
    return u'[' + address + u']';
}

// The addresses strictly inside network/prefix: no host bits may be set, and
// the range is bounded so that a typing slip cannot build millions of entries.
QStringList expandRange(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    const QString network = text.left(slash);
    // The colon decides the family, and with it the address width, the largest prefix and the
    // output form.
    const bool ipv6 = network.contains(u':');
    const int width = ipv6 ? 128 : 32;
    const auto prefix = decimal(text.mid(slash + 1), width);
    if (!prefix)
        fail(kInvalidFormat);

    unsigned char bytes[16] = {};
    if (inet_pton(ipv6 ? AF_INET6 : AF_INET, network.toLatin1().constData(), bytes) != 1)
        fail(kInvalidFormat);
    const int byteCount = width / 8;
    unsigned __int128 value = 0;
    // inet_pton() stores the first address byte first, so this builds a number in which adding 1
    // gives the next address.
    for (int i = 0; i < byteCount; ++i)
        value = (value << 8) | bytes[i];

    const int hostBits = width - *prefix;
    // Shifting a 128-bit value by 128 is undefined, so prefix 0 in IPv6 gets its mask separately.
    // For /24 in IPv4 hostBits is 8 and the mask 255.
    const unsigned __int128 hostMask = hostBits == 128 ? ~(unsigned __int128)0 : (((unsigned __int128)1 << hostBits) - 1);
    if (value & hostMask)
        fail(kInvalidFormat);
    // With 0 or 1 host bits nothing lies between the first and last address, and the count formula
    // would give -1 or 0.
    if (hostBits < 2)
        return {};
    // 2^11 - 2 is the first count above the bound.
    const qint64 count = hostBits > 11 ? qint64(IpAddressUtils::maxRangeAddresses) + 1 : (qint64(1) << hostBits) - 2;
    // Above 11 host bits the count is merely the bound plus one, because the real shift could
    // overflow 64 bits. It must be tested before the list is reserved.
    if (count > IpAddressUtils::maxRangeAddresses)
        throw IpRangeTooLargeException(QStringLiteral("IP range too large: %1 holds more than %2 addresses.")
                                           .arg(text)
                                           .arg(IpAddressUtils::maxRangeAddresses)
                                           .toStdString());

    QStringList out;
    out.reserve(count);
    for (qint64 i = 1; i <= count; ++i) {
        unsigned __int128 v = value + (unsigned __int128)i;
        unsigned char b[16] = {};
        // Takes the number apart from its lowest byte, filling the array from the end back into
        // the order inet_ntop() expects.
        for (int k = byteCount - 1; k >= 0; --k) {
            b[k] = (unsigned char)(v & 0xff);
            v >>= 8;
        }
        char buf[INET6_ADDRSTRLEN] = {};
        inet_ntop(ipv6 ? AF_INET6 : AF_INET, b, buf, sizeof buf);
        const QString address = QString::fromLatin1(buf);
        out.append(ipv6 ? bracketed(address) : address);
    }
    return out;
}

}  // namespace

bool IpAddressUtils::isValidIPv4(const QString &text)
{
    if (!matchesWhole(ipv4Pattern(), text))
        return false;
    // The pattern has limited each part to three digits, so toInt() cannot fail here and just the
    // 255 limit is left to test.
    for (const QString &part : text.split(u'.'))
        if (part.toInt() > 255)
            return false;
    return true;
}

bool IpAddressUtils::isValidIPv6(const QString &text)
{
    return matchesWhole(ipv6Pattern(), text);
}

bool IpAddressUtils::isValidHostname(const QString &text)
{
    if (text.size() > 253)
        return false;
    for (const QString &label : text.split(u'.')) {
        // split() keeps empty parts, so "a..b" and a name with a trailing dot are refused.
        if (label.isEmpty() || label.size() > 63 || !matchesWhole(labelPattern(), label))
            return false;
    }
    return true;
}

bool IpAddressUtils::isValidPrefixLength(bool ipv6, const QString &text)
{
    return decimal(text, ipv6 ? 128 : 32).has_value();
}

bool IpAddressUtils::isValidCidrNotation(const QString &text)
{
    if (!text.contains(u'/'))
        return false;
    const QStringList parts = text.split(u'/');
    // A second slash gives three parts and is refused.
    if (parts.size() != 2)
        return false;
    // The family found here sets the prefix limit: /64 is valid after an IPv6 address but not
    // after an IPv4 one.
    const bool ipv6 = isValidIPv6(parts[0]);
    if (!ipv6 && !isValidIPv4(parts[0]))
        return false;
    return isValidPrefixLength(ipv6, parts[1]);
}

QStringList IpAddressUtils::getUsableAddresses(const QString &text)
{
    // An address or range without usable hosts, such as a /32, returns an empty list here rather
    // than an error.
    if (isValidCidrNotation(text))
        return expandRange(text);
    if (isValidIPv6(text))
        return {bracketed(text)};
    // Must come before the hostname test, which also accepts dotted numbers.
    if (isValidIPv4(text))
        return {text};
    // Four numbers with one above 255 are a mistyped address, not a name to
    // look up.
    if (matchesWhole(ipv4Pattern(), text))
        fail(kInvalidAddress);
    if (isValidHostname(text))
        return {text};
    fail(kInvalidAddress);
}

QString IpAddressUtils::extractServiceAddress(const DnsSdServiceInfo &service)
{
    if (service.addresses.isEmpty())
        return QString();
    // The first address is the fallback; the loop replaces it with the first IPv4 address if there
    // is one.
    QString address = service.addresses.first();
    for (const QString &a : service.addresses) {
        if (!a.contains(u':')) {
            address = a;
            break;
        }
    }
    return address.contains(u':') ? bracketed(address) : address;
}

std::optional<int> IpAddressUtils::parsePort(const QString &text)
{
    const auto port = decimal(text.trimmed(), 65535);
    // Port 0 passes decimal() and is refused here, so the result lies in 1 to 65535; " 8080 "
    // gives 8080.
    if (!port || *port < 1)
        return std::nullopt;
    return port;
}
