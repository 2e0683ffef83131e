/*
 * Builds the console's date and time texts from the current locale's short formats, forcing a
 * four-digit year and adding seconds on request; byte counts use the locale's IEC units.
 */
#include "console/common/localetext.h"

#include <QLocale>
#include <QRegularExpression>

namespace quorvel::localetext
{

QString dateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy"))) {
        // Any run of y becomes yyyy, so "M/d/yy" gives "M/d/yyyy".
        static const QRegularExpression years(QStringLiteral("y+"));
        format.replace(years, QStringLiteral("yyyy"));
    }
    return format;
}

QString dateText(const QDate& date)
{
    return QLocale().toString(date, dateFormat());
}

QString dateTimeText(const QDateTime& time, bool seconds)
{
    const QLocale locale;
    QString clock = locale.timeFormat(QLocale::ShortFormat);
    if (seconds && !clock.contains(u's')) {
        // The seconds after the minutes, with the separator the locale
        // puts before the minutes.
        static const QRegularExpression minutes(QStringLiteral("([^hHm\\s]?)(mm?)"));
        // With "h:mm AP", group 1 is ":" and ":ss" goes after "mm", giving "h:mm:ss AP". With
        // nothing before the minutes, ":" is used as the separator.
        const QRegularExpressionMatch match = minutes.match(clock);
        if (match.hasMatch()) {
            const QString separator =
                match.captured(1).isEmpty() ? QStringLiteral(":") : match.captured(1);
            clock.insert(match.capturedEnd(2), separator + QStringLiteral("ss"));
        }
    }
    return locale.toString(time, dateFormat() + u' ' + clock);
}

QString dataSizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

} // namespace quorvel::localetext
