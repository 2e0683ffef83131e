#pragma once

#include "core/faultrecord.h"
#include "core/playrecord.h"

#include <QString>

namespace quorvel {

struct JournalRecord;

// The play record as comma-separated values, the same from the console's
// export and from quorvelctl: one header line, then one line per record,
// fields quoted where they hold a comma, a quote or a line break. A text
// field that begins with "=", "+", "-", "@", a tab or a CR begins with an
// apostrophe in the file, so that no spreadsheet runs it as a formula.
// The header and the words of the columns mode ("video") and how
// ("played") are fixed English names, whatever the interface's language:
//
//     terminal,begin,end,template,window,mode,source,how,reason
QString playLogCsvHeader();
QString playLogCsvLine(const QString& terminal, const PlayRecord& record);
// The fault journal the same way, for scripts, its header fixed too:
//
//     terminal,time,kind,window,subject,detail
QString faultCsvHeader();
QString faultCsvLine(const QString& terminal, const FaultRecord& record);
// The command journal the same way, its header fixed too:
//
//     time,user,machine,program,command,argument,terminal,address,result,detail
QString journalCsvHeader();
QString journalCsvLine(const JournalRecord& record);
// One field: quoted (quotes doubled) when it holds a comma, a quote or a
// line break.
QString csvField(const QString& text);
// The play mode's name as the console shows it ("视频模式"), or the number.
QString playLogModeText(int mode);

} // namespace quorvel
