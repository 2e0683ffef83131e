// The terminal's metrics for node_exporter: their text as promtool reads
// it, label values that would break a line, the file replaced whole in a
// folder that may be missing, and the count of what the players add to the
// play record.

#include "agent/metricsfile.h"
#include "agent/playlogtally.h"
#include "agent/terminalmetrics.h"
#include "core/playlogfolder.h"
#include "core/playrecord.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

// promtool's lint of a metrics text: its output, empty when it passed.
std::optional<QString> promtoolComplaints(const QByteArray& text)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        return QStringLiteral("promtool is not installed (Debian prometheus)");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    process.write(text);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return QStringLiteral("promtool did not finish");
    const QString output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return std::nullopt;
    return output.isEmpty() ? QStringLiteral("promtool failed") : output;
}

TerminalMetrics busyTerminal()
{
    TerminalMetrics metrics;
    metrics.version = QStringLiteral("2.0");
    metrics.templateName = QStringLiteral("大厅");
    metrics.playing = true;
    metrics.playersRunning = 2;
    metrics.playersExpected = 3;
    metrics.restartsByWindow = {{2, 4}};
    metrics.skipsByWindow = {{1, 7}, {5, 1}};
    metrics.playRecords = 123;
    metrics.screenOn = false;
    metrics.screenByHand = true;
    metrics.displayFailed = true;
    metrics.freeBytes = 52428800;
    metrics.totalBytes = 104857600;
    metrics.lastUpload = QDateTime::fromSecsSinceEpoch(1797148800);
    metrics.startTime = QDateTime::fromMSecsSinceEpoch(1797140000250);
    metrics.clockOffsetSeconds = -0.000125;
    metrics.brokerConnected = false;
    for (const double seconds : {0.1, 0.7, 0.7, 3.0, 500.0})
        metrics.playToScreen.observe(seconds);
    return metrics;
}

TEST(TerminalMetricsText, PassesPromtoolWithEveryFigureAndWithFewest)
{
    const QByteArray busy = busyTerminal().toText();
    EXPECT_EQ(promtoolComplaints(busy), std::nullopt) << busy.constData();
    // The figures as the busy terminal has them.
    for (const char* line :
         {"quorvel_info{version=\"2.0\",template=\"大厅\"} 1\n", "quorvel_playing 1\n",
          "quorvel_players_expected 3\n",
          // every window of the template, and a window seen beyond it
          "quorvel_player_restarts_total{window=\"1\"} 0\n",
          "quorvel_player_restarts_total{window=\"2\"} 4\n",
          "quorvel_sources_skipped_total{window=\"5\"} 1\n", "quorvel_play_records_total 123\n",
          "quorvel_screen_on 0\n", "quorvel_screen_by_hand 1\n",
          "quorvel_display_switch_failed 1\n", "quorvel_repository_free_bytes 52428800\n",
          "quorvel_last_upload_timestamp_seconds 1797148800\n",
          "quorvel_start_time_seconds 1797140000.25\n",
          "quorvel_clock_offset_seconds -0.000125\n", "quorvel_broker_connected 0\n",
          // cumulative buckets, the slowest beyond the last bound
          "quorvel_play_to_screen_seconds_bucket{le=\"0.25\"} 1\n",
          "quorvel_play_to_screen_seconds_bucket{le=\"1\"} 3\n",
          "quorvel_play_to_screen_seconds_bucket{le=\"5\"} 4\n",
          "quorvel_play_to_screen_seconds_bucket{le=\"120\"} 4\n",
          "quorvel_play_to_screen_seconds_bucket{le=\"+Inf\"} 5\n",
          "quorvel_play_to_screen_seconds_count 5\n"})
        EXPECT_TRUE(busy.contains(line)) << line;

    // Figures not known are left out, not written as 0.
    const QByteArray idle = TerminalMetrics{}.toText();
    EXPECT_EQ(promtoolComplaints(idle), std::nullopt) << idle.constData();
    for (const char* name : {"quorvel_clock_offset_seconds", "quorvel_broker_connected",
                             "quorvel_repository_free_bytes", "quorvel_last_upload",
                             "quorvel_display_switch_failed", "quorvel_player_restarts_total{"})
        EXPECT_FALSE(idle.contains(name)) << name;
}

TEST(TerminalMetricsText, LabelValuesThatWouldBreakTheLineAreEscaped)
{
    struct Case {
        const char* name;
        const char* escaped;
    };
    const Case cases[] = {
        {"a\"b", "a\\\"b"},
        {"c:\\shop\\", "c:\\\\shop\\\\"},
        {"two\nlines", "two\\nlines"},
        {"\\n", "\\\\n"}, // a backslash and an n stay two characters
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalMetrics::escapeLabelValue(QString::fromUtf8(c.name)), c.escaped)
            << c.name;
        TerminalMetrics metrics;
        metrics.templateName = QString::fromUtf8(c.name);
        metrics.version = QString::fromUtf8(c.name);
        const QByteArray text = metrics.toText();
        EXPECT_TRUE(text.contains(QByteArray("template=\"") + c.escaped + "\"}")) << c.name;
        EXPECT_EQ(promtoolComplaints(text), std::nullopt) << c.name;
    }
}

