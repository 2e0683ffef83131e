/*
 * Lists the files that match a folder-and-wildcard pattern. The pattern is split at its last
 * separator, the name part becomes an anchored, case-insensitive regular expression, and each
 * regular file in the folder is tested against it.
 */
#include "model/utils.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace quorvel {
namespace {

QRegularExpression wildcardExpression(const QString& namePattern)
{
    // "*.*" has always meant every file, a name without a dot included.
    if (namePattern == u"*.*")
        return QRegularExpression(QStringLiteral("\\A.*\\z"));
    // Each "*" becomes ".*" and each "?" becomes one character; everything else is escaped. So
    // "a+b?.txt" matches "A+B1.TXT" but not "aab1.txt".
    QString expression = QStringLiteral("\\A");
    for (QChar c : namePattern) {
        if (c == u'*')
            expression += QStringLiteral(".*");
        else if (c == u'?')
            expression += u'.';
        else
            expression += QRegularExpression::escape(QString(c));
    }
    expression += QStringLiteral("\\z");
    // DotMatchesEverything lets "*" and "?" match a newline inside a name as well.
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString StripBlanks(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c != u' ' && c != u'\t')
            result.append(c);
    }
    return result;
}

QStringList ListFiles(const QString& pattern, const QString& repositoryPath)
{
    QString full = pattern;
    // Backslashes become slashes first, so both separators split the same way and every result
    // uses "/".
    full.replace(u'\\', u'/');
    qsizetype slash = full.lastIndexOf(u'/');
    if (slash < 0) {
        QString repository = repositoryPath;
        repository.replace(u'\\', u'/');
        if (!repository.isEmpty() && !repository.endsWith(u'/'))
            repository += u'/';
        full = repository + full;
        slash = full.lastIndexOf(u'/');
    }
    // With a bare name and an empty repository there is still no slash, so nothing is listed.
    if (slash < 0)
        return {}; // no folder at all: never the current directory
    QString folder = full.left(slash);
    const QString namePattern = full.mid(slash + 1);
    // A pattern ending in a separator names only a folder and lists nothing.
    if (namePattern.isEmpty())
        return {};
    // A doubled separator is one; "/" alone is the root folder.
    while (folder.endsWith(u'/'))
        folder.chop(1);
    const QString lookIn = folder.isEmpty() ? QStringLiteral("/") : folder;

    const QRegularExpression matcher = wildcardExpression(namePattern);
    QStringList files;
    // QDir::Files leaves folders out, and hidden and system files are included; a missing folder
    // yields no entries.
    QDirIterator entries(lookIn, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (matcher.match(name).hasMatch())
            files.append(folder + u'/' + name);
    }
    return files;
}

} // namespace quorvel
