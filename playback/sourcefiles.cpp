#include "playback/sourcefiles.h"

#include "console/model/utils.h"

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

} // namespace

SourceFiles::SourceFiles(QString repositoryPath, QString sharedPath)
    : m_repositoryPath(withSlash(std::move(repositoryPath))),
      m_sharedPath(withSlash(std::move(sharedPath)))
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
        for (const QString& part : rest.split(u'/'))
            if (part == QLatin1String(".."))
                return {};
        return m_sharedPath + (rest.startsWith(u'/') ? rest.mid(1) : rest);
    }
    if (QDir::isAbsolutePath(path))
        return path;
    if (m_repositoryPath.isEmpty())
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
