#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <optional>

namespace quorvel {
class WindowSystem;
}

namespace quorvel::test {

// The running processes of `program` (matched by their executable).
QList<qint64> processesOf(const QString& program);
// The running player processes of the terminal folder `folder`: "browser"
// and "browser-full", which "browser" becomes for most play modes.
QList<qint64> playerProcesses(const QString& folder);

// Where the player window "sgPlayer<number>" lies, if it is open.
std::optional<QRect> playerGeometry(WindowSystem& windows, int number);

// A terminal's folder as an install lays it out: the real agent and player
// side by side, "Repositories/", and a "tarrow.ini" that serves 127.0.0.1 on
// a free port and whose power and clock commands do nothing. The agent and
// every player it left are ended when the folder goes.
class TerminalFolder {
public:
    explicit TerminalFolder(QString folder);
    ~TerminalFolder();
    TerminalFolder(const TerminalFolder&) = delete;
    TerminalFolder& operator=(const TerminalFolder&) = delete;

    // Copies the programs and writes the settings, `extraSettings` (whole
    // sections) after the others. False, with the reason, when it could not.
    bool install(const QString& agentProgram, const QString& playerProgram,
                 const QString& extraSettings = {}, QString* error = nullptr);

    QString path(const QString& name) const { return m_folder + name; }
    quint16 port() const { return m_port; }

    // Starts the agent in `environment` and waits until it takes
    // connections. False when it did not start or never listened. With
    // `listening` false ("[Server] Listen=0") it only waits for the start.
    bool startAgent(const QProcessEnvironment& environment, bool listening = true);
    // The agent's process id while it runs; 0 otherwise.
    qint64 agentPid() const { return m_agent.processId(); }
    // The lines of the agent's reply to `line`, on a connection of its own:
    // the first, or up to "." for a reply of many.
    QList<QByteArray> ask(const QByteArray& line, bool many = false) const;
    // Kills the agent as a crash would end it, leaving its players be.
    void killAgent();
    // Ends the agent, then every player still running.
    void stop();

private:
    QString m_folder; // ends in "/"
    quint16 m_port = 0;
    QProcess m_agent;
};

} // namespace quorvel::test
