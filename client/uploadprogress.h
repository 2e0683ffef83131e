#pragma once

#include <QtGlobal>

namespace quorvel {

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
};

} // namespace quorvel
