/*
 * Maps console file requests onto a repository folder whose names on disk may be any bytes. Bytes
 * that are not well-formed UTF-8 are shown as characters 0xEF00 plus the byte, and diskName turns
 * them back, so each disk name round-trips. FindRepoFiles resolves a bare name or a "Z:\" path
 * under the shared folder, with DOS-style wildcards, and never returns the agent's own temporary,
 * partial or digest files. New names pass canCreate before going to an UploadFile or a resumable
 * PartialUpload. The digest cache, partial-holder registry and upload-name counter sit behind
 * shared pointers. Listing, free space, and the removal of stale uploads and old partials round it
 * off.
 */
#include "agent/repository.h"

#include "core/dostime.h"
#include "core/wire.h"
#include "platform/system/diskspace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <limits>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

bool hasWildcard(QStringView name) { return name.contains(u'*') || name.contains(u'?'); }

bool isTempName(QStringView name) { return Repository::isAgentFileName(name); }

// The drive letter is matched in either case, and either separator may follow the colon.
bool isZPath(QStringView path)
{
    return path.size() >= 3 && (path[0] == u'Z' || path[0] == u'z') && path[1] == u':' &&
           isSeparator(path[2]);
}

// The file system's usual wildcards: "*" any run, "?" one character, and a
// trailing ".*" that also matches a name without an extension (so "*.*"
// matches every name). Brackets and the like are plain characters.
QRegularExpression wildcardPattern(QStringView pattern)
{
    // E.g. "*.*" becomes ".*" plus "(\..*)?", which also matches "readme"; "a?.txt" becomes "a",
    // ".", then the escaped ".txt". Each plain character is escaped on its own.
    QString regex;
    QStringView body = pattern;
    const bool anyExtension = body.endsWith(QLatin1String(".*"));
    if (anyExtension)
        body.chop(2);
    for (QChar c : body) {
        if (c == u'*')
            regex += QLatin1String(".*");
        else if (c == u'?')
            regex += u'.';
        else
            regex += QRegularExpression::escape(QString(c));
    }
    if (anyExtension)
        regex += QLatin1String("(\\..*)?");
    return QRegularExpression(QRegularExpression::anchoredPattern(regex),
                              QRegularExpression::DotMatchesEverythingOption);
}

constexpr char16_t FirstRawByte = 0xEF80; // shows the byte 0x80
constexpr char16_t LastRawByte = 0xEFFF;  // shows the byte 0xFF

bool isRawByteChar(char32_t c) { return c >= FirstRawByte && c <= LastRawByte; }

// The length of the well-formed UTF-8 character at `at` (its code point in
// `code`), or 0 when the bytes there are none.
qsizetype utf8CharAt(QByteArrayView bytes, qsizetype at, char32_t* code)
{
    const uchar lead = uchar(bytes[at]);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    qsizetype length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is not a character.
    if (at + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        const uchar next = uchar(bytes[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (e.g. C0 80 gives 0, below 0x80), values past U+10FFFF and
    // surrogates, so each code point has one byte form.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

struct DiskEntry {
    QString shown;
    struct stat status;
};

// The plain files of a folder (links to plain files included), hidden ones
// too, in the order of the folder, whatever bytes their names are.
QList<DiskEntry> plainFiles(const QString& folder)
{
    QList<DiskEntry> files;
    const QByteArray folderBytes = QFile::encodeName(folder);
    DIR* dir = ::opendir(folderBytes.constData());
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        DiskEntry file;
        // stat() follows links, so a link to a plain file is listed. Name bytes are appended
        // directly, so `folder` must end in "/".
        if (::stat((folderBytes + name.toByteArray()).constData(), &file.status) != 0 ||
            !S_ISREG(file.status.st_mode))
            continue;
        file.shown = Repository::shownName(name);
        files << file;
    }
    ::closedir(dir);
    return files;
}

// The path of the shown name `name` in `folder` (which ends in "/").
QByteArray diskPath(const QString& folder, QStringView name)
{
    return QFile::encodeName(folder) + Repository::diskName(name);
}

} // namespace

QString Repository::shownName(QByteArrayView diskBytes)
{
    QString shown;
    shown.reserve(diskBytes.size());
    for (qsizetype at = 0; at < diskBytes.size();) {
        char32_t code = 0;
        qsizetype length = utf8CharAt(diskBytes, at, &code);
        if (length > 0 && !isRawByteChar(code)) {
            shown.append(QChar::fromUcs4(code));
            at += length;
            continue;
        }
        // A valid character that itself falls in the raw range is escaped byte by byte. E.g.
        // U+EF85, bytes EE BE 85, shows as U+EFEE U+EFBE U+EF85, which diskName writes back as
        // those three bytes.
        for (const qsizetype end = at + std::max<qsizetype>(length, 1); at < end; ++at)
            shown.append(QChar(char16_t(0xEF00 + uchar(diskBytes[at]))));
    }
    return shown;
}

QByteArray Repository::diskName(QStringView shown)
{
    QByteArray bytes;
    // Three bytes per UTF-16 unit covers the worst case: a BMP character takes at most 3 bytes,
    // and a surrogate pair takes 4 bytes for 2 units.
    bytes.reserve(shown.size() * 3);
    qsizetype textStart = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!isRawByteChar(shown[i].unicode()))
            continue;
        // Text between raw characters goes out as UTF-8; each raw character becomes its single
        // byte.
        bytes += shown.sliced(textStart, i - textStart).toUtf8();
        bytes += char(shown[i].unicode() - 0xEF00);
        textStart = i + 1;
    }
    bytes += shown.sliced(textStart).toUtf8();
    return bytes;
}

