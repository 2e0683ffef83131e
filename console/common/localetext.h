#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel::localetext
{

// Dates, times and byte counts as the console shows them everywhere: in the
// way of the locale (QLocale()), the year always with its four digits.

// The locale's short date format with a four-digit year ("yyyy/M/d",
// "M/d/yyyy", "dd/MM/yyyy").
QString dateFormat();
QString dateText(const QDate& date);
// The date and the time to the minute, or to the second with `seconds`.
QString dateTimeText(const QDateTime& time, bool seconds = false);
// A count of bytes in KiB, MiB, GiB… as the locale writes numbers
// ("78.1 MiB"); below a KiB in bytes.
QString dataSizeText(qint64 bytes);

} // namespace quorvel::localetext
