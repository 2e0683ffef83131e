#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace quorvel {

// A terminal's physical (Ethernet) address, six bytes in address order, or
// no address at all: a terminal may be listed before anyone knows its
// network card, and such a terminal cannot be woken.
class MacAddress {
public:
    using Bytes = std::array<quint8, 6>;

    MacAddress() = default;
    explicit MacAddress(const Bytes& bytes) : m_bytes(bytes) {}

    // No address: digits() and withDashes() are empty.
    static MacAddress none();
    bool isNone() const { return m_none; }

    // Twelve hexadecimal digits, either case, with or without "-" or ":"
    // between them; std::nullopt for anything else.
    static std::optional<MacAddress> fromText(QStringView text);
    // The settings file's form: two digits per byte in order; a pair that is
    // not hexadecimal (or missing) leaves its byte 0.
    static MacAddress fromDigits(QStringView digits);

    const Bytes& bytes() const { return m_bytes; }
    // "00E04C6812AB"; empty for none()
    QString digits() const;
    // "00-E0-4C-68-12-AB"; empty for none()
    QString withDashes() const;

    friend bool operator==(const MacAddress&, const MacAddress&) = default;

private:
    Bytes m_bytes{};
    bool m_none = false;
};

} // namespace quorvel
