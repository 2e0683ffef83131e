#pragma once

#include "tests/media/mediafiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A terminal folder of the installed layout with the real vidrunner.EXE in
// Terminal/Xlators and a tarrow.ini that keeps pictures one second.
class ViewerFolder {
public:
    ViewerFolder()
    {
        const QString terminal = m_root.filePath(QStringLiteral("Terminal"));
        m_ok = QDir().mkpath(terminal + QStringLiteral("/Xlators")) &&
               QFile::copy(QStringLiteral(QUORVEL_VIDRUNNER), vidrunner()) &&
               MediaFiles::writeFile(terminal + QStringLiteral("/tarrow.ini"),
                                     "[Player]\r\nPictureSeconds=1\r\n");
    }
    bool ok() const { return m_ok; }
    QString xlators() const { return m_root.filePath(QStringLiteral("Terminal/Xlators")); }
    QString vidrunner() const { return xlators() + QStringLiteral("/vidrunner.EXE"); }

private:
    QTemporaryDir m_root;
    bool m_ok = false;
};
