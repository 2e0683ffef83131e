#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTcpServer>

// A Flash clip of `frames` empty frames on a plain background: the SWF
// header, SetBackgroundColor, one ShowFrame a frame, End.
QByteArray minimalSwf(QColor background, int framesPerSecond, int frames);

bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false);

// A two-page presentation in LibreOffice's flat XML, the first page red
// with "One", the second blue with "Two".
QByteArray twoPageFlatPresentation();

// The whole screen of the test's X server.
QImage grabScreen();
void saveShot(const QImage& image, const QString& name);

// Serves one HTML page to every GET on 127.0.0.1, and counts the requests
// (the browser's own favicon requests apart).
class TestWebServer : public QTcpServer
{
public:
    explicit TestWebServer(QByteArray page);
    QString url(const QString& path = QStringLiteral("/")) const;
    int requests() const { return m_requests; }
    QByteArray lastPath() const { return m_lastPath; }

private:
    QByteArray m_page;
    int m_requests = 0;
    QByteArray m_lastPath;
};

// A two-page ".ppt" made once per test run by LibreOffice from
// twoPageFlatPresentation(); empty, with the reason, when it cannot be made.
QString twoPagePresentation(QString* error);
