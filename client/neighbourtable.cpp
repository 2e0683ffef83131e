/*
 * Finds the physical address behind an IPv4 address. lookup reads the table file and parses it
 * with fromArpTable; only when that file cannot be opened does it run `ip -4 neigh show` and parse
 * the output with fromIpNeigh. Both parsers pass over entries that are not complete and send each
 * candidate through usable, which rejects all-zero and all-ones addresses. The first usable match
 * wins.
 */
#include "client/neighbourtable.h"

#include <QFile>
#include <algorithm>
#include <QProcess>
#include <QRegularExpression>

namespace quorvel {
namespace {

// The kernel's "complete" flag of an ARP entry.
constexpr int ArpComplete = 0x2;

// A card of all zeros or all ones is no card: what an unresolved or a
// broadcast entry shows.
std::optional<MacAddress> usable(const std::optional<MacAddress>& mac)
{
    if (!mac)
        return std::nullopt;
    const MacAddress::Bytes& bytes = mac->bytes();
    const bool zeros = std::all_of(bytes.begin(), bytes.end(), [](quint8 b) { return b == 0; });
    const bool ones = std::all_of(bytes.begin(), bytes.end(), [](quint8 b) { return b == 0xFF; });
    if (zeros || ones)
        return std::nullopt;
    return mac;
}

QStringList fieldsOf(const QString& line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.split(blanks, Qt::SkipEmptyParts);
}

} // namespace

NeighbourTable::NeighbourTable(QString tablePath, bool askIpCommand)
    : m_tablePath(std::move(tablePath)),
      m_askIpCommand(askIpCommand)
{
}

std::optional<MacAddress> NeighbourTable::fromArpTable(const QString& text, const QString& ipv4)
{
    const QStringList lines = text.split(u'\n');
    // The first line names the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = fieldsOf(lines[i]);
        if (fields.size() < 4 || fields[0] != ipv4)
            continue;
        bool ok = false;
        const int flags = fields[2].toInt(&ok, 16);
        // The flags column is read as hexadecimal; an entry whose flags cannot be read, or whose
        // complete bit is clear, is passed over.
        if (!ok || !(flags & ArpComplete))
            continue;
        // A complete entry with an unusable address does not end the search: a later line for the
        // same IPv4 address may still match.
        if (auto mac = usable(MacAddress::fromText(fields[3])))
            return mac;
    }
    return std::nullopt;
}

std::optional<MacAddress> NeighbourTable::fromIpNeigh(const QString& text, const QString& ipv4)
{
    for (const QString& line : text.split(u'\n')) {
        const QStringList fields = fieldsOf(line);
        if (fields.isEmpty() || fields[0] != ipv4)
            continue;
        const qsizetype at = fields.indexOf(QStringLiteral("lladdr"));
        if (at < 0 || at + 1 >= fields.size())
            continue; // INCOMPLETE and FAILED entries have no card
        // An entry marked FAILED or INCOMPLETE is passed over even when it shows an address.
        if (fields.contains(QStringLiteral("FAILED")) ||
            fields.contains(QStringLiteral("INCOMPLETE")))
            continue;
        if (auto mac = usable(MacAddress::fromText(fields[at + 1])))
            return mac;
    }
    return std::nullopt;
}

std::optional<MacAddress> NeighbourTable::lookup(const QString& ipv4) const
{
    if (ipv4.isEmpty())
        return std::nullopt;
    QFile table(m_tablePath);
    // A readable file is final: when it holds no entry for the address, `ip` is not asked.
    if (table.open(QIODevice::ReadOnly))
        return fromArpTable(QString::fromLatin1(table.readAll()), ipv4);
    if (!m_askIpCommand)
        return std::nullopt;
    QProcess ip;
    // The address goes in as its own argument, not through a shell.
    ip.start(QStringLiteral("ip"),
             {QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("show"), ipv4});
    const bool answered =
        ip.waitForFinished(2000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    // An answer counts only when `ip` ends normally with exit code 0 within two seconds. In every
    // other case the process is killed and given half a second to end, and no address is returned.
    if (!answered) {
        ip.kill();
        ip.waitForFinished(500);
        return std::nullopt;
    }
    return fromIpNeigh(QString::fromLatin1(ip.readAllStandardOutput()), ipv4);
}

} // namespace quorvel
