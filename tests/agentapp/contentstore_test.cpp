// The real agent program of a terminal folder, its [Content] settings read
// from tarrow.ini, downloading from an nginx of the test's own as a console
// asks it to over loopback; what fails is in its fault journal.

#include "core/faultrecord.h"
#include "core/wirefetch.h"
#include "tests/agent/storeserver.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using namespace quorvel;

TEST(ContentStoreTerminal, TheAgentFetchesWhatItsSettingsNameAndJournalsWhatFails)
{
    QTemporaryDir dir;
    test::StoreServer store;
    XvfbServer display;
    QString error;
    ASSERT_TRUE(store.start(&error)) << error.toStdString();
    ASSERT_TRUE(display.start(&error)) << error.toStdString();
    QByteArray clip(2'000'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < clip.size(); ++i)
        clip[i] = char(i * 31 + i / 1013);
    const QByteArray digest = store.put(clip);
    const QByteArray missing = test::StoreServer::sha256("not in the store");

    test::TerminalFolder terminal(dir.path() + QStringLiteral("/terminal/"));
    ASSERT_TRUE(terminal.install(
        QStringLiteral(QUORVEL_AGENT_PROGRAM), QStringLiteral(QUORVEL_TEST_PLAYER),
        QStringLiteral("[Content]\r\nUrl=%1\r\nCaFile=%2\r\nRetries=0\r\n")
            .arg(store.url().chopped(1), store.caFile()),
        &error))
        << error.toStdString();
    ASSERT_TRUE(terminal.startAgent(display.environment()));
    const QDateTime since = QDateTime::currentDateTime().addSecs(-1);

    const QList<QByteArray> queued = terminal.ask(
        "FCH\r\n\"clip.avi\",2000000," + digest + "\r\n\"gone.avi\",16," + missing + "\r\n.",
        true);
    EXPECT_EQ(queued, (QList<QByteArray>{"FCL", "\"clip.avi\",queued,0,2000000",
                                         "\"gone.avi\",queued,0,16", "."}));
    QList<QByteArray> status;
    EXPECT_TRUE(waitUntil(
        [&] {
            status = terminal.ask("FCS,\"clip.avi\",\"gone.avi\"", true);
            return status.value(1).contains(",done,") && status.value(2).contains(",failed,");
        },
        60000))
        << status.join('\n').constData();
    QFile file(terminal.path(QStringLiteral("Repositories/clip.avi")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), clip);
    EXPECT_FALSE(QFile::exists(terminal.path(QStringLiteral("Repositories/gone.avi"))));

    const QList<QByteArray> journal =
        terminal.ask(FaultRecord::requestLine({since, {}}), true);
    QList<FaultRecord> fetchFailures;
    for (const QByteArray& line : journal)
        if (const std::optional<FaultRecord> record = FaultRecord::fromLine(line);
            record && record->kind == QLatin1String(FaultRecord::FetchFailed))
            fetchFailures << *record;
    ASSERT_EQ(fetchFailures.size(), 1) << journal.join('\n').constData();
    EXPECT_EQ(fetchFailures.front().subject, QStringLiteral("gone.avi"));
    EXPECT_TRUE(fetchFailures.front().detail.contains(QStringLiteral("404")))
        << fetchFailures.front().detail.toStdString();
    terminal.stop();
}

} // namespace
