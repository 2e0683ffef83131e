// The fault journal's folder: the agent and every player append to it at
// once, lines come back in time order, only journal lines are read back, and
// a disk that is nearly full gets nothing.

#include "core/faultlogfolder.h"
#include "core/playrecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace quorvel;

QDateTime at(const char* text)
{
    return *PlayRecord::parseTime(QString::fromLatin1(text));
}

FaultRecord event(const char* time, const char* kind, int window, const QString& subject,
                  const QString& detail = {})
{
    return FaultRecord{at(time), QString::fromLatin1(kind), window, subject, detail};
}

class FaultLog : public testing::Test
{
protected:
    QString folderPath() const { return m_dir.path() + QStringLiteral("/FaultLog/"); }
    void writeDayFile(QDate day, const QByteArray& content)
    {
        QDir().mkpath(folderPath());
        QFile file(m_folder.dayFile(day));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(content);
    }
    QStringList subjects(const char* since, const char* until = nullptr) const
    {
        QStringList found;
        for (const QByteArray& line :
             m_folder.linesSince(at(since), until ? at(until) : QDateTime()))
            found << FaultRecord::fromLine(line)->subject;
        return found;
    }

    QTemporaryDir m_dir;
    FaultLogFolder m_folder{folderPath()};
};

TEST_F(FaultLog, BesidePlayLogAndReadBackInTimeOrderWithoutForeignLines)
{
    EXPECT_EQ(FaultLogFolder::besideRepository(QStringLiteral("/srv/signage/Repositories/")).path(),
              QStringLiteral("/srv/signage/FaultLog/"));
    // A clock set back by the console: later lines with earlier times.
    ASSERT_TRUE(m_folder.append(event("2026-12-13 09:00:00", FaultRecord::Start, 0, "a")));
    ASSERT_TRUE(m_folder.append(event("2026-12-13 11:00:00", FaultRecord::Clock, 0, "b")));
    ASSERT_TRUE(m_folder.append(event("2026-12-13 10:00:00", FaultRecord::Skip, 2, "c")));
    ASSERT_TRUE(m_folder.append(event("2026-12-14 00:00:01", "newkind", 0, "d")));
    // What no reply carries: a play record that found its way in, garbage,
    // and a last line cut short.
    writeDayFile(QDate(2026, 12, 13),
                 PlayRecord{
                     at("2026-12-13 09:30:00"),
                     at("2026-12-13 09:30:05"),
                     QStringLiteral("shop"),
                     1,
                     2,
                     QStringLiteral("x.mp4"),
                     QString::fromLatin1(PlayRecord::Played),
                     {}}.toLine() +
                     "\ngarbage\n\"2026-12-13 12:00:00\",\"restart\",\"1\",\"sig");

    EXPECT_EQ(subjects("2026-12-13 00:00:00"), QStringList({"a", "c", "b", "d"}));
    EXPECT_EQ(subjects("2026-12-13 10:00:00", "2026-12-14 00:00:00"), QStringList({"c", "b"}));
    EXPECT_TRUE(subjects("2026-12-15 00:00:00").isEmpty());
    // The latest whole line, not the cut one nor the later-written earlier one.
    EXPECT_EQ(m_folder.latestTime(), at("2026-12-14 00:00:01"));
}

TEST_F(FaultLog, LatestTimeLooksPastADayFileWithoutAWholeLine)
{
    EXPECT_FALSE(FaultLogFolder(m_dir.path() + "/none/").latestTime().isValid());
    EXPECT_FALSE(m_folder.latestTime().isValid());
    ASSERT_TRUE(m_folder.append(event("2026-12-12 23:00:00", FaultRecord::Stop, 0, "menu")));
    ASSERT_TRUE(m_folder.append(event("2026-12-12 22:00:00", FaultRecord::Start, 0, "2.0")));
    writeDayFile(QDate(2026, 12, 13), "\"2026-12-13 00:00:01\",\"start\",\"\",\"2.0\",\"\"");
    EXPECT_EQ(m_folder.latestTime(), at("2026-12-12 23:00:00"));
    // A large day file: only its tail is read, and the line the tail began
    // inside is not taken for a whole one.
    QByteArray big;
    while (big.size() < 200 * 1024)
        big +=
            event("2026-12-13 01:00:00", FaultRecord::Skip, 1, QString(900, u'x')).toLine() + '\n';
    big += event("2026-12-13 01:00:02", FaultRecord::Skip, 1, "y").toLine() + '\n';
    writeDayFile(QDate(2026, 12, 13), '\n' + big);
    EXPECT_EQ(m_folder.latestTime(), at("2026-12-13 01:00:02"));
}

TEST_F(FaultLog, TheAgentAndThePlayersAppendingAtOnceNeverMixTheirLines)
{
    constexpr int Writers = 6;
    constexpr int Events = 300;
    QList<pid_t> children;
    for (int writer = 0; writer < Writers; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Long details, so a write that was not whole would show.
            const QString detail = QString(600, QChar(u'a' + writer));
            bool ok = true;
            for (int i = 0; i < Events; ++i)
                ok = m_folder.append(event("2026-12-13 09:00:00", FaultRecord::Skip, writer + 1,
                                           QStringLiteral("clip%1.mp4").arg(i), detail)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children << pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QList<QByteArray> lines = m_folder.linesSince(at("2026-12-13 00:00:00"));
    ASSERT_EQ(lines.size(), Writers * Events);
    for (const QByteArray& line : lines) {
        const std::optional<FaultRecord> back = FaultRecord::fromLine(line);
        ASSERT_TRUE(back) << line.left(80).constData();
        EXPECT_EQ(back->detail, QString(600, QChar(u'a' + back->window - 1)));
    }
}

TEST_F(FaultLog, ADiskNearlyFullGetsNoLine)
{
    // In a child with a file system of its own: a 6 MiB tmpfs, mounted in
    // a user and mount namespace (no privilege needed where the kernel
    // allows them).
    const QByteArray mountPoint = QFile::encodeName(m_dir.path() + QStringLiteral("/small"));
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(mountPoint)));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        // The same user inside as outside, so the files are ours to write.
        auto writeProc = [](const char* file, const QByteArray& text) {
            QFile proc(QString::fromLatin1(file));
            return proc.open(QIODevice::WriteOnly) && proc.write(text) == text.size();
        };
        writeProc("/proc/self/setgroups", "deny");
        if (!writeProc("/proc/self/uid_map",
                       QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
            !writeProc("/proc/self/gid_map",
                       QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1") ||
            ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=6m") != 0)
            ::_exit(77);
        const FaultLogFolder folder(QString::fromLocal8Bit(mountPoint) + "/FaultLog/");
        const FaultRecord first = event("2026-12-13 09:00:00", FaultRecord::Start, 0, "2.0");
        const bool roomy = folder.append(first);
        {
            // 3 MiB taken by an upload: less than the reserve left.
            QFile upload(QString::fromLocal8Bit(mountPoint) + "/upload.mp4");
            if (!upload.open(QIODevice::WriteOnly) ||
                upload.write(QByteArray(3 * 1024 * 1024, 'u')) != 3 * 1024 * 1024)
                ::_exit(3);
        }
        QString error;
        const bool full =
            !folder.append(event("2026-12-13 09:00:01", FaultRecord::LowDisk, 0, "1.0"), &error) &&
            !error.isEmpty();
        const QList<QByteArray> lines = folder.linesSince(at("2026-12-13 00:00:00"));
        ::_exit(roomy && full && lines == QList<QByteArray>{first.toLine()} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no user and mount namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
