#pragma once

#include "core/playlogfolder.h"
#include "model/playmode.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel::playback {

// Keeps the play record of one play window on a terminal: the player's
// entries are reported as they begin and end, and each one, once it has
// ended, goes to the terminal's PlayLog/ as one line.
//
// A record that cannot be written (a full disk) is dropped with one line on
// stderr; playing goes on whatever happens here.
class PlayRecorder {
public:
    using Now = std::function<QDateTime()>;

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

    PlayLogFolder m_folder;
    QString m_template;
    int m_window = 0;
    PlayMode m_mode = pmText;
    int m_keepDays = PlayLogFolder::DefaultKeepDays;
    Now m_now = [] { return QDateTime::currentDateTime(); };
    std::optional<Open> m_open;
    bool m_failing = false;
};

} // namespace quorvel::playback
