#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel
{

class ProfileFile;

// The versions of the terminal package that Quorvel's apt repository offers,
// read from its package index, for the operator to choose from.
struct UpgradeRepository {
    static constexpr char Section[] = "Upgrade";
    static constexpr char Package[] = "quorvel-terminal";
    static constexpr int DefaultTimeoutSeconds = 15;

    QString url;    // the repository's base, e.g. https://repo.example:8443/apt/
    QString caFile; // the CA that signed its certificate; empty: the system's
    QString architecture = QStringLiteral("amd64");

    // [Upgrade] Repository=, CaFile=, Architecture= of the console's settings.
    static UpgradeRepository read(const ProfileFile& ini);

    // <url>dists/quorvel/main/binary-<arch>/Packages
    QString packagesUrl() const;
    // The index over HTTPS (or a file: URL), within `timeoutSeconds`, and the
    // terminal package's versions in it, newest first; std::nullopt, with
    // the reason, when it cannot be read.
    std::optional<QStringList> fetchVersions(QString* error,
                                             int timeoutSeconds = DefaultTimeoutSeconds) const;

    // The versions of the terminal package in an index's text, newest first,
    // each once.
    static QStringList terminalVersions(const QByteArray& packages);
    // Orders two Debian versions as dpkg does: <0, 0 or >0.
    static int compareVersions(QStringView a, QStringView b);
};

} // namespace quorvel
