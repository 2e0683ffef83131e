/*
 * Turns a window's source items into playable entries and walks through them. The three entry
 * functions decide, per player, which of an item's expanded files count as entries.
 * EntryWalk::next expands items one at a time through the stored expander, passing over items that
 * give nothing. markPlayed sets the flag that lets a looping walk wrap, and restart rewinds the
 * whole walk.
 */
#include "playback/web/entrywalk.h"

#include "model/sourceitem.h"

#include <QFileInfo>

namespace quorvel
{
namespace
{

// Keeps the expanded files whose upper-cased suffix is in `extensions`, in expansion order, so
// `extensions` must be upper case: "show.pps" gives "PPS".
QStringList filesWithExtensions(const QString& item, const playback::SourceFiles& files,
                                const QStringList& extensions)
{
    QStringList kept;
    for (const QString& file : files.expand(sourceBody(item))) {
        const QString suffix = QFileInfo(file).suffix().toUpper();
        if (extensions.contains(suffix))
            kept.append(file);
    }
    return kept;
}

} // namespace

QStringList flashEntries(const QString& item, const playback::SourceFiles& files)
{
    // Any tag other than a file tag yields one entry, or none when address() finds nothing.
    if (sourceTagOf(item) == SourceTag::File)
        return files.expand(sourceBody(item));
    const QString entry = files.address(sourceBody(item));
    return entry.isEmpty() ? QStringList() : QStringList{entry};
}

QStringList programEntries(const QString& item, const playback::SourceFiles& files)
{
    return filesWithExtensions(item, files, {QStringLiteral("EXE"), QStringLiteral("BAT")});
}

QStringList slideShowEntries(const QString& item, const playback::SourceFiles& files)
{
    return filesWithExtensions(item, files,
                               {QStringLiteral("PPT"), QStringLiteral("PPS"), QStringLiteral("POT"),
                                QStringLiteral("LST")});
}

EntryWalk::EntryWalk(QStringList sources, bool loop, Expander expand)
    : m_sources(std::move(sources)), m_loop(loop), m_expand(std::move(expand))
{
}

std::optional<QString> EntryWalk::next()
{
    if (m_ended)
        return std::nullopt;
    // At most one wrap-around per call: a second would be a pass that gave
    // nothing at all.
    bool wrapped = false;
    // Goes round again while the current item is used up, so an item that expands to nothing is
    // simply passed over.
    while (m_entryIndex >= m_entries.size()) {
        m_entries.clear();
        m_entryIndex = 0;
        if (m_sourceIndex >= m_sources.size()) {
            // Ends without Loop, with no sources, on a second wrap within this call, or after a
            // pass that played nothing. For example, with Loop on and every entry failing, the
            // pass ends unplayed and the walk stops instead of spinning.
            if (!m_loop || m_sources.isEmpty() || wrapped || !m_playedThisPass) {
                m_ended = true;
                return std::nullopt;
            }
            m_sourceIndex = 0;
            m_playedThisPass = false;
            wrapped = true;
        }
        m_entries = m_expand(m_sources.at(m_sourceIndex++));
    }
    return m_entries.at(m_entryIndex++);
}

void EntryWalk::restart()
{
    m_sourceIndex = 0;
    m_entryIndex = 0;
    m_entries.clear();
    m_playedThisPass = false;
    // Clearing m_ended is what lets next() hand out entries again.
    m_ended = false;
}

} // namespace quorvel
