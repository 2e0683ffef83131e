/*
 * Turns a window's source items into a stream of playable entries. mediaEntries expands one item
 * under an entry rule through a FileLister, and MediaWalk::next takes items in order, buffers each
 * item's entries and hands them out one per call, going back to the first item when looping. The
 * walk keeps the source index, the buffered entries with their index, the pass count and the run
 * of empty items between calls.
 */
#include "playback/media/mediawalk.h"

#include "console/model/sourceitem.h"
#include "console/model/utils.h"

namespace quorvel {

QString upperExtension(const QString& path)
{
    QString name = path;
    // Backslashes become slashes so a Windows path splits too, and the dot is sought only in the
    // last name: "C:\clips\a.b.avi" gives ".AVI", while "dir.d/readme" gives an empty string.
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

std::optional<UniversalViewer> universalViewerFor(const QString& path)
{
    const QString extension = upperExtension(path);
    for (const char* kept : {".PPT", ".PPS", ".POT", ".LST"}) {
        if (extension == QLatin1String(kept))
            return UniversalViewer::SlideShow;
    }
    if (extension == u".SWF")
        return UniversalViewer::Flash;
    for (const char* kept : {".AVI", ".WMV", ".ASF", ".MPG", ".MPEG", ".JPG", ".GIF", ".BMP"}) {
        if (extension == QLatin1String(kept))
            return UniversalViewer::VideoPicture;
    }
    return std::nullopt;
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
    return {};
}

FileLister repositoryFileLister(const QString& repositoryDir)
{
    return [repositoryDir](const QString& pattern) { return ListFiles(pattern, repositoryDir); };
}

QStringList mediaEntries(const QString& item, EntryRule rule, const FileLister& listFiles)
{
    const SourceTag tag = sourceTagOf(item);
    const QString body = sourceBody(item);
    switch (rule) {
    case EntryRule::Video:
        if (tag == SourceTag::File)
            return listFiles(body);
        return body.isEmpty() ? QStringList() : QStringList{body};
    case EntryRule::Universal: {
        if (tag != SourceTag::File)
            return {};
        QStringList kept;
        for (const QString& file : listFiles(body)) {
            if (universalViewerFor(file))
                kept.append(file);
        }
        return kept;
    }
    }
    return {};
}

MediaWalk::MediaWalk(QStringList sources, bool loop, EntryRule rule, FileLister listFiles)
    : Sources(std::move(sources)), m_loop(loop), m_rule(rule), m_listFiles(std::move(listFiles))
{
}

std::optional<QString> MediaWalk::next()
{
    for (;;) {
        if (EntryIndex < Entries.size()) {
            m_stop = Stop::None;
            return Entries.at(EntryIndex++);
        }
        Entries.clear();
        EntryIndex = 0;
        // No sources at all is reported at once, before any pass is counted.
        if (Sources.isEmpty()) {
            m_stop = Stop::NothingFound;
            return std::nullopt;
        }
        // Without Loop the index stays past the end, so every later call reports Ended again.
        if (SourceIndex >= Sources.size()) {
            if (!m_loop) {
                m_stop = Stop::Ended;
                return std::nullopt;
            }
            SourceIndex = 0;
            ++m_passes;
        }
        const QString item = Sources.at(SourceIndex++);
        Entries = mediaEntries(item, m_rule, m_listFiles);
        if (!Entries.isEmpty()) {
            m_emptyItemsInRow = 0;
            continue;
        }
        // Counts items that gave nothing in a row, also across a wrap: with three sources all
        // empty, the third empty item ends the call with NothingFound, and the source index is
        // kept so the next call goes on from there.
        if (++m_emptyItemsInRow >= Sources.size()) {
            m_emptyItemsInRow = 0;
            m_stop = Stop::NothingFound;
            return std::nullopt;
        }
    }
}

} // namespace quorvel
