#include "core/playlogfolder.h"
#include "tests/agent/agentfixture.h"

#include <QDir>
#include <QFile>

namespace quorvel::test {
namespace {

class PlayLogServer : public ServerFixture {
protected:
    // Beside the repository folder, as the players write it.
    PlayLogFolder folder() const { return PlayLogFolder::besideRepository(repoPath()); }

    void add(const char* begin, const char* source) const
    {
        const QDateTime start = *PlayRecord::parseTime(QString::fromLatin1(begin));
        ASSERT_TRUE(folder().append(PlayRecord{start, start.addSecs(10), QStringLiteral("商场"), 1,
                                               2, QString::fromUtf8(source),
                                               QString::fromLatin1(PlayRecord::Played), {}}));
    }

    QList<QByteArray> records(const QByteArray& request)
    {
        const auto socket = connectClient();
        send(*socket, request + "\r\n");
        QList<QByteArray> lines;
        EXPECT_EQ(readLine(*socket), "LOK") << request.constData();
        for (;;) {
            const QByteArray line = readLine(*socket);
            if (line.isEmpty() || line == ".")
                break;
            lines << line;
        }
        return lines;
    }
};

TEST_F(PlayLogServer, LogListsTheRecordsSinceATimeAsTheFileHoldsThem)
{
    add("2026-12-12 09:00:20", "b.mp4");
    add("2026-12-12 09:00:10", "a.mp4");
    add("2026-12-13 08:00:00", "广告.mp4");

    const QList<QByteArray> all = records("LOG,2026-12-12 00:00:00");
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(PlayRecord::fromLine(all[0])->source, "a.mp4");
    EXPECT_EQ(PlayRecord::fromLine(all[1])->source, "b.mp4");
    // The reply lines are the file's own lines, GB18030 text.
    QFile day(folder().dayFile(QDate(2026, 12, 13)));
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    EXPECT_EQ(all[2] + '\n', day.readAll());

    EXPECT_EQ(records("LOG,2026-12-12 09:00:11").size(), 2);
    EXPECT_EQ(records("LOG,2026-12-12 00:00:00,2026-12-13 00:00:00").size(), 2);
    EXPECT_TRUE(records("LOG,2026-12-14 00:00:00").isEmpty());

    // The record is no file of the repository: not listed, not deleted.
    writeRepoFile("clip.mp4", "x");
    const auto listing = exchange({"DIR"}, 3);
    EXPECT_EQ(listing.value(0), "DOL");
    EXPECT_TRUE(listing.value(1).startsWith("\"clip.mp4\""));
    EXPECT_EQ(listing.value(2), ".");
    EXPECT_EQ(exchangeLine("DEL,*.*"), "DOK");
    EXPECT_EQ(exchangeLine("DEL,../PlayLog/*.*"), "DOK");
    EXPECT_EQ(records("LOG,2026-12-12 00:00:00").size(), 3);
}

TEST_F(PlayLogServer, ALongRecordGoesOutDayByDayAndRequestsBehindItWaitTheirTurn)
{
    // A day file a part: every day comes, in order, and a request sent on
    // the same connection right behind "LOG" is answered after its ".".
    add("2026-12-10 23:59:59", "a.mp4");
    add("2026-12-11 00:00:00", "b.mp4");
    add("2026-12-13 12:00:00", "c.mp4");
    const QList<QByteArray> lines = folder().linesSince(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(exchange({"LOG,2026-12-01 00:00:00", "HLO", "LOG,2026-12-13 00:00:00"}, 9),
              QList<QByteArray>({"LOK", lines[0], lines[1], lines[2], ".", "STB", "LOK", lines[2],
                                 "."}));
}

TEST_F(PlayLogServer, TimesThatAreNotUnderstoodAreRefused)
{
    for (const char* request :
         {"LOG", "LOG,", "LOG,2026-12-12", "LOG,2026/12/12 09:00:00", "LOG,2026-12-32 09:00:00",
          "LOG,2026-12-12 09:00:00,later", "LOG,xxxx-01-01 00:00:00"})
        EXPECT_EQ(exchangeLine(request), "LFA") << request;
    // The connection goes on serving after a refusal.
    EXPECT_EQ(exchange({"LOG,x", "HLO"}, 2), QList<QByteArray>({"LFA", "STB"}));
}

} // namespace
} // namespace quorvel::test
