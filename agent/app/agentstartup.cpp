#include "agent/app/agentstartup.h"

#include "agent/agentsettings.h"
#include "agent/app/tsgagentform.h"
#include "agent/app/tsplashform.h"
#include "core/playlogfolder.h"
#include "core/profilefile.h"
#include "core/uilanguage.h"
#include "platform/windows/ownwindowclass.h"
#include "platform/windows/x11windowsystem.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <optional>

namespace quorvel {

namespace {

// Over the whole screen, without asking the window manager for full-screen
// state: some managers keep a full-screen window above every other, and the
// players must stand in front of the agent.
void coverScreen(QWidget& window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->geometry());
}

// SIGTERM and SIGINT (the session ending, a service manager, Ctrl+C) close
// the window as the "exit" item does, so the players are asked to close
// and the server stops. The handler only writes the signal's number; the
// window's thread reads it.
int signalSocket[2] = {-1, -1};
// The signal that ended the agent, 0 when none did.
int endingSignal = 0;

void onTerminationSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> closeOnTerminationSignal(TsgAgentForm& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalSocket[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        if (::read(signalSocket[0], &byte, 1) == 1 && endingSignal == 0)
            endingSignal = byte;
        window.closeForSignal(endingSignal);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}

// Each connection served takes a descriptor: a soft limit below what
// "MaxConnections" asks for is raised towards it, within the hard limit.
void allowDescriptorsFor(int connections)
{
    constexpr rlim_t OwnDescriptors = 256; // settings, repository, X, players' pipes
    const rlim_t wanted = rlim_t(connections) + OwnDescriptors;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int runAgent(QApplication& application, const QString& programDir, const QStringList& arguments)
{
    std::optional<QString> previewTemplate;
    if (arguments.value(1) == QLatin1String("-d")) {
        if (arguments.size() < 3) {
            std::fprintf(stderr, "usage: tarrow [-d TEMPLATE]\n"
                                 "  -d TEMPLATE  show the template file TEMPLATE (a file name "
                                 "of the repository folder, or a full path) once, with a "
                                 "panel to end it\n");
            return 2;
        }
        previewTemplate = arguments.at(2);
    }

    // [Player] Language, or the locale, before the first window.
    uilanguage::installForProgram(
        programDir,
        ProfileFile(AgentSettings::fileFor(programDir)).readString(u"Player", u"Language"),
        uilanguage::Chinese, uilanguage::Chinese);

    std::unique_ptr<TSplashForm> splash;
    if (!previewTemplate) {
        splash = std::make_unique<TSplashForm>();
        coverScreen(*splash);
        splash->show();
        application.processEvents();
    }

    const AgentSettings settings = AgentSettings::load(programDir);
    for (const QString& problem : settings.problems)
        std::fprintf(stderr, "tarrow: %s: %s\n", qPrintable(AgentSettings::fileFor(programDir)),
                     qPrintable(problem));
    QDir().mkpath(settings.RepositoryPath);
    // The players prune too, whenever a day's file begins; this covers a
    // terminal that was off for a while.
    PlayLogFolder::besideRepository(settings.RepositoryPath)
        .prune(QDate::currentDate(), settings.playLogDays);
    if (!previewTemplate)
        allowDescriptorsFor(settings.serverLimits.maxConnections);

    X11WindowSystem windows;
    TsgAgentForm form(settings, programDir, previewTemplate, windows);
    coverScreen(form);
    // Found by this class by the preview's control panel (of this agent or
    // of another on the same display).
    setOwnWindowClass(&form, "tarrow", "TsgAgentForm");
    const auto signalNotifier = closeOnTerminationSignal(form);
    form.show();
    if (splash)
        splash->close();
    splash.reset();
    const int status = application.exec();
    // Ended by a signal, the agent says so the way a shell does (128 plus
    // the signal's number), so that only the operator's "exit" gives 0: the
    // kiosk session starts the agent again unless it was ended on purpose.
    return endingSignal != 0 && status == 0 ? 128 + endingSignal : status;
}

} // namespace quorvel
