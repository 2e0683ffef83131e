#include "playback/web/officesandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <mutex>

namespace quorvel
{
namespace
{

// What of the system the office needs besides /usr: its fonts and their
// settings, the linker's cache, Debian's alternatives and the office's
// own settings. Nothing else of /etc (the agent's settings may be there).
const char* const SystemFiles[] = {"/etc/fonts", "/etc/ld.so.cache", "/etc/alternatives",
                                   "/etc/libreoffice", "/etc/localtime"};
// The settings of the office's language; everything else of the
// environment stays outside.
const char* const Kept[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"};
const QString Home = QStringLiteral("/home/office");

QStringList systemArguments()
{
    QStringList arguments{QStringLiteral("--unshare-user-try"), QStringLiteral("--unshare-ipc"),
                          QStringLiteral("--unshare-net"),      QStringLiteral("--unshare-uts"),
                          QStringLiteral("--unshare-cgroup-try"), QStringLiteral("--die-with-parent"),
                          QStringLiteral("--ro-bind"),          QStringLiteral("/usr"),
                          QStringLiteral("/usr")};
    // Debian keeps /bin, /lib … in /usr and links them; an older layout
    // has folders of their own.
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        const QFileInfo info(QString::fromLatin1(top));
        if (info.isSymLink())
            arguments << QStringLiteral("--symlink") << info.symLinkTarget() << info.filePath();
        else if (info.isDir())
            arguments << QStringLiteral("--ro-bind") << info.filePath() << info.filePath();
    }
    for (const char* file : SystemFiles)
        arguments << QStringLiteral("--ro-bind-try") << QString::fromLatin1(file)
                  << QString::fromLatin1(file);
    arguments << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev")
              << QStringLiteral("/dev") << QStringLiteral("--tmpfs") << QStringLiteral("/tmp")
              << QStringLiteral("--dir") << Home << QStringLiteral("--clearenv")
              << QStringLiteral("--setenv") << QStringLiteral("PATH")
              << QStringLiteral("/usr/bin:/bin") << QStringLiteral("--setenv")
              << QStringLiteral("HOME") << Home << QStringLiteral("--setenv")
              << QStringLiteral("TMPDIR") << QStringLiteral("/tmp");
    for (const char* name : Kept) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            arguments << QStringLiteral("--setenv") << QString::fromLatin1(name) << value;
    }
    return arguments;
}

} // namespace

QString OfficeSandbox::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("bwrap"));
}

bool OfficeSandbox::available(QString* why)
{
    // One look for each bwrap found (PATH may change).
    static std::mutex mutex;
    static QHash<QString, std::pair<bool, QString>> looked;
    const QString bwrap = program();
    auto answer = [why](bool works, const QString& reason) {
        if (why)
            *why = reason;
        return works;
    };
    if (bwrap.isEmpty())
        return answer(false, QStringLiteral("bubblewrap (bwrap) is not installed"));
    const std::lock_guard lock(mutex);
    if (const auto found = looked.constFind(bwrap); found != looked.constEnd())
        return answer(found->first, found->second);
    // An empty sandbox that only runs "true": refused by a kernel that
    // lets no user make namespaces.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(bwrap, systemArguments() + QStringList{QStringLiteral("--"), QStringLiteral("true")});
    bool works = false;
    QString reason;
    if (!probe.waitForStarted(10000) || !probe.waitForFinished(10000)) {
        reason = QStringLiteral("bwrap did not run: %1").arg(probe.errorString());
        probe.kill();
        probe.waitForFinished(1000);
    } else {
        works = probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
        if (!works)
            reason = QStringLiteral("bwrap cannot make a sandbox here: %1")
                         .arg(QString::fromLocal8Bit(probe.readAll().trimmed().left(300)));
    }
    looked.insert(bwrap, {works, reason});
    return answer(works, reason);
}

QStringList OfficeSandbox::arguments(const QString& office, const QString& source,
                                     const QStringList& writable,
                                     const QStringList& officeArguments)
{
    QStringList arguments = systemArguments();
    // An office of its own (not the system's) is seen where it lies, read
    // only, with its folder.
    const QFileInfo officeFile(office);
    const QString officePath =
        officeFile.canonicalFilePath().isEmpty() ? office : officeFile.canonicalFilePath();
    const QString officeFolder = QFileInfo(officePath).absolutePath();
    if (!officeFolder.startsWith(QStringLiteral("/usr/")))
        arguments << QStringLiteral("--ro-bind") << officeFolder << officeFolder;
    arguments << QStringLiteral("--ro-bind") << source << source;
    for (const QString& folder : writable)
        arguments << QStringLiteral("--bind") << folder << folder;
    arguments << QStringLiteral("--chdir") << Home << QStringLiteral("--") << officePath
              << officeArguments;
    return arguments;
}

} // namespace quorvel
