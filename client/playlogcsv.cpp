#include "client/playlogcsv.h"

#include "model/playmode.h"

#include <QCoreApplication>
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

QString playLogCsvHeader()
{
    return QStringLiteral("终端,开始,结束,模板,窗口,模式,来源,结束方式,原因");
}

QString playLogModeText(int mode)
{
    const std::optional<PlayMode> known = playModeFromValue(mode);
    return known ? playModeDisplayName(*known) : QString::number(mode);
}

namespace {

// In a CSV file the mode is data that scripts read, like the header: the
// name records keep, the same whatever the interface's language.
QString playLogModeRecordText(int mode)
{
    const std::optional<PlayMode> known = playModeFromValue(mode);
    return known ? playModeRecordName(*known) : QString::number(mode);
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
        csvField(playLogModeRecordText(record.mode)),
        csvField(record.source),
        csvField(record.how),
        csvField(record.reason),
    };
    return fields.join(u',');
}

QString faultCsvHeader()
{
    return QCoreApplication::translate("FaultCsv", "terminal,time,kind,window,subject,detail");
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

} // namespace quorvel
