#pragma once

#include "client/alertmail.h"

#include <QList>
#include <QString>
#include <optional>

namespace quorvel::unsentmail
{

// Alert mail not yet sent when the console ended, kept beside quorvel.ini
// for the next start: UTF-8 JSON, mode 0600, replaced whole on each write.
//
//     {"version": 1,
//      "alerts": [{"terminal": "A1", "address": "10.0.0.7", "rule": "离线",
//                  "since": "2026-12-13T09:00:00+08:00", "detail": "…",
//                  "cleared": false, "times": 1,
//                  "clearedAt": "", "id": 12}, …]}
//
// "id" is the alert's number in the alert list, which is kept from one run
// to the next (see alertlistfile.h); "clearedAt" and "id" may be missing
// from a file of an earlier version.
//
// At most AlertMailer::MaxUnsent alerts, each text at most MaxTextChars
// characters; a file larger than MaxFileBytes is not read.
constexpr qsizetype MaxTextChars = 2000;
constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;
constexpr char FileName[] = "unsent-alert-mail.json";

// The alerts the file holds (none when there is no file), or std::nullopt
// and why, for a file that cannot be read or is not such a file.
std::optional<QList<AlertMail>> read(const QString& path, QString* error);
// Writes the alerts, or removes the file when there are none.
bool write(const QString& path, const QList<AlertMail>& alerts, QString* error);

} // namespace quorvel::unsentmail
