#include "core/digestcache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

void write(const QString& path, const QByteArray& content, const QDateTime& changed)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST(DigestCache, KeptBetweenRunsAndReadAnewOnceTheFileChanged)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("片头.avi"));
    const QString store = dir.filePath(QStringLiteral(".digests"));
    const QDateTime noon(QDate(2026, 12, 1), QTime(12, 0));
    const QByteArray first(3 << 20, 'a');
    write(clip, first, noon);
    {
        DigestCache cache(store);
        EXPECT_EQ(cache.digest(clip), (FileDigest{first.size(), sha256(first)}));
        ASSERT_TRUE(cache.save());
    }
    // Other bytes behind the same size and time of change: a later run
    // answers from the store, without reading the file.
    QByteArray second = first;
    second[7] = 'b';
    write(clip, second, noon);
    DigestCache cache(store);
    EXPECT_EQ(cache.cached(clip), (FileDigest{first.size(), sha256(first)}));
    // A time of change one second later is a changed file.
    write(clip, second, noon.addSecs(1));
    EXPECT_EQ(cache.cached(clip), std::nullopt);
    EXPECT_EQ(cache.digest(clip), (FileDigest{second.size(), sha256(second)}));
    // A file gone gives nothing; a reader told to stop gives nothing.
    EXPECT_EQ(cache.digest(dir.filePath(QStringLiteral("none"))), std::nullopt);
    EXPECT_EQ(DigestCache::hashFile(clip, [] { return false; }), std::nullopt);
    // A store file that is no cache is passed over.
    write(store, "garbage\n\t\t\t\n", noon);
    DigestCache fresh(store);
    EXPECT_EQ(fresh.cached(clip), std::nullopt);
}

} // namespace
} // namespace quorvel
