#pragma once

#include "playback/sourcefiles.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::playback {

// Where the universal player sends an entry.
enum class UniversalViewer {
    SlideShow,    // ".PPT", ".PPS", ".POT", ".LST"
    Flash,        // ".SWF"
    VideoPicture, // ".AVI", ".WMV", ".ASF", ".MPG", ".MPEG", ".JPG", ".GIF", ".BMP"
};

// The thirteen upper-cased extensions the universal player keeps.
const QStringList& universalExtensions();

// The viewer of a universal entry, by its upper-cased extension; nullopt
// for a file the universal player does not keep.
std::optional<UniversalViewer> universalViewerFor(const QString& path);
// The viewer's program name in the viewers' folder ("vidrunner.EXE").
QString universalViewerProgram(UniversalViewer viewer);

// The universal player's entry rule: only "[F]" items are expanded, and only
// files of the kept types are entries; items with another tag give nothing.
QStringList universalEntries(const QString& item, const SourceFiles& files);

} // namespace quorvel::playback
