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
};

} // namespace quorvel
