#pragma once

#include "model/windowrec.h"
#include "playback/web/entrywalk.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <memory>

class QTimer;

namespace quorvel
{

class FlashView;

// Where a player runs: in the console's preview, which keeps the preview's
// timing and stops when its walk ends, or in the terminal's player window,
// which moves on as soon as it knows and tries again 5 s after a walk that
// played nothing.
enum class PlayerRole { Preview, Terminal };

// Plays the Flash clips of a window one after another (mode 4). Entries
// whose extension is not ".swf" in any letter case are passed over, and so
// is a clip that Ruffle refuses or that cannot be loaded at all.
class FlashPlayer : public QWidget
{
    Q_OBJECT
public:
    FlashPlayer(QString repositoryPath, PlayerRole role, QWidget* parent = nullptr);

    // Where the sources' files are looked up: the repository folder given
    // above, and any path, unless a terminal confines them.
    void setSourceFiles(playback::SourceFiles files) { m_files = std::move(files); }
    ~FlashPlayer() override;

    // Copies Sources and Loop.
    void LoadSettings(const WINDOW_REC& rec);
    // One step of the walk: the next clip, passing over those that cannot play.
    void PlayNext();
    // Starts playing (the first step of the walk).
    void start() { PlayNext(); }

    FlashView* flashView() const { return m_flash; }
    const EntryWalk* walk() const { return m_walk.get(); }

signals:
    void entryStarted(const QString& entry);
    // An entry passed over, and why.
    void entrySkipped(const QString& entry, const QString& reason);
    void walkEnded();

private:
    void Timer2Timer();
    void skip(const QString& entry, const QString& reason);

    playback::SourceFiles m_files;
    PlayerRole m_role;
    FlashView* m_flash = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_retry = nullptr;
    std::unique_ptr<EntryWalk> m_walk;
    QElapsedTimer m_started;
    bool m_stepping = false;
};

} // namespace quorvel
