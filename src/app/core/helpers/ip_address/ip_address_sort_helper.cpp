/*
 * Orders host addresses by turning each text into a sort key and comparing the keys. keyOf()
 * strips brackets and zone, then tries IPv4 and IPv6, and both parsers yield a number so that
 * comparison is numeric within a kind. Text that neither parser accepts is not an error; it sorts
 * last by its raw form.
 */
#include "core/helpers/ip_address/ip_address_sort_helper.h"

#include <QStringList>

#include <optional>

namespace {

// The numbers are the sort order: compare() subtracts them when the kinds differ.
enum class IpKind { ipv4 = 0, ipv6 = 1, other = 2 };

struct IpSortKey {
    IpKind kind = IpKind::other;
    std::optional<unsigned __int128> value;
    QString raw;
};

std::optional<quint32> parseIPv4(const QString &text)
{
    if (text.contains(u':'))
        return std::nullopt;
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &p : parts) {
        // The length limit also keeps the toInt() below from overflowing.
        if (p.isEmpty() || p.size() > 3)
            return std::nullopt;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        const int n = p.toInt();
        if (n > 255)
            return std::nullopt;
        value = (value << 8) | quint32(n);
    }
    return value;
}

bool parseGroups(const QString &part, QList<quint16> &out)
{
    // An empty side of "::" is valid and adds no groups, as the left side of "::1".
    if (part.isEmpty())
        return true;
    for (const QString &g : part.split(u':')) {
        if (g.isEmpty() || g.size() > 4)
            return false;
        bool ok = false;
        const uint v = g.toUInt(&ok, 16);
        if (!ok)
            return false;
        for (QChar c : g)  // toUInt would take a sign or blanks
            if (!c.isDigit() && (c < u'a' || c > u'f'))
                return false;
        out.append(quint16(v));
    }
    return true;
}

std::optional<unsigned __int128> parseIPv6(QString text)
{
    if (!text.contains(u':'))
        return std::nullopt;
    // parseGroups() accepts just lower-case hex letters.
    text = text.toLower();
    if (text.contains(u'.')) {
        const qsizetype colon = text.lastIndexOf(u':');
        const auto v4 = parseIPv4(text.mid(colon + 1));
        if (!v4)
            return std::nullopt;
        text = text.left(colon + 1) + QString::number(*v4 >> 16, 16) + u':' + QString::number(*v4 & 0xffff, 16);
    }
    const QStringList halves = text.split(QStringLiteral("::"));
    // A second "::" would leave the number of zeros on each side open.
    if (halves.size() > 2)
        return std::nullopt;
    QList<quint16> head, tail;
    if (!parseGroups(halves[0], head))
        return std::nullopt;
    if (halves.size() == 2 && !parseGroups(halves[1], tail))
        return std::nullopt;
    const qsizetype total = head.size() + tail.size();
    // Without "::" there must be exactly eight groups; with it, at most eight.
    if (halves.size() == 1 ? total != 8 : total > 8)
        return std::nullopt;
    // The zeros go between head and tail, where "::" stood: "fe80::1" has one group on each side
    // and gets six zeros.
    while (head.size() + tail.size() < 8)
        head.append(0);
    unsigned __int128 value = 0;
    for (quint16 g : head + tail)
        value = (value << 16) | g;
    return value;
}

IpSortKey keyOf(const QString &raw)
{
    QString text = raw.trimmed();
    // Brackets go first, since the zone stands inside them: "[fe80::1%eth0]" becomes "fe80::1".
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    const qsizetype zone = text.indexOf(u'%');
    if (zone >= 0)
        text.truncate(zone);
    if (const auto v4 = parseIPv4(text))
        return IpSortKey{IpKind::ipv4, *v4, raw};
    if (const auto v6 = parseIPv6(text))
        return IpSortKey{IpKind::ipv6, *v6, raw};
    return IpSortKey{IpKind::other, std::nullopt, raw};
}

}  // namespace

int IpAddressSortHelper::compare(const QString &a, const QString &b)
{
    const IpSortKey ka = keyOf(a), kb = keyOf(b);
    if (ka.kind != kb.kind)
        return int(ka.kind) - int(kb.kind);
    // Compares the text as given, with its blanks and brackets, as raw was stored before trimming.
    if (ka.kind == IpKind::other)
        return ka.raw.compare(kb.raw) < 0 ? -1 : (ka.raw == kb.raw ? 0 : 1);
    if (ka.value.has_value() != kb.value.has_value())
        return ka.value ? -1 : 1;
    // Different spellings of one address, such as "::1" and "[0:0:0:0:0:0:0:1]", share a place.
    if (*ka.value == *kb.value)
        return 0;
    return *ka.value < *kb.value ? -1 : 1;
}
