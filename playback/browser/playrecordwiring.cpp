/*
 * Connects the text and clock players to a play recorder. For a text player, each page opens a
 * record when it starts and closes it when it ends. A clock opens one record at once, named after
 * its first source, trimmed, or after the clock play mode when that source is empty.
 */
#include "playback/browser/playrecordwiring.h"

#include "model/sourceitem.h"
#include "playback/clockplayer.h"
#include "playback/playrecorder.h"
#include "playback/textplayer.h"

namespace quorvel::playback {

bool recordLeanPlaying(Player& player, const WINDOW_REC& rec, PlayRecorder& recorder)
{
    if (auto* text = findPlayer<TextPlayer>(player)) {
        QObject::connect(text, &TextPlayer::pageStarted, text,
                         [&recorder](const QString& source) { recorder.begin(source, source); });
        QObject::connect(text, &TextPlayer::pageEnded, text, [&recorder] { recorder.played(); });
        return true;
    }
    if (findPlayer<ClockPlayer>(player)) {
        // A clock has no entries: its record runs from its start to its
        // window's close.
        const QString source = rec.Sources.value(0).trimmed();
        recorder.begin(source, source.isEmpty() ? playModeRecordName(pmClock) : source);
        return true;
    }
    return false;
}

} // namespace quorvel::playback
