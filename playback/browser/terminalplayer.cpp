#include "playback/browser/terminalplayer.h"

#include "agent/agentsettings.h"
#include "core/profilefile.h"
#include "core/uilanguage.h"
#include "model/cjkfonts.h"
#include "model/converterror.h"
#include "model/templatelayout.h"
#include "platform/windows/ownwindowstate.h"
#include "playback/playrecorder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::playback {
namespace {

// How long a terminal waits before it looks again for files of a window
// whose sources gave nothing to play.
constexpr int EmptyPassRetryMs = 5000;

bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != u'.' && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(u'\\');
}

// SIGTERM and SIGINT end the program as a close request does. The handler
// only writes a byte; the window's thread reads it.
int signalSocket[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> quitOnTerminationSignal()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalSocket[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalSocket[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}

} // namespace

void printPlayerError(const QString& text)
{
    std::fprintf(stderr, "browser: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

std::optional<PlayRequest> parsePlayRequest(const QStringList& arguments, QString* error)
{
    if (arguments.size() != 4) {
        *error = QStringLiteral("usage: browser MODE NUMBER TEMPLATE");
        return std::nullopt;
    }
    bool ok = false;
    const int mode = arguments[1].toInt(&ok);
    const auto playMode = ok ? playModeFromValue(mode) : std::nullopt;
    if (!playMode) {
        *error = QStringLiteral("\"%1\" is no play mode (0 to 7)").arg(arguments[1]);
        return std::nullopt;
    }
    const int number = arguments[2].toInt(&ok);
    if (!ok || number < 1) {
        *error = QStringLiteral("\"%1\" is no window number").arg(arguments[2]);
        return std::nullopt;
    }
    if (!isBareFileName(arguments[3]) && !QDir::isAbsolutePath(arguments[3])) {
        *error = QStringLiteral("\"%1\" is no file name of the repository folder").arg(arguments[3]);
        return std::nullopt;
    }
    return PlayRequest{*playMode, number, arguments[3]};
}

std::optional<WINDOW_REC> readPlayWindow(const QString& templatePath, int windowNumber,
                                         QString* error)
{
    if (!QFileInfo(templatePath).isFile()) {
        *error = QStringLiteral("no template \"%1\"").arg(templatePath);
        return std::nullopt;
    }
    const ProfileFile ini(templatePath);
    if (!ini.loadError().isEmpty()) {
        *error = QStringLiteral("cannot read \"%1\": %2").arg(templatePath, ini.loadError());
        return std::nullopt;
    }
    WINDOW_REC rec;
    if (ini.sectionExists(windowSectionName(windowNumber))) {
        try {
            ReadWindowSection(rec, ini, windowNumber);
        } catch (const ConvertError& e) {
            *error = QStringLiteral("window %1 of \"%2\": %3")
                         .arg(windowNumber)
                         .arg(templatePath, e.message());
            return std::nullopt;
        }
        return rec;
    }
    // Never set in the designer: a text window with nothing to play, black,
    // where its panel lies.
    QString layoutError;
    if (const auto layout = ReadTemplateLayout(ini, &layoutError)) {
        for (const PanelLayout& panel : layout->panels)
            if (panel.showId == windowNumber)
                rec.Rect = panelScreenRect(*layout, panel.number);
    }
    return rec;
}

QString TerminalPlayerWindow::titleFor(int windowNumber)
{
    return QStringLiteral("sgPlayer%1").arg(windowNumber);
}

TerminalPlayerWindow::TerminalPlayerWindow(int windowNumber, const WINDOW_REC& rec,
                                           std::unique_ptr<Player> player, bool aboveOthers)
    // The window takes the focus when it appears: some window managers keep a
    // focused window that covers the whole screen (the agent's) above all
    // others, even above windows that ask to stay on top. The agent's window
    // stays below everything, so a player that does not ask to stay on top
    // is still in front of it.
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint |
                           (aboveOthers ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()))
{
    setObjectName(QStringLiteral("sgPlayer"));
    setWindowTitle(titleFor(windowNumber));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setCursor(Qt::BlankCursor);

    m_player = player.release();
    if (m_player) {
        m_player->setParent(this);
        m_player->setCursor(Qt::BlankCursor);
    }
    setGeometry(rec.Rect.Left, rec.Rect.Top, std::max(1, rec.Rect.width()),
                std::max(1, rec.Rect.height()));
    keepOwnWindowOutOfTaskbar(this);
}

void TerminalPlayerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_player)
        m_player->setGeometry(rect());
}

