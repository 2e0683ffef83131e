// Reading a terminal's physical address from the system's neighbour table.

#include "client/neighbourtable.h"
#include "tests/terminals/testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(NeighbourTableTest, OnlyCompleteEntriesGiveACard)
{
    // In this /proc/net/arp table, flag 0x2 marks a completed entry and 0x0 one still resolving.
    // 0x6 adds the permanent bit to 0x2 and still counts as complete.
    const QString arp = QStringLiteral(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.20     0x1         0x2         00:e0:4c:68:12:ab     *        eth0\n"
        "192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.22     0x1         0x6         00:E0:4C:68:12:AC     *        eth0\n"
        "192.168.1.200    0x1         0x2         00:e0:4c:68:12:ad     *        eth1\n");
    // In the ip neigh listing, REACHABLE and STALE give a card. INCOMPLETE, FAILED and the
    // broadcast address do not, even when marked PERMANENT.
    const QString neigh = QStringLiteral(
        "192.168.1.20 dev eth0 lladdr 00:e0:4c:68:12:ab REACHABLE\n"
        "192.168.1.21 dev eth0  INCOMPLETE\n"
        "192.168.1.22 dev eth0 lladdr 00:e0:4c:68:12:ac STALE\n"
        "192.168.1.23 dev eth0 lladdr 00:e0:4c:68:12:ae FAILED\n"
        "192.168.1.24 dev eth0 lladdr ff:ff:ff:ff:ff:ff PERMANENT\n");
    struct Case {
        const char* ip;
        const char* fromArp;   // empty: no card
        const char* fromNeigh;
    };
    const Case cases[] = {
        {"192.168.1.20", "00-E0-4C-68-12-AB", "00-E0-4C-68-12-AB"},
        {"192.168.1.21", "", ""},                  // still resolving
        {"192.168.1.22", "00-E0-4C-68-12-AC", "00-E0-4C-68-12-AC"},
        {"192.168.1.23", "", ""},                  // given up on
        {"192.168.1.24", "", ""},                  // broadcast, no card
        {"192.168.1.2", "", ""},                   // a prefix of another entry
        {"127.0.0.1", "", ""},
    };
    for (const Case& c : cases) {
        const QString ip = QString::fromLatin1(c.ip);
        // value_or(MacAddress::none()) turns "no card" into the empty dashed text expected above.
        EXPECT_EQ(NeighbourTable::fromArpTable(arp, ip).value_or(MacAddress::none()).withDashes(),
                  QString::fromLatin1(c.fromArp))
            << c.ip;
        EXPECT_EQ(NeighbourTable::fromIpNeigh(neigh, ip).value_or(MacAddress::none()).withDashes(),
                  QString::fromLatin1(c.fromNeigh))
            << c.ip;
    }

    QTemporaryDir dir;
    const QString path = writeFile(dir.path() + QStringLiteral("/arp"), arp.toLatin1());
    // The entry on eth1 is found too, so the device does not limit the lookup. digits() gives the
    // twelve upper-case hex digits without separators.
    EXPECT_EQ(NeighbourTable(path, false).lookup(QStringLiteral("192.168.1.200"))->digits(),
              QStringLiteral("00E04C6812AD"));
    const NeighbourTable missing(dir.path() + QStringLiteral("/none"), false);
    // A table file that does not exist yields no card rather than an error.
    EXPECT_FALSE(missing.lookup(QStringLiteral("192.168.1.20")));
}

TEST(NeighbourTableTest, NoAddressHasNoDigits)
{
    // none() and the default address differ: the default has twelve zero digits, while none() has
    // no digits and compares unequal to it.
    EXPECT_TRUE(MacAddress::none().isNone());
    EXPECT_FALSE(MacAddress().isNone());
    EXPECT_EQ(MacAddress::none().digits(), QString());
    EXPECT_EQ(MacAddress().digits(), QStringLiteral("000000000000"));
    EXPECT_NE(MacAddress::none(), MacAddress());
}

} // namespace
} // namespace quorvel::test
