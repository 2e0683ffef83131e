#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// A virtual X server of the test's own, on a display number that was free,
// with a window manager (openbox) when a test asks for one. Ends both when
// it goes.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // `options` go to Xvfb as they are (for example "-maxclients", "64").
    bool start(QString* error, const QString& screen = QStringLiteral("1024x768x24"),
               const QStringList& options = {});
    QByteArray display() const { return m_display; }

    // Starts openbox and waits until it manages the screen.
    bool startWindowManager(QString* error);
    void stopWindowManager();

    // The colour on the screen at (x, y), as 0xRRGGBB; -1 when it cannot be
    // read. The server's screens are 24-bit true colour.
    qint64 pixel(int x, int y) const;

    // The environment for a program that is to show its windows here.
    QProcessEnvironment environment() const;

private:
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QByteArray m_display;
};
