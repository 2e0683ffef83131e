/*
 * Reads the player's settings from the terminal's settings file, falling back to fixed defaults
 * when the file, the key or a usable value is missing, and picks libmpv's video and sound outputs
 * from the environment.
 */
#include "playback/media/playersettings.h"

#include "core/profilefile.h"

#include <QFileInfo>

namespace quorvel::playback {

int readPictureSeconds(const QString& settingsFile)
{
    if (!QFileInfo::exists(settingsFile))
        return DefaultPictureSeconds;
    const ProfileFile ini(settingsFile);
    const int seconds = ini.readInteger(u"Player", u"PictureSeconds", DefaultPictureSeconds);
    if (seconds < 1)
        return DefaultPictureSeconds;
    // Capped at one day: 90000 gives 86400.
    return std::min(seconds, 24 * 60 * 60);
}

QString readHardwareDecoding(const QString& settingsFile)
{
    if (!QFileInfo::exists(settingsFile))
        return QStringLiteral("no");
    // Trimmed first, so a value of only spaces also gives "no".
    const QString mode = ProfileFile(settingsFile).readString(u"Player", u"HwDec").trimmed();
    return mode.isEmpty() ? QStringLiteral("no") : mode;
}

MediaOutputs MediaOutputs::fromEnvironment()
{
    MediaOutputs outputs;
    outputs.videoOutput = qEnvironmentVariable("QUORVEL_MPV_VO");
    // An empty or unset QUORVEL_MPV_VO gives WindowVideoOutputs; an empty QUORVEL_MPV_AO stays
    // empty and leaves the choice to libmpv.
    if (outputs.videoOutput.isEmpty())
        outputs.videoOutput = QString::fromLatin1(WindowVideoOutputs);
    outputs.audioOutput = qEnvironmentVariable("QUORVEL_MPV_AO");
    return outputs;
}

} // namespace quorvel::playback
