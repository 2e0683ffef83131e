#pragma once

#include "broker/brokersettings.h"

#include "agent/contentfetcher.h"
#include "agent/serverlimits.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// The agent's settings, read once at start from "tarrow.ini" beside the
// program and never written. Paths always end in "/".
struct AgentSettings {
    static constexpr quint16 DefaultPort = 5004;
    static constexpr int DefaultStopTimeoutSeconds = 30;
    static constexpr int DefaultPlayLogDays = 90;
    static constexpr int DefaultFaultLogDays = 90;
    static constexpr double DefaultLowDiskPercent = 5.0;

    // [Repositories] path: default <programDir>/Repositories/. A relative
    // value is taken from the program's folder; every "\" counts as "/".
    QString RepositoryPath;
    // [Repositories] shared: the folder that "Z:\" paths from the console are
    // looked up in. Empty: there is no such drive, and "Z:\" paths find nothing.
    QString sharedPath;
    // [Server] Port and Bind. An empty bind address means all addresses.
    quint16 port = DefaultPort;
    QString bindAddress;
    // [Server] Listen=0: no TCP port at all (a terminal reached only
    // through the broker).
    bool listen = true;
    // [Broker]: the broker the agent dials out to; not used when its Url
    // is empty. The terminal id defaults to the host name.
    BrokerSettings broker;
    // [Server] IdleSeconds, MaxConnections, Allow. A number below 1 gives
    // its default; an "Allow" that cannot be read lets no host in (and says
    // why in `problems`), never every host.
    ServerLimits serverLimits;
    // [System] Shutdown, Reboot: command lines, run detached.
    QString shutdownCommand = QStringLiteral("systemctl poweroff");
    QString rebootCommand = QStringLiteral("systemctl reboot");
    // [System] SetClock: when not empty, this command is run with the new
    // local time as one argument "YYYY-MM-DD hh:mm:ss" instead of asking
    // systemd-timedated over D-Bus.
    QString setClockCommand;
    // [System] StopTimeout: seconds to keep asking players to close.
    int stopTimeoutSeconds = DefaultStopTimeoutSeconds;

    // [Player] PlayLogDays: day files of the play record older than this
    // many days are removed. A value below 1 gives the default.
    int playLogDays = DefaultPlayLogDays;
    // [Player] FaultLogDays: the same for the fault journal.
    int faultLogDays = DefaultFaultLogDays;
    // [Player] LowDiskPercent: free space of the repository's volume, in
    // percent of its size (decimals allowed), under which the fault
    // journal notes it; 0 notes nothing. A value that is no number from 0
    // to 100 gives the default.
    double lowDiskPercent = DefaultLowDiskPercent;
    // [Player] AboveConsole: 1 (default) keeps the play windows above every
    // other window; 0 lets other programs' windows (the console on a PC
    // that is both) come in front of them.
    bool playersAboveOthers = true;

    // [Screen] Power: how the display is put to sleep when the screen goes
    // off: "dpms" (the X server's DPMS, the default), "cec" (HDMI-CEC with
    // cec-ctl, for TVs), "ddc" (DDC/CI with ddcutil, for monitors) or
    // "black" (a black window only). [Screen] Device: the CEC adapter
    // ("/dev/cec0") or ddcutil's display number; empty for the first.
    QString screenPower = QStringLiteral("dpms");
    QString screenDevice;

    // [Metrics] TextfileDir: the folder of node_exporter's textfile
    // collector (Debian's prometheus-node-exporter reads
    // DebianMetricsFolder), where the agent keeps its metrics file. Empty
    // or missing: no metrics. A folder named that is missing or cannot be
    // written is said in the fault journal, and the agent goes on.
    static constexpr char DebianMetricsFolder[] = "/var/lib/prometheus/node-exporter/";
    QString metricsFolder;

    // [Content] Url, CaFile, AccountFile, MaxRate, AllowPlain, Retries and
    // [Network] TotalReplyTimeout: the content store the terminal
    // downloads from (see ContentSettings). A Url that cannot be used is
    // said in `problems`; the agent then refuses every fetch list.
    ContentSettings content;

    // Values refused at load, one line each, for the agent to print on
    // stderr at start.
    QStringList problems;

    // Whether any host that reaches the port may command the terminal: the
    // server listens beyond loopback and [Server] Allow names no console.
    bool servesEveryHost() const;

    // The settings file's path for a program folder.
    static QString fileFor(const QString& programDir);
    // A missing file or missing keys give the defaults; a port that is not a
    // number from 1 to 65535 gives the default port.
    static AgentSettings load(const QString& programDir);
};

} // namespace quorvel
