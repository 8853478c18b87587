/*
 * Checks how typed text becomes connectable addresses, which texts count as addresses, names,
 * networks, prefixes or ports, and how hosts are ordered in a list. Expansion results and failure
 * messages are compared literally through two small wrappers, and the validators run side by side
 * on the same inputs so that overlaps between them are visible. The sort tests cover single pairs
 * in both directions and then a whole list.
 */
#include "core/helpers/ip_address/ip_address_sort_helper.h"
#include "core/helpers/ip_address/ip_address_utils.h"
#include "core/platform/platform_services.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList usable(const QString &text)
{
    return IpAddressUtils::getUsableAddresses(text);
}

// Turns the exception into its message so that a table can compare it. Accepted input gives a
// marker text that matches no expected message, and an exception of another type is not caught
// here and fails the test.
QString failureOf(const QString &text)
{
    try {
        usable(text);
    } catch (const InvalidIpAddressException &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

}  // namespace

TEST(IpAddressUtils, UsableAddresses)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    // For a network, the first and last address are left out in IPv6 as well as IPv4: a /29 has 8
    // addresses and gives 6, a /126 has 4 and gives 2, and a /31 or /127 has none left. Text
    // without a slash gives one entry, with IPv6 put in brackets and its zone kept.
    const Case cases[] = {
        {"192.168.1.0/30", {"192.168.1.1", "192.168.1.2"}},
        {"192.168.1.0/31", {}},
        {"192.168.1.1/32", {}},
        {"10.0.0.0/29", {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"}},
        {"10.0.0.252/30", {"10.0.0.253", "10.0.0.254"}},
        {"127.0.0.1", {"127.0.0.1"}},
        {"fe80::1%en0", {"[fe80::1%en0]"}},
        {"2001:db8::1", {"[2001:db8::1]"}},
        {"2001:db8::/126", {"[2001:db8::1]", "[2001:db8::2]"}},
        {"2001:db8::/127", {}},
        {"morvi-host.local", {"morvi-host.local"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(usable(c.text), c.expected) << qPrintable(c.text);
}

TEST(IpAddressUtils, A24GivesItsHostAddresses)
{
    const QStringList all = usable(QStringLiteral("192.168.7.0/24"));
    // Stops here on a wrong size, since first() and last() must not be called on an empty list.
    ASSERT_EQ(all.size(), 254);
    EXPECT_EQ(all.first(), QStringLiteral("192.168.7.1"));
    EXPECT_EQ(all.last(), QStringLiteral("192.168.7.254"));
}

TEST(IpAddressUtils, Failures)
{
    struct Case {
        QString text;
        QString message;
    };
    // The two similar messages are separate outcomes: "format." is for a well-formed address and
    // prefix that do not name a network, and "Address." for text that cannot be read as an
    // address, network or name. The range message repeats the input.
    const Case cases[] = {
        {"192.168.1.5/24", "Invalid IP address format."},  // host bits set
        {"2001:db8::1/64", "Invalid IP address format."},
        {"fe80::%en0/64", "Invalid IP address format."},  // a zone is no network
        {"192.168.1.0/33", "Invalid IP Address."},
        {"192.168.1.0/", "Invalid IP Address."},
        {"1.2.3.4/5/6", "Invalid IP Address."},
        {"", "Invalid IP Address."},
        {"host_a", "Invalid IP Address."},
        {"host.", "Invalid IP Address."},
        {"127.0.0.1\n", "Invalid IP Address."},
        // Four numbers with one above 255 are no host name either.
        {"999.1.1.1", "Invalid IP Address."},
        {"10.0.0.256", "Invalid IP Address."},
        {"256.256.256.256", "Invalid IP Address."},
        // Bounded ranges: 1,022 addresses pass, 2,046 do not.
        {"10.0.0.0/21", "IP range too large: 10.0.0.0/21 holds more than 1024 addresses."},
        {"10.0.0.0/8", "IP range too large: 10.0.0.0/8 holds more than 1024 addresses."},
        {"0.0.0.0/0", "IP range too large: 0.0.0.0/0 holds more than 1024 addresses."},
        {"::/0", "IP range too large: ::/0 holds more than 1024 addresses."},
        {"2001:db8::/64", "IP range too large: 2001:db8::/64 holds more than 1024 addresses."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureOf(c.text), c.message) << qPrintable(c.text);
    // Both ranges leave 10 host bits, which is exactly 1024 addresses and still within the limit;
    // without the first and last, 1022 remain. One more host bit, as in the /21 above, gives 2048
    // and is refused. The /64 above holds 2^64 addresses, which no longer fits a 64-bit count.
    EXPECT_EQ(usable(QStringLiteral("10.0.0.0/22")).size(), 1022);
    EXPECT_EQ(usable(QStringLiteral("2001:db8::/118")).size(), 1022);
}

TEST(IpAddressUtils, Validators)
{
    // A label may have 63 characters and a whole name 253, so these texts sit on each limit and
    // one above it.
    const QString label63(63, u'a');
    const QString label64(64, u'a');
    // 4 labels of 63 and 3 dots: 255 characters; with a shorter last label, 253 and 254.
    const QString name253 = label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(61, u'b');
    const QString name254 = label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(62, u'b');
    // Confirms the sums, 3 * 63 + 3 + 61 = 253 and one more, before the table relies on them.
    ASSERT_EQ(name253.size(), 253);
    ASSERT_EQ(name254.size(), 254);

    struct Case {
        QString text;
        bool ipv4, ipv6, hostname, cidr;
    };
    const Case cases[] = {
        {"192.168.1.1", true, false, true, false},
        {"255.255.255.255", true, false, true, false},
        {"256.1.1.1", false, false, true, false},
        {"1.2.3", false, false, true, false},
        {"1.2.3.4\n", false, false, false, false},
        {"fe80::1%en0", false, true, false, false},
        {"::1", false, true, false, false},
        {"2001:0db8:0000:0000:0000:ff00:0042:8329", false, true, false, false},
        {"::ffff:192.168.1.1", false, true, false, false},
        {"2001:db8::g", false, false, false, false},
        {"192.168.1.0/24", false, false, false, true},
        {"192.168.1.0/32", false, false, false, true},
        {"192.168.1.0/33", false, false, false, false},
        {"2001:db8::/128", false, false, false, true},
        {"2001:db8::/129", false, false, false, false},
        {"192.168.1.0/-1", false, false, false, false},
        {"host-a", false, false, true, false},
        {"-host", false, false, false, false},
        {"host-", false, false, false, false},
        {label63, false, false, true, false},
        {label64, false, false, false, false},
        {label63 + ".local", false, false, true, false},
        {label64 + ".local", false, false, false, false},
        {name253, false, false, true, false},
        {name254, false, false, false, false},
    };
    for (const auto &c : cases) {
        // Cuts the longest names so that a failure message stays readable.
        const QString shown = c.text.left(40);
        EXPECT_EQ(IpAddressUtils::isValidIPv4(c.text), c.ipv4) << qPrintable(shown);
        EXPECT_EQ(IpAddressUtils::isValidIPv6(c.text), c.ipv6) << qPrintable(shown);
        EXPECT_EQ(IpAddressUtils::isValidHostname(c.text), c.hostname) << qPrintable(shown);
        EXPECT_EQ(IpAddressUtils::isValidCidrNotation(c.text), c.cidr) << qPrintable(shown);
    }
}

TEST(IpAddressUtils, PrefixLengths)
{
    struct Case {
        bool ipv6;
        QString text;
        bool valid;
    };
    // The upper limit depends on the family, so 33 is refused for IPv4 and accepted for IPv6. Only
    // plain digits count: a sign, a letter or an empty text is refused.
    const Case cases[] = {
        {false, "0", true},   {false, "32", true}, {false, "33", false}, {true, "33", true},   {true, "128", true},
        {true, "129", false}, {false, "", false},  {false, "-1", false}, {false, "+8", false}, {false, "8a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IpAddressUtils::isValidPrefixLength(c.ipv6, c.text), c.valid) << c.ipv6 << qPrintable(c.text);
}

TEST(IpAddressUtils, Ports)
{
    struct Case {
        QString text;
        std::optional<int> port;
    };
    // Ports run from 1 to 65535 and blanks around them are ignored. The last row is too large for
    // an integer type and must give no port, not a wrapped number.
    const Case cases[] = {
        {"65000", 65000},      {"1", 1},
        {"65535", 65535},      {" 65000 ", 65000},
        {"0", std::nullopt},   {"65536", std::nullopt},
        {"-1", std::nullopt},  {"", std::nullopt},
        {"65k", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IpAddressUtils::parsePort(c.text), c.port) << qPrintable(c.text);
}

TEST(IpAddressUtils, ServiceAddress)
{
    struct Case {
        QStringList addresses;
        QString expected;
    };
    // The first IPv4 address wins wherever it stands in the list. Without one, the first IPv6
    // address is taken, in brackets and with its zone, and an empty list gives an empty text.
    const Case cases[] = {
        {{}, ""},
        {{"10.0.0.2"}, "10.0.0.2"},
        {{"fe80::1%eth0", "10.0.0.2", "10.0.0.3"}, "10.0.0.2"},
        {{"fe80::1%eth0", "2001:db8::1"}, "[fe80::1%eth0]"},
        {{"2001:db8::1"}, "[2001:db8::1]"},
    };
    for (const auto &c : cases) {
        DnsSdServiceInfo service{QStringLiteral("MORVI 1"), QStringLiteral("_ocaws._tcp"), QStringLiteral("m.local"), 65000, c.addresses};
        EXPECT_EQ(IpAddressUtils::extractServiceAddress(service), c.expected) << qPrintable(c.addresses.join(u' '));
    }
}

TEST(IpAddressSortHelper, PairOrder)
{
    struct Case {
        QString a, b;
        int sign;
    };
    const Case cases[] = {
        {"127.0.0.2", "127.0.0.10", -1},
        {"10.0.0.9", "10.0.0.10", -1},
        {"10.0.0.10", "9.255.255.255", 1},
        {"10.0.0.1", "10.0.0.1", 0},
        {" 10.0.0.1 ", "10.0.0.1", 0},
        {"255.255.255.255", "::", -1},  // IPv4 before IPv6
        {"[fe80::1]", "fe80::1", 0},
        {"[fe80::1%en0]", "fe80::0:1", 0},
        {"fe80::2", "fe80::10", -1},
        {"::ffff:10.0.0.1", "::ffff:a00:1", 0},
        {"2001:db8::1", "fe80::1", -1},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "host-a", -1},  // IPv6 before names
        {"host-a", "host-b", -1},
        {"Host-b", "host-a", -1},  // by character code
        {"10.0.0", "10.0.0.1", 1},  // not an address: a name
        {"1:2:3:4:5:6:7", "a", -1},  // "a" > "1:2..." as text: both names
        {"1::2::3", "1::2", 1},
    };
    for (const auto &c : cases) {
        const int r = IpAddressSortHelper::compare(c.a, c.b);
        const int back = IpAddressSortHelper::compare(c.b, c.a);
        // Reduces the result to -1, 0 or 1, because only the sign of compare() matters, not its
        // size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << qPrintable(c.a) << " vs " << qPrintable(c.b);
        // The swapped call must give the opposite sign; std::sort needs a consistent order and has
        // undefined behaviour without one.
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << qPrintable(c.b) << " vs " << qPrintable(c.a);
    }
}

TEST(IpAddressSortHelper, SortsAList)
{
    QStringList hosts{"host-a", "[fe80::1]", "10.0.0.10", "127.0.0.10", "10.0.0.9", "127.0.0.2"};
    // The comparison has to be strict: with <= 0, equal hosts would each come before the other,
    // which std::sort does not allow.
    std::sort(hosts.begin(), hosts.end(), [](const QString &a, const QString &b) { return IpAddressSortHelper::compare(a, b) < 0; });
    EXPECT_EQ(hosts, (QStringList{"10.0.0.9", "10.0.0.10", "127.0.0.2", "127.0.0.10", "[fe80::1]", "host-a"}));
}
