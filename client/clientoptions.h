#pragma once

#include "broker/brokersettings.h"

#include "client/cancelflag.h"
#include "model/consolesettings.h"

#include <QString>
#include <memory>


namespace quorvel
{

class CommandJournal;

// What the command client needs to know besides a terminal's address.
struct ClientOptions {
    static constexpr quint16 DefaultPort = 5004;
    static constexpr int DefaultReplyTimeoutSeconds = 10;
    static constexpr int DefaultTotalReplySeconds = 300;
    // A month of one entry every 5 s on 8 windows is 4.3 million records
    // and 390 MB; a terminal that sends more is answering too much.
    static constexpr qint64 DefaultMaxPlayLogRecords = 5'000'000;
    static constexpr qint64 DefaultMaxPlayLogBytes = 512LL * 1024 * 1024;
    // A terminal's listing: far more files than a terminal's disk holds in
    // practice, and a few MB of memory.
    static constexpr qint64 DefaultMaxListingLines = 100'000;
    static constexpr qint64 DefaultMaxListingBytes = 16LL * 1024 * 1024;
    // A fault journal holds a few events a day; a year of a terminal that
    // fails every few minutes stays below this.
    static constexpr qint64 DefaultMaxFaultRecords = 200'000;
    static constexpr qint64 DefaultMaxFaultBytes = 32LL * 1024 * 1024;
    static constexpr quint16 DefaultWakePort = 9;
    static constexpr int NoStatusQueryBound = 0;
    static constexpr int DefaultParallel = 16;
    static constexpr int DefaultParallelUploads = 4;

    quint16 port = DefaultPort;
    // How long to wait for each reply line once connected; after it the
    // exchange counts as not answered.
    int replyTimeoutMs = DefaultReplyTimeoutSeconds * 1000;
    // How long a long reply (the play record, a screen picture) may take in
    // all, however steadily its parts come.
    int totalReplyMs = DefaultTotalReplySeconds * 1000;
    // The most records, and bytes of record lines, one play-record reply
    // may bring; past either the reply is given up.
    qint64 maxPlayLogRecords = DefaultMaxPlayLogRecords;
    qint64 maxPlayLogBytes = DefaultMaxPlayLogBytes;
    // The most lines, and bytes of lines, one listing ("DIR") may bring.
    qint64 maxListingLines = DefaultMaxListingLines;
    qint64 maxListingBytes = DefaultMaxListingBytes;
    // The most events, and bytes of event lines, one fault-journal reply
    // ("FLT") may bring.
    qint64 maxFaultRecords = DefaultMaxFaultRecords;
    qint64 maxFaultBytes = DefaultMaxFaultBytes;
    quint16 wakePort = DefaultWakePort;
    // At most how many status queries the monitor runs at once; by default
    // (0) as many as the process has descriptors to spare, so that a pass
    // lasts about one connect time-out however many terminals are off.
    int statusQueries = NoStatusQueryBound;
    // At most how many terminals one command round serves at once, and how
    // many of them at once for uploads, which share the console's link.
    int parallel = DefaultParallel;
    int parallelUploads = DefaultParallelUploads;
    // Where the digests of the files uploaded are kept between runs, so a
    // large clip is read again only once it changed; empty: for the life
    // of the client only.
    QString digestCacheFile;
    // The user's cache folder's "quorvel/upload-digests" (the folder made
    // when missing); empty when there is none.
    static QString defaultDigestCacheFile();
    // Once raised, every wait of an exchange gives up at once and its
    // connection is dropped, as if the terminal had closed it: how a round
    // is cancelled.
    CancelFlag cancel;
    // The console's repository folder, ending in "/": where schedules and
    // the notice text are taken from.
    QString repositoryPath;
    // Section "Broker": how terminals with an address "mqtt:<id>" are
    // reached.
    BrokerSettings broker;
    // Section "Content": the content store uploads put their files into
    // for terminals to fetch; not used unless active().
    ContentStoreSettings content;
    // Where every command that acts on a terminal is written down, one
    // line per terminal; none when null. Queries (status, listings, the
    // records) are not written.
    std::shared_ptr<const CommandJournal> journal;

    // Section "Network" of the settings file: "Port", "ReplyTimeout" and
    // "TotalReplyTimeout" (seconds), "WakePort", "StatusQueries" (1 or more;
    // 0 for no bound), "Parallel" and "ParallelUploads" (1 or more).
    // Section "Content" as ContentStoreSettings reads it.
    // Missing or unusable values give the defaults. Section "Broker" as the
    // agent reads it.
    static ClientOptions load(const QString& settingsPath, const QString& repositoryPath);
};

} // namespace quorvel
