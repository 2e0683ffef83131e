/*
 * Turns a window's source items into a stream of playable entries: the rule given at construction
 * expands each item into entries, and next() hands them out one by one, wrapping round when Loop
 * is on, and otherwise ending after a pass that yielded something. A pass that yields nothing
 * comes back as EmptyPass, so the caller can retry later. The rules namespace holds such
 * expansions: text pages, media files or addresses, and files filtered by extension.
 */
#include "playback/playlistwalk.h"

#include "model/sourceitem.h"
#include "core/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace quorvel::playback {

PlaylistWalk::PlaylistWalk(QStringList sources, bool loop, EntryRule rule)
    : Sources(std::move(sources)), Loop(loop), m_rule(std::move(rule))
{
}

void PlaylistWalk::restart()
{
    SourceIndex = 0;
    EntryIndex = 0;
    Entries.clear();
    m_passYielded = false;
    m_emptyItemsInRow = 0;
}

PlaylistWalk::Next PlaylistWalk::next()
{
    // Entries left over from the current item go out before the next item is expanded.
    if (EntryIndex < Entries.size())
        return {Step::Entry, Entries[EntryIndex++]};

    for (;;) {
        Entries.clear();
        EntryIndex = 0;
        if (Sources.isEmpty())
            return {Step::EmptyPass, {}};
        // The end of a pass; m_passYielded tells a pass that gave something apart from one that
        // gave nothing.
        if (SourceIndex >= Sources.size()) {
            const bool yielded = m_passYielded;
            if (!Loop) {
                if (yielded)
                    return {Step::Ended, {}};
                // Nothing at all this pass: stand at the start for a retry.
                SourceIndex = 0;
                m_emptyItemsInRow = 0;
                return {Step::EmptyPass, {}};
            }
            m_passYielded = false;
            SourceIndex = 0;
        }
        // Looping over items that all expand to nothing would never return, so a run of empty
        // items as long as the list ends the pass. Example: three empty sources make the count 3
        // after the wrap, and 3 >= 3 gives EmptyPass.
        if (m_emptyItemsInRow >= Sources.size()) {
            // Looping, and every item in turn gave nothing.
            SourceIndex = 0;
            m_emptyItemsInRow = 0;
            m_passYielded = false;
            return {Step::EmptyPass, {}};
        }

        const QString& item = Sources[SourceIndex++];
        // Without a rule, every item counts as empty.
        Entries = m_rule ? m_rule(item) : QStringList();
        if (Entries.isEmpty()) {
            ++m_emptyItemsInRow;
            continue;
        }
        m_emptyItemsInRow = 0;
        m_passYielded = true;
        return {Step::Entry, Entries[EntryIndex++]};
    }
}

namespace rules {

QString upperExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Taken from the file name only, so a dot in a folder does not count: "clip.mp4" gives ".MP4",
    // "README" gives an empty string.
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Where Qt can tell the encoding from the bytes (such as by a byte order mark), that encoding
    // decodes them; otherwise they are read as GB18030.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder.decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    return fromGb18030(bytes);
}

QStringList textPages(const QString& item, const SourceFiles& files)
{
    // A text item is its own single page; otherwise each .TXT file the item names becomes one
    // page.
    if (sourceTagOf(item) == SourceTag::Text)
        return {sourceBody(item)};
    QStringList pages;
    for (const QString& path : files.expand(sourceBody(item))) {
        if (upperExtension(path) == QLatin1String(".TXT"))
            pages.append(readTextFile(path));
    }
    return pages;
}

QStringList mediaEntries(const QString& item, const SourceFiles& files)
{
    if (sourceTagOf(item) == SourceTag::File)
        return files.expand(sourceBody(item));
    // An address, or a file named without "[F]"; an item without a tag is
    // its whole text.
    const QString entry = files.address(sourceBody(item));
    if (entry.isEmpty())
        return {};
    return {entry};
}

QStringList filesWithExtensions(const QString& item, const SourceFiles& files,
                                const QStringList& extensions, const QString& tag)
{
    // An empty tag accepts any item.
    if (!tag.isEmpty() && !item.startsWith(tag))
        return {};
    QStringList found;
    for (const QString& path : files.expand(sourceBody(item))) {
        if (extensions.contains(upperExtension(path)))
            found.append(path);
    }
    return found;
}

} // namespace rules

} // namespace quorvel::playback
