/*
 * Turns a terminal's health figures into the one-line "HOK" reply and back. toReply writes eleven
 * fixed name=value items, then adds the display, clock and upgrade groups only when the group's
 * key field is non-empty. It replaces commas and control characters in every value so the line
 * keeps its shape. items splits a reply into raw name/value pairs, and fromReply checks the
 * leading word and then runs each known pair through the parsing helpers above it. In both
 * directions an empty value stands for unknown.
 */
#include "core/wirehealth.h"

#include "core/playrecord.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace quorvel::wire
{
namespace
{

template <typename T> QString numberText(const std::optional<T>& value)
{
    // An empty optional is written as an empty value; reading an empty value back fails conversion
    // and gives unknown again.
    return value ? QString::number(*value) : QString();
}

QString decimalText(const std::optional<double>& value, int decimals)
{
    // Infinity and NaN are written as empty as well, since decimal() would reject them on reading;
    // for example, 0.416 with 2 decimals gives "0.42".
    return value && std::isfinite(*value) ? QString::number(*value, 'f', decimals) : QString();
}

QString timeText(const QDateTime& time)
{
    // An invalid time is written as empty; for "lastfault" that means the journal is empty.
    return time.isValid() ? PlayRecord::timeText(time) : QString();
}

std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Negative numbers count as unknown as well, so "-5" gives std::nullopt, not -5.
    return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> decimal(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<int> count(const QString& text)
{
    const std::optional<qint64> value = wholeNumber(text);
    // Values above int's range become unknown instead of being truncated by the cast.
    return value && *value <= std::numeric_limits<int>::max() ? std::optional<int>(int(*value))
                                                              : std::nullopt;
}

// A program's message, shortened: the reply is one line of a few hundred bytes.
constexpr qsizetype MaxDisplayErrorChars = 160;

QDateTime timeFrom(const QString& text)
{
    // Text that does not parse gives an invalid QDateTime, which toReply writes back as an empty
    // value.
    return PlayRecord::parseTime(text).value_or(QDateTime());
}

} // namespace

std::optional<double> TerminalHealth::freePercent() const
{
    // The guard keeps a zero or unknown total from dividing by zero; for example, free 52428800 of
    // total 104857600 gives 50.0.
    if (!freeBytes || !totalBytes || *totalBytes <= 0)
        return std::nullopt;
    return 100.0 * double(*freeBytes) / double(*totalBytes);
}

QByteArray TerminalHealth::toReply() const
{
    const QList<QPair<QString, QString>> pairs{
        {QStringLiteral("version"), version},
        {QStringLiteral("uptime"), numberText(uptimeSeconds)},
        {QStringLiteral("time"), timeText(time)},
        {QStringLiteral("free"), numberText(freeBytes)},
        {QStringLiteral("total"), numberText(totalBytes)},
        {QStringLiteral("memfree"), numberText(memoryFreeBytes)},
        {QStringLiteral("load"), decimalText(load1, 2)},
        {QStringLiteral("temp"), decimalText(temperature, 1)},
        {QStringLiteral("players"), numberText(players)},
        {QStringLiteral("restarts"), numberText(restartsLastHour)},
        {QStringLiteral("lastfault"), timeText(lastFault)},
    };
    // Copied because pairs is const and the optional groups are appended to it.
    QList<QPair<QString, QString>> all = pairs;
    // The display group hangs on "display" alone, so a state or error without a driver name is not
    // sent; error texts are cut to 160 characters.
    if (!display.isEmpty())
        all += {{QStringLiteral("display"), display},
                {QStringLiteral("displaystate"), displayState},
                {QStringLiteral("displayerror"), displayError.left(MaxDisplayErrorChars)}};
    // The optional bool becomes "yes", "no" or empty, matching what fromReply accepts.
    if (!clockSource.isEmpty())
        all += {{QStringLiteral("clocksync"),
                 clockSynchronised ? QString::fromLatin1(*clockSynchronised ? "yes" : "no")
                                   : QString()},
                {QStringLiteral("clockoffset"), decimalText(clockOffsetSeconds, 6)},
                {QStringLiteral("clocksource"), clockSource},
                {QStringLiteral("syncgroup"), syncGroup}};
    if (!upgrade.isEmpty())
        all += {{QStringLiteral("upgrade"), upgrade},
                {QStringLiteral("upgradestate"), upgradeState},
                {QStringLiteral("upgradeerror"), upgradeError.left(MaxDisplayErrorChars)}};
    // With the eleven fixed items always present, the line always has the form "HOK,name=value,…".
    QByteArray line = HealthOk;
    for (const auto& [name, value] : all) {
        QString safe = value;
        // A comma inside a value would split it into a false item on reading, and a control
        // character such as a newline would end the line early.
        safe.replace(u',', u' '); // a version never holds one; the line's shape must not
        for (QChar& c : safe)
            if (c.category() == QChar::Other_Control)
                c = u' ';
        // Names are ASCII literals, so Latin-1 is enough; values go out as UTF-8, which items
        // decodes with fromUtf8.
        line += ',' + name.toLatin1() + '=' + safe.toUtf8();
    }
    return line;
}

QList<QPair<QString, QString>> TerminalHealth::items(QByteArrayView line)
{
    QList<QPair<QString, QString>> result;
    const QString text = QString::fromUtf8(line);
    const QStringList parts = text.split(u',');
    // The first part must be exactly the word, so "HOKX,a=1" gives no items.
    if (parts.isEmpty() || parts.first() != QLatin1String(HealthOk))
        return result;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf(u'=');
        // Parts without '=' (-1) or with an empty name (0) are skipped. Only the first '=' splits,
        // so "a=b=c" gives name "a" and value "b=c".
        if (equals <= 0)
            continue;
        result.append({parts[i].left(equals).trimmed(), parts[i].mid(equals + 1).trimmed()});
    }
    return result;
}

std::optional<TerminalHealth> TerminalHealth::fromReply(QByteArrayView line)
{
    // A bare "HOK" passes and yields a health with every field unknown.
    if (line != QByteArrayView(HealthOk) && !line.startsWith(QByteArrayView("HOK,")))
        return std::nullopt;
    TerminalHealth health;
    // A name that appears twice takes its last value, since each branch overwrites the field.
    for (const auto& [name, value] : items(line)) {
        if (name == u"version")
            health.version = value;
        else if (name == u"uptime")
            health.uptimeSeconds = wholeNumber(value);
        else if (name == u"time")
            health.time = timeFrom(value);
        else if (name == u"free")
            health.freeBytes = wholeNumber(value);
        else if (name == u"total")
            health.totalBytes = wholeNumber(value);
        else if (name == u"memfree")
            health.memoryFreeBytes = wholeNumber(value);
        else if (name == u"load")
            health.load1 = decimal(value);
        else if (name == u"temp")
            health.temperature = decimal(value);
        else if (name == u"players")
            health.players = count(value);
        else if (name == u"restarts")
            health.restartsLastHour = count(value);
        else if (name == u"lastfault")
            health.lastFault = timeFrom(value);
        else if (name == u"display")
            health.display = value;
        else if (name == u"displaystate")
            health.displayState = value;
        else if (name == u"displayerror")
            health.displayError = value;
        else if (name == u"clocksync")
            health.clockSynchronised = value == u"yes"  ? std::optional<bool>(true)
                                       : value == u"no" ? std::optional<bool>(false)
                                                        : std::nullopt;
        else if (name == u"clockoffset")
            health.clockOffsetSeconds = decimal(value);
        else if (name == u"clocksource")
            health.clockSource = value;
        else if (name == u"syncgroup")
            health.syncGroup = value;
        else if (name == u"upgrade")
            health.upgrade = value;
        else if (name == u"upgradestate")
            health.upgradeState = value;
        else if (name == u"upgradeerror")
            health.upgradeError = value;
    }
    return health;
}

} // namespace quorvel::wire