TEST(TerminalMetricsText, ValuesAreWrittenExactly)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-3, "-3"},
        {1797148800, "1797148800"},
        {0.1, "0.10000000000000001"},
        {1e300, "1.0000000000000001e+300"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TerminalMetrics::formatValue(value), text) << text;
}

TEST(MetricsFolder, ReplacesTheFileWholeAndSaysOnceWhyItCannot)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("textfile"));
    QStringList reports;
    MetricsFile file(folder, [&](const QString& where, const QString& reason) {
        reports << where + u' ' + reason;
    });

    // Missing: said once for a row of failures, and never made.
    EXPECT_FALSE(file.write("quorvel_up 1\n"));
    EXPECT_FALSE(file.write("quorvel_up 1\n"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("no such folder"))) << reports[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // There: the file is the last text written, nothing else beside it.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(file.write("quorvel_up 1\n"));
    EXPECT_TRUE(file.write("quorvel_up 0\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromLatin1(MetricsFile::FileName)});
    QFile written(file.path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "quorvel_up 0\n");
    EXPECT_TRUE(written.permissions() & QFileDevice::ReadOther) << "node_exporter reads it";

    // Gone again, then a folder no one may write in (even root, here):
    // said again after the writes that worked.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(file.write("quorvel_up 1\n"));
    EXPECT_EQ(reports.size(), 2);
    MetricsFile proc(QStringLiteral("/proc"),
                     [&](const QString& where, const QString&) { reports << where; });
    EXPECT_FALSE(proc.write("quorvel_up 1\n"));
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[2], "/proc/");

    // No folder at all: off.
    EXPECT_FALSE(MetricsFile({}).enabled());
}

QByteArray recordLine(int window, const char* how)
{
    PlayRecord record;
    record.begin = QDateTime::currentDateTime();
    record.end = record.begin;
    record.templateName = QStringLiteral("hall");
    record.window = window;
    record.source = QStringLiteral("clip.mp4");
    record.how = QString::fromLatin1(how);
    return record.toLine() + '\n';
}

TEST(PlayLogTally, CountsWhatThePlayersAddFromTheStartOn)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QDate today = QDate::currentDate();
    const PlayLogFolder log(folder);
    auto append = [&](QDate day, const QByteArray& bytes) {
        QFile file(log.dayFile(day));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    };
    // Before the start: not counted.
    append(today, recordLine(1, PlayRecord::Played) + recordLine(1, PlayRecord::Skipped));
    PlayLogTally tally(folder, today);
    tally.update(today);
    EXPECT_EQ(tally.records(), 0u);

    // Today's and yesterday's files (a record files under its begin day),
    // a line still being written taken once it is whole, a line of another
    // shape and one of a window no template has not counted by window.
    append(today, recordLine(2, PlayRecord::Skipped) + recordLine(2, PlayRecord::Played));
    append(today.addDays(-1), recordLine(3, PlayRecord::Skipped));
    const QByteArray half = recordLine(2, PlayRecord::Skipped);
    append(today, half.first(20));
    append(today.addDays(-1), "not a record\n" + recordLine(999, PlayRecord::Skipped));
    tally.update(today);
    EXPECT_EQ(tally.records(), 4u);
    EXPECT_EQ(tally.skipsByWindow(), (std::map<int, quint64>{{2, 1}, {3, 1}}));
    append(today, half.sliced(20));
    tally.update(today);
    EXPECT_EQ(tally.records(), 5u);
    EXPECT_EQ(tally.skipsByWindow().at(2), 2u);

    // A file emptied is followed from its new end; a link in a day file's
    // place is not read.
    ASSERT_TRUE(QFile::resize(log.dayFile(today), 0));
    tally.update(today);
    append(today, recordLine(1, PlayRecord::Skipped));
    tally.update(today);
    EXPECT_EQ(tally.records(), 6u);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.log"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(recordLine(1, PlayRecord::Skipped).repeated(5));
    }
    const QDate tomorrow = today.addDays(1);
    ASSERT_TRUE(QFile::link(elsewhere, log.dayFile(tomorrow)));
    tally.update(tomorrow);
    EXPECT_EQ(tally.records(), 6u);
    EXPECT_EQ(tally.skipsByWindow().at(1), 1u);
}

} // namespace
} // namespace quorvel::test
