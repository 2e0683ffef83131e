#pragma once

#include <QDate>
#include <QString>
#include <map>

namespace quorvel
{

// Counts what the players add to the play record (PlayLog/) while the
// agent runs: every record, and the skipped ones by window. The players
// write the record themselves; the agent follows the day files by how far
// it has read each, so a pass reads only the new lines.
//
// A record lies in the file of the day it began, so the files of today and
// yesterday are followed. What the files held when the tally began is not
// counted. The folder is the terminal group's to write: only plain files
// are read (never a link or a FIFO), at most MaxBytesPerPass of them a
// pass, and only whole lines; a file that shrank is followed from its new
// end.
class PlayLogTally
{
public:
    static constexpr qint64 MaxBytesPerPass = 1024 * 1024;

    // The folder, ending in "/"; the tally begins at `today`'s state.
    PlayLogTally(QString folder, QDate today);

    // Reads what was added since the last pass.
    void update(QDate today);

    quint64 records() const { return m_records; }
    const std::map<int, quint64>& skipsByWindow() const { return m_skips; }

private:
    // The size of the plain file `path`; -1 for anything else.
    static qint64 plainFileSize(const QString& path);
    void follow(const QString& name, qint64& offset, qint64& budget);

    QString m_folder;
    std::map<QString, qint64> m_offsets; // day file name: bytes taken
    quint64 m_records = 0;
    std::map<int, quint64> m_skips;
};

} // namespace quorvel
