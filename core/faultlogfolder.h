#pragma once

#include "core/daylogfolder.h"
#include "core/faultrecord.h"

namespace quorvel
{

// The terminal's fault journal on disk: the folder FaultLog/ beside the
// repository folder (and beside PlayLog/), one file per day of the events'
// times. The agent and the players append to it on their own, one line per
// event (see DayLogFolder).
class FaultLogFolder : public DayLogFolder
{
public:
    explicit FaultLogFolder(QString path); // the folder, ending in "/"
    static FaultLogFolder besideRepository(const QString& repositoryPath);

    // Appends the event to the file of its day; false (with the reason in
    // `error`) when it was not written. `created` tells whether the day's
    // file is new.
    bool append(const FaultRecord& record, QString* error = nullptr, bool* created = nullptr) const
    {
        return appendLine(record.time.date(), record.toLine(), error, created);
    }
};

} // namespace quorvel
