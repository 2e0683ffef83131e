#pragma once

#include <QList>
#include <QtGlobal>

namespace quorvel
{

// Where a slide show played in step stands: the page shown and how long
// until the next one. `untilNextMs` is negative when no page follows (a
// show without Loop past its end: the last page stays).
struct SlidePosition {
    int page = 0;
    qint64 untilNextMs = -1;
    bool operator==(const SlidePosition&) const = default;
};

// The page `sinceStartMs` after the agreed start of a show whose pages last
// `pageMs` each (every one more than 0): the page whose span holds the time
// since the start, taken modulo the whole show when it loops. Before the
// start the first page shows, until the start plus its own time. Nothing
// is summed from turn to turn, so a show that runs for days turns its
// pages exactly when the clock says.
SlidePosition slidePositionAt(qint64 sinceStartMs, const QList<qint64>& pageMs, bool loop);

} // namespace quorvel
