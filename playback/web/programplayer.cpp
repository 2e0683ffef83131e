/*
 * Runs a list of programs, or launches of the slide-show viewer, one after another in a child
 * process, on a black widget with a white label. LoadSettings builds the EntryWalk that hands out
 * entries. PlayNext takes entries until StartProgram gets one running through ProgramRunner. A
 * terminal moves on when the runner finishes; a preview moves on when Timer2 finds the program
 * ended. When confinement is on, a list of the top-level windows taken before each start lets
 * watchForNewWindow find the program's new window and lay it over the player. endProgram stops the
 * timers and the runner and marks the player closed, after which PlayNext does nothing.
 */
#include "playback/web/programplayer.h"

#include "platform/windows/x11windowsystem.h"
#include "playback/web/processgroup.h"
#include "playback/web/programrunner.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel
{
namespace
{

constexpr int WindowWatchStepMs = 100;
// The first look comes 200 ms after the start, as it always has; a program
// that is slower to show its window is waited for a while longer.
constexpr int WindowWatchFirstTick = 2;
// With 100 ms steps, the first look is at tick 2 (200 ms) and watching gives up after tick 50
// (about 5 s).
constexpr int WindowWatchLastTick = 50;
constexpr qint64 MinimumRunMs = 1000;

QString withSlash(QString folder)
{
    // Turns "/opt/app" into "/opt/app/", so launchFor can append "Terminal/Xlators" directly.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

ProgramPlayer::ProgramPlayer(Kind kind, QString repositoryPath, PlayerRole role, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_files(std::move(repositoryPath)), m_role(role),
      m_consoleFolder(withSlash(QCoreApplication::applicationDirPath()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setWordWrap(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    m_label1->setFont(font);
    QPalette palette = m_label1->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label1->setPalette(palette);
    layout->addWidget(m_label1);
    setAutoFillBackground(true);
    QPalette black = this->palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_runner = new ProgramRunner(this);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    // A preview checks every five seconds whether its program still runs, instead of acting on
    // finished.
    m_timer2->setInterval(5000);
    connect(m_timer2, &QTimer::timeout, this, &ProgramPlayer::Timer2Timer);
    connect(m_runner, &ProgramRunner::finished, this, [this] {
        if (m_role != PlayerRole::Terminal)
            return;
        // The terminal starts the next program at once, but never more than
        // once a second: a program that ends as soon as it starts (a script
        // that puts its program in the background) must not spin.
        const qint64 ran = m_started.elapsed();
        // A program that ran 300 ms waits 700 ms more; one that ran 4 s goes on at once, because
        // the delay is clamped to 0.
        QTimer::singleShot(qMax<qint64>(0, MinimumRunMs - ran), this, [this] {
            // Nothing is started if another program was started during the wait.
            if (!m_runner->isRunning())
                PlayNext();
        });
    });

    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(5000);
    connect(m_retry, &QTimer::timeout, this, [this] {
        // After the walk has ended, a terminal starts it over five seconds later.
        if (m_walk) {
            m_walk->restart();
            PlayNext();
        }
    });

    m_windowWatch = new QTimer(this);
    m_windowWatch->setInterval(WindowWatchStepMs);
    connect(m_windowWatch, &QTimer::timeout, this, &ProgramPlayer::watchForNewWindow);
}

ProgramPlayer::~ProgramPlayer()
{
    endProgram();
}

void ProgramPlayer::LoadSettings(const WINDOW_REC& rec)
{
    m_confine = m_kind == Kind::CustomPrograms && rec.RandomEffect;
    // The lambda captures copies, so the walk does not depend on this player's members.
    const playback::SourceFiles files = m_files;
    const Kind kind = m_kind;
    m_walk = std::make_unique<EntryWalk>(rec.Sources, rec.Loop, [files, kind](const QString& item) {
        return kind == Kind::CustomPrograms ? programEntries(item, files)
                                            : slideShowEntries(item, files);
    });
}

ProgramPlayer::Launch ProgramPlayer::launchFor(const QString& entry) const
{
    Launch launch;
    switch (m_kind) {
    case Kind::CustomPrograms: {
        const QFileInfo file(entry);
        // A ".bat" file, in any letter case, runs through /bin/sh with the file as its argument;
        // anything else runs directly, in its own folder.
        if (file.suffix().compare(u"bat", Qt::CaseInsensitive) == 0) {
            launch.program = QStringLiteral("/bin/sh");
            launch.arguments = QStringList{entry};
        } else {
            launch.program = entry;
        }
        launch.workingDir = file.absolutePath();
        launch.commandLine = entry;
        break;
    }
    case Kind::SlideShowViewer: {
        const QString xlators = m_consoleFolder + QStringLiteral("Terminal/Xlators");
        launch.program = xlators + QStringLiteral("/PPVIEW32.EXE");
        launch.arguments = QStringList{entry};
        launch.workingDir = xlators;
        // commandLine is used only in the failure message: the viewer's path, then the entry in
        // quotes.
        launch.commandLine = launch.program + QStringLiteral(" \"") + entry + u'"';
        break;
    }
    }
    return launch;
}

void ProgramPlayer::PlayNext()
{
    // m_stepping stops a second PlayNext that a signal sent inside the loop could start, so only
    // one step runs at a time.
    if (!m_walk || m_stepping || m_closed)
        return;
    m_stepping = true;
    // Tries one entry after another: each entry that fails to start is reported by entrySkipped,
    // and the loop ends at the first start or at the end of the walk.
    for (;;) {
        const std::optional<QString> entry = m_walk->next();
        if (!entry) {
            emit walkEnded();
            // Only a terminal starts over; a preview stays at the end.
            if (m_role == PlayerRole::Terminal)
                m_retry->start();
            break;
        }
        if (StartProgram(*entry))
            break;
    }
    m_stepping = false;
}

bool ProgramPlayer::StartProgram(const QString& entry)
{
    if (m_confine) {
        // The list must be taken before the start, so that the program's new window is not in it.
        m_windowsBefore.clear();
        for (const WindowInfo& window : windows()->topLevelWindows())
            m_windowsBefore.insert(window.id);
    }
    const Launch launch = launchFor(entry);
    QString error;
    if (!m_runner->start(launch.program, launch.arguments, launch.workingDir, m_startGeometry,
                         &error)) {
        // A program that cannot start is passed over; the preview keeps
        // saying which one failed.
        if (m_role == PlayerRole::Preview)
            m_label1->setText(tr("运行\"%1\"失败！").arg(launch.commandLine));
        emit entrySkipped(entry, error);
        return false;
    }
    // An entry counts as played only once its program has started.
    m_walk->markPlayed();
    m_started.start();
    if (m_role == PlayerRole::Preview)
        m_timer2->start();
    if (m_confine) {
        m_windowWatchTicks = 0;
        m_windowWatch->start();
    }
    emit entryStarted(entry, m_runner->processId());
    return true;
}

void ProgramPlayer::Timer2Timer()
{
    if (m_runner->isRunning())
        return;
    m_timer2->stop();
    PlayNext();
}

bool ProgramPlayer::isOwnWindow(const WindowInfo& window, qint64 group)
{
    // The players' own windows open beside the program's when a template
    // starts; they are never the program's, whatever they claim.
    static const QRegularExpression player(QStringLiteral("^sgPlayer\\d+$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Titles such as "sgPlayer3", in any letter case, are never taken as the program's window.
    if (player.match(window.title).hasMatch())
        return false;
    // Only the program and what it started: other programs' windows (the
    // players of the other play windows, above all) appear at the same time.
    return group > 0 && processGroupOf(window.processId) == group;
}

WindowSystem* ProgramPlayer::windows()
{
    // A window system set from outside is used first; otherwise an X11 one is made on first use
    // and kept.
    if (m_windows)
        return m_windows;
    if (!m_ownWindows)
        m_ownWindows = std::make_unique<X11WindowSystem>();
    return m_ownWindows.get();
}

void ProgramPlayer::watchForNewWindow()
{
    ++m_windowWatchTicks;
    if (m_windowWatchTicks < WindowWatchFirstTick)
        return;
    // Watching stops after tick 50, or as soon as the program has ended.
    if (m_windowWatchTicks > WindowWatchLastTick || !m_runner->isRunning()) {
        m_windowWatch->stop();
        return;
    }
    const qint64 group = m_runner->processGroup();
    for (const WindowInfo& window : windows()->topLevelWindows()) {
        // A window that was there before the start, or that is not in the program's process group,
        // is passed over.
        if (m_windowsBefore.count(window.id) || !isOwnWindow(window, group))
            continue;
        QRect region;
        // The region comes from the given callback if there is one; otherwise a preview uses its
        // whole top-level frame, and a terminal uses the player's own area in screen coordinates.
        if (m_region)
            region = m_region();
        else if (m_role == PlayerRole::Preview)
            region = this->window()->frameGeometry();
        else
            region = QRect(mapToGlobal(QPoint(0, 0)), size());
        windows()->moveResize(window.id, region);
        windows()->makeTopmost(window.id);
        // Only the first matching window is placed; then watching stops.
        m_windowWatch->stop();
        emit windowConfined(window.id, region);
        return;
    }
}

void ProgramPlayer::endProgram()
{
    // Set first, so that a PlayNext coming from a finished signal or a retry returns at once.
    m_closed = true;
    m_retry->stop();
    m_timer2->stop();
    m_windowWatch->stop();
    // Both the destructor and closeEvent end here; the runner ends the running program.
    m_runner->end();
}

void ProgramPlayer::closeEvent(QCloseEvent* event)
{
    endProgram();
    QWidget::closeEvent(event);
}

} // namespace quorvel
