#include "client/playlogcsv.h"

#include "model/playmode.h"

#include <QStringList>

namespace quorvel {

QString csvField(const QString& text)
{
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

QString playLogCsvLine(const QString& terminal, const PlayRecord& record)
{
    const QStringList fields{
        csvField(terminal),
        PlayRecord::timeText(record.begin),
        PlayRecord::timeText(record.end),
        csvField(record.templateName),
        QString::number(record.window),
        csvField(playLogModeText(record.mode)),
        csvField(record.source),
        csvField(record.how),
        csvField(record.reason),
    };
    return fields.join(u',');
}

} // namespace quorvel
