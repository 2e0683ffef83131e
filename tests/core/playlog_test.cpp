/*
 * Exercises the play log end to end. PlayRecord turns one play into a GB18030 line of eight quoted
 * fields and parses it back, and PlayLogFolder appends these lines to per-date files that many
 * player processes write at once. Reads go through linesSince, or through forEachDaySince in
 * byte-bounded batches, and return whole records between two times sorted by begin, skipping
 * garbage and a cut-off last line. Other tests cover pruning old day files, refusing links and
 * FIFOs in a day file's place, taking back a partly written record, and reporting why an append
 * failed.
 */
#include "core/playlogdayreader.h"
#include "core/playlogfolder.h"
#include "core/playrecord.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace quorvel;

// Dereferences the parsed optional without a check, so every text passed here must be a
// well-formed time.
QDateTime at(const char* text) { return *PlayRecord::parseTime(QString::fromLatin1(text)); }

// Builds a five-second record for template shop in window 2. Only the begin time, the source and
// the end kind vary between calls.
PlayRecord record(const char* begin, const QString& source, const char* how = PlayRecord::Played)
{
    const QDateTime start = at(begin);
    return PlayRecord{start, start.addSecs(5), QStringLiteral("shop"), 2, 2, source,
                      QString::fromLatin1(how), {}};
}

TEST(PlayRecord, LineFormat)
{
    PlayRecord r = record("2026-12-12 09:00:00", QStringLiteral("clip.mp4"));
    // Every field is quoted, and a missing reason is written as empty quotes.
    EXPECT_EQ(r.toLine(), "\"2026-12-12 09:00:00\",\"2026-12-12 09:00:05\",\"shop\",\"2\",\"2\","
                          "\"clip.mp4\",\"played\",\"\"");
    // Lines written before every field was quoted read as they always did.
    for (const char* old :
         {"\"2026-12-12 09:00:00\",\"2026-12-12 09:00:05\",shop,2,2,clip.mp4,played,\"\"",
          "\"2026-12-12 09:00:00\",\"2026-12-12 09:00:05\",shop,2,2,\"a b.mp4\",played,\"\""}) {
        EXPECT_TRUE(PlayRecord::hasRecordShape(old)) << old;
        const std::optional<PlayRecord> back = PlayRecord::fromLine(old);
        ASSERT_TRUE(back) << old;
        // For these old lines, splitting on commas and stripping quotes recovers the source,
        // because neither source holds a comma.
        r.source = QString::fromLatin1(QByteArray(old).split(',')[5]).remove(u'"');
        EXPECT_EQ(*back, r) << old;
    }

    struct Case {
        QString source;
        QString reason;
        QString sourceBack;
    };
    // Each case pairs a source with what should come back. Commas and quotes survive, CR LF
    // becomes two spaces, and an empty source stays empty even when the reason holds quotes and a
    // comma.
    const Case cases[] = {
        {QStringLiteral("a, \"b\" c.mp4"), {}, QStringLiteral("a, \"b\" c.mp4")},
        {QStringLiteral("欢迎光临\r\n今日特价"), {}, QStringLiteral("欢迎光临  今日特价")},
        {QStringLiteral("http://example.com/a?b=1,2"), QStringLiteral("the page did not load"),
         QStringLiteral("http://example.com/a?b=1,2")},
        {QString(), QStringLiteral("no \"frames\", at all"), QString()},
    };
    for (const Case& c : cases) {
        r.source = c.source;
        r.reason = c.reason;
        const QByteArray line = r.toLine();
        // No text may put a newline into the line, because newlines separate records in a day
        // file.
        EXPECT_FALSE(line.contains('\n')) << line.constData();
        const std::optional<PlayRecord> back = PlayRecord::fromLine(line);
        ASSERT_TRUE(back) << line.constData();
        EXPECT_EQ(back->source, c.sourceBack);
        EXPECT_EQ(back->reason, c.reason);
        EXPECT_EQ(back->begin, r.begin);
        EXPECT_EQ(back->templateName, r.templateName);
    }
}