bool Repository::showsRawBytes(QStringView shown)
{
    return std::any_of(shown.begin(), shown.end(),
                       [](QChar c) { return isRawByteChar(c.unicode()); });
}

bool Repository::canCreate(const QString& name, QString* error) const
{
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!isBareFileName(name) || hasWildcard(name))
        return refuse(QStringLiteral("not a bare file name: %1").arg(name));
    // New files get only names that are plain UTF-8 text.
    if (showsRawBytes(name))
        return refuse(QStringLiteral("not a UTF-8 name: %1").arg(name));
    if (isAgentFileName(name))
        return refuse(QStringLiteral("a name the agent keeps for itself: %1").arg(name));
    const QByteArray folder = QFile::encodeName(m_path);
    const QByteArray bytes = diskName(name);
    // pathconf gives -1 when there is no limit to tell, and 255 is used then. The limit counts
    // bytes, e.g. 200 Cyrillic letters are 400 bytes.
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (bytes.size() > (limit > 0 ? limit : 255))
        return refuse(QStringLiteral("name too long for the file system: %1").arg(name));
    struct stat status;
    // Only a folder of that name is refused here; an existing plain file is not.
    if (::stat((folder + bytes).constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return refuse(QStringLiteral("a folder has that name: %1").arg(name));
    return true;
}

Repository::Repository(QString repositoryPath, QString sharedPath, const DiskSpace& disk)
    : m_path(std::move(repositoryPath)), m_sharedPath(std::move(sharedPath)), m_disk(disk),
      m_digests(std::make_shared<DigestCache>(m_path.isEmpty() ? QString()
                                                                 : m_path + QLatin1String(DigestFile))),
      m_holders(std::make_shared<PartialHolders>()), m_uploads(std::make_shared<UploadNames>())
{
}

bool Repository::isAgentFileName(QStringView name)
{
    return name.startsWith(QLatin1String(UploadFile::TempPrefix)) ||
           name.startsWith(QLatin1String(PartialPrefix)) || name == QLatin1String(DigestFile);
}

std::optional<FileDigest> Repository::fileDigest(const QString& name,
                                                 const DigestCache::KeepGoing& keepGoing) const
{
    // The name as the console looks it up: a bare name, or a "Z:\" path.
    if (hasWildcard(name) || showsRawBytes(name))
        return std::nullopt;
    // Only a single plain match gets a digest, and not one whose disk name shows raw bytes.
    const QStringList found = FindRepoFiles(name);
    if (found.size() != 1 || showsRawBytes(found.front()))
        return std::nullopt;
    return m_digests->digest(found.front(), keepGoing);
}

std::unique_ptr<PartialUpload> Repository::OpenPartialUpload(const QString& name, qint64 size,
                                                             const QByteArray& sha256,
                                                             PartialUpload::OpenResult* result,
                                                             QString* error) const
{
    *result = PartialUpload::OpenResult::Failed;
    if (!canCreate(name, error) || !isSha256Hex(sha256) || size < 0)
        return nullptr;
    // The partial is named by lowercase digest and size alone, so the same content under any name,
    // or with the digest in upper case, finds the same partial, e.g. prefix + "ab…-1024".
    const QString partial = m_path + QLatin1String(PartialPrefix) +
                            QString::fromLatin1(sha256.toLower()) + u'-' + QString::number(size);
    return PartialUpload::open(*m_holders, partial, m_path + name, size, sha256.toLower(), result,
                               error);
}

qint64 Repository::partialHeld(qint64 size, const QByteArray& sha256) const
{
    if (!isSha256Hex(sha256))
        return 0;
    const QFileInfo partial(m_path + QLatin1String(PartialPrefix) +
                            QString::fromLatin1(sha256.toLower()) + u'-' + QString::number(size));
    // Clamped so a partial longer than the content never reports more than `size`.
    return partial.isFile() ? qMin(partial.size(), size) : 0;
}

std::shared_ptr<void> Repository::markUpload(const QString& name) const
{
    std::shared_ptr<UploadNames> uploads = m_uploads;
    {
        std::lock_guard lock(uploads->mutex);
        ++uploads->running[name];
    }
    // A null shared_ptr with a deleter still runs it on release. The count lets two uploads of one
    // name keep it marked until both tokens go. The captured pointer keeps the UploadNames alive
    // as long as any token does.
    return std::shared_ptr<void>(nullptr, [uploads, name](void*) {
        std::lock_guard lock(uploads->mutex);
        if (--uploads->running[name] <= 0)
            uploads->running.remove(name);
    });
}

bool Repository::uploadRunning(const QString& name) const
{
    std::lock_guard lock(m_uploads->mutex);
    return m_uploads->running.contains(name);
}

void Repository::removeOldPartials(const QDateTime& now) const
{
    // PartialUpload::open touches a partial's time of change, so age here counts from the last
    // upload that opened it.
    const QDateTime oldest = now.addDays(-PartialKeepDays);
    QDir dir(m_path);
    const QFileInfoList partials = dir.entryInfoList(
        {QLatin1String(PartialPrefix) + u'*'}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : partials) {
        if (file.lastModified() >= oldest)
            continue;
        // One that an upload holds is in use, whatever its age.
        if (!m_holders->isHeld(file.filePath()))
            dir.remove(file.fileName());
    }
}

QStringList Repository::FindRepoFiles(const QString& name) const
{
    QString folder = m_path;
    QString last = name;
    // Any separator makes it a path; only "Z:" under a set shared folder is resolved. E.g.
    // "Z:\ads\spot?.mp4" searches the shared folder + "ads/" for "spot?.mp4".
    if (std::any_of(name.begin(), name.end(), isSeparator)) {
        if (!isZPath(name) || m_sharedPath.isEmpty())
            return {};
        QStringList parts;
        QString part;
        for (QChar c : QStringView(name).mid(3)) {
            if (isSeparator(c)) {
                parts << part;
                part.clear();
            } else {
                part += c;
            }
        }
        parts << part;
        last = parts.takeLast();
        folder = m_sharedPath;
        for (const QString& p : parts) {
            // Empty and "." parts are skipped. A ".." or wildcard part ends the search with
            // nothing.
            if (p.isEmpty() || p == u'.')
                continue;
            if (p == QLatin1String("..") || hasWildcard(p))
                return {};
            folder += p + u'/';
        }
    }
    // Control characters are refused, in the last part as in any file name.
    if (last.isEmpty() || last == u'.' || last == QLatin1String("..") ||
        std::any_of(last.begin(), last.end(), [](QChar c) { return c.unicode() < 0x20; }))
        return {};

    if (!hasWildcard(last)) {
        struct stat status;
        const QByteArray path = diskPath(folder, last);
        if (!isTempName(last) && ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode))
            return {folder + shownName(diskName(last))};
        return {};
    }
    const QRegularExpression pattern = wildcardPattern(last);
    QStringList found;
    for (const DiskEntry& entry : plainFiles(folder))
        if (!isTempName(entry.shown) && pattern.match(entry.shown).hasMatch())
            found << folder + entry.shown;
    return found;
}

