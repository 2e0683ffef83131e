// The play of a sync group's template from an agreed instant, against a
// scripted agent of today and one from before the request.

#include "client/commandclient.h"
#include "client/syncplay.h"
#include "core/profilefile.h"
#include "tests/terminals/lineagent.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace quorvel::test
{
namespace
{

ClientOptions optionsFor(quint16 port)
{
    ClientOptions options;
    options.port = port;
    options.replyTimeoutMs = 3000;
    return options;
}

} // namespace

TEST(PlayAtClientTest, TheInstantGoesToAgentsThatKnowItAndOlderOnesPlayAtOnce)
{
    // The script answers like an agent that knows "PLA": the reply depends only on the template
    // name at the end of the line. "hall" gets "POK", "far" gets "PTR" and any other name gets
    // "PFA". "HLO" gets "STB", and every other line gets an empty answer.
    const auto current = [](const QByteArray& line) {
        if (line.startsWith("PLA,"))
            return LineAgent::line(line.endsWith(",hall")  ? "POK"
                                   : line.endsWith(",far") ? "PTR"
                                                           : "PFA");
        return line == "HLO" ? LineAgent::line("STB") : QByteArray();
    };
    // Port 0 lets the agent take any free port. The assertion below catches an agent that could
    // not listen.
    LineAgent agent(QStringLiteral("127.0.0.1"), 0, current);
    ASSERT_NE(agent.port(), 0);
    const CommandClient client(optionsFor(agent.port()));
    const QString address = QStringLiteral("127.0.0.1");

    // It starts true so that the first check proves the call writes false when the agent answers
    // "PLA" itself.
    bool older = true;
    CommandResult result =
        client.PlayTermTemplateAt(address, QStringLiteral("hall"), 1765600000123, &older);
    EXPECT_EQ(result.status, CommandStatus::Succeeded) << result.error.toStdString();
    EXPECT_FALSE(older);
    // The "HLO" behind it reaches the agent as the client closes.
    for (int i = 0; i < 200 && agent.requests().size() < 2; ++i)
        QThread::msleep(10);
    // The exact list shows the instant and the name go out as "PLA,<ms>,<name>", and the "HLO"
    // only after it.
    EXPECT_EQ(agent.requests(), (QList<QByteArray>{"PLA,1765600000123,hall", "HLO"}));

    // "PTR" and "PFA" both end as Refused. Only "PTR" is checked for the client's fixed refusal
    // text, while for "PFA" the raw reply code is what the caller gets back.
    result = client.PlayTermTemplateAt(address, QStringLiteral("far"), 1765600000123, &older);
    EXPECT_EQ(result.status, CommandStatus::Refused);
    EXPECT_EQ(result.error, CommandClient::playAtRefusedText());
    result = client.PlayTermTemplateAt(address, QStringLiteral("none"), 1765600000123, &older);
    EXPECT_EQ(result.status, CommandStatus::Refused);
    EXPECT_EQ(result.reply, QStringLiteral("PFA"));

    // An agent from before "PLA" answers only the "HLO" behind it: the
    // template is played at once with "PLY", and the caller is told.
    agent.setScript([](const QByteArray& line) {
        if (line.startsWith("PLY,"))
            return LineAgent::line("POK");
        return line == "HLO" ? LineAgent::line("WKG") : QByteArray();
    });
    // Clearing leaves only this exchange's lines, plus any late "HLO" lines of the earlier
    // exchanges, which are removed below.
    agent.clearRequests();
    result = client.PlayTermTemplateAt(address, QStringLiteral("hall"), 1765600000123, &older);
    EXPECT_EQ(result.status, CommandStatus::Succeeded) << result.error.toStdString();
    EXPECT_TRUE(older);
    // (The "HLO" lines of the exchanges before may still be on their way.)
    QList<QByteArray> asked = agent.requests();
    asked.removeAll("HLO");
    // The old agent leaves "PLA" unanswered, so the client falls back to "PLY,<name>" with no
    // instant, in that order after the unanswered request.
    EXPECT_EQ(asked, (QList<QByteArray>{"PLA,1765600000123,hall", "PLY,hall"}));
}

TEST(PlayAtClientTest, GroupAndLeadComeFromTheTemplateAndTheConsoleSettings)
{
    QTemporaryDir dir;
    const QString grouped = dir.filePath(QStringLiteral("hall.mb"));
    const QString plain = dir.filePath(QStringLiteral("lobby.mb"));
    {
        ProfileFile file(grouped);
        file.writeString(u"Common", u"Sync Group", QStringLiteral(" wall "));
        ASSERT_TRUE(file.save());
        ProfileFile other(plain);
        other.writeInteger(u"Common", u"Width", 800);
        ASSERT_TRUE(other.save());
    }
    EXPECT_EQ(syncplay::groupOf(grouped), QStringLiteral("wall"));
    EXPECT_EQ(syncplay::groupOf(plain), QString());
    EXPECT_EQ(syncplay::groupOf(dir.filePath(QStringLiteral("missing.mb"))), QString());

    const QString settings = dir.filePath(QStringLiteral("quorvel.ini"));
    EXPECT_EQ(syncplay::leadMsOf(settings), syncplay::DefaultLeadMs);
    struct Case {
        int written;
        int lead;
    } cases[] = {{3500, 3500}, {0, syncplay::ShortestLeadMs}, {600000, syncplay::LongestLeadMs}};
    for (const Case& c : cases) {
        ProfileFile file(settings);
        file.writeInteger(u"Wall", u"SyncLeadMs", c.written);
        ASSERT_TRUE(file.save());
        EXPECT_EQ(syncplay::leadMsOf(settings), c.lead) << c.written;
    }
}

} // namespace quorvel::test
