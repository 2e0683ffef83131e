#pragma once

#include "playback/sourcefiles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel
{

// How one source item becomes entries, per player. Bodies that name files
// are expanded through `files` (the repository, the shared folder and, in the
// console only, any path), in the order the file system lists them;
// extensions are compared upper-cased.
//
// Flash: "[F]" items are expanded and every file is an entry; any other tag
// gives one entry, the body: an address, or a file as
// SourceFiles::address() finds it.
QStringList flashEntries(const QString& item, const playback::SourceFiles& files);
// Custom programs: every tag is expanded; ".EXE" and ".BAT" files are kept.
QStringList programEntries(const QString& item, const playback::SourceFiles& files);
// Slide shows: every tag is expanded; ".PPT", ".PPS", ".POT", ".LST" kept.
QStringList slideShowEntries(const QString& item, const playback::SourceFiles& files);

// The playlist walk over a window's sources: `SourceIndex` is the next item
// to expand, `EntryIndex` the next entry of the item's `Entries`.
//
// Unlike the walk the forms have always had, an item that yields nothing is
// passed over instead of ending the walk for good, and so is an entry that
// could not be played (the player simply asks for the next one). So that a
// window whose every entry fails does not spin, a pass with Loop on in which
// nothing played ends the walk too: next() answers nothing, and a player
// that wants to try again later calls restart().
class EntryWalk
{
public:
    using Expander = std::function<QStringList(const QString& item)>;

    EntryWalk(QStringList sources, bool loop, Expander expand);

    // The next entry to play; nothing when the walk has ended.
    std::optional<QString> next();
    // The entry handed out last did play.
    void markPlayed() { m_playedThisPass = true; }
    bool ended() const { return m_ended; }
    // Starts again from the first item, as a new pass.
    void restart();

    int sourceIndex() const { return m_sourceIndex; }
    int entryIndex() const { return m_entryIndex; }
    const QStringList& entries() const { return m_entries; }

private:
    QStringList m_sources;
    bool m_loop = false;
    Expander m_expand;
    int m_sourceIndex = 0;
    int m_entryIndex = 0;
    QStringList m_entries;
    bool m_playedThisPass = false;
    bool m_ended = false;
};

} // namespace quorvel
