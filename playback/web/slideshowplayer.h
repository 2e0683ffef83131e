#pragma once

#include "model/windowrec.h"
#include "playback/web/entrywalk.h"
#include "playback/web/flashplayer.h" // PlayerRole

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

namespace quorvel
{

class SlideShowView;

// Plays a slide-show window (mode 6) in its own widget: each presentation
// or ".lst" of the walk through a SlideShowView, the next after the last
// page. What does not convert is passed over.
//
// With a sync start (a template of a sync group) the pages turn by the
// clock instead: every presentation of the window is converted first, then
// the page shown is the one whose span holds (now - start) modulo the whole
// show (slidePositionAt()), and each turn is timed afresh from the clock, so
// the terminals of the group, whose clocks agree, turn together for days
// and a terminal that joins late starts on the right page. A presentation
// that names a file not there (or outside the repository) is passed over
// alike everywhere; one that exists but gives no pages here makes the
// window play on its own (said once through unsynchronised()).
class SlideShowPlayer : public QWidget
{
    Q_OBJECT
public:
    SlideShowPlayer(QString repositoryPath, PlayerRole role, QWidget* parent = nullptr);

    // Where the sources' files are looked up: the repository folder given
    // above, and any path, unless a terminal confines them.
    void setSourceFiles(playback::SourceFiles files);
    ~SlideShowPlayer() override;

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();
    // Starts playing: the first step of the walk, or the show in step.
    void start();

    // Plays in step from `startMs` (milliseconds since the epoch, UTC) by
    // the clock `nowMs`; 0 for a play of its own. Set before start().
    using NowMs = std::function<qint64()>;
    void setSyncStart(qint64 startMs, NowMs nowMs);
    bool inStep() const { return m_inStep; }

    SlideShowView* view() const { return m_view; }

signals:
    void entryStarted(const QString& entry);
    void entrySkipped(const QString& entry, const QString& reason);
    void walkEnded();
    // A play in step that this window cannot keep: it plays on its own.
    void unsynchronised(const QString& entry, const QString& reason);

private:
    struct StepPage {
        QString entry;        // the walk's entry (a presentation or a ".lst")
        QString presentation; // the presentation the page belongs to
        QString pdf;
        int page = 0;
    };
    struct StepPresentation {
        QString entry;
        QString presentation;
        QString pdf;
        QString error;
        bool done = false;
    };
    void prepareInStep();
    void startInStep();
    void turnByClock();
    void playOnOwn();

    playback::SourceFiles m_files;
    PlayerRole m_role;
    SlideShowView* m_view = nullptr;
    QTimer* m_retry = nullptr;
    std::unique_ptr<EntryWalk> m_walk;

    QStringList m_sources;
    bool m_loop = false;
    qint64 m_syncStartMs = 0;
    NowMs m_nowMs;
    bool m_inStep = false;
    int m_stepGeneration = 0;
    QList<StepPresentation> m_stepPresentations;
    QList<StepPage> m_stepPages;
    QList<qint64> m_stepPageMs;
    int m_shownPage = -1;
    bool m_endSaid = false;
    QTimer* m_turn = nullptr;
};

} // namespace quorvel
