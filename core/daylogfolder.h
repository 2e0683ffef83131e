#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel
{

// A terminal's record of events on disk: one folder beside the repository
// folder, one file per day ("2026-12-12.log") holding the events of that
// day, one line each, every line beginning with its quoted time
// ("\"2026-12-12 09:00:00\",..."). The play record and the fault journal are
// two of them.
//
// Several processes append to one folder on their own (the players, the
// agent), so a line is written with one write() to a file opened with
// O_APPEND: lines of several writers never mix. Nothing here keeps a file
// open between lines.
class DayLogFolder
{
public:
    // Whether a line read back is one whole line of this record (checked on
    // the bytes, without decoding).
    using Shape = bool (*)(QByteArrayView line);

    static constexpr int DefaultKeepDays = 90;
    // Below this much free space on the folder's volume no line is written:
    // the players and the repository's uploads need it more, and a write
    // never comes to be cut short in the middle of a line.
    static constexpr qint64 ReserveBytes = 4 * 1024 * 1024;

    DayLogFolder(QString path, Shape shape); // the folder, ending in "/"
    // The folder `name` beside the repository folder `repositoryPath`.
    static QString besideRepository(const QString& repositoryPath, const QString& name);

    const QString& path() const { return m_path; }
    QString dayFile(QDate day) const;
    // The day a file name stands for; std::nullopt for other names.
    static std::optional<QDate> dayOfFileName(const QString& name);

    // Appends `line` (without its line feed) to the file of `day`; false
    // (with the reason in `error`) when it was not written: a full disk, a
    // folder that cannot be made. `created` tells whether the day's file is
    // new.
    bool appendLine(QDate day, const QByteArray& line, QString* error = nullptr,
                    bool* created = nullptr) const;

    // The lines whose time is at or after `since` (and before `until` when
    // it is valid), oldest first; lines with the same time keep the order
    // they were written in. Lines that are not of the record's shape are
    // left out.
    QList<QByteArray> linesSince(const QDateTime& since, const QDateTime& until = {}) const;

    // The same a batch of lines at a time, in the same order, so that
    // neither a long range nor a large day file is ever held whole: `take`
    // gets about PlayLogDayReader::BatchBytes of lines at a time (never an
    // empty list) and returns false to stop; false when it did.
    bool forEachDaySince(const QDateTime& since, const QDateTime& until,
                         const std::function<bool(const QList<QByteArray>& lines)>& take) const;

    // The latest time among the last lines of the newest day file that
    // holds any line of the record's shape; invalid when there is none.
    // Reads a few kilobytes whatever the size of the folder.
    QDateTime latestTime() const;

    // Removes the day files of days before `today` less `keepDays` days,
    // but never the newest `keepDays` + 1 of them, so a clock set ahead by
    // mistake does not wipe the record; returns how many went.
    int prune(QDate today, int keepDays) const;

private:
    QString m_path;
    Shape m_shape;
};

} // namespace quorvel
