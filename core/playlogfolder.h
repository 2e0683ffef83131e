#pragma once

#include "core/daylogfolder.h"
#include "core/playrecord.h"

namespace quorvel
{

// The terminal's play record on disk: the folder PlayLog/ beside the
// repository folder, one file per day ("2026-12-12.log") holding the records
// that began on that day, one line each, in the order they ended. Every
// player process appends to it on its own (see DayLogFolder).
class PlayLogFolder : public DayLogFolder
{
public:
    explicit PlayLogFolder(QString path); // the folder, ending in "/"
    // The folder beside the repository folder `repositoryPath`.
    static PlayLogFolder besideRepository(const QString& repositoryPath);

    // Appends the record to the file of its begin day; false (with the
    // reason in `error`) when it was not written. `created` tells whether
    // the day's file is new.
    bool append(const PlayRecord& record, QString* error = nullptr, bool* created = nullptr) const
    {
        return appendLine(record.begin.date(), record.toLine(), error, created);
    }
};

} // namespace quorvel
