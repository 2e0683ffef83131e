/*
 * Renders the terminal's state in the Prometheus text format: for each metric family a HELP and a
 * TYPE line, then samples written as a name, optional {labels} and a value. toText reads the
 * TerminalMetrics fields once and writes them through a local Exposition builder. Optional fields
 * and invalid times are left out rather than written as zero. SecondsHistogram keeps separate
 * counts per bucket plus a sum and a count, and toText turns these into the cumulative "le"
 * buckets the format expects.
 */
#include "agent/terminalmetrics.h"

#include <cmath>
#include <limits>
#include <set>

namespace quorvel
{

// One zero count per bound. observe puts each value under the first bound it does not exceed, so
// bounds in ascending order give every value its smallest bucket.
SecondsHistogram::SecondsHistogram(QList<double> upperBounds)
    : m_bounds(std::move(upperBounds)), m_counts(m_bounds.size(), 0)
{
}

void SecondsHistogram::observe(double seconds)
{
    ++m_count;
    m_sum += seconds;
    // With playToScreenBounds, 3.0 seconds lands at index 4 (bound 5). A value of 200 finds no
    // bucket and is counted only in m_count and m_sum, which toText reports as the +Inf bucket.
    for (qsizetype i = 0; i < m_bounds.size(); ++i)
        if (seconds <= m_bounds[i]) {
            ++m_counts[i];
            return;
        }
}

quint64 SecondsHistogram::cumulativeCount(qsizetype bucket) const
{
    quint64 total = 0;
    // The counts are summed from 0 up to and including `bucket`, which stops at the last count:
    // with {1, 0, 2}, bucket 1 gives 1 and bucket 2 gives 3.
    for (qsizetype i = 0; i <= bucket && i < m_counts.size(); ++i)
        total += m_counts[i];
    return total;
}

QList<double> TerminalMetrics::playToScreenBounds()
{
    // A text window shows within a second; a video or a converted slide
    // show takes several; past a minute something is wrong.
    return {0.25, 0.5, 1, 2, 5, 10, 20, 30, 60, 120};
}

QByteArray TerminalMetrics::escapeLabelValue(const QString& value)
{
    QByteArray escaped;
    const QByteArray utf8 = value.toUtf8();
    escaped.reserve(utf8.size());
    // The escaping works on UTF-8 bytes. Bytes of multibyte characters are never equal to these
    // ASCII values, so they pass through unchanged.
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray TerminalMetrics::formatValue(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // Whole numbers up to 2^53 are exact in a double and read best bare.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return QByteArray::number(qint64(value));
    // For example, 2.0 gives "2" and 0.25 gives "0.25". A whole value beyond 2^53, such as 1e20,
    // takes this path and becomes "1e+20". max_digits10 makes the text read back as the same
    // double.
    return QByteArray::number(value, 'g', std::numeric_limits<double>::max_digits10);
}

namespace
{

class Exposition
{
public:
    // The name and help are written as given, without escaping.
    void family(const char* name, const char* type, const char* help)
    {
        m_text += QByteArray("# HELP ") + name + ' ' + help + '\n';
        m_text += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    }
    void sample(const QByteArray& name, double value, const QByteArray& labels = {})
    {
        m_text += name;
        if (!labels.isEmpty())
            m_text += '{' + labels + '}';
        m_text += ' ' + TerminalMetrics::formatValue(value) + '\n';
    }
    void gauge(const char* name, const char* help, double value)
    {
        family(name, "gauge", help);
        sample(name, value);
    }
    void byWindow(const char* name, const char* help, const std::map<int, quint64>& counts,
                  int expected)
    {
        family(name, "counter", help);
        // Every window of the template shows, from zero, so that a rate
        // is there from the first restart on.
        std::set<int> windows;
        // With `expected` 2 and counts {3: 5}, the output is window 1 → 0, window 2 → 0 and window
        // 3 → 5. The set gives ascending order without duplicates.
        for (int window = 1; window <= expected; ++window)
            windows.insert(window);
        for (const auto& [window, count] : counts)
            windows.insert(window);
        for (const int window : windows) {
            const auto found = counts.find(window);
            sample(name, double(found == counts.end() ? 0 : found->second),
                   "window=\"" + QByteArray::number(window) + '"');
        }
    }
    QByteArray text() const { return m_text; }

private:
    QByteArray m_text;
};

// Unix time in seconds, keeping the milliseconds as a fraction.
double seconds(const QDateTime& time) { return double(time.toMSecsSinceEpoch()) / 1000.0; }

} // namespace

QByteArray TerminalMetrics::toText() const
{
    Exposition out;
    out.gauge("quorvel_up", "1 while the terminal's agent runs; 0 once it has stopped.", up ? 1 : 0);
    out.family("quorvel_info", "gauge", "The agent's version and the template playing.");
    out.sample("quorvel_info", 1,
               "version=\"" + escapeLabelValue(version) + "\",template=\"" +
                   escapeLabelValue(templateName) + '"');
    // An invalid start time leaves the family out entirely.
    if (startTime.isValid())
        out.gauge("quorvel_start_time_seconds", "When the agent started, in Unix time.",
                  seconds(startTime));
    out.gauge("quorvel_playing", "1 while a player window of the terminal is open.", playing ? 1 : 0);
    out.gauge("quorvel_players_running", "Player processes running.", playersRunning);
    out.gauge("quorvel_players_expected", "Play windows of the template playing.",
              playersExpected);
    out.byWindow("quorvel_player_restarts_total",
                 "Players that ended by themselves and were started again.", restartsByWindow,
                 playersExpected);
    out.byWindow("quorvel_sources_skipped_total", "Sources the players skipped.", skipsByWindow,
                 playersExpected);
    out.family("quorvel_play_records_total", "counter", "Lines written to the play record.");
    out.sample("quorvel_play_records_total", double(playRecords));
    out.gauge("quorvel_screen_on", "1 while the screen is on, 0 while it is switched off.",
              screenOn ? 1 : 0);
    out.gauge("quorvel_screen_by_hand",
              "1 while the screen is as the console switched it, 0 while it follows the plan.",
              screenByHand ? 1 : 0);
    // These families appear only when the value is known.
    if (displayFailed)
        out.gauge("quorvel_display_switch_failed",
                  "1 while the display's driver fails to switch the display.",
                  *displayFailed ? 1 : 0);
    if (freeBytes)
        out.gauge("quorvel_repository_free_bytes",
                  "Bytes free for uploads on the repository's volume.", double(*freeBytes));
    if (totalBytes)
        out.gauge("quorvel_repository_size_bytes", "Size of the repository's volume in bytes.",
                  double(*totalBytes));
    if (lastUpload.isValid())
        out.gauge("quorvel_last_upload_timestamp_seconds",
                  "When the last upload was stored, in Unix time.", seconds(lastUpload));
    if (clockOffsetSeconds)
        out.gauge("quorvel_clock_offset_seconds",
                  "The clock's offset from its time source, where a synchronised clock knows it.",
                  *clockOffsetSeconds);
    if (brokerConnected)
        out.gauge("quorvel_broker_connected", "1 while the agent is connected to its broker.",
                  *brokerConnected ? 1 : 0);

    const char* histogram = "quorvel_play_to_screen_seconds";
    out.family(histogram, "histogram", "Time from a play command to all its windows on screen.");
    const QByteArray bucket = QByteArray(histogram) + "_bucket";
    // Each bound is formatted with formatValue, so 1 shows as "1" and 0.25 as "0.25".
    for (qsizetype i = 0; i < playToScreen.upperBounds().size(); ++i)
        out.sample(bucket, double(playToScreen.cumulativeCount(i)),
                   "le=\"" + formatValue(playToScreen.upperBounds()[i]) + '"');
    // The +Inf bucket equals the total count, since it also holds the observations above the last
    // bound.
    out.sample(bucket, double(playToScreen.count()), "le=\"+Inf\"");
    out.sample(QByteArray(histogram) + "_sum", playToScreen.sum());
    out.sample(QByteArray(histogram) + "_count", double(playToScreen.count()));
    return out.text();
}

} // namespace quorvel