QString Repository::RepoFileName(const QString& path)
{
    if (isZPath(path))
        return path;
    // E.g. "C:\clips\a.mp4" and "D:a.mp4" both give "a.mp4"; a Z: path is kept whole so
    // FindRepoFiles can resolve it.
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path[i]) || path[i] == u':')
            return path.mid(i + 1);
    return path;
}

QList<QByteArray> Repository::ListRepository() const
{
    QList<QByteArray> lines;
    for (const DiskEntry& file : plainFiles(m_path)) {
        const QString& name = file.shown;
        // Hidden names and names with a double quote, CR or LF never appear in the listing.
        if (isHiddenName(name) || name.contains(u'"') || name.contains(u'\r') ||
            name.contains(u'\n'))
            continue;
        constexpr qint64 maxSize = std::numeric_limits<qint32>::max();
        wire::ListingEntry entry;
        entry.name = name;
        // E.g. a 3 GiB file is listed as 2147483647 bytes.
        entry.size = qint32(std::min<qint64>(file.status.st_size, maxSize));
        // The modification time, taken to the millisecond from its seconds and nanoseconds.
        entry.dosTime = toDosDateTime(QDateTime::fromMSecsSinceEpoch(
            qint64(file.status.st_mtim.tv_sec) * 1000 + file.status.st_mtim.tv_nsec / 1000000));
        lines << wire::formatListingLine(entry);
    }
    return lines;
}

