#pragma once

#include "core/wirefetch.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

class Repository;

// Where and how the terminal downloads content: "[Content]" of tarrow.ini,
// with the stall limit of "[Network]".
struct ContentSettings {
    static constexpr int DefaultRetries = 5;
    static constexpr int DefaultStallSeconds = 300;

    // The store's base URL, ending in "/"; empty: the terminal fetches
    // nothing.
    QString url;
    // The CA certificates the store's certificate is checked against;
    // empty: the system's.
    QString caFile;
    // A file of mode 600 whose first line is "user:password" or
    // "Bearer <token>"; empty: no account. Read at each download, never
    // logged.
    QString accountFile;
    // Bytes per second for all downloads together; 0: no limit.
    qint64 maxRate = 0;
    // Whether an "http:" store (and redirect) is taken; else "https:" only.
    bool allowPlain = false;
    // How many times a download that failed is tried again (after 2, 4,
    // 8 ... seconds).
    int retries = DefaultRetries;
    // [Network] TotalReplyTimeout: a download that brings less than
    // MinBytesPerSecond (or half of maxRate when that is lower) for this
    // many seconds, or whose store does not answer in that time, is cut.
    int stallSeconds = DefaultStallSeconds;
    static constexpr qint64 MinBytesPerSecond = 1024;

    // Why `url` cannot be used (a scheme other than https, or http
    // without allowPlain); empty when it can, or when it is empty.
    QString urlProblem() const;
};

// The downloads of content from the store, for the whole agent. A list
// asked for ("FCH") is answered at once, each file queued or refused; a few
// worker threads then download the queued ones in turn, each into the
// repository's partial file of that content (shared with uploads, so an
// interrupted fetch and an interrupted upload of the same bytes go on from
// each other), check the SHA-256, and give it its name as an upload would.
// Safe on many threads.
class ContentFetcher {
public:
    // Called on a worker thread when a download ends failed or refused:
    // kind "fetchfail", the file's name, the reason.
    using FaultSink = std::function<void(const QString& name, const QString& reason)>;

    static constexpr int Workers = 3;
    static constexpr int MaxRedirects = 5;
    // libcurl's receive buffer (its default is 16 KiB).
    static constexpr long DownloadBuffer = 1024 * 1024;
    // The longest wait between two tries.
    static constexpr int MaxBackoffSeconds = 300;

    ContentFetcher(ContentSettings settings, const Repository& repository, FaultSink faults);
    // Stops the downloads under way; what arrived stays in their partials.
    ~ContentFetcher();
    ContentFetcher(const ContentFetcher&) = delete;
    ContentFetcher& operator=(const ContentFetcher&) = delete;

    // Why this terminal fetches nothing (no store, or one it may not use);
    // empty when it can.
    QString unusableReason() const;

    // Queues the files of a list; a status line each, in its order.
    QList<wire::FetchStatusLine> fetch(const QList<wire::FetchEntry>& entries);
    // The status of each name; "refused" for a name never asked for.
    QList<wire::FetchStatusLine> status(const QStringList& names);

private:
    struct Job {
        wire::FetchEntry entry;
        wire::FetchState state = wire::FetchState::Queued;
        qint64 held = 0;
        QString reason;
    };
    enum class Outcome { Stored, Present, Retry, Mismatch, Failed, Refused, Stopped };

    wire::FetchStatusLine refuse(const wire::FetchEntry& entry, const QString& reason) const;
    wire::FetchStatusLine statusOf(const Job& job) const;
    void work();
    void runJob(const wire::FetchEntry& entry);
    Outcome attempt(const wire::FetchEntry& entry, QString* reason);
    void setState(const QString& name, wire::FetchState state, const QString& reason = {});
    void setHeld(const QString& name, qint64 held);
    // Waits `seconds` unless the fetcher stops; false when it stops.
    bool pause(int seconds);

    const ContentSettings m_settings;
    const Repository& m_repository;
    const FaultSink m_faults;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopping{false};
    // Downloads under way, for the rate shared among them.
    std::atomic<int> m_running{0};
    std::deque<QString> m_queue; // names, guarded by m_mutex
    QHash<QString, Job> m_jobs; // guarded by m_mutex
    std::vector<std::thread> m_workers;
};

} // namespace quorvel