std::optional<TerminalPlay> prepareTerminalPlay(const QString& programDir,
                                                const QStringList& arguments, QString* error)
{
    const auto request = parsePlayRequest(arguments, error);
    if (!request)
        return std::nullopt;
    const AgentSettings settings = AgentSettings::load(programDir);
    // A full path comes only from the console's overall preview, on the
    // operator's own PC: that template is the operator's, its sources are
    // the operator's own files and the rest of its folder (the console's
    // repository). A bare name is a template the terminal was sent.
    const bool operatorsTemplate = QDir::isAbsolutePath(request->templateName);
    const QString templatePath = operatorsTemplate
                                     ? QDir::cleanPath(request->templateName)
                                     : settings.RepositoryPath + request->templateName;
    auto window = readPlayWindow(templatePath, request->windowNumber, error);
    if (!window)
        return std::nullopt;

    TerminalPlay play{*request, std::move(*window), {}, {}, 0, {}, 0, true, {}};
    play.context.files = operatorsTemplate
                             ? SourceFiles(QFileInfo(templatePath).absolutePath() + u'/',
                                           settings.sharedPath, SourceFiles::Scope::AnyPath)
                             : SourceFiles(settings.RepositoryPath, settings.sharedPath,
                                           SourceFiles::Scope::RepositoryOnly);
    play.aboveOthers = settings.playersAboveOthers;
    play.language =
        ProfileFile(AgentSettings::fileFor(programDir)).readString(u"Player", u"Language");
    play.context.emptyPassRetryMs = EmptyPassRetryMs;
    play.context.countdownFollowsDay = true;
    // The agreed start of a play in step, from the agent.
    bool startRead = false;
    const qint64 syncStart = qEnvironmentVariable("QUORVEL_SYNC_START").toLongLong(&startRead);
    if (startRead && syncStart > 0)
        play.context.syncStartMs = syncStart;
    // The operator's own preview is no play on a terminal: it keeps no record.
    if (!operatorsTemplate) {
        play.playLogPath = PlayLogFolder::besideRepository(settings.RepositoryPath).path();
        play.playLogDays = settings.playLogDays;
        play.faultLogPath = FaultLogFolder::besideRepository(settings.RepositoryPath).path();
        play.faultLogDays = settings.faultLogDays;
    }
    return play;
}

std::optional<TerminalPlay> prepareOwnTerminalPlay(int argc, char* argv[], QString* programDir)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    *programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QString error;
    auto play = prepareTerminalPlay(*programDir, arguments, &error);
    if (!play)
        printPlayerError(error);
    return play;
}

void installPlayerLanguage(const QString& programDir, const TerminalPlay& play)
{
    uilanguage::installForProgram(programDir, play.language, uilanguage::Chinese,
                                  uilanguage::Chinese);
}

int runTerminalPlayer(QApplication& application, TerminalPlay play,
                      std::unique_ptr<Player> player, RecordWiring recordPlaying)
{
    installCjkFontSubstitutions();
    const int number = play.request.windowNumber;
    QObject::connect(player.get(), &Player::failed, [number](const QString& message) {
        printPlayerError(QStringLiteral("window %1: %2").arg(number).arg(message));
    });
    player->LoadSettings(play.window);
    // Declared before the window, so it outlives the player it listens to.
    std::optional<PlayRecorder> recorder;
    if (!play.playLogPath.isEmpty()) {
        recorder.emplace(PlayLogFolder(play.playLogPath), play.request.templateName, number,
                         play.request.mode, play.playLogDays);
        if (!play.faultLogPath.isEmpty())
            recorder->setFaultJournal(FaultLogFolder(play.faultLogPath), play.faultLogDays);
        recordPlaying(*player, play.window, *recorder);
    }

    const auto signalNotifier = quitOnTerminationSignal();
    TerminalPlayerWindow window(number, play.window, std::move(player), play.aboveOthers);
    window.show();
    window.activateWindow();
    window.player()->start();
    const int status = application.exec();
    // The window is closed: what it showed last was cut off.
    if (recorder)
        recorder->stopped();
    return status;
}

} // namespace quorvel::playback
