#include "playback/playrecorder.h"

#include <QFileInfo>
#include <QUrl>
#include <cstdio>

namespace quorvel::playback {

PlayRecorder::PlayRecorder(PlayLogFolder folder, QString templateName, int window, PlayMode mode,
                           int keepDays)
    : m_folder(std::move(folder)), m_template(std::move(templateName)), m_window(window),
      m_mode(mode), m_keepDays(keepDays)
{
    if (m_template.endsWith(QLatin1String(".mb"), Qt::CaseInsensitive))
        m_template.chop(3);
}

PlayRecorder::~PlayRecorder()
{
    stopped();
}

void PlayRecorder::setFaultJournal(FaultLogFolder journal, int keepDays)
{
    m_journal = std::move(journal);
    m_journalKeepDays = keepDays;
}

void PlayRecorder::begin(const QString& entry, const QString& source)
{
    const QDateTime now = m_now();
    if (m_open)
        write(*m_open, now, PlayRecord::Played, {});
    m_open = Open{entry, source.isEmpty() ? sourceOf(entry) : source, now};
}

void PlayRecorder::played()
{
    if (!m_open)
        return;
    write(*m_open, m_now(), PlayRecord::Played, {});
    m_open.reset();
}

void PlayRecorder::played(const QString& entry, const QString& note)
{
    if (!m_open || m_open->entry != entry)
        return;
    write(*m_open, m_now(), PlayRecord::Played, note);
    m_open.reset();
}

void PlayRecorder::skipped(const QString& entry, const QString& reason)
{
    const QDateTime now = m_now();
    if (m_open && m_open->entry == entry) {
        write(*m_open, now, PlayRecord::Skipped, reason);
        m_open.reset();
        return;
    }
    write(Open{entry, sourceOf(entry), now}, now, PlayRecord::Skipped, reason);
}

void PlayRecorder::stopped()
{
    if (!m_open)
        return;
    write(*m_open, m_now(), PlayRecord::Stopped, {});
    m_open.reset();
}

QString PlayRecorder::sourceOf(const QString& entry)
{
    if (entry.startsWith(u'/'))
        return QFileInfo(entry).fileName();
    const QUrl url(entry);
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).fileName();
    return entry.trimmed();
}

QString PlayRecorder::textSource(const QString& text)
{
    QString shown = text.trimmed().left(40);
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = u' ';
    return shown;
}

void PlayRecorder::write(const Open& open, const QDateTime& end, const char* how,
                         const QString& reason)
{
    const PlayRecord record{
        open.begin, end, m_template, m_window, int(m_mode), open.source, QString::fromLatin1(how),
        reason};
    if (QLatin1String(how) == QLatin1String(PlayRecord::Skipped))
        journalSkip(open.source, reason, end);
    else if (QLatin1String(how) == QLatin1String(PlayRecord::Played))
        m_journaledSkips.remove(open.source);
    QString error;
    bool created = false;
    if (!m_folder.append(record, &error, &created)) {
        if (!m_failing)
            std::fprintf(stderr, "browser: window %d: the play record is not kept: %s\n", m_window,
                         error.toLocal8Bit().constData());
        m_failing = true;
        return;
    }
    m_failing = false;
    if (created)
        m_folder.prune(end.date(), m_keepDays);
}

void PlayRecorder::journalSkip(const QString& source, const QString& reason, const QDateTime& time)
{
    if (!m_journal)
        return;
    const auto journaled = m_journaledSkips.constFind(source);
    if (journaled != m_journaledSkips.constEnd() && journaled->isValid() &&
        journaled->secsTo(time) >= 0 && journaled->secsTo(time) < JournalAgainSeconds)
        return;
    const FaultRecord event{time, QString::fromLatin1(FaultRecord::Skip), m_window, source, reason};
    if (appendToJournal(event))
        m_journaledSkips.insert(source, time);
}

void PlayRecorder::journal(const char* kind, const QString& entry, const QString& detail)
{
    if (m_journal)
        appendToJournal({m_now(), QString::fromLatin1(kind), m_window, sourceOf(entry), detail});
}

bool PlayRecorder::appendToJournal(const FaultRecord& event)
{
    QString error;
    bool created = false;
    if (!m_journal->append(event, &error, &created)) {
        if (!m_journalFailing)
            std::fprintf(stderr, "browser: window %d: the fault journal is not kept: %s\n",
                         m_window, error.toLocal8Bit().constData());
        m_journalFailing = true;
        return false;
    }
    m_journalFailing = false;
    if (created)
        m_journal->prune(event.time.date(), m_journalKeepDays);
    return true;
}

} // namespace quorvel::playback
