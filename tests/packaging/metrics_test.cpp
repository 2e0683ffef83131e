// The alert rules and the Grafana dashboard that ship for the fleet's
// Prometheus: promtool reads the rules and their expected alerts over
// made-up scrapes, every query of the dashboard parses as PromQL, and every
// terminal series they name is one the agent writes.

#include "agent/terminalmetrics.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The paths are fixed at build time from the source tree.
const QString Rules = QStringLiteral(QUORVEL_SOURCE_DIR "/packaging/metrics/quorvel-terminals.rules.yml");
const QString Dashboard =
    QStringLiteral(QUORVEL_SOURCE_DIR "/packaging/metrics/quorvel-terminals.dashboard.json");
const QString RulesTest = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/packaging/metrics/rules_test.yml");

// promtool's output when it failed; empty when it passed.
QString promtool(const QStringList& arguments, const QString& folder = {})
{
    // A missing promtool yields a message rather than a skip, so both tests fail and say why.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (program.isEmpty())
        return QStringLiteral("promtool is not installed (Debian prometheus)");
    QProcess process;
    // Merges errors into the output, so a failure shows promtool's whole explanation.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // Gives promtool up to 60 seconds before the run counts as failed.
    if (!process.waitForFinished(60000))
        return QStringLiteral("promtool did not finish");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    // A nonzero exit yields the output with its exit code appended; only a normal exit with code 0
    // gives an empty string.
    return QString::fromUtf8(process.readAll()) + QStringLiteral(" (exit %1)").arg(process.exitCode());
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, so the checks on names that follow fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every series name "quorvel_…" in a text of queries.
QSet<QString> quorvelNames(const QString& text)
{
    QSet<QString> names;
    // A name runs while the characters are lower-case letters or underscores, and \b keeps it from
    // starting inside a longer word.
    static const QRegularExpression name(QStringLiteral("\\bquorvel_[a-z_]+"));
    for (const QRegularExpressionMatch& match : name.globalMatch(text))
        names.insert(match.captured());
    return names;
}

// The series an agent writes, with every figure known.
QSet<QString> agentSeries()
{
    quorvel::TerminalMetrics metrics;
    // Every field is given a value, so the text written is meant to hold each series the agent can
    // emit.
    metrics.restartsByWindow = {{1, 1}};
    metrics.skipsByWindow = {{1, 1}};
    metrics.displayFailed = false;
    metrics.freeBytes = 1;
    metrics.totalBytes = 2;
    metrics.lastUpload = QDateTime::currentDateTime();
    metrics.startTime = QDateTime::currentDateTime();
    metrics.clockOffsetSeconds = 0;
    metrics.brokerConnected = true;
    return quorvelNames(QString::fromUtf8(metrics.toText()));
}

// Names that are neither the agent's nor the console's own.
QStringList unknownNames(const QSet<QString>& names)
{
    const QSet<QString> agent = agentSeries();
    QStringList unknown;
    for (const QString& name : names)
        if (!agent.contains(name) && !name.startsWith(QLatin1String("quorvel_console_")))
            unknown << name;
    return unknown;
}

TEST(FleetRules, PromtoolChecksThemAndTheyFireAsTheConsolesAlertsDo)
{
    EXPECT_EQ(promtool({QStringLiteral("check"), QStringLiteral("rules"), Rules}), QString());
    // Runs in the test file's folder, so the paths it names relative to that folder resolve.
    EXPECT_EQ(promtool({QStringLiteral("test"), QStringLiteral("rules"), RulesTest},
                       QFileInfo(RulesTest).absolutePath()),
              QString());
    const QSet<QString> names = quorvelNames(QString::fromUtf8(contents(Rules)));
    EXPECT_TRUE(names.contains(QStringLiteral("quorvel_up")));
    // Any series the rules name that the agent does not write is listed in the failure.
    EXPECT_EQ(unknownNames(names), QStringList());
}

TEST(FleetDashboard, ParsesAndEveryQueryIsPromQLOfTheAgentsSeries)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents(Dashboard), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject dashboard = document.object();
    EXPECT_EQ(dashboard.value(QStringLiteral("uid")).toString(), "quorvel-fleet");

    // Each panel's queries, with Grafana's variables put in, as recording
    // rules: promtool then parses every one of them.
    QStringList expressions;
    QSet<int> ids;
    for (const QJsonValue& panel : dashboard.value(QStringLiteral("panels")).toArray()) {
        const int id = panel[QStringLiteral("id")].toInt();
        // A panel id seen twice is reported, though the queries are still gathered.
        EXPECT_FALSE(ids.contains(id)) << "panel id " << id << " twice";
        ids.insert(id);
        for (const QJsonValue& target : panel[QStringLiteral("targets")].toArray())
            expressions << target[QStringLiteral("expr")].toString();
    }
    // At least 20 queries are required, so an empty or truncated dashboard fails here rather than
    // passing vacuously.
    ASSERT_GE(expressions.size(), 20);
    QByteArray rules = "groups:\n  - name: dashboard\n    rules:\n";
    for (qsizetype i = 0; i < expressions.size(); ++i) {
        QString expr = expressions[i];
        // Grafana's variables become values PromQL accepts: a 5m range, and .* as the instance
        // regex.
        expr.replace(QLatin1String("$__rate_interval"), QLatin1String("5m"));
        expr.replace(QLatin1String("$instance"), QLatin1String(".*"));
        // Encodes the expression as a one-item JSON array and strips the brackets, leaving a
        // double-quoted, escaped string that YAML reads as a double-quoted scalar.
        const QByteArray quoted = QJsonDocument(QJsonArray{expr}).toJson(QJsonDocument::Compact);
        // Each recording rule is named after its index, so the names stay unique.
        rules += "      - record: dashboard:query" + QByteArray::number(i) +
                 "\n        expr: " + quoted.mid(1, quoted.size() - 2) + '\n';
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dashboard.rules.yml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(rules);
    }
    // On failure, the generated rules file is printed beside promtool's message.
    EXPECT_EQ(promtool({QStringLiteral("check"), QStringLiteral("rules"), file}), QString())
        << rules.constData();
    EXPECT_EQ(unknownNames(quorvelNames(expressions.join(u'\n'))), QStringList());
}

} // namespace
