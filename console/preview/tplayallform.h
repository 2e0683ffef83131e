#pragma once

#include "model/windowrec.h"
#include "console/preview/previewform.h"
#include "playback/media/programrun.h"
#include "playback/playlistwalk.h"

#include <QLabel>
#include <QSet>
#include <QTimer>
#include <optional>

namespace quorvel {

// The preview of a universal window (mode 7): each media file of the
// window's "[F]" sources is shown by the viewer its type needs, started from
// the console's Terminal/Xlators folder with the window's rectangle for its
// first window, one viewer at a time. A poll every 5 s sees a viewer gone and
// starts the next.
//
//     auto* form = new TPlayAllForm(rec, RepositoryPath);
//     form->show();
//     form->PlayNext();
//
// A viewer that does not start shows "运行"…"失败！" and the walk goes on
// with the next entry; when every entry has failed to start since the last
// one that started, the walk ends.
// Closing the form ends the running viewer and everything it started.
class TPlayAllForm : public PreviewForm {
    Q_OBJECT
public:
    static constexpr int ExitPollMs = 5000;

    // `viewersDir` empty: the console's Terminal/Xlators.
    explicit TPlayAllForm(const QString& repositoryPath, const QString& viewersDir = {});
    TPlayAllForm(const WINDOW_REC& rec, const QString& repositoryPath,
                 const QString& viewersDir = {});
    ~TPlayAllForm() override;

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();
    // Starts the viewer of `entry`; false when it did not start.
    bool StartProgram(const QString& entry);

    qint64 ProcessId() const { return m_program.processId(); }
    QLabel* Label1() const { return m_label1; }
    QTimer* Timer2() { return &m_timer2; }

    // The command line a viewer is started with, as the failure text shows it.
    static QString commandLine(const QString& program, const QString& entry);

signals:
    void programStarted(const QString& commandLine);
    void walkStopped();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer2Timer();
    void FormClose();
    void stopWalk();

    playback::SourceFiles m_files;
    QString m_viewersDir;
    WindowRect Rect;
    QStringList Sources;
    bool Loop = false;
    std::optional<playback::PlaylistWalk> m_walk;
    QSet<QString> m_failedSinceSuccess;
    bool m_stopped = false;

    playback::ProgramRun m_program;
    QLabel* m_label1 = nullptr;
    QTimer m_timer2;
};

} // namespace quorvel