TEST(PlayRecord, LinesThatAreNoRecord)
{
    const QByteArray whole =
        record("2026-12-12 09:00:00", QStringLiteral("广告, \"新\".mp4")).toLine();
    EXPECT_TRUE(PlayRecord::hasRecordShape(whole));
    // The agent checks the shape only; the console reads every item.
    struct Case {
        QByteArray line;
        bool shape;
    };
    // shape is the expected answer from hasRecordShape. Structural faults (a cut line, an extra
    // item, lines run together, a bad date, time or year) fail it. Bad content in a well-formed
    // line (an unknown end, a non-numeric window, invalid encoding) passes the shape check, yet
    // fromLine still refuses it.
    const Case cases[] = {
        {whole.left(whole.size() - 10), false},                            // cut short
        {whole + ",extra", false},                                         // an item too many
        {whole.left(40) + whole, false},                                   // two run together
        {QByteArray(whole).replace("09:00:00", "25:00:00"), false},        // no time
        {QByteArray(whole).replace("2026-12-12", "2026-02-30"), false},    // no date
        {QByteArray(whole).replace("2026-12-12", "abcd-12-12"), false},    // no year
        {QByteArray(whole).replace("2026-12-12", "-001-12-12"), false},    // no year
        {QByteArray(whole).replace("played", "shown"), true},              // no known end
        {QByteArray(whole).replace("\"2\",\"2\"", "\"two\",\"2\""), true}, // no window number
        {QByteArray(whole).replace("shop", "\xff"), true},                 // not GB18030
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PlayRecord::fromLine(c.line)) << c.line.constData();
        EXPECT_EQ(PlayRecord::hasRecordShape(c.line), c.shape) << c.line.constData();
    }
}

TEST(PlayRecord, RequestRange)
{
    // The two times are separated by a comma, and a space after the comma is accepted.
    const auto both = PlayRecord::parseRange(u"2026-12-12 09:00:00, 2026-12-13 00:00:00");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->since, at("2026-12-12 09:00:00"));
    EXPECT_EQ(both->until, at("2026-12-13 00:00:00"));
    // requestLine writes the range back after LOG, with no space after the comma.
    EXPECT_EQ(PlayRecord::requestLine(*both), "LOG,2026-12-12 09:00:00,2026-12-13 00:00:00");
    const auto one = PlayRecord::parseRange(u"2026-12-12 09:00:00");
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->until.isValid());
    // Refused: empty text, a date without a time, other separators, an impossible date, a
    // non-numeric year, a trailing comma, and three items.
    for (const char16_t* bad :
         {u"", u"2026-12-12", u"2026/12/12 09:00:00", u"2026-02-30 09:00:00",
          u"xxxx-01-01 00:00:00", u"2026-12-12 09:00:00,", u"2026-12-12 09:00:00,a,b"})
        EXPECT_FALSE(PlayRecord::parseRange(bad)) << QString::fromUtf16(bad).toStdString();
}

class PlayLog : public testing::Test {
protected:
    QString folderPath() const { return m_dir.path() + QStringLiteral("/PlayLog/"); }
    QTemporaryDir m_dir;
    PlayLogFolder m_folder{folderPath()};
};

TEST_F(PlayLog, BesideTheRepository)
{
    EXPECT_EQ(PlayLogFolder::besideRepository(QStringLiteral("/srv/signage/Repositories/")).path(),
              QStringLiteral("/srv/signage/PlayLog/"));
    // Day files are named with the zero-padded date plus .log, directly inside the folder path.
    EXPECT_EQ(m_folder.dayFile(QDate(2026, 12, 3)), folderPath() + QStringLiteral("2026-12-03.log"));
}

TEST_F(PlayLog, RecordsSinceATimeOldestFirstAcrossDays)
{
    // Written in the order they ended: a long clip that began first ends last.
    bool created = false;
    // created tells whether this append made a new day file. It is true here and for d.mp4, the
    // first records on their dates.
    ASSERT_TRUE(m_folder.append(record("2026-12-11 23:59:58", QStringLiteral("night.mp4")),
                                nullptr, &created));
    EXPECT_TRUE(created);
    ASSERT_TRUE(m_folder.append(record("2026-12-12 09:00:05", QStringLiteral("b.mp4")), nullptr,
                                &created));
    ASSERT_TRUE(m_folder.append(record("2026-12-12 09:00:07", QStringLiteral("c.txt"))));
    ASSERT_TRUE(m_folder.append(record("2026-12-12 09:00:00", QStringLiteral("a.mp4"))));
    ASSERT_TRUE(m_folder.append(record("2026-12-13 10:00:00", QStringLiteral("d.mp4")), nullptr,
                                &created));
    EXPECT_TRUE(created);
    // What a full disk or a crash may leave: a line that is no record, a
    // last line without its end.
    {
        QFile file(m_folder.dayFile(QDate(2026, 12, 12)));
        ASSERT_TRUE(file.open(QIODevice::Append));
        // A non-record line, then a last line with no end, both of which reads must skip.
        file.write("garbage\n\"2026-12-12 09:30:00\",\"2026-12-12 09:30");
    }

    auto sources = [&](const char* since, const char* until = nullptr) {
        QStringList found;
        for (const QByteArray& line :
             m_folder.linesSince(at(since), until ? at(until) : QDateTime()))
            found << PlayRecord::fromLine(line)->source;
        return found.join(u' ');
    };
    // Results come in begin order across days, so a.mp4 comes before b.mp4 and c.txt even though
    // it was appended after them.
    EXPECT_EQ(sources("2026-12-11 00:00:00"), "night.mp4 a.mp4 b.mp4 c.txt d.mp4");
    // since is inclusive: b.mp4, which begins exactly at 09:00:05, is returned, and a.mp4 is not.
    EXPECT_EQ(sources("2026-12-12 09:00:05"), "b.mp4 c.txt d.mp4");
    // With until set, d.mp4 (begin 2026-12-13 10:00:00, after until) is left out, and so is
    // night.mp4, which begins before since.
    EXPECT_EQ(sources("2026-12-12 00:00:00", "2026-12-13 00:00:00"), "a.mp4 b.mp4 c.txt");
    EXPECT_EQ(sources("2026-12-14 00:00:00"), "");
    // A folder that does not exist yields no lines rather than failing.
    EXPECT_TRUE(PlayLogFolder(m_dir.path() + "/none/").linesSince(at("2026-12-11 00:00:00")).isEmpty());
}

