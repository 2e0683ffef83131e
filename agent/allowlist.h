#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace quorvel {

// The consoles an agent serves: single addresses and ranges ("10.0.0.5",
// "192.168.1.0/24", "fd00::/8"), IPv4 and IPv6. An empty list lets every
// host in; a list that could not be read lets none in.
class AllowList {
public:
    // Everyone.
    AllowList() = default;

    // Entries separated by commas, blanks around them ignored. A text with
    // no entries lets everyone in. nullopt, with the entry that could not be
    // read in `error`, when any entry is not an address or a range.
    static std::optional<AllowList> parse(const QString& text, QString* error = nullptr);
    // A list that lets no host in.
    static AllowList nobody();

    bool allows(const QHostAddress& peer) const;
    bool allowsEveryone() const { return !m_denyAll && m_ranges.isEmpty(); }
    bool allowsNobody() const { return m_denyAll; }

private:
    QList<QPair<QHostAddress, int>> m_ranges; // address and prefix length
    bool m_denyAll = false;
};

} // namespace quorvel
