#pragma once

#include "client/macaddress.h"

#include <QString>
#include <optional>

namespace quorvel {

// The system's neighbour table: which network card answers for which IPv4
// address on the local network, as the kernel learnt it from ARP. A
// terminal added without its physical address gets it from here once it has
// answered, so that it can be woken later.
//
// Reads the table file (/proc/net/arp on Linux); where that file cannot be
// read, asks `ip neigh`. Only complete entries count: an address the kernel
// is still resolving, or has given up on, has no card yet.
class NeighbourTable {
public:
    static QString systemTablePath() { return QStringLiteral("/proc/net/arp"); }

    // `tablePath`: a file in the form of /proc/net/arp. `askIpCommand`: fall
    // back to `ip neigh` when that file cannot be read.
    explicit NeighbourTable(QString tablePath = systemTablePath(), bool askIpCommand = true);

    std::optional<MacAddress> lookup(const QString& ipv4) const;

    // The card of `ipv4` in the text of /proc/net/arp ("IP address  HW type
    // Flags  HW address  Mask  Device" and one line per entry).
    static std::optional<MacAddress> fromArpTable(const QString& text, const QString& ipv4);
    // The card of `ipv4` in the output of `ip neigh` ("ADDRESS dev DEVICE
    // lladdr CARD STATE" per line).
    static std::optional<MacAddress> fromIpNeigh(const QString& text, const QString& ipv4);

private:
    QString m_tablePath;
    bool m_askIpCommand;
};

} // namespace quorvel
