/*
 * Previews a universal window by running external viewers, one entry at a time. LoadSettings
 * builds a PlaylistWalk over the sources. PlayNext takes entries until one viewer starts, and
 * every ExitPollMs Timer2Timer checks whether that viewer has exited and, if so, moves on. Failed
 * starts are gathered in m_failedSinceSuccess, and a repeat failure ends the walk. m_stopped, set
 * by stopWalk or by closing, blocks any further start.
 */
#include "console/preview/tplayallform.h"

#include "console/preview/mediapreview.h"
#include "playback/media/mediaentries.h"

#include <QCloseEvent>
#include <QDir>
#include <QVBoxLayout>

namespace quorvel {

TPlayAllForm::TPlayAllForm(const QString& repositoryPath, const QString& viewersDir)
    : PreviewForm(QStringLiteral("PlayAllForm"), QStringLiteral("PlayAllForm"), false),
      m_files(repositoryPath),
      m_viewersDir(viewersDir.isEmpty() ? consoleViewersDir() : viewersDir)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setWordWrap(true);
    QFont font = m_label1->font();
    // Small white text on the black form, used for the start-failure message.
    font.setPointSize(8);
    m_label1->setFont(font);
    QPalette white = m_label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_label1->setPalette(white);
    layout->addWidget(m_label1);

    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer2.setInterval(ExitPollMs);
    connect(&m_timer2, &QTimer::timeout, this, &TPlayAllForm::Timer2Timer);
}

TPlayAllForm::TPlayAllForm(const WINDOW_REC& rec, const QString& repositoryPath,
                           const QString& viewersDir)
    : TPlayAllForm(repositoryPath, viewersDir)
{
    LoadSettings(rec);
}

// Destruction also ends a running viewer.
TPlayAllForm::~TPlayAllForm() { FormClose(); }

void TPlayAllForm::LoadSettings(const WINDOW_REC& rec)
{
    Rect = rec.Rect;
    Sources = rec.Sources;
    Loop = rec.Loop;
    placeOverRegion(*this, Rect);
    // Polling stops before the walk is replaced, so no tick reaches the old walk.
    m_timer2.stop();
    const playback::SourceFiles files = m_files;
    // The lambda captures its own copy of the file lookup.
    m_walk.emplace(Sources, Loop, [files](const QString& item) {
        return playback::universalEntries(item, files);
    });
    m_failedSinceSuccess.clear();
    m_stopped = false;
}

QString TPlayAllForm::commandLine(const QString& program, const QString& entry)
{
    // For example, program C:\V\v.exe and entry a.jpg give: C:\V\v.exe "a.jpg".
    return program + QStringLiteral(" \"") + entry + u'"';
}

void TPlayAllForm::PlayNext()
{
    // A failed start goes straight on; a pass in which nothing started ends.
    while (m_walk && !m_stopped) {
        const playback::PlaylistWalk::Next next = m_walk->next();
        if (next.step != playback::PlaylistWalk::Step::Entry) {
            stopWalk();
            return;
        }
        if (StartProgram(next.entry))
            return;
        if (m_failedSinceSuccess.contains(next.entry)) {
            stopWalk();
            return;
        }
        m_failedSinceSuccess.insert(next.entry);
    }
}

bool TPlayAllForm::StartProgram(const QString& entry)
{
    const auto viewer = playback::universalViewerFor(entry);
    // An entry whose type has no viewer counts as a failed start.
    if (!viewer)
        return false;
    const QString program =
        QDir(m_viewersDir).absoluteFilePath(playback::universalViewerProgram(*viewer));
    const QString line = commandLine(program, entry);
    QProcessEnvironment startup;
    // The viewer's geometry is passed as "Left,Top,width,height", for example 10,20,640,480.
    startup.insert(QStringLiteral("QUORVEL_WINDOW_GEOMETRY"),
                   QStringLiteral("%1,%2,%3,%4")
                       .arg(Rect.Left)
                       .arg(Rect.Top)
                       .arg(Rect.width())
                       .arg(Rect.height()));
    // The viewer gets the quoted path as its one argument, as on the command
    // line of the Windows viewers.
    if (!m_program.start(program, {u'"' + entry + u'"'}, m_viewersDir, startup)) {
        m_label1->setText(tr("运行\"%1\"失败！").arg(line));
        return false;
    }
    m_label1->clear();
    // A successful start clears the failures, so a later round may retry them.
    m_failedSinceSuccess.clear();
    // Polling runs only while a started viewer may still be running.
    m_timer2.start();
    emit programStarted(line);
    return true;
}

void TPlayAllForm::Timer2Timer()
{
    // The viewer is still running, so wait for the next tick.
    if (m_program.isRunning())
        return;
    m_timer2.stop();
    PlayNext();
}

void TPlayAllForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TPlayAllForm::FormClose()
{
    m_timer2.stop();
    // Set before the viewer ends, so nothing can start the next entry.
    m_stopped = true;
    m_program.end();
}

void TPlayAllForm::stopWalk()
{
    // The guard makes walkStopped fire only once per walk.
    if (m_stopped)
        return;
    m_stopped = true;
    emit walkStopped();
}

} // namespace quorvel