qint64 Repository::FreeUploadSpace() const
{
    const std::optional<DiskFigures> figures = m_disk.query(m_path);
    // 0 when the disk cannot be queried; otherwise it falls below zero when less than UploadMargin
    // is free.
    return figures ? figures->availableBytes - UploadMargin : 0;
}

std::optional<DiskFigures> Repository::diskFigures() const
{
    return m_disk.query(m_path);
}

QByteArray Repository::SpaceReply() const
{
    const std::optional<DiskFigures> figures = diskFigures();
    if (!figures)
        return QByteArray(wire::ScheduleFailed);
    // The same margin as FreeUploadSpace, so both figures agree.
    return wire::formatSpaceReply(figures->totalBytes, figures->availableBytes - UploadMargin);
}

std::unique_ptr<UploadFile> Repository::OpenUploadFile(const QString& name, QString* error) const
{
    if (!canCreate(name, error))
        return nullptr;
    return UploadFile::create(m_path + name, error);
}

bool Repository::WriteUploadChunk(UploadFile& file, QByteArrayView block, QString* error)
{
    return file.write(block, error);
}

bool Repository::storeFile(const QString& name, const QByteArray& content, QString* error) const
{
    std::unique_ptr<UploadFile> file = OpenUploadFile(name, error);
    // Short-circuit: nothing is written if the file did not open, and finish runs only after a
    // full write.
    return file && file->write(content, error) && file->finish(error);
}

bool Repository::deleteFile(const QString& fullPath) const
{
    // The last part may show bytes that are not UTF-8 (see shownName).
    const qsizetype slash = fullPath.lastIndexOf(u'/');
    // With no "/" at all, slash is -1: the folder is empty and the whole string is taken as the
    // name.
    const QByteArray path =
        diskPath(fullPath.left(slash + 1), QStringView(fullPath).sliced(slash + 1));
    return ::unlink(path.constData()) == 0;
}

bool Repository::isBareFileName(const QString& name)
{
    if (name.isEmpty() || name == u'.' || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return isSeparator(c) || c.unicode() < 0x20; });
}

bool Repository::isHiddenName(const QString& name)
{
    // These names are left out of the listing.
    return name.startsWith(u'.') || name == QLatin1String("playlist.ini");
}

void Repository::removeStaleUploads() const
{
    QDir dir(m_path);
    // Every temporary upload goes, whatever its age. Partials have another prefix and are left to
    // removeOldPartials.
    const QStringList stale =
        dir.entryList({QLatin1String(UploadFile::TempPrefix) + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString& name : stale)
        dir.remove(name);
}

void Repository::noteUploadStored() const
{
    m_lastUploadMs = QDateTime::currentMSecsSinceEpoch();
}

QDateTime Repository::lastUploadStored() const
{
    const qint64 ms = m_lastUploadMs.load();
    // 0 means no upload stored yet, which gives an invalid QDateTime.
    return ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace quorvel
