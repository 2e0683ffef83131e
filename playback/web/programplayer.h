#pragma once

#include "model/windowrec.h"
#include "platform/windows/windowsystem.h"
#include "playback/web/entrywalk.h"
#include "playback/web/flashplayer.h" // PlayerRole

#include <QElapsedTimer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>

class QLabel;
class QTimer;

namespace quorvel
{

class ProgramRunner;

// Plays a window's entries by running a program for each, one at a time, the
// next once the last has ended: the operator's own programs (".EXE", ".BAT")
// or, for slide shows, the viewer PPVIEW32.EXE with the presentation.
//
// A ".BAT" runs through /bin/sh; any other program is run as it is, in its
// own folder. With the region option the first new top-level window of the
// program's own processes is moved over the player and kept on top.
class ProgramPlayer : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { CustomPrograms, SlideShowViewer };

    ProgramPlayer(Kind kind, QString repositoryPath, PlayerRole role, QWidget* parent = nullptr);

    // Where the sources' files are looked up: the repository folder given
    // above, and any path, unless a terminal confines them.
    void setSourceFiles(playback::SourceFiles files) { m_files = std::move(files); }
    ~ProgramPlayer() override;

    // Copies RandomEffect (the region option), Sources and Loop.
    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();
    // Starts playing (the first step of the walk).
    void start() { PlayNext(); }

    // The folder that holds Terminal/Xlators (the console's own by default).
    void setConsoleFolder(const QString& folder) { m_consoleFolder = folder; }
    // Where the programs' first windows go; (0, 0) 400 × 300 by default.
    void setStartGeometry(const QRect& geometry) { m_startGeometry = geometry; }
    // The rectangle, in screen pixels, that a confined program's window
    // covers; the player's own by default.
    void setRegion(std::function<QRect()> region) { m_region = std::move(region); }
    // The window layer the region option uses; an X11 one of its own when
    // none is given. Not owned.
    void setWindowSystem(WindowSystem* windows) { m_windows = windows; }

    // What it runs for an entry: the program, its arguments and the working
    // folder, and the command line the failure text quotes.
    struct Launch {
        QString program;
        QStringList arguments;
        QString workingDir;
        QString commandLine;
    };
    Launch launchFor(const QString& entry) const;

    ProgramRunner* runner() const { return m_runner; }
    QLabel* label() const { return m_label1; }
    const EntryWalk* walk() const { return m_walk.get(); }

    // Ends the running program and what it started, and the walk with it
    // (the player is closing).
    void endProgram();

signals:
    void entryStarted(const QString& entry, qint64 processId);
    void entrySkipped(const QString& entry, const QString& reason);
    void windowConfined(quint32 window, const QRect& geometry);
    void walkEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool StartProgram(const QString& entry);
    void Timer2Timer();
    void watchForNewWindow();
    // A window of the program's processes (process group `group`).
    static bool isOwnWindow(const WindowInfo& window, qint64 group);
    WindowSystem* windows();

    Kind m_kind;
    playback::SourceFiles m_files;
    PlayerRole m_role;
    QString m_consoleFolder;
    QRect m_startGeometry{0, 0, 400, 300};
    std::function<QRect()> m_region;
    bool m_confine = false;
    std::unique_ptr<EntryWalk> m_walk;
    ProgramRunner* m_runner = nullptr;
    QLabel* m_label1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_retry = nullptr;
    QTimer* m_windowWatch = nullptr;
    int m_windowWatchTicks = 0;
    std::set<WindowId> m_windowsBefore;
    WindowSystem* m_windows = nullptr;
    std::unique_ptr<WindowSystem> m_ownWindows;
    QElapsedTimer m_started;
    bool m_stepping = false;
    bool m_closed = false;
};

} // namespace quorvel
