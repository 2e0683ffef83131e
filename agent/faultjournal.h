#pragma once

#include "core/faultlogfolder.h"
#include "platform/system/diskspace.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace quorvel
{

// The agent's side of the terminal's fault journal (FaultLog/ beside the
// repository folder): the events the agent sees, one line each, appended
// at once. The players append their own skips to the same folder.
//
// Whether the run before ended cleanly is told by a mark in the folder
// (".running"): made at the start, brought up to date every minute, and
// removed at a clean stop. A mark found at the start is a run that ended
// without its stop (a crash, a kill, the power going), and its time is when
// that run was last seen alive. The folder is shared with the terminal's
// group: only a plain file of the agent's own counts as the mark, and
// anything else found there (a link, a FIFO) is left untouched.
class FaultJournal
{
public:
    using Now = std::function<QDateTime()>;
    // Free space counts as back once it is this many points above the limit,
    // so a volume that hovers at the limit gives one event, not one a minute.
    static constexpr double RecoveryPoints = 1.0;

    // `keepDays`: day files older than this go whenever a new one begins.
    FaultJournal(const QString& repositoryPath, int keepDays);

    const FaultLogFolder& folder() const { return m_folder; }
    QString runningMark() const;
    void setClock(Now now) { m_now = std::move(now); }
    QDateTime now() const { return m_now(); }

    // Appends one event with the present time; any thread. An event that
    // cannot be written (a full disk) is dropped, and the first of a row
    // of them says why on stderr. False when it was not written.
    bool record(const QString& kind, int window, const QString& subject, const QString& detail);

    // The agent started: prunes old days, writes "start" with `version` and,
    // when the run before did not end cleanly, what is known of it; sets
    // the mark.
    void agentStarted(const QString& version);
    // The agent still runs: the mark's time becomes now. Every minute.
    void agentAlive();
    // The agent stops: writes "stop" and removes the mark.
    void agentStopped(const QString& how, const QString& detail = {});

    // Watches the repository's free space, once a minute: one "lowdisk"
    // event when it falls under `lowPercent` of the volume, then none until
    // it has been back above the limit (see RecoveryPoints). A limit of 0
    // watches nothing; figures that could not be read change nothing.
    void checkDisk(const std::optional<DiskFigures>& figures, double lowPercent);

private:
    FaultLogFolder m_folder;
    int m_keepDays;
    Now m_now = [] { return QDateTime::currentDateTime(); };
    std::atomic<bool> m_failing{false};
    // Writes the mark; says once when something else stands in its place.
    void keepMark();
    std::atomic<bool> m_markTaken{false};
    bool m_low = false; // the last event said the space is low
};

} // namespace quorvel
