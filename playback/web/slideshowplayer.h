#pragma once

#include "model/windowrec.h"
#include "playback/web/entrywalk.h"
#include "playback/web/flashplayer.h" // PlayerRole

#include <QWidget>
#include <memory>

class QTimer;

namespace quorvel
{

class SlideShowView;

// Plays a slide-show window (mode 6) in its own widget: each presentation
// or ".lst" of the walk through a SlideShowView, the next after the last
// page. What does not convert is passed over.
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
    // Starts playing (the first step of the walk).
    void start() { PlayNext(); }

    SlideShowView* view() const { return m_view; }

signals:
    void entryStarted(const QString& entry);
    void entrySkipped(const QString& entry, const QString& reason);
    void walkEnded();

private:
    playback::SourceFiles m_files;
    PlayerRole m_role;
    SlideShowView* m_view = nullptr;
    QTimer* m_retry = nullptr;
    std::unique_ptr<EntryWalk> m_walk;
};

} // namespace quorvel
