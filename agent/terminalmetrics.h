#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace quorvel
{

// A Prometheus histogram of seconds with fixed buckets: how many
// observations fell at or below each bound, their sum and their count.
class SecondsHistogram
{
public:
    explicit SecondsHistogram(QList<double> upperBounds);

    void observe(double seconds);
    const QList<double>& upperBounds() const { return m_bounds; }
    // Observations at or below upperBounds()[i], cumulative as the format
    // wants them.
    quint64 cumulativeCount(qsizetype bucket) const;
    quint64 count() const { return m_count; }
    double sum() const { return m_sum; }

private:
    QList<double> m_bounds;
    QList<quint64> m_counts; // per bucket, not cumulative
    quint64 m_count = 0;
    double m_sum = 0;
};

// What a terminal tells Prometheus about itself, through node_exporter's
// textfile collector, and its text in the exposition format 0.0.4. Every
// name begins with "quorvel_"; figures are in base units (bytes, seconds);
// the only labels are the window number and, on the one info series, the
// agent's version and the template playing, so a terminal has a few dozen
// series whatever it plays.
struct TerminalMetrics {
    // Bounds of the play-to-screen histogram, in seconds.
    static QList<double> playToScreenBounds();

    bool up = true; // false in the last file a stopping agent writes
    QString version;
    QString templateName; // without ".mb"; empty while nothing plays
    bool playing = false;  // a player window is open
    int playersRunning = 0;
    int playersExpected = 0; // windows of the template playing
    std::map<int, quint64> restartsByWindow;
    std::map<int, quint64> skipsByWindow;
    quint64 playRecords = 0;
    bool screenOn = true;
    bool screenByHand = false;
    // The display's driver failed its last switch; std::nullopt where the
    // agent switches no display (the black window alone).
    std::optional<bool> displayFailed;
    std::optional<qint64> freeBytes;
    std::optional<qint64> totalBytes;
    QDateTime lastUpload;    // invalid: none since the agent started
    QDateTime startTime;     // the agent's start
    std::optional<double> clockOffsetSeconds;
    std::optional<bool> brokerConnected; // std::nullopt: no broker set
    SecondsHistogram playToScreen{playToScreenBounds()};

    QByteArray toText() const;

    // A label value as the format wants it: backslash, double quote and
    // line feed escaped.
    static QByteArray escapeLabelValue(const QString& value);
    // A sample value: whole numbers without a fraction, others exactly,
    // "+Inf", "-Inf" and "NaN".
    static QByteArray formatValue(double value);
};

} // namespace quorvel
