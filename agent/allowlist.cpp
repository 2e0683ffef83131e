#include "agent/allowlist.h"

#include <QRegularExpression>

namespace quorvel {
namespace {

// An IPv4 address inside IPv6 ("::ffff:10.0.0.5", as a dual-stack socket
// reports an IPv4 peer) is taken as the IPv4 address it carries, so one rule
// covers a console whichever way it arrives.
QHostAddress plain(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4)
            return QHostAddress(v4);
    }
    return address;
}

// Four dotted decimal parts and nothing else. QHostAddress also takes the
// short forms of inet_aton ("10.5" is 10.0.0.5), which read too easily as
// something else in a list of consoles.
bool isDottedQuad(const QString& text)
{
    // One part: 0 to 255, without leading zeros.
    static const QString part = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");
    static const QRegularExpression quad(QStringLiteral("^%1(\\.%1){3}$").arg(part));
    return quad.match(text).hasMatch();
}

std::optional<QPair<QHostAddress, int>> parseEntry(const QString& entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    const QString addressText = slash < 0 ? entry : entry.left(slash);
    const bool v6 = addressText.contains(u':');
    if (!v6 && !isDottedQuad(addressText))
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(addressText))
        return std::nullopt;
    const int bits = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    int prefix = bits;
    if (slash >= 0) {
        const QString prefixText = entry.mid(slash + 1);
        bool ok = false;
        prefix = prefixText.toInt(&ok);
        if (!ok || prefixText.isEmpty() || !prefixText.front().isDigit() || prefix < 0 ||
            prefix > bits)
            return std::nullopt;
    }
    bool isV4 = false;
    if (v6)
        address.toIPv4Address(&isV4);
    if (isV4 && prefix >= 96)
        return QPair<QHostAddress, int>(plain(address), prefix - 96);
    return QPair<QHostAddress, int>(address, prefix);
}

} // namespace

std::optional<AllowList> AllowList::parse(const QString& text, QString* error)
{
    AllowList list;
    for (const QString& part : text.split(u',')) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        const std::optional<QPair<QHostAddress, int>> range = parseEntry(entry);
        if (!range) {
            if (error)
                *error = entry;
            return std::nullopt;
        }
        list.m_ranges.append(*range);
    }
    return list;
}

AllowList AllowList::nobody()
{
    AllowList list;
    list.m_denyAll = true;
    return list;
}

bool AllowList::allows(const QHostAddress& peer) const
{
    if (m_denyAll)
        return false;
    if (m_ranges.isEmpty())
        return true;
    const QHostAddress address = plain(peer);
    for (const QPair<QHostAddress, int>& range : m_ranges)
        if (address.isInSubnet(range.first, range.second))
            return true;
    return false;
}

} // namespace quorvel
