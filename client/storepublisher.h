#pragma once

#include "client/cancelflag.h"
#include "core/digestcache.h"
#include "model/consolesettings.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>

namespace quorvel
{

// Puts the console's files into the content store, each under
// "sha256/<64 lower-case hex digits>" of its content, for terminals to
// fetch from there. The store is either a folder (local or mounted) or a web
// server that takes HTTP "PUT" (WebDAV).
//
// Into a folder a file is written under a temporary name beside its final
// one, flushed to the disk and renamed, so the final name never shows part
// of a file; one already there with the same size is left as it is. By PUT
// the server is first asked ("HEAD") whether it holds the object with that
// size; the upload names its length, the server's certificate is checked
// (against CaFile when set), the account comes from the account file, and
// only https is used, or http to a loopback address. Redirects are not
// followed. While a file is put, its bytes are hashed again: a file that
// changed since its digest was taken is not left under the old digest.
//
// One publisher puts each content once however many threads ask for it:
// the first asks, the others wait for its outcome, and later asks get the
// same outcome at once (a failure too: the callers then send the file
// another way). Thread-safe.
class StorePublisher
{
public:
    // `timeoutMs`: how long the store may stay silent (connect, and no byte
    // moving) before a put is given up. `cancel` ends a put under way.
    StorePublisher(ContentStoreSettings settings, int timeoutMs, CancelFlag cancel = {});

    struct Outcome {
        bool ok = false;
        QString error; // why not, when !ok
        // This call wrote the bytes; false when the store held them
        // already or another call put them.
        bool written = false;
    };
    Outcome publish(const QString& localPath, const FileDigest& digest);

    // Bytes written into the store by this publisher.
    qint64 bytesWritten() const { return m_written; }
    const ContentStoreSettings& settings() const { return m_settings; }

    // "sha256/<hex>" of a digest in lower case.
    static QString objectName(const QByteArray& sha256);
    // Empty when the settings can be used to put files (the account file
    // read and of mode 600, the URL's scheme allowed); else why not.
    static QString checkSettings(const ContentStoreSettings& settings);

private:
    Outcome put(const QString& localPath, const FileDigest& digest);
    Outcome putIntoFolder(const QString& localPath, const FileDigest& digest);
    Outcome putByHttp(const QString& localPath, const FileDigest& digest);

    const ContentStoreSettings m_settings;
    const int m_timeoutMs;
    const CancelFlag m_cancel;
    std::atomic<qint64> m_written{0};

    QMutex m_mutex;
    QWaitCondition m_settled;
    QHash<QByteArray, Outcome> m_done;
    QHash<QByteArray, bool> m_running;
};

} // namespace quorvel
