#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <functional>

namespace quorvel
{

// One day file of a day-file record (the play record, the fault journal),
// read in the order its records began,
// with memory that does not grow with the file: a busy terminal's day file
// runs to tens of megabytes, and every connection that asks for the record
// reads its own.
//
// A day file holds its records in the order they ended, so a clip that began
// early and played long stands behind the ones that began after it. The
// file is read in passes: each pass holds the earliest records not yet given
// out, up to a fixed amount, and gives them out in order. A first pass notes,
// for each stretch of the file, the earliest begin from there to the end, so
// a pass stops reading as soon as nothing further on can come before what it
// holds. A file in order, or nearly so as real ones are, costs two or three
// readings of it; one in no order at all costs more reading, never more
// memory.
//
// Only lines that end in a line feed, and only those the file held when the
// reading began, are read: a record being appended meanwhile is not.
class PlayLogDayReader
{
public:
    // The begin time at the start of a record line, quotes included
    // ("\"2026-12-12 09:00:00\""): compared as bytes, it sorts as time does.
    static constexpr qsizetype KeyBytes = 21;
    using Key = std::array<char, KeyBytes>;

    // A line longer than this is no record a player wrote (those stay under
    // a few kilobytes) and is passed over.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;
    // Bytes of lines held at a time for ordering (up to twice this before
    // the latest ones are let go).
    static constexpr qsizetype HeldBytes = 64 * 1024;
    // Bytes of lines handed over at a time.
    static constexpr qsizetype BatchBytes = 64 * 1024;

    // Gets the next lines in order (never an empty list); false to stop.
    using Take = std::function<bool(const QList<QByteArray>& lines)>;
    // Whether a line has the shape of a whole record of the file's kind.
    using Shape = bool (*)(QByteArrayView line);

    // Records that began at or after `since`, and before `until` unless
    // `hasUntil` is false; lines without `shape` are left out (by default
    // those that are no play record).
    PlayLogDayReader(const Key& since, const Key& until, bool hasUntil, Shape shape = nullptr);

    // The first KeyBytes bytes of a line, zeros after a shorter one.
    static Key keyOf(QByteArrayView line);

    // Hands every record line of the file to `take`, in batches of about
    // BatchBytes, earliest begin first; records with the same begin keep the
    // order of the file. A file that cannot be opened gives nothing. False
    // when `take` stopped it.
    bool read(const QString& path, const Take& take) const;

private:
    // Whether the line's begin is in the range asked for, and that and
    // whether it has the shape of a record.
    bool inRange(QByteArrayView line) const;
    bool wanted(QByteArrayView line) const;

    Key m_since;
    Key m_until;
    bool m_hasUntil;
    Shape m_shape;
};

} // namespace quorvel
