#pragma once

#include "core/faultlogfolder.h"
#include "core/playlogfolder.h"
#include "model/playmode.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel::playback {

// Keeps the play record of one play window on a terminal: the player's
// entries are reported as they begin and end, and each one, once it has
// ended, goes to the terminal's PlayLog/ as one line.
//
// A skipped entry also goes to the terminal's fault journal, when one is
// set: once while it keeps failing, so a broken clip in a short loop is one
// event and not one per pass. It is journaled again once it played in
// between, or after JournalAgainSeconds of failing.
//
// A record that cannot be written (a full disk) is dropped with one line on
// stderr; playing goes on whatever happens here.
class PlayRecorder {
public:
    using Now = std::function<QDateTime()>;

    static constexpr qint64 JournalAgainSeconds = 3600;

    PlayRecorder(PlayLogFolder folder, QString templateName, int window, PlayMode mode,
                 int keepDays);
    ~PlayRecorder(); // an entry still open ends as "stopped"
    PlayRecorder(const PlayRecorder&) = delete;
    PlayRecorder& operator=(const PlayRecorder&) = delete;

    // `entry` as the player knows it (a path, an address, a text); the
    // record shows `source`, or sourceOf(entry) when it is empty. An entry
    // still open ends as "played".
    void begin(const QString& entry, const QString& source = {});
    // The open entry ended by itself.
    void played();
    // The same, only when the open entry is `entry` (a player that reports
    // the next entry's start before the last one's end); `note` goes to the
    // reason column ("played without sound").
    void played(const QString& entry, const QString& note = {});
    // `entry` was passed over: the open entry when it is that one (it ends
    // "skipped"), else a record of no length for it.
    void skipped(const QString& entry, const QString& reason);
    // The window closes: the open entry ends "stopped".
    void stopped();

    // Skips go to the fault journal `journal` too, whose day files older
    // than `keepDays` go when this recorder begins a new one.
    void setFaultJournal(FaultLogFolder journal, int keepDays);

    // An event of `kind` (FaultRecord's) about `entry` for the fault journal,
    // when one is set.
    void journal(const char* kind, const QString& entry, const QString& detail);

    bool isOpen() const { return m_open.has_value(); }
    void setClock(Now now) { m_now = std::move(now); }

    // What a record shows of an entry: a file's bare name, an address as it
    // stands.
    static QString sourceOf(const QString& entry);
    // A typed text: its first 40 characters, line breaks as blanks.
    static QString textSource(const QString& text);

private:
    struct Open {
        QString entry;
        QString source;
        QDateTime begin;
    };
    void write(const Open& open, const QDateTime& end, const char* how, const QString& reason);
    void journalSkip(const QString& source, const QString& reason, const QDateTime& time);
    bool appendToJournal(const FaultRecord& event);

    PlayLogFolder m_folder;
    QString m_template;
    int m_window = 0;
    PlayMode m_mode = pmText;
    int m_keepDays = PlayLogFolder::DefaultKeepDays;
    Now m_now = [] { return QDateTime::currentDateTime(); };
    std::optional<Open> m_open;
    bool m_failing = false;
    std::optional<FaultLogFolder> m_journal;
    int m_journalKeepDays = FaultLogFolder::DefaultKeepDays;
    bool m_journalFailing = false;
    // Sources whose skip is in the journal, and when it was written.
    QHash<QString, QDateTime> m_journaledSkips;
};

} // namespace quorvel::playback
