#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quorvel::playback
{

// Plays, in the terminal player's window, the universal entries that libmpv
// does not play itself (Flash clips, slide shows). The web library has the
// one in use (quorvel::ForeignEntries); the media library only needs this.
class ForeignEntryPlayer
{
public:
    virtual ~ForeignEntryPlayer() = default;
    // The widget the entries show in. The terminal player lays it over its
    // whole area while such an entry plays and drops this object before its
    // own children, so the widget may be deleted by either.
    virtual QWidget* widget() = 0;
    // Plays `entry` and calls `done` once, when it has ended; false when it
    // could not be played at all.
    virtual void play(const QString& entry, std::function<void(bool played)> done) = 0;
    // Stops what plays; `done` is not called for it any more.
    virtual void stop() = 0;
    // Why the last entry could not be played, in a few words; empty when
    // there is nothing to say.
    virtual QString lastError() const { return {}; }
};

} // namespace quorvel::playback
