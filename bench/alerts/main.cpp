// The console's alerts under terminals that flap: every terminal goes off
// line and comes back every other pass, and its free disk space wavers
// about the limit. Each pass is handed to the alerts as the monitor hands
// it (on the window thread, with the alert window open); the bench prints
// the time of the first and the slowest pass, the alerts listed at the end
// and the process's peak memory.
//
//   alerts_bench [--terminals N] [--passes P]

#include "console/terminals/alertcenter.h"
#include "console/terminals/talertsform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace
{

using namespace quorvel;

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int terminals = 1000;
    int passes = 400;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--terminals")
            terminals = args[i + 1].toInt();
        else if (args[i] == u"--passes")
            passes = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("quorvel.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Alerts]\r\nOfflineMinutes=0\r\n") < 0)
        return 1;
    ini.close();
    AlertCenter center(ini.fileName());
    center.setPoster([](const AlertMail&) {});
    center.setNotifier([](const QString&, const QString&) {});
    TAlertsForm window(center);
    window.show();

    const QDateTime start = QDateTime::currentDateTime();
    qint64 first = 0;
    qint64 slowest = 0;
    for (int n = 0; n < passes; ++n) {
        const QDateTime now = start.addSecs(qint64(n) * 30);
        QList<TerminalObservation> pass;
        pass.reserve(terminals);
        for (int t = 0; t < terminals; ++t) {
            TerminalObservation seen;
            seen.key = quint64(t + 1);
            seen.terminal = QStringLiteral("T%1").arg(t);
            seen.address =
                QStringLiteral("10.%1.%2.%3").arg(t >> 16).arg((t >> 8) & 255).arg(t & 255);
            seen.online = n % 2 == 0;
            if (seen.online) {
                wire::TerminalHealth health;
                health.time = now;
                health.totalBytes = 1000;
                health.freeBytes = n % 4 == 0 ? 49 : 51; // 4.9 % and 5.1 %
                health.restartsLastHour = 0;
                seen.health = health;
                seen.healthReceived = now;
                seen.healthAsked = true;
            }
            pass.append(seen);
        }
        QElapsedTimer timer;
        timer.start();
        center.takePass(pass, now);
        QApplication::processEvents();
        const qint64 ms = timer.elapsed();
        if (n == 0)
            first = ms;
        slowest = qMax(slowest, ms);
    }
    std::printf("%d terminals, %d passes: first pass %lld ms, slowest %lld ms, "
                "%lld alerts listed (%d rows in the window), peak memory %lld MiB\n",
                terminals, passes, static_cast<long long>(first), static_cast<long long>(slowest),
                static_cast<long long>(center.engine().alertCount()),
                window.listView()->topLevelItemCount(), peakKiB() / 1024);
    // The alert list kept beside the settings: bounded however many passes.
    const QFileInfo kept(dir.filePath(QString::fromLatin1(AlertListFile::FileName)));
    std::printf("alert list file: %lld KiB\n", static_cast<long long>(kept.size() / 1024));
    return 0;
}
