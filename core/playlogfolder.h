#pragma once

#include "core/playrecord.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

// The terminal's play record on disk: the folder PlayLog/ beside the
// repository folder, one file per day ("2026-12-12.log") holding the records
// that began on that day, one line each, in the order they ended.
//
// Every player process appends to it on its own, so a record is written with
// one write() to a file opened with O_APPEND: lines of several players never
// mix. Nothing here keeps a file open between records.
class PlayLogFolder {
public:
    static constexpr int DefaultKeepDays = 90;
    // Below this much free space on the folder's volume no record is written:
    // the players and the repository's uploads need it more, and a write
    // never comes to be cut short in the middle of a line.
    static constexpr qint64 ReserveBytes = 4 * 1024 * 1024;

    explicit PlayLogFolder(QString path); // the folder, ending in "/"
    // The folder beside the repository folder `repositoryPath`.
    static PlayLogFolder besideRepository(const QString& repositoryPath);

    const QString& path() const { return m_path; }
    QString dayFile(QDate day) const;
    // The day a file name stands for; std::nullopt for other names.
    static std::optional<QDate> dayOfFileName(const QString& name);

    // Appends the record to the file of its begin day; false (with the
    // reason in `error`) when it was not written: a full disk, a folder that
    // cannot be made. `created` tells whether the day's file is new.
    bool append(const PlayRecord& record, QString* error = nullptr, bool* created = nullptr) const;

    // The lines of the records that began at or after `since` (and before
    // `until` when it is valid), oldest first; records with the same begin
    // keep the order they were written in. Lines that are no whole record
    // are left out.
    QList<QByteArray> linesSince(const QDateTime& since, const QDateTime& until = {}) const;

    // The same a batch of lines at a time, in the same order, so that
    // neither a long range nor a large day file is ever held whole: `take`
    // gets about PlayLogDayReader::BatchBytes of lines at a time (never an
    // empty list) and returns false to stop; false when it did.
    bool forEachDaySince(const QDateTime& since, const QDateTime& until,
                         const std::function<bool(const QList<QByteArray>& lines)>& take) const;

    // Removes the day files of days before `today` less `keepDays` days,
    // but never the newest `keepDays` + 1 of them, so a clock set ahead by
    // mistake does not wipe the record; returns how many went.
    int prune(QDate today, int keepDays) const;

private:
    QString m_path;
};

} // namespace quorvel
