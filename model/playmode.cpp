/*
 * Names the play modes. Each mode has one source string that serves both as the untranslated name
 * stored in records and as the key for the translated display name. playModeFromValue turns a
 * stored integer back into a mode after a range check.
 */
#include "model/playmode.h"

#include <QCoreApplication>

namespace quorvel {

namespace
{

const char* sourceName(PlayMode mode)
{
    switch (mode) {
    case pmText:
        // QT_TRANSLATE_NOOP only marks the literal for extraction and returns it unchanged; its
        // context must match the one that playModeDisplayName passes to translate.
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "字幕模式");
    case pmCustom:
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "自定义模式");
    case pmVideo:
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "视频模式");
    case pmClock:
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "时钟模式");
    case pmFlash:
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "Flash模式");
    case pmHtml:
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "HTML模式");
    case pmPpt:
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "PPT模式");
    case pmUniversal:
        return QT_TRANSLATE_NOOP("quorvel::PlayMode", "万能模式");
    }
    // A value outside the listed modes gets an empty name.
    return "";
}

} // namespace

QString playModeDisplayName(PlayMode mode)
{
    return QCoreApplication::translate("quorvel::PlayMode", sourceName(mode));
}

QString playModeRecordName(PlayMode mode)
{
    return QString::fromUtf8(sourceName(mode));
}

QStringList playModeDisplayNames()
{
    QStringList names;
    // The list is built in value order from 0, so a name's index in the list equals its mode's
    // value.
    for (int value = 0; value < PlayModeCount; ++value)
        names.append(playModeDisplayName(static_cast<PlayMode>(value)));
    return names;
}

std::optional<PlayMode> playModeFromValue(int value)
{
    // Rejects, for example, -1 and PlayModeCount itself.
    if (value < 0 || value >= PlayModeCount)
        return std::nullopt;
    return static_cast<PlayMode>(value);
}

} // namespace quorvel
