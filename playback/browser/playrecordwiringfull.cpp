/*
 * Connects a player of any play mode to a play recorder. recordPlaying first tries the text and
 * clock wiring, then looks for a media, Flash, slide show, program or web page player in that
 * order and connects the signals of the first one it finds. The list players share recordWalk for
 * skipped entries and the end of the walk. Each connection uses the player as its context and
 * captures the recorder by reference, so it goes away with the player, but the recorder must
 * outlive the player.
 */
#include "playback/browser/playrecordwiring.h"

#include "model/sourceitem.h"
#include "playback/media/terminalmediaplayer.h"
#include "playback/playrecorder.h"
#include "playback/web/flashplayer.h"
#include "playback/web/programplayer.h"
#include "playback/web/slideshowplayer.h"
#include "playback/web/webpageplayer.h"

namespace quorvel::playback {
namespace {

// The players of lists (media, Flash, slide shows, programs) report alike:
// an entry starts, is passed over, or the walk ends after the last one.
template <typename P> void recordWalk(P* player, PlayRecorder& recorder)
{
    QObject::connect(player, &P::entrySkipped, player,
                     [&recorder](const QString& entry, const QString& reason) {
                         recorder.skipped(entry, reason);
                     });
    QObject::connect(player, &P::walkEnded, player, [&recorder] { recorder.played(); });
}

} // namespace

void recordPlaying(Player& player, const WINDOW_REC& rec, PlayRecorder& recorder)
{
    if (recordLeanPlaying(player, rec, recorder))
        return;
    // This order decides which player is recorded when one player holds several kinds; only the
    // first one found is wired.
    if (auto* media = findPlayer<TerminalMediaPlayer>(player)) {
        QObject::connect(media, &TerminalMediaPlayer::entryStarted, media,
                         [&recorder](const QString& entry) { recorder.begin(entry); });
        // A clip that showed its pictures played, with or without its sound.
        QObject::connect(media, &TerminalMediaPlayer::entryPlayed, media,
                         [&recorder](const QString& entry, const QString& note) {
                             // Closes the record with the entry's name and the note the player
                             // gives.
                             recorder.played(entry, note);
                         });
        // Said once, when the play begins.
        QObject::connect(media, &TerminalMediaPlayer::unsynchronised, media,
                         [&recorder](const QString& entry, const QString& reason) {
                             recorder.journal(FaultRecord::Unsynchronised, entry, reason);
                         });
        recordWalk(media, recorder);
        return;
    }
    if (auto* flash = findPlayer<FlashPlayer>(player)) {
        QObject::connect(flash, &FlashPlayer::entryStarted, flash,
                         [&recorder](const QString& entry) { recorder.begin(entry); });
        recordWalk(flash, recorder);
        return;
    }
    if (auto* slides = findPlayer<SlideShowPlayer>(player)) {
        QObject::connect(slides, &SlideShowPlayer::entryStarted, slides,
                         [&recorder](const QString& entry) { recorder.begin(entry); });
        QObject::connect(slides, &SlideShowPlayer::unsynchronised, slides,
                         [&recorder](const QString& entry, const QString& reason) {
                             recorder.journal(FaultRecord::Unsynchronised, entry, reason);
                         });
        recordWalk(slides, recorder);
        return;
    }
    if (auto* programs = findPlayer<ProgramPlayer>(player)) {
        // The qint64 argument of entryStarted is not recorded.
        QObject::connect(programs, &ProgramPlayer::entryStarted, programs,
                         [&recorder](const QString& entry, qint64) { recorder.begin(entry); });
        recordWalk(programs, recorder);
        return;
    }
    if (auto* page = findPlayer<WebPagePlayer>(player)) {
        // The body of the first source, or empty when there is none. It is captured by value, so
        // the lambda does not depend on rec staying alive.
        const QString address = rec.Sources.isEmpty() ? QString() : sourceBody(rec.Sources.first());
        QObject::connect(page, &WebPagePlayer::pageLoaded, page, [&recorder, address](bool ok) {
            // A failed load records the address as skipped. A successful load opens a record only
            // when none is open, so a later pageLoaded(true) while one is open adds nothing.
            if (!ok)
                recorder.skipped(address, QStringLiteral("the page did not load"));
            else if (!recorder.isOpen())
                recorder.begin(address);
        });
    }
}

} // namespace quorvel::playback
