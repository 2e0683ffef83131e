/*
 * Checks and orders Debian version strings. valid() peels an epoch up to the first colon and a
 * revision after the last hyphen, then checks that the upstream part starts with a digit and uses
 * only the allowed characters. compare() splits both versions the same way with split() and
 * compares the epochs as integers. It then compares upstream and revision with compareParts, which
 * alternates between runs of non-digits, ordered by order(), and runs of digits, compared by
 * numeric value.
 */
#include "core/debianversion.h"

#include <QString>
#include <functional>

namespace quorvel::debianversion
{
namespace
{

constexpr qsizetype MaxVersionChars = 100;

bool allOf(QStringView text, const std::function<bool(QChar)>& allowed)
{
    for (const QChar c : text)
        if (!allowed(c))
            return false;
    return true;
}

bool isAsciiAlnum(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// dpkg's order of one character of a non-digit part: "~" before the end,
// the end before letters, letters before the rest.
int order(QChar c)
{
    // A digit scores 0, the same as the end of the text, so a non-digit on one side facing a digit
    // on the other compares as it would against the end. Letters keep their codes, and adding 256
    // lifts every other character above all letters.
    if (c.isDigit())
        return 0;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return c.unicode();
    if (c == u'~')
        return -1;
    return c.unicode() + 256;
}

int compareParts(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    // Each pass takes one non-digit run and then one digit run from both sides. For example, with
    // "1.10" against "1.9", "1" equals "1" and "." equals ".". Then "10" meets "9": the first
    // digits give -8, but a still has a digit left, so the result is 1.
    while (i < a.size() || j < b.size()) {
        int firstDifference = 0;
        while ((i < a.size() && !a[i].isDigit()) || (j < b.size() && !b[j].isDigit())) {
            const int ac = i < a.size() ? order(a[i]) : 0;
            const int bc = j < b.size() ? order(b[j]) : 0;
            if (ac != bc)
                return ac - bc;
            ++i;
            ++j;
        }
        // Leading zeros are skipped, so "007" and "7" compare equal.
        while (i < a.size() && a[i] == u'0')
            ++i;
        while (j < b.size() && b[j] == u'0')
            ++j;
        while (i < a.size() && a[i].isDigit() && j < b.size() && b[j].isDigit()) {
            if (!firstDifference)
                firstDifference = a[i].unicode() - b[j].unicode();
            ++i;
            ++j;
        }
        // Once the shared digits are used up, the side with more digits is the larger number,
        // whatever its first digit was.
        if (i < a.size() && a[i].isDigit())
            return 1;
        if (j < b.size() && b[j].isDigit())
            return -1;
        if (firstDifference)
            return firstDifference;
    }
    return 0;
}

struct Parts {
    qint64 epoch = 0;
    QStringView upstream;
    QStringView revision;
};

Parts split(QStringView version)
{
    Parts parts;
    const qsizetype colon = version.indexOf(u':');
    if (colon >= 0) {
        // compare() does not call valid(), so an epoch that does not parse counts as 0.
        parts.epoch = version.first(colon).toString().toLongLong();
        version = version.sliced(colon + 1);
    }
    // The last hyphen is used, so the upstream part may itself hold hyphens.
    const qsizetype hyphen = version.lastIndexOf(u'-');
    parts.upstream = hyphen >= 0 ? version.first(hyphen) : version;
    parts.revision = hyphen >= 0 ? version.sliced(hyphen + 1) : QStringView();
    return parts;
}

} // namespace

bool valid(QStringView text)
{
    if (text.isEmpty() || text.size() > MaxVersionChars)
        return false;
    QStringView rest = text;
    const qsizetype colon = rest.indexOf(u':');
    // These two flags are what later allow ':' and '-' inside the upstream part.
    const bool epoch = colon >= 0;
    if (epoch) {
        const QStringView digits = rest.first(colon);
        if (digits.isEmpty() || !allOf(digits, [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return false;
        rest = rest.sliced(colon + 1);
    }
    const qsizetype hyphen = rest.lastIndexOf(u'-');
    const bool revision = hyphen >= 0;
    QStringView upstream = rest;
    if (revision) {
        const QStringView debian = rest.sliced(hyphen + 1);
        if (debian.isEmpty() || !allOf(debian, [](QChar c) {
                return isAsciiAlnum(c) || c == u'.' || c == u'+' || c == u'~';
            }))
            return false;
        upstream = rest.first(hyphen);
    }
    if (upstream.isEmpty() || !(upstream.front() >= u'0' && upstream.front() <= u'9'))
        return false;
    return allOf(upstream, [epoch, revision](QChar c) {
        return isAsciiAlnum(c) || c == u'.' || c == u'+' || c == u'~' || (epoch && c == u':') ||
               (revision && c == u'-');
    });
}

int compare(QStringView a, QStringView b)
{
    const Parts pa = split(a);
    const Parts pb = split(b);
    if (pa.epoch != pb.epoch)
        return pa.epoch < pb.epoch ? -1 : 1;
    if (const int upstream = compareParts(pa.upstream, pb.upstream))
        return upstream;
    return compareParts(pa.revision, pb.revision);
}

} // namespace quorvel::debianversion
