/*
 * Turns the time since a show's agreed start into the page on screen and the wait until the next
 * turn, by stepping through the page times from the first.
 */
#include "playback/web/slideclock.h"

#include <numeric>

namespace quorvel
{

SlidePosition slidePositionAt(qint64 sinceStartMs, const QList<qint64>& pageMs, bool loop)
{
    if (pageMs.isEmpty())
        return {};
    if (sinceStartMs < 0)
        return {0, pageMs.first() - sinceStartMs};
    const qint64 total = std::accumulate(pageMs.begin(), pageMs.end(), qint64(0));
    qint64 into = sinceStartMs;
    // Example: pages of 3000 and 2000 ms, looping, 7000 ms in: 7000 % 5000 = 2000, which lies in
    // page 0, with 1000 ms left.
    if (loop)
        into %= total;
    else if (into >= total)
        return {int(pageMs.size()) - 1, -1};
    for (int page = 0; page < pageMs.size(); ++page) {
        if (into < pageMs[page])
            return {page, pageMs[page] - into};
        into -= pageMs[page];
    }
    return {int(pageMs.size()) - 1, -1}; // not reached: into < total
}

} // namespace quorvel
