#pragma once

#include <QString>
#include <QStringList>

namespace quorvel
{

// The office that turns a presentation into a PDF runs in a bubblewrap
// ("bwrap") sandbox: it sees the system's programs, libraries and fonts,
// the one file it converts (read only), the folders it writes, an empty
// home and an empty /tmp, and no network. A presentation from the network
// may link pictures and objects by their paths ("file:///home/..."); the
// office finds none of them, so no file of the disk ends up on the screen.
class OfficeSandbox
{
public:
    // The sandbox program: bwrap on PATH; empty when there is none.
    static QString program();
    // Whether a sandbox can be made on this machine (bwrap is there and the
    // kernel lets it make its namespaces), and why not. Looked at once per
    // process.
    static bool available(QString* why);
    // bwrap's arguments that run `office` with `officeArguments`, seeing
    // `source` read only and `writable` folders, each at its own path.
    static QStringList arguments(const QString& office, const QString& source,
                                 const QStringList& writable, const QStringList& officeArguments);
};

} // namespace quorvel
