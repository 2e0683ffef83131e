#pragma once

#include <QtGlobal>

namespace quorvel {

// How one file of an upload reached the terminal.
enum class FileRoute {
    Sent,    // from the console, whole
    Skipped, // the terminal held it already
    Resumed, // from the console, on from bytes the terminal held
    Fetched, // the terminal fetched it from the content store
};

// What went which way in one or more uploads: files by route, and the bytes
// that came from the console and from the content store.
struct UploadTally {
    int sent = 0;
    int skipped = 0;
    int resumed = 0;
    int fetched = 0;
    qint64 consoleBytes = 0;
    qint64 storeBytes = 0;

    void add(FileRoute route, qint64 bytes)
    {
        switch (route) {
        case FileRoute::Sent:
            ++sent;
            consoleBytes += bytes;
            break;
        case FileRoute::Skipped:
            ++skipped;
            break;
        case FileRoute::Resumed:
            ++resumed;
            consoleBytes += bytes;
            break;
        case FileRoute::Fetched:
            ++fetched;
            storeBytes += bytes;
            break;
        }
    }
    UploadTally& operator+=(const UploadTally& other)
    {
        sent += other.sent;
        skipped += other.skipped;
        resumed += other.resumed;
        fetched += other.fetched;
        consoleBytes += other.consoleBytes;
        storeBytes += other.storeBytes;
        return *this;
    }
    bool empty() const { return sent + skipped + resumed + fetched == 0; }
};

// Where a template upload reports how far it has come. A window shows it in
// a progress bar (and repaints), a command line in a text bar.
class UploadProgress {
public:
    virtual ~UploadProgress() = default;
    virtual void setProgress(int position) = 0;
    // `count` more bytes of the upload's files are done: sent, or held by
    // the terminal already and so skipped.
    virtual void sentBytes(qint64 count) { Q_UNUSED(count); }
    // The terminal's agent cannot tell files by content: files are skipped
    // when one of that name is there, as before.
    virtual void byNameOnly() {}
    // A file went on from `offset` bytes the terminal held of it.
    virtual void resumedAt(qint64 offset) { Q_UNUSED(offset); }
    // A file is on the terminal: how it got there, and the bytes that
    // crossed for it (from the console when sent or resumed, from the
    // store when fetched, none when skipped).
    virtual void fileDone(FileRoute route, qint64 bytes)
    {
        Q_UNUSED(route);
        Q_UNUSED(bytes);
    }
};

} // namespace quorvel
