#pragma once

#include "tests/agent/qtprinters.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Tiny media files made by ffmpeg when the tests start, in a folder of their
// own: one-second clips of one colour, a picture, a clip that is not one, a
// text file.
class MediaFiles {
public:
    static MediaFiles& instance()
    {
        static MediaFiles files;
        return files;
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A clip of one colour, `seconds` long, 25 frames a second.
    bool makeClip(const QString& name, const QString& colour, double seconds,
                  const QString& size = QStringLiteral("160x120"))
    {
        return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=%1:s=%2:r=25:d=%3").arg(colour, size).arg(seconds),
                       QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                       QStringLiteral("2"), path(name)});
    }
    bool makePicture(const QString& name, const QString& colour)
    {
        return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=%1:s=64x48").arg(colour), QStringLiteral("-frames:v"),
                       QStringLiteral("1"), path(name)});
    }
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private:
    MediaFiles()
    {
        m_ok = m_dir.isValid() && makeClip(QStringLiteral("red.avi"), QStringLiteral("red"), 1) &&
               makeClip(QStringLiteral("blue.avi"), QStringLiteral("blue"), 1) &&
               makeClip(QStringLiteral("long.avi"), QStringLiteral("red"), 12) &&
               makePicture(QStringLiteral("green.jpg"), QStringLiteral("green"));
        // A file named like a clip that holds no media at all.
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919) % 251));
        m_ok = m_ok && writeFile(path(QStringLiteral("corrupt.avi")), junk) &&
               writeFile(path(QStringLiteral("b.txt")), "not a picture\n");
    }

    bool ffmpeg(QStringList arguments)
    {
        arguments.prepend(QStringLiteral("-y"));
        arguments.prepend(QStringLiteral("error"));
        arguments.prepend(QStringLiteral("-v"));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("ffmpeg"), arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            m_error = QStringLiteral("ffmpeg %1: %2")
                          .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
};

// What the screen shows at (x, y), as the tests tell colours apart.
enum class Shade { Black, Red, Green, Blue, Other };
Shade shadeAt(int x, int y);
const char* shadeName(Shade shade);
// Saves the whole screen as `name` in $QUORVEL_SCREENSHOT_DIR when it is set.
void saveScreenshot(const QString& name);
