#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Fetching from a content store, an addition to the console-agent protocol.
// The console names the files a terminal should hold; the agent downloads
// them itself from the store set in its own settings (the console never
// tells it where to fetch from) and answers progress questions. An agent
// without it gives no reply at all.
//
//     FCH                        the list follows, one file a line, then "."
//     "name",size,sha256
//     .                        -> FCL, one status line a file, "."  (FCF,reason: refused)
//     FCS,"name",...           -> FCL, one status line a named file, "."
//
// A status line: "name",state,held,size[,"reason"] where held is the bytes
// the agent holds of that content so far and the reason (quoted) comes with
// "failed", "busy" and "refused".
namespace quorvel::wire
{

inline constexpr char Fetch[] = "FCH";
inline constexpr char FetchStatus[] = "FCS";
inline constexpr char FetchList[] = "FCL";
inline constexpr char FetchFailed[] = "FCF";
// The most files one "FCH" list or "FCS" line names.
inline constexpr qsizetype MaxFetchEntries = 1000;

struct FetchEntry {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // lower case
    bool operator==(const FetchEntry&) const = default;
};
QByteArray formatFetchEntry(const FetchEntry& entry);
// std::nullopt for a missing item, a size that is no number or negative, or
// a digest that is not 64 hexadecimal digits. The name is taken as it came
// (trimmed): the agent confines it as it does any upload's name.
std::optional<FetchEntry> parseFetchEntry(QByteArrayView line);

enum class FetchState { Queued, Fetching, Done, Present, Failed, Busy, Refused };
QByteArray fetchStateWord(FetchState state);
std::optional<FetchState> fetchStateFromWord(QByteArrayView word);

struct FetchStatusLine {
    QString name;
    FetchState state = FetchState::Queued;
    qint64 held = 0;
    qint64 size = 0;
    QString reason;
    bool operator==(const FetchStatusLine&) const = default;
};
QByteArray formatFetchStatusLine(const FetchStatusLine& status);
std::optional<FetchStatusLine> parseFetchStatusLine(QByteArrayView line);

QByteArray formatFetchStatusRequest(const QStringList& names);
// The names of a "FCS" line (trimmed); std::nullopt when it is no such line
// or its names are not GB18030 text.
std::optional<QStringList> parseFetchStatusRequest(QByteArrayView line);

} // namespace quorvel::wire
