#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class QWebEngineView;

namespace quorvel
{

struct WINDOW_REC;

// The clip an analog clock window plays: "_clock.swf" of the repository for
// "默认" (RandomEffect on), otherwise the first source item less its tag, a
// bare name taken in the repository. Empty when that file is not there or
// Ruffle is not installed: the clock then draws its own dial.
QString analogDialClip(const WINDOW_REC& rec, const QString& repositoryPath);

// A Flash control: Ruffle in a web page of our own, filling the widget.
// "Load into layer 0", "play" and "is it playing" are calls into the page.
//
// Ruffle runs the clip's timeline over and over and tells nothing of where
// it is, so a clip loaded to play once counts as playing for one pass of its
// frames (frame count over frame rate) and as stopped after that, as a Flash
// control with Loop off stops at the last frame. A clip Ruffle cannot run,
// or that shows no frame within 10 s of loading, counts as failed.
//
// Where Ruffle is not installed, loadMovie() fails with the reason and the
// widget stays black; nothing else is affected.
class FlashView : public QWidget
{
    Q_OBJECT
public:
    enum class State { Empty, Loading, Playing, Stopped, Failed };
    Q_ENUM(State)

    explicit FlashView(QWidget* parent = nullptr);
    ~FlashView() override;

    static bool isRuffleInstalled(QString* reason = nullptr);

    // Loads a clip, a local path or an address, into layer 0 in place of the
    // one before. `loop` on: the clip plays on without end (a clock dial);
    // off: it plays once. False, with the reason, when it cannot be tried at
    // all (no Ruffle, no such file); a clip Ruffle refuses is reported later
    // by movieFailed().
    bool loadMovie(const QString& clip, bool loop, QString* error = nullptr);
    void play();
    // Empties layer 0.
    void unload();

    // Asks the page whether the clip plays (loading counts as playing);
    // `answer` runs later on this thread, never after the widget is gone.
    void isPlaying(std::function<void(bool)> answer);

    // What the page reported last.
    State state() const { return m_state; }
    QString movie() const { return m_movie; }

signals:
    void stateChanged(quorvel::FlashView::State state);
    // Ruffle refused the clip, or it made no progress.
    void movieFailed(const QString& clip);
    // A clip loaded to play once has played its pass.
    void movieStopped(const QString& clip);

private:
    void runWhenReady(const QString& script);
    void pageTitleChanged(const QString& title);

    QWebEngineView* m_view = nullptr;
    bool m_pageReady = false;
    QStringList m_pending;
    QUrl m_published;
    QString m_movie;
    int m_sequence = 0;
    State m_state = State::Empty;
};

} // namespace quorvel
