#pragma once

#include <QString>

namespace quorvel {

// The template "通知" that urgent notices play, as the console ships it: one
// text window over the whole of a 1920 × 1080 screen (the size most
// terminals have), showing the notice text file "_msg.txt" as still lines
// in large white type on dark blue.
//
// Written as a template file of its own, so that the operator may open,
// change or replace it like any other; an existing file is never written
// over.
class NoticeTemplate {
public:
    static constexpr int Width = 1920;
    static constexpr int Height = 1080;

    // The file's text: `repositoryPath` (ending in "/") is the console's
    // repository folder, where the notice text is kept and whence it is
    // sent.
    static QByteArray content(const QString& repositoryPath);

    // Writes the template to `path` unless a file is there already. True when
    // the file is there afterwards; `error` says why not.
    static bool ensure(const QString& path, const QString& repositoryPath,
                       QString* error = nullptr);
};

} // namespace quorvel
