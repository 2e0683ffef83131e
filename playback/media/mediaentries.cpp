/*
 * Sorts the universal player's entries by extension: one fixed list decides both which files a
 * source item yields and which viewer program each kept file goes to.
 */
#include "playback/media/mediaentries.h"

#include "model/sourceitem.h"
#include "playback/playlistwalk.h"

namespace quorvel::playback {

const QStringList& universalExtensions()
{
    static const QStringList extensions = {".SWF", ".PPT", ".PPS", ".POT", ".LST",
                                           ".AVI", ".WMV", ".ASF", ".MPG", ".MPEG",
                                           ".JPG", ".GIF", ".BMP"};
    return extensions;
}

std::optional<UniversalViewer> universalViewerFor(const QString& path)
{
    const QString extension = rules::upperExtension(path);
    // The membership test comes first, so a file outside the list never gets a viewer; of the
    // thirteen, ".SWF" goes to Flash, four to slide shows and the other eight to the video and
    // picture viewer.
    if (!universalExtensions().contains(extension))
        return std::nullopt;
    if (extension == u".SWF")
        return UniversalViewer::Flash;
    for (const char* show : {".PPT", ".PPS", ".POT", ".LST"}) {
        if (extension == QLatin1String(show))
            return UniversalViewer::SlideShow;
    }
    return UniversalViewer::VideoPicture;
}

QString universalViewerProgram(UniversalViewer viewer)
{
    switch (viewer) {
    case UniversalViewer::SlideShow:
        return QStringLiteral("PPVIEW32.EXE");
    case UniversalViewer::Flash:
        return QStringLiteral("swfrunner.EXE");
    case UniversalViewer::VideoPicture:
        return QStringLiteral("vidrunner.EXE");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

QStringList universalEntries(const QString& item, const SourceFiles& files)
{
    return rules::filesWithExtensions(item, files, universalExtensions(), FileTag);
}

} // namespace quorvel::playback
