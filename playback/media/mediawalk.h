#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel {

// How one source item becomes entries.
enum class EntryRule {
    // Video and audio: a "[F]" item is expanded and every file found is an
    // entry, whatever its type; an item with another tag is one entry, its
    // body (a stream address, for example).
    Video,
    // Universal: only "[F]" items are expanded, and only files of the kept
    // types are entries; items with another tag give nothing.
    Universal,
};

// Where the universal player sends an entry.
enum class UniversalViewer {
    SlideShow,    // ".PPT", ".PPS", ".POT", ".LST"
    Flash,        // ".SWF"
    VideoPicture, // ".AVI", ".WMV", ".ASF", ".MPG", ".MPEG", ".JPG", ".GIF", ".BMP"
};

// The upper-cased extension with its dot (".AVI"); empty when the file name
// has no dot.
QString upperExtension(const QString& path);

// The viewer for a universal entry; nullopt for a file the universal player
// does not keep.
std::optional<UniversalViewer> universalViewerFor(const QString& path);
// The viewer's program name in the viewers' folder ("vidrunner.EXE").
QString universalViewerProgram(UniversalViewer viewer);

// Expands a file pattern of a source item into full paths.
using FileLister = std::function<QStringList(const QString& pattern)>;
// ListFiles over `repositoryDir`: a bare name is looked up there.
FileLister repositoryFileLister(const QString& repositoryDir);

// The entries of one source item under `rule`. Files are listed afresh on
// every call, so files uploaded since the last pass are found.
QStringList mediaEntries(const QString& item, EntryRule rule, const FileLister& listFiles);

// The playlist walk over a window's sources: items in order, each item's
// entries in order, again from the first item when Loop is on.
//
// An item that yields nothing is passed over and the walk goes on with the
// next item, so one missing file does not blank a window for good. A whole
// pass of items that yields nothing stops the walk with NothingFound; a
// later call tries again from where it stood (files may have come since).
class MediaWalk {
public:
    enum class Stop {
        None,         // the last call gave an entry
        Ended,        // Loop is off and every item has been walked
        NothingFound, // no items, or a whole pass of items gave no entry
    };

    MediaWalk(QStringList sources, bool loop, EntryRule rule, FileLister listFiles);

    // The next entry to play; nullopt when the walk stops (see stop()).
    std::optional<QString> next();
    Stop stop() const { return m_stop; }
    // How often the walk has gone back to the first item.
    int passes() const { return m_passes; }

    const QStringList& sources() const { return Sources; }
    bool loop() const { return m_loop; }

private:
    QStringList Sources;
    int SourceIndex = 0;
    int EntryIndex = 0;
    QStringList Entries;

    bool m_loop;
    EntryRule m_rule;
    FileLister m_listFiles;
    Stop m_stop = Stop::None;
    int m_passes = 0;
    int m_emptyItemsInRow = 0;
};

} // namespace quorvel
