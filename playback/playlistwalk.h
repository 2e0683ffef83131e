#pragma once

#include "playback/sourcefiles.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel::playback {

// How one source item (tag and body) becomes the entries a player plays:
// pages of text, media files, addresses, programs. Called again every time
// the walk reaches the item, so files that appeared or changed since the
// last pass are found.
using EntryRule = std::function<QStringList(const QString& item)>;

// The walk over a window's source list that every list-playing player
// shares (text, media, Flash, slide show, programs, universal). It knows
// nothing of widgets or time: a player asks next() for the next entry,
// plays it, and asks again once the entry has finished.
//
// The walk expands one item at a time into Entries and hands them out in
// order; then the next item; after the last item it starts again from the
// first when Loop is on, and ends otherwise.
//
// An item that yields no entries (a missing file, a pattern that matches
// nothing of the player's kind) is passed over and the walk goes on with the
// next item, so one missing file does not blank a window for good. Only
// when a whole pass over the sources yields nothing does next() answer
// EmptyPass; the walk then stands at the first item again, so a later
// next() makes a fresh pass (the terminal player tries again after a
// while, so files uploaded later appear; a preview stops).
class PlaylistWalk {
public:
    enum class Step {
        Entry,     // `entry` is the next thing to play
        Ended,     // Loop is off and every item has been played
        EmptyPass, // a whole pass over the sources gave nothing to play
    };
    struct Next {
        Step step = Step::Ended;
        QString entry;
    };

    PlaylistWalk() = default;
    PlaylistWalk(QStringList sources, bool loop, EntryRule rule);

    Next next();

    // Back to the first item, as a new walk.
    void restart();

    const QStringList& sources() const { return Sources; }
    bool loop() const { return Loop; }
    int sourceIndex() const { return SourceIndex; }
    int entryIndex() const { return EntryIndex; }
    const QStringList& entries() const { return Entries; }

private:
    QStringList Sources;
    bool Loop = false;
    EntryRule m_rule;

    int SourceIndex = 0;  // next item of Sources to expand
    int EntryIndex = 0;   // next entry to play
    QStringList Entries;  // what the current item yielded

    bool m_passYielded = false; // an item of the current pass gave entries
    int m_emptyItemsInRow = 0;  // items in a row that gave nothing
};

// The entry rules of the players. `files` says where names are looked up.
namespace rules {

// Text: a "[T]" item is one page, its typed text. Any other item names files;
// every ".TXT" file among them is one page, the file's whole text (GB18030,
// or UTF-8/UTF-16 when the file starts with a byte-order mark).
QStringList textPages(const QString& item, const SourceFiles& files);

// Video/audio and Flash: a "[F]" item's files are the entries; any other
// item is one entry: an address as it stands, a file name as
// SourceFiles::address() finds it.
QStringList mediaEntries(const QString& item, const SourceFiles& files);

// Slide shows, programs, universal mode: the files an item names whose
// upper-cased extension (".EXE") is one of `extensions`. `tag` limits the
// rule to items with that tag ("[F]"); empty: any tag.
QStringList filesWithExtensions(const QString& item, const SourceFiles& files,
                                const QStringList& extensions, const QString& tag = {});

// The upper-cased extension of a file path with its dot (".TXT"), or empty.
QString upperExtension(const QString& path);

// A text file's whole text; empty when it cannot be read.
QString readTextFile(const QString& path);

} // namespace rules

} // namespace quorvel::playback
