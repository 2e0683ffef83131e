#include "playback/sourcefiles.h"

#include "model/utils.h"

#include <QDir>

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

} // namespace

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
