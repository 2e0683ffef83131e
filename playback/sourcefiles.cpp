#include "playback/sourcefiles.h"

#include "model/utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel::playback {
namespace {

QString withSlash(QString folder)
{
    folder.replace(u'\\', u'/');
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool hasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter();
}

bool climbs(const QString& path)
{
    for (const QString& part : path.split(u'/'))
        if (part == QLatin1String(".."))
            return true;
    return false;
}

const QRegularExpression& schemePrefix()
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    return scheme;
}

bool isBelow(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    if (!root.endsWith(u'/'))
        root += u'/';
    // A file that does not exist yet is judged by its folder.
    const QFileInfo file(path);
    QString full =
        file.exists() ? file.canonicalFilePath()
                      : QFileInfo(file.absolutePath()).canonicalFilePath() + u'/' + file.fileName();
    return full.startsWith(root);
}

} // namespace

bool SourceFiles::hasScheme(const QString& text)
{
    return schemePrefix().match(text.trimmed()).hasMatch();
}

bool SourceFiles::isNetworkAddress(const QString& text)
{
    static const QStringList network = {
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
        QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("rtmpe"), QStringLiteral("rtmpt"), QStringLiteral("rtmpte"),
        QStringLiteral("rtp"),   QStringLiteral("srt"),   QStringLiteral("udp"),
        QStringLiteral("mms"),   QStringLiteral("mmsh"),  QStringLiteral("mmst"),
    };
    const QRegularExpressionMatch match = schemePrefix().match(text.trimmed());
    return match.hasMatch() && network.contains(match.captured(1).toLower()) &&
           text.trimmed().mid(match.capturedLength()).startsWith(QLatin1String("//"));
}

QString SourceFiles::address(const QString& body) const
{
    const QString text = body.trimmed();
    if (text.isEmpty())
        return {};
    if (isNetworkAddress(text))
        return text;
    if (hasScheme(text))
        return confined() ? QString() : text;
    return resolve(text);
}

bool SourceFiles::reaches(const QString& path) const
{
    if (!confined())
        return true;
    return isBelow(path, m_repositoryPath) || isBelow(path, m_sharedPath);
}

SourceFiles::SourceFiles(QString repositoryPath, QString sharedPath, Scope scope)
    : m_repositoryPath(withSlash(std::move(repositoryPath))),
      m_sharedPath(withSlash(std::move(sharedPath))), m_scope(scope)
{
}

QString SourceFiles::resolve(const QString& body) const
{
    QString path = body.trimmed();
    path.replace(u'\\', u'/');
    if (path.isEmpty())
        return {};
    if (hasDriveLetter(path)) {
        if (path[0].toUpper() != u'Z' || m_sharedPath.isEmpty())
            return {};
        const QString rest = path.mid(2);
        if (climbs(rest))
            return {};
        return m_sharedPath + (rest.startsWith(u'/') ? rest.mid(1) : rest);
    }
    const bool confined = m_scope == Scope::RepositoryOnly;
    if (QDir::isAbsolutePath(path))
        return confined ? QString() : path;
    if (m_repositoryPath.isEmpty() || (confined && climbs(path)))
        return {};
    return m_repositoryPath + path;
}

QStringList SourceFiles::expand(const QString& body) const
{
    const QString path = resolve(body);
    if (path.isEmpty())
        return {};
    return ListFiles(path, m_repositoryPath);
}

} // namespace quorvel::playback