TEST_F(PlayLog, PlayersAppendingAtOnceNeverMixTheirLines)
{
    // Six processes each append 400 lines of more than 300 bytes, so any write split between
    // processes would leave a line that fromLine refuses.
    constexpr int Players = 6;
    constexpr int Records = 400;
    QList<pid_t> children;
    for (int player = 0; player < Players; ++player) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Long lines, so a write that was not whole would show.
            const QString source = QString(300, QChar(u'a' + player)) + QStringLiteral(".mp4");
            bool ok = true;
            for (int i = 0; i < Records; ++i)
                ok = m_folder.append(record("2026-12-12 09:00:00", source)) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children << pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QFile file(m_folder.dayFile(QDate(2026, 12, 12)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // split leaves one empty element after the final newline, hence the extra one.
    EXPECT_EQ(lines.size(), Players * Records + 1);
    for (const QByteArray& line : lines.first(lines.size() - 1))
        ASSERT_TRUE(PlayRecord::fromLine(line)) << line.left(80).constData();
}

TEST_F(PlayLog, PruneRemovesTheDaysBeyondTheLimitOnly)
{
    const QDate today(2026, 12, 12);
    QDir().mkpath(folderPath());
    for (int age : {0, 1, 2, 3, 40}) {
        QFile file(m_folder.dayFile(today.addDays(-age)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile other(folderPath() + QStringLiteral("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // Files aged 0, 1, 2, 3 and 40 days exist. With a limit of 2, ages 0 to 2 stay and ages 3 and
    // 40 go, so prune returns 2 and leaves notes.txt untouched.
    EXPECT_EQ(m_folder.prune(today, 2), 2);
    EXPECT_EQ(QDir(folderPath()).entryList(QDir::Files, QDir::Name),
              QStringList({"2026-12-10.log", "2026-12-11.log", "2026-12-12.log", "notes.txt"}));
}

TEST_F(PlayLog, PruneKeepsTheNewestDaysWhenTheClockJumpsAhead)
{
    QDir().mkpath(folderPath());
    auto dayFiles = [&](QDate from, int count) {
        for (int i = 0; i < count; ++i) {
            QFile file(m_folder.dayFile(from.addDays(i)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    dayFiles(QDate(2026, 11, 1), 1);
    dayFiles(QDate(2026, 12, 7), 6); // a terminal that played every day
    // A console with a wrong clock set the terminal a year ahead: only
    // what the limit took anyway goes, and then a day at a time.
    EXPECT_EQ(m_folder.prune(QDate(2027, 12, 12), 5), 1);
    EXPECT_EQ(QDir(folderPath()).entryList(QDir::Files).size(), 6);
    dayFiles(QDate(2027, 12, 12), 1);
    // One new day file makes seven again, and prune removes one more, the oldest, 2026-12-07.
    EXPECT_EQ(m_folder.prune(QDate(2027, 12, 12), 5), 1);
    EXPECT_FALSE(QFile::exists(m_folder.dayFile(QDate(2026, 12, 7))));
    EXPECT_TRUE(QFile::exists(m_folder.dayFile(QDate(2026, 12, 8))));
}

TEST_F(PlayLog, OnlyAPlainFileOfItsOwnIsADayFile)
{
    // The folder is the group's: any member may put something in a day
    // file's place. The players never write through it, nor wait on it.
    QDir().mkpath(folderPath());
    // The target lies outside the folder, and its content must still read as mine afterwards,
    // whatever the day file's path pointed at.
    const QString target = m_dir.path() + QStringLiteral("/someone-elses");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine\n");
    }
    const QByteArray dayFile = QFile::encodeName(m_folder.dayFile(QDate(2026, 12, 12)));
    const QByteArray targetName = QFile::encodeName(target);
    using Make = std::function<int()>;
    // Each case puts something other than a plain file of the folder's own at the day file's path.
    // Append must fail with a reason, leave the target unchanged, create no dangling link's
    // target, and reading must then find no lines.
    const std::pair<const char*, Make> cases[] = {
        {"symbolic link", [&] { return ::symlink(targetName.constData(), dayFile.constData()); }},
        {"dangling link",
         [&] { return ::symlink((targetName + "-new").constData(), dayFile.constData()); }},
        {"hard link", [&] { return ::link(targetName.constData(), dayFile.constData()); }},
        {"FIFO", [&] { return ::mkfifo(dayFile.constData(), 0664); }},
    };
    for (const auto& [what, make] : cases) {
        ::unlink(dayFile.constData());
        ASSERT_EQ(make(), 0) << what;
        QString error;
        EXPECT_FALSE(
            m_folder.append(record("2026-12-12 09:00:00", QStringLiteral("a.mp4")), &error))
            << what;
        EXPECT_FALSE(error.isEmpty()) << what;
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "mine\n") << what;
        EXPECT_FALSE(QFile::exists(target + "-new")) << what;
        EXPECT_TRUE(m_folder.linesSince(at("2026-12-12 00:00:00")).isEmpty()) << what;
    }
}

TEST_F(PlayLog, ARecordCutShortByAFullDiskIsTakenBack)
{
    ASSERT_TRUE(m_folder.append(record("2026-12-12 09:00:00", QStringLiteral("a.mp4"))));
    // The child caps file size 20 bytes past this size, which is less than one record, so the next
    // write stops partway.
    const qint64 size = QFileInfo(m_folder.dayFile(QDate(2026, 12, 12))).size();
    // In a child: a file-size limit makes the next write stop partway, as
    // a disk that filled up between the free-space check and the write.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = rlim_t(size + 20);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The cut append must report failure. Once the limit is lifted, the following append must
        // succeed after the partial bytes.
        const bool cut = !m_folder.append(record("2026-12-12 09:00:10", QStringLiteral("b.mp4")));
        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool next = m_folder.append(record("2026-12-12 09:00:20", QStringLiteral("c.mp4")));
        ::_exit(cut && next ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QStringList sources;
    for (const QByteArray& line : m_folder.linesSince(at("2026-12-12 00:00:00")))
        sources << PlayRecord::fromLine(line)->source;
    EXPECT_EQ(sources, QStringList({"a.mp4", "c.mp4"}));
    QFile file(m_folder.dayFile(QDate(2026, 12, 12)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The partial b.mp4 bytes were taken back, so the file holds exactly two whole lines.
    EXPECT_EQ(file.readAll().count('\n'), 2);
}

TEST_F(PlayLog, ARecordThatCannotBeWrittenSaysWhy)
{
    // The folder's place is taken by a file.
    QFile blocker(m_dir.path() + QStringLiteral("/PlayLog"));
    // A regular file named PlayLog takes the folder's place, so append cannot create the folder
    // and must fill in error.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(m_folder.append(record("2026-12-12 09:00:00", QStringLiteral("a.mp4")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A busy day as the players write it: four windows playing clips of their
// own length all day, each record written when its clip ends, so a long clip
// stands far behind the short ones that began after it.
QList<QByteArray> busyDay(QDate day)
{
    std::vector<std::pair<QDateTime, QByteArray>> written;
    const QDateTime dayStart(day, QTime(0, 0));
    int window = 0;
    // Windows 1 to 4 play clips of 20, 45, 300 and 7200 seconds. Each window starts its window
    // number of seconds past midnight, and its clips run until a begin falls on the next day.
    for (const int length : {20, 45, 300, 7200}) {
        ++window;
        for (QDateTime begin = dayStart.addSecs(window); begin.date() == day;
             begin = begin.addSecs(length)) {
            const PlayRecord r{begin,
                               begin.addSecs(length),
                               QStringLiteral("shop"),
                               window,
                               2,
                               QStringLiteral("clip%1.mp4").arg(written.size()),
                               QString::fromLatin1(PlayRecord::Played),
                               {}};
            // Each record is keyed by its end, since a player writes the record when the clip
            // ends.
            written.emplace_back(r.end, r.toLine());
        }
    }
    // Sorting by end gives the order in which lines are written. The sort is stable, so equal ends
    // keep their generation order.
    std::stable_sort(written.begin(), written.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QByteArray> lines;
    for (const auto& entry : written)
        lines << entry.second;
    return lines;
}

TEST_F(PlayLog, ALargeDayFileComesInBeginOrderAFewLinesAtATime)
{
    const QDate day(2026, 12, 12);
    const QList<QByteArray> asWritten = busyDay(day);
    QList<QByteArray> reversed(asWritten.rbegin(), asWritten.rend());
    QList<QByteArray> shuffled = asWritten;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(29));
    // The first 21 bytes are the quoted begin (a quote, 19 characters of time, a quote), replaced
    // here by one fixed begin for every line.
    QList<QByteArray> oneBegin; // the same begin throughout: the file's order stands
    for (const QByteArray& line : asWritten)
        oneBegin << "\"2026-12-12 10:00:00\"" + line.mid(21);

    // What no reply may carry: a line that is no record, a record far longer
    // than any player writes, and a last line still being written.
    const QByteArray longRecord = "\"2026-12-12 08:00:00\",\"2026-12-12 08:00:05\",shop,2,2," +
                                  QByteArray(70000, 'x') + ",played,\"\"";
    // The over-long record passes the shape check, yet like the garbage line it never appears in
    // the expected results.
    ASSERT_TRUE(PlayRecord::hasRecordShape(longRecord));
    // This line is written without its newline, like a record still being written. It begins at
    // 07:00, so it would otherwise fall in range.
    const QByteArray partial = record("2026-12-12 07:00:00", QStringLiteral("late.mp4")).toLine();

    struct Case {
        const char* name;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"as written", asWritten},
        {"reversed", reversed},
        {"shuffled", shuffled},
        {"one begin", oneBegin},
    };
    for (const Case& c : cases) {
        {
            QDir().mkpath(folderPath());
            QFile file(m_folder.dayFile(day));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray content;
            for (qsizetype i = 0; i < c.lines.size(); ++i) {
                content += c.lines[i] + '\n';
                // The garbage line and the over-long record are placed a third of the way through
                // the file.
                if (i == c.lines.size() / 3)
                    content += "garbage\n" + longRecord + '\n';
            }
            file.write(content + partial);
        }
        for (const auto& [since, until] :
             {std::pair{"2026-12-12 00:00:00", ""},
              std::pair{"2026-12-12 09:30:00", "2026-12-12 17:00:01"}}) {
            // Comparing the quoted begin as text orders like comparing times, because the format
            // is fixed-width. An empty until means no upper bound.
            QList<QByteArray> expected;
            for (const QByteArray& line : c.lines)
                if (line.left(21) >= '"' + QByteArray(since) + '"' &&
                    (!*until || line.left(21) < '"' + QByteArray(until) + '"'))
                    expected << line;
            // The sort is stable, so lines with one begin keep their file order, which the
            // one-begin case checks.
            std::stable_sort(
                expected.begin(), expected.end(),
                [](const QByteArray& a, const QByteArray& b) { return a.left(21) < b.left(21); });

            QList<QByteArray> got;
            qsizetype largestBatch = 0;
            EXPECT_TRUE(m_folder.forEachDaySince(at(since), *until ? at(until) : QDateTime(),
                                                 [&](const QList<QByteArray>& lines) {
                                                     qsizetype bytes = 0;
                                                     for (const QByteArray& line : lines)
                                                         bytes += line.size();
                                                     largestBatch = std::max(largestBatch, bytes);
                                                     got += lines;
                                                     return true;
                                                 }));
            EXPECT_TRUE(got == expected) << c.name << " since " << since << ": " << got.size()
                                         << " lines of " << expected.size();
            // Every batch handed to the callback stays under twice BatchBytes, so a large day
            // arrives in bounded pieces.
            EXPECT_LT(largestBatch, 2 * PlayLogDayReader::BatchBytes) << c.name;
        }
    }
    // Taking stops when asked.
    int batches = 0;
    // The second callback returns false, which stops the reading and makes forEachDaySince return
    // false after exactly two batches.
    EXPECT_FALSE(m_folder.forEachDaySince(at("2026-12-12 00:00:00"), {},
                                          [&](const auto&) { return ++batches < 2; }));
    EXPECT_EQ(batches, 2);
}

} // namespace
