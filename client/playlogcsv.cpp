#include "client/playlogcsv.h"

#include "client/commandjournal.h"

#include "model/playmode.h"

#include <QStringList>

namespace quorvel {

// A cell a spreadsheet would take for a formula ("=HYPERLINK(...)" in a
// source name a terminal sent) gets an apostrophe first, so it shows as
// the text it is.
bool startsLikeFormula(const QString& text)
{
    static constexpr char16_t Starts[] = u"=+-@\t\r";
    return !text.isEmpty() && QStringView(Starts).contains(text.front());
}

QString csvField(const QString& rawText)
{
    const QString text = startsLikeFormula(rawText) ? u'\'' + rawText : rawText;
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The files are data for scripts: their header and the words the programs
// write in them are fixed English names, the same in every language of the
// interface; only the operator's own names (terminals, templates, sources)
// are as written.
QString playLogCsvHeader()
{
    return QStringLiteral("terminal,begin,end,template,window,mode,source,how,reason");
}

QString playLogModeText(int mode)
{
    const std::optional<PlayMode> known = playModeFromValue(mode);
    return known ? playModeDisplayName(*known) : QString::number(mode);
}

namespace {

// The mode's name in a CSV file: one lower-case English word, or the number
// of a mode this console does not know.
QString playLogModeCsvName(int mode)
{
    static const char* const Names[PlayModeCount] = {
        "text", "custom", "video", "clock", "flash", "html", "ppt", "universal",
    };
    const std::optional<PlayMode> known = playModeFromValue(mode);
    return known ? QString::fromLatin1(Names[*known]) : QString::number(mode);
}

} // namespace

QString playLogCsvLine(const QString& terminal, const PlayRecord& record)
{
    const QStringList fields{
        csvField(terminal),
        PlayRecord::timeText(record.begin),
        PlayRecord::timeText(record.end),
        csvField(record.templateName),
        QString::number(record.window),
        playLogModeCsvName(record.mode),
        csvField(record.source),
        csvField(record.how),
        csvField(record.reason),
    };
    return fields.join(u',');
}

QString faultCsvHeader()
{
    return QStringLiteral("terminal,time,kind,window,subject,detail");
}

QString faultCsvLine(const QString& terminal, const FaultRecord& record)
{
    const QStringList fields{
        csvField(terminal),       PlayRecord::timeText(record.time),
        csvField(record.kind),    record.window > 0 ? QString::number(record.window) : QString(),
        csvField(record.subject), csvField(record.detail),
    };
    return fields.join(u',');
}

QString journalCsvHeader()
{
    return QStringLiteral("time,user,machine,program,command,argument,terminal,address,result,"
                          "detail");
}

QString journalCsvLine(const JournalRecord& record)
{
    QStringList fields{PlayRecord::timeText(record.time)};
    for (const QString* field :
         {&record.user, &record.machine, &record.program, &record.command, &record.argument,
          &record.terminal, &record.address, &record.result, &record.detail})
        fields << csvField(*field);
    return fields.join(u',');
}

} // namespace quorvel
