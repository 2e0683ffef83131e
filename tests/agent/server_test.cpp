/*
 * Drives a CommandServer over loopback TCP through ServerFixture and checks both the reply lines
 * and what each request leaves behind: files in the repository and shared folders, entries in the
 * fake command queue, messages posted to the host, and times handed to the fake clock. Each test
 * writes raw request bytes, often several requests or a request plus its content in one write, so
 * line splitting, per-connection protocol state and the switch between line mode and upload or
 * body mode are all exercised. Fakes for disk figures and clock can be set to fail, which shows
 * how each request reacts to a failing dependency. The three helpers build deterministic content,
 * wait for connection threads to finish, and collect a dotted listing.
 */
#include "core/dostime.h"
#include "core/textcodec.h"
#include "core/wire.h"
#include "tests/agent/agentfixture.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <thread>

namespace quorvel::test {
namespace {

using Server = ServerFixture;

// Builds content where byte i is (i * 131 + 7) % 251, e.g. 7, 138, 18 for i = 0, 1, 2; the period
// of 251 does not divide the 8192-byte send blocks, so a dropped, doubled or reordered block
// changes the stored bytes.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// Waits until every connection thread has ended, so that what a closed
// connection leaves behind can be looked at.
void waitForIdle(const CommandServer& server)
{
    QElapsedTimer timer;
    timer.start();
    while (server.connectionCount() > 0 && timer.elapsed() < 5000)
        QThread::msleep(5);
}

// Collects the lines after a listing header up to the lone "." that ends it; an empty line from
// readLine also ends the loop, so a closed or silent connection cannot keep it going.
QList<QByteArray> readUntilDot(QTcpSocket& socket)
{
    QList<QByteArray> lines;
    for (;;) {
        const QByteArray line = ServerFixture::readLine(socket);
        if (line.isEmpty() || line == ".")
            break;
        lines << line;
    }
    return lines;
}

// HLO answers with the host's current status, STB until the host is set otherwise; BEG is refused
// with BFA while no playlist.ini exists and accepted once it does, and shutdown and restart reach
// the host as posted commands rather than the power object.
TEST_F(Server, StatusAndQueuedCommands)
{
    EXPECT_EQ(exchangeLine("HLO"), "STB");
    m_host.setStatus("WKG");
    EXPECT_EQ(exchangeLine("HLO"), "WKG");

    EXPECT_EQ(exchangeLine("BEG"), "BFA");
    EXPECT_EQ(exchangeLine("STP"), "COK");
    writeRepoFile("playlist.ini", "");
    EXPECT_EQ(exchangeLine("BEG"), "COK");
    EXPECT_EQ(m_commands.commands(), QStringList({"EXIT=NULL", "SCHE=NULL"}));

    EXPECT_EQ(exchangeLine("SHD"), "COK");
    EXPECT_EQ(exchangeLine("REB"), "COK");
    EXPECT_EQ(m_host.posted(), QList<int>({AgentCmdShutdown, AgentCmdRestart}));
    // Power is the window's business, on its own thread.
    EXPECT_EQ(m_power.powerOffCount() + m_power.restartCount(), 0);
}

// Requests are matched on their exact upper-case three letters with nothing around them; commands
// that take no argument reject any trailing text, and ignored lines must queue nothing and create
// no file.
TEST_F(Server, LinesThatAreNoRequestGetNoReply)
{
    for (const QByteArray line : {"hlo", "Hlo", "HLO ", " HLO", "HL", "", "DIR x", "SPA,",
                                  "BEGIN", "XYZ,1", "pLY,a", "fil,\"a\",1"}) {
        EXPECT_TRUE(noReplyTo(line)) << line.constData();
    }
    EXPECT_TRUE(m_commands.commands().isEmpty());
    EXPECT_TRUE(repoEntries().isEmpty());
}

// LF and CRLF both end a line, two requests in one write are answered in order, and the trailing
// "HL" is held until the rest of its line arrives in a later write.
TEST_F(Server, LineEndsAndPipelinedRequests)
{
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "HLO\nSTP\r\nHL");
    EXPECT_EQ(readLine(*socket), "STB");
    EXPECT_EQ(readLine(*socket), "COK");
    send(*socket, "O\r\n");
    EXPECT_EQ(readLine(*socket), "STB");
}

// Any single character may separate PLY from its argument, and spaces and tabs around the name are
// trimmed; the name must match a template exactly, without its extension and without any path,
// drive or wildcard, so only the three spellings of "a" succeed and each queues EXIT=NULL then
// PLAY=a.
TEST_F(Server, PlayLooksForTheTemplateByItsExactName)
{
    writeRepoFile("a.mb", "[Common]\r\n");
    writeFile(outsidePath() + "x.mb", "");
    struct Case {
        QByteArray line;
        QByteArray reply;
    };
    const Case cases[] = {
        {"PLY,a", "POK"},        {"PLY, a \t", "POK"},  {"PLYxa", "POK"},
        {"PLY,b", "PFA"},        {"PLY,", "PFA"},       {"PLY", "PFA"},
        {"PLY,A", "PFA"},        {"PLY,../x", "PFA"},   {"PLY,*", "PFA"},
        {"PLY,a.mb", "PFA"},     {"PLY,Z:\\a", "PFA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchangeLine(c.line), c.reply) << c.line.constData();
    EXPECT_EQ(m_commands.commands(), QStringList({"EXIT=NULL", "PLAY=a", "EXIT=NULL", "PLAY=a",
                                                  "EXIT=NULL", "PLAY=a"}));
}

// PLA takes epoch milliseconds then a template name; a time already past is still accepted and
// queued unchanged, while a time that is not a non-negative number, or a missing one, gets PTR
// before the name is looked at.
TEST_F(Server, PlayAtAnInstantQueuesTheInstantWithTheTemplate)
{
    writeRepoFile("a.mb", "[Common]\r\n");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray soon = QByteArray::number(now + 2000);
    const QByteArray past = QByteArray::number(now - 3600 * 1000);
    // A day and an hour ahead: refused; a day less a minute: taken.
    const QByteArray tooFar = QByteArray::number(now + 25LL * 3600 * 1000);
    const QByteArray dayAhead = QByteArray::number(now + 24LL * 3600 * 1000 - 60000);
    struct Case {
        QByteArray line;
        QByteArray reply;
    };
    const Case cases[] = {
        {"PLA," + soon + ",a", "POK"},
        {"PLA," + past + ", a \t", "POK"}, // gone by: plays at once, positioned
        {"PLA," + dayAhead + ",a", "POK"},
        {"PLA," + tooFar + ",a", "PTR"},
        {"PLA," + soon + ",b", "PFA"},
        {"PLA," + soon + ",../a", "PFA"},
        {"PLA,soon,a", "PTR"},
        {"PLA,-1,a", "PTR"},
        {"PLA,a", "PTR"},
    };
    // Each accepted PLA queues EXIT=NULL and then PLAT with the time as sent and the trimmed name,
    // so three accepted lines give six entries.
    for (const Case& c : cases)
        EXPECT_EQ(exchangeLine(c.line), c.reply) << c.line.constData();
    EXPECT_EQ(m_commands.commands(),
              QStringList({"EXIT=NULL", "PLAT=" + soon + ",a", "EXIT=NULL", "PLAT=" + past + ",a",
                           "EXIT=NULL", "PLAT=" + dayAhead + ",a"}));
}

// A bare name, or a path on any drive other than Z, is reduced to its last part and looked up in
// the repository; a Z: path in either letter case and with either slash is looked up under the
// shared folder with its folders kept, so Z:\z.jpg and Z:\a.jpg miss, and ".." cannot climb out of
// it even when the file there exists.
TEST_F(Server, FileExistsByBareNameOrSharedPath)
{
    writeRepoFile("a.jpg", "x");
    writeRepoFile("playlist.ini", "");
    QDir().mkpath(repoPath() + "folder");
    writeFile(sharedPath() + "sub/z.jpg", "z");
    writeFile(outsideSharedPath() + "outside.jpg", "o");
    struct Case {
        QByteArray line;
        QByteArray reply;
    };
    const Case cases[] = {
        {"FEX,a.jpg", "FEY"},
        {"FEX,C:\\media\\2024\\a.jpg", "FEY"},
        {"FEX,c:/media/a.jpg", "FEY"},
        {"FEX,D:a.jpg", "FEY"},
        {"FEXxa.jpg", "FEY"},
        {"FEX,  a.jpg  ", "FEY"},
        {"FEX,b.jpg", "FEN"},
        {"FEX,playlist.ini", "FEY"},
        {"FEX,folder", "FEN"},
        {"FEX,", "FEN"},
        {"FEX,Z:\\sub\\z.jpg", "FEY"},
        {"FEX,z:\\sub\\z.jpg", "FEY"},
        {"FEX,Z:/sub/z.jpg", "FEY"},
        {"FEX,Z:\\z.jpg", "FEN"},
        {"FEX,Z:\\a.jpg", "FEN"},
        {"FEX,Z:\\..\\outside.jpg", "FEN"},
        {"FEX,Z:\\sub\\..\\..\\outside.jpg", "FEN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchangeLine(c.line), c.reply) << c.line.constData();
}

// Replaces the fixture's server with one whose repository has an empty shared path; the Z: file
// exists on disk but must still be reported missing, and port 0 lets the system pick a free port
// read back through port().
TEST_F(Server, FileExistsWithoutSharedFolder)
{
    m_server->close();
    Repository repository(repoPath(), QString(), m_disk);
    CommandServer server(repository, m_system, m_commands, m_host);
    ASSERT_TRUE(server.listen("127.0.0.1", 0).isEmpty());
    writeFile(sharedPath() + "z.jpg", "z");
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    send(socket, "FEX,Z:\\z.jpg\r\n");
    EXPECT_EQ(readLine(socket), "FEN");
}

// Sizes around the 8192-byte block: zero, one, exactly one block, one byte over, three blocks plus
// 17, and 1 MiB; the server must take exactly the announced count and then read lines again.
TEST_F(Server, UploadBlocksAndSizes)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(8192), qsizetype(8193),
                                 qsizetype(3 * 8192 + 17), qsizetype(1 << 20)}) {
        const QString name = QStringLiteral("f%1.bin").arg(size);
        const QByteArray content = pattern(size);
        std::unique_ptr<QTcpSocket> socket = connectClient();
        send(*socket, "FIL,\"" + name.toLatin1() + "\"," + QByteArray::number(size) + "\r\n");
        ASSERT_EQ(readLine(*socket), "FOK") << size;
        for (qsizetype at = 0; at < size; at += 8192)
            send(*socket, content.mid(at, 8192));
        // Back in Idle after the last byte: the next line is a request.
        send(*socket, "HLO\r\n");
        EXPECT_EQ(readLine(*socket), "STB") << size;
        EXPECT_EQ(readRepoFile(name), content) << size;
    }
    // A zero-byte upload still creates an empty file rather than leaving no file.
    EXPECT_EQ(QFileInfo(repoPath() + "f0.bin").size(), 0);
}

// The announced five bytes "hello" arrive in the same write as the request and the next HLO, so
// the server must cut the content off at exactly five bytes; the quoted name may hold spaces and
// commas.
TEST_F(Server, UploadWithContentInTheSameWrite)
{
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "FIL,\"a b, c.txt\",5\r\nhelloHLO\r\n");
    EXPECT_EQ(readLine(*socket), "FOK");
    EXPECT_EQ(readLine(*socket), "STB");
    EXPECT_EQ(readRepoFile("a b, c.txt"), "hello");
}

// The name comes as GB18030 bytes and must be stored under its UTF-8 name; waiting for the
// connection thread to end makes sure the file is complete before it is read, and FEX with a C:
// path and the same GB18030 name finds it.
TEST_F(Server, UploadNameInGb18030IsStoredAsUtf8)
{
    const QString name = QStringLiteral("通知图片.jpg");
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "FIL,\"" + toGb18030(name) + "\",3\r\nabc");
    EXPECT_EQ(readLine(*socket), "FOK");
    socket->disconnectFromHost();
    waitForIdle(*m_server);
    EXPECT_EQ(readRepoFile(name), "abc");
    EXPECT_EQ(exchangeLine("FEX,C:\\x\\" + toGb18030(name)), "FEY");
}

// With 2148 bytes free the limit is 2148 - 2048 = 100, so 100 bytes is refused and 99 accepted; a
// negative size is refused outright.
TEST_F(Server, UploadRefusalsKeepTheOldFile)
{
    writeRepoFile("old.bin", "old content");
    m_disk.setFigures(DiskFigures{1000000, 2048 + 100});
    EXPECT_EQ(exchangeLine("FIL,\"old.bin\",100"), "FFA");
    EXPECT_EQ(exchangeLine("FIL,\"old.bin\",-1"), "FFA");
    EXPECT_EQ(readRepoFile("old.bin"), "old content");

    // The free-space test: the size must be below what is free less 2048.
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "FIL,\"old.bin\",99\r\n");
    EXPECT_EQ(readLine(*socket), "FOK");
    send(*socket, pattern(99));
    socket->disconnectFromHost();
    waitForIdle(*m_server);
    EXPECT_EQ(readRepoFile("old.bin"), pattern(99));

    // With no disk figures at all, even an empty upload is refused and creates no file.
    m_disk.setFigures(std::nullopt);
    EXPECT_EQ(exchangeLine("FIL,\"x.bin\",0"), "FFA");
    EXPECT_FALSE(repoHas("x.bin"));
}

// Lines whose size cannot be read at all, including a fractional or 11-digit size, get no reply,
// unlike a negative size, which gets FFA; the old file stays as it was.
TEST_F(Server, UploadLinesThatCannotBeReadGetNoReply)
{
    writeRepoFile("a.bin", "keep");
    for (const QByteArray line : {"FIL", "FIL,\"a.bin\"", "FIL,\"a.bin\",x", "FIL,\"a.bin\",",
                                  "FIL,\"a.bin\",99999999999", "FIL,\"a.bin\",1.5"})
        EXPECT_TRUE(noReplyTo(line)) << line.constData();
    // A NUL ends the line's text; the scan must not stall on it.
    EXPECT_TRUE(noReplyTo(QByteArray("FIL,\"a.bin\0\",3", 14)));
    // The explicit length keeps the bytes after the NUL in the line sent.
    EXPECT_TRUE(noReplyTo(QByteArray("FIL,\"x\",y\x1f\0.txt,4", 17)));
    EXPECT_EQ(readRepoFile("a.bin"), "keep");
}

// Any name with a folder part, a drive letter, "..", no characters or a wildcard is refused, and
// nothing may appear in the repository, beside it or in the shared folder.
TEST_F(Server, UploadNamesAreConfinedToTheRepository)
{
    for (const QByteArray line : {"FIL,\"../escape.bin\",3", "FIL,\"..\\escape.bin\",3",
                                  "FIL,\"sub/escape.bin\",3", "FIL,\"C:\\x\\escape.bin\",3",
                                  "FIL,\"Z:\\escape.bin\",3", "FIL,\"..\",3", "FIL,\"\",3",
                                  "FIL,\"*.bin\",3"})
        EXPECT_EQ(exchangeLine(line), "FFA") << line.constData();
    EXPECT_TRUE(repoEntries().isEmpty());
    EXPECT_FALSE(QFile::exists(outsidePath() + "escape.bin"));
    EXPECT_TRUE(QDir(sharedPath()).isEmpty());
}

// Bytes that are no GB18030 text must not stand for a character that
// another name also decodes to.
TEST_F(Server, NamesThatAreNotGb18030AreRefused)
{
    // A file whose name holds U+FFFD is the one a lossy decoder would map the bad bytes onto;
    // every request below must leave it untouched and unmatched.
    writeRepoFile(QStringLiteral("bad\uFFFD.txt"), "a name a lossy decoding reaches");
    writeRepoFile("a.mb", "");
    for (const QByteArray bad : {"bad\xff.txt", "bad\x80.txt", "bad\x81.txt", "bad\xfe\xff.txt"}) {
        // Traces each bad name as hex so a failure shows which bytes were sent.
        SCOPED_TRACE(bad.toHex().constData());
        EXPECT_EQ(exchangeLine("FIL,\"" + bad + "\",3"), "FFA");
        EXPECT_EQ(exchangeLine("FIL,\"" + bad + "\",0"), "FFA");
        EXPECT_EQ(exchangeLine("FEX," + bad), "FEN");
        EXPECT_EQ(exchangeLine("FEX,C:\\media\\" + bad), "FEN");
        // DEL answers DOK even when it matches nothing, so the effect is checked by the entries
        // listed afterwards.
        EXPECT_EQ(exchangeLine("DEL," + bad), "DOK");
        EXPECT_EQ(exchangeLine("PLY," + bad), "PFA");
        EXPECT_EQ(exchange({"DAT", "t.mb", "Source_0=[F]" + bad, "."}), QList<QByteArray>{"DFA"});
        EXPECT_EQ(exchange({"DAT", bad + ".mb", "[Common]", "."}), QList<QByteArray>{"DFA"});
        EXPECT_EQ(exchange({"SCH", "[TASK_1]", "TIME=08:00", "MODULE=" + bad, "."}),
                  QList<QByteArray>{"SFA"});
    }
    // The raw entries show the U+FFFD file still stored under the UTF-8 bytes of that character
    // and no new file from any of the requests.
    EXPECT_EQ(rawRepoEntries(), (QList<QByteArray>{"a.mb", "bad\xEF\xBF\xBD.txt"}));
    EXPECT_EQ(readRepoFile(QStringLiteral("bad\uFFFD.txt")), "a name a lossy decoding reaches");
    EXPECT_TRUE(m_commands.commands().isEmpty());
}

// Files copied into the folder by hand may have names in another encoding.
TEST_F(Server, FilesWhoseNamesAreNotUtf8AreListedAndDeleted)
{
    // Names written straight to disk as bytes, some of which are not valid UTF-8; the listing must
    // still give each one a distinct name that FEX and DEL accept.
    const QList<QByteArray> names = {
        "gbk\xD6\xD0.txt",          // GBK, not UTF-8
        "cut\xE4\xB8.txt",          // a character cut short
        "pua\xEE\xBE\x80.txt",      // valid UTF-8 in the range that shows other bytes
        QStringLiteral("中.txt").toUtf8(),
    };
    for (const QByteArray& name : names)
        writeRawRepoFile(name, name);

    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "DIR\r\n");
    ASSERT_EQ(readLine(*socket), "DOL");
    QList<QByteArray> listed;
    for (const QByteArray& line : readUntilDot(*socket)) {
        const std::optional<wire::ListingEntry> entry = wire::parseListingLine(line);
        ASSERT_TRUE(entry) << line.constData();
        // Listed names are turned back into GB18030 bytes because that is how a client sends names
        // in later requests.
        listed << toGb18030(entry->name);
    }
    ASSERT_EQ(listed.size(), names.size());
    QSet<QString> shown;
    for (const QByteArray& name : listed) {
        shown.insert(fromGb18030(name));
        EXPECT_EQ(exchangeLine("FEX," + name), "FEY") << name.toHex().constData();
    }
    EXPECT_EQ(shown.size(), names.size()); // no two names show alike
    EXPECT_TRUE(shown.contains(QStringLiteral("中.txt")));

    // Each listed name deletes its own file and no other.
    QList<QByteArray> left = rawRepoEntries();
    // Each delete must lower the raw entry count by exactly one, so a listed name never matches
    // two files.
    for (const QByteArray& name : listed) {
        EXPECT_EQ(exchangeLine("DEL," + name), "DOK");
        const QList<QByteArray> now = rawRepoEntries();
        EXPECT_EQ(now.size(), left.size() - 1) << name.toHex().constData();
        left = now;
    }
    for (const QByteArray& name : names)
        writeRawRepoFile(name, name);
    // After the files are written again, a lone wildcard must remove all four whatever their
    // encoding.
    EXPECT_EQ(exchangeLine("DEL,*"), "DOK");
    EXPECT_TRUE(rawRepoEntries().isEmpty());
}

TEST_F(Server, AnUploadThatCannotEndInAFileIsRefused)
{
    // 86 characters of three bytes each: over the file system's 255.
    const QByteArray tooLong = toGb18030(QString(86, QChar(u'节')));
    const QByteArray longest = toGb18030(QString(85, QChar(u'节')));
    QDir().mkpath(repoPath() + "folder.bin");
    // The same name is refused whether content follows or not, and a DAT under that name is
    // refused too; 85 characters take 255 UTF-8 bytes and still fit.
    EXPECT_EQ(exchangeLine("FIL,\"" + tooLong + "\",3"), "FFA");
    EXPECT_EQ(exchangeLine("FIL,\"" + tooLong + "\",0"), "FFA");
    EXPECT_EQ(exchangeLine("FIL,\"folder.bin\",3"), "FFA");
    EXPECT_EQ(exchangeLine("FIL,\"" + longest + "\",0"), "FOK");
    EXPECT_EQ(exchangeLine("FEX," + longest), "FEY");
    EXPECT_EQ(exchange({"DAT", tooLong, "[Common]", "."}), QList<QByteArray>{"DFA"});
    EXPECT_EQ(repoEntries(), (QStringList{"folder.bin", QString(85, QChar(u'节'))}));

    // The name is taken by a folder while the content comes: the upload
    // cannot be finished, which ends the connection, and leaves nothing.
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "FIL,\"late.bin\",5\r\n");
    ASSERT_EQ(readLine(*socket), "FOK");
    // The folder appears after FOK, so the failure only surfaces when the content is finished; the
    // HLO after the five bytes is never answered because the server closes the connection.
    QDir().mkpath(repoPath() + "late.bin/inner");
    send(*socket, "12345HLO\r\n");
    EXPECT_TRUE(closedByServer(*socket));
    waitForIdle(*m_server);
    // No partial file is left beside the folder, and the folder and its inner folder stay as
    // created.
    EXPECT_EQ(repoEntries(), (QStringList{"folder.bin", "late.bin", QString(85, QChar(u'节'))}));
    EXPECT_TRUE(QFileInfo(repoPath() + "late.bin/inner").isDir());
}

// Sends 40000 of the announced 100000 bytes and then aborts, so the upload never completes.
TEST_F(Server, CutOffUploadLeavesTheOldFileAndNoPartialFile)
{
    writeRepoFile("clip.mp4", "the old clip");
    {
        std::unique_ptr<QTcpSocket> socket = connectClient();
        send(*socket, "FIL,\"clip.mp4\",100000\r\n");
        ASSERT_EQ(readLine(*socket), "FOK");
        send(*socket, pattern(40000));
        socket->abort();
    }
    waitForIdle(*m_server);
    EXPECT_EQ(readRepoFile("clip.mp4"), "the old clip");
    // Only the old file is listed, so no partial file is left in the folder.
    EXPECT_EQ(repoEntries(), QStringList({"clip.mp4"}));
    // The next connection starts in Idle, not in the middle of the content.
    EXPECT_EQ(exchangeLine("HLO"), "STB");
}

// DEL always answers DOK; names that climb out of the repository or the shared folder delete
// nothing, and a wildcard under Z:\sub removes only the matching .jpg there.
TEST_F(Server, DeleteByNameAndPattern)
{
    for (const char* name : {"a.txt", "b.txt", "c.jpg", "noext", ".hidden", "playlist.ini"})
        writeRepoFile(name, "x");
    writeFile(outsidePath() + "secret.txt", "s");
    writeFile(sharedPath() + "sub/z1.jpg", "z");
    writeFile(sharedPath() + "sub/z2.png", "z");
    writeFile(outsideSharedPath() + "outside.jpg", "o");

    EXPECT_EQ(exchangeLine("DEL,a.txt"), "DOK");
    EXPECT_EQ(exchangeLine("DEL,nothing.txt"), "DOK");
    EXPECT_EQ(exchangeLine("DEL,../secret.txt"), "DOK");
    EXPECT_EQ(exchangeLine("DEL,..\\secret.txt"), "DOK");
    EXPECT_EQ(exchangeLine("DEL,Z:\\..\\outside.jpg"), "DOK");
    EXPECT_EQ(exchangeLine("DEL,Z:\\..\\*.jpg"), "DOK");
    EXPECT_EQ(exchangeLine("DEL,Z:\\sub\\*.jpg"), "DOK");
    EXPECT_EQ(exchangeLine("DELxb.txt"), "DOK");
    // The dot file, the file without extension and playlist.ini survive the named deletes.
    EXPECT_EQ(repoEntries(), QStringList({".hidden", "c.jpg", "noext", "playlist.ini"}));
    EXPECT_TRUE(QFile::exists(outsidePath() + "secret.txt"));
    EXPECT_TRUE(QFile::exists(outsideSharedPath() + "outside.jpg"));
    EXPECT_FALSE(QFile::exists(sharedPath() + "sub/z1.jpg"));
    EXPECT_TRUE(QFile::exists(sharedPath() + "sub/z2.png"));

    // "*.*" also matches the file without an extension and the dot file, leaving the repository
    // empty.
    EXPECT_EQ(exchangeLine("DEL,*.*"), "DOK");
    EXPECT_TRUE(repoEntries().isEmpty());
}

// Dates with slashes or dashes are accepted and handed to the clock as local date-times;
// impossible dates, hour 24, day-first order, empty text and words get no reply.
TEST_F(Server, SetClock)
{
    EXPECT_EQ(exchangeLine("TIM,2024/03/05 14:07:09"), "TOK");
    EXPECT_EQ(exchangeLine("TIM,2024-12-31 23:59:58"), "TOK");
    for (const QByteArray line : {"TIM,", "TIM,yesterday", "TIM,2024/02/30 10:00:00",
                                  "TIM,2024/03/05 24:00:00", "TIM,05/03/2024 14:07:09"})
        EXPECT_TRUE(noReplyTo(line)) << line.constData();
    // With the clock made to fail, a valid line gets no reply either and is not recorded, so
    // exactly two times are recorded.
    m_clock.setFailure("not permitted");
    EXPECT_TRUE(noReplyTo("TIM,2024/03/05 14:07:09"));

    const QList<QDateTime> recorded = m_clock.recorded();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0], QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(recorded[1], QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
}

// An empty repository answers with the header and the closing dot and nothing between.
TEST_F(Server, ListingShowsPlainVisibleFiles)
{
    {
        std::unique_ptr<QTcpSocket> socket = connectClient();
        send(*socket, "DIR\r\n");
        EXPECT_EQ(readLine(*socket), "DOL");
        EXPECT_EQ(readLine(*socket), ".");
    }
    writeRepoFile("a.txt", "abc");
    writeRepoFile(QStringLiteral("节目.mb"), "12345");
    writeRepoFile(".hidden", "x");
    writeRepoFile("playlist.ini", "x");
    QDir().mkpath(repoPath() + "folder");
    const QDateTime stamp(QDate(2023, 6, 1), QTime(12, 30, 10));
    {
        // Opens the file for writing only to set its modification time, so the listing's date can
        // be predicted.
        QFile file(repoPath() + "a.txt");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "DIR\r\n");
    ASSERT_EQ(readLine(*socket), "DOL");
    QList<QByteArray> lines = readUntilDot(*socket);
    // Lines are sorted because the listing's order is not fixed; hidden files, playlist.ini and
    // folders are left out, so two remain.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2);
    // Each entry is quoted name, quoted size and the DOS date-time printed as a signed 32-bit
    // number; the second file's time is when it was written, so only its name and size are
    // checked.
    EXPECT_EQ(lines[0], "\"a.txt\",\"3\",\"" + QByteArray::number(qint32(toDosDateTime(stamp))) +
                            "\"");
    EXPECT_TRUE(lines[1].startsWith("\"" + toGb18030(QStringLiteral("节目.mb")) + "\",\"5\",\""));
}

TEST_F(Server, SpaceFigures)
{
    // The free figure reported is the disk's free space less 2048: 5000 gives 2952, and 100 gives
    // -1948, so it can go negative; the total is printed in full past 32 bits.
    m_disk.setFigures(DiskFigures{1000000, 5000});
    EXPECT_EQ(exchangeLine("SPA"), "SOK,1000000,2952");
    m_disk.setFigures(DiskFigures{8000000000LL, 100});
    EXPECT_EQ(exchangeLine("SPA"), "SOK,8000000000,-1948");
    m_disk.setFigures(std::nullopt);
    EXPECT_EQ(exchangeLine("SPA"), "SFA");
}

// Only keys spelled Source_ with an [F] value are rewritten: a C: path becomes its bare name, a Z:
// path is kept but trimmed, [T] text is untouched, and the lower-case key is stored as sent even
// though its file does not exist.
TEST_F(Server, TemplateUploadRewritesSourcesToTheirLookupNames)
{
    writeRepoFile("a.jpg", "x");
    writeFile(sharedPath() + "sub/z.jpg", "z");
    const QList<QByteArray> body = {
        "DAT",
        "t.mb",
        "[Common]",
        "Windows Number=1",
        "[Window1]",
        "Source_1=[F]C:\\media\\a.jpg",
        "Source_2=[T]" + toGb18030(QStringLiteral("你好")),
        "Source_3=[F]  Z:\\sub\\z.jpg  ",
        "source_4=[F]C:\\not\\checked.jpg",
        ".",
    };
    EXPECT_EQ(exchange(body), QList<QByteArray>({"DOK"}));
    // The body is stored with CRLF line ends and without the name line or the closing dot.
    EXPECT_EQ(readRepoFile("t.mb"), "[Common]\r\nWindows Number=1\r\n[Window1]\r\n"
                                    "Source_1=[F]a.jpg\r\nSource_2=[T]" +
                                        toGb18030(QStringLiteral("你好")) +
                                        "\r\nSource_3=[F]Z:\\sub\\z.jpg\r\n"
                                        "source_4=[F]C:\\not\\checked.jpg\r\n");
}

TEST_F(Server, TemplateUploadRefusals)
{
    writeRepoFile("t.mb", "old");
    QDir().mkpath(repoPath() + "folder.mb");
    struct Case {
        const char* what;
        QList<QByteArray> body;
    };
    const Case cases[] = {
        {"missing media", {"DAT", "t.mb", "Source_1=[F]C:\\missing.jpg", "."}},
        {"media outside", {"DAT", "t.mb", "Source_1=[F]Z:\\..\\x.jpg", "."}},
        {"no name line", {"DAT", "."}},
        {"name with folder", {"DAT", "../evil.mb", "[Common]", "."}},
        {"name with backslash", {"DAT", "C:\\evil.mb", "[Common]", "."}},
        {"name is a folder", {"DAT", "folder.mb", "[Common]", "."}},
    };
    // The file exists outside the shared folder so that "media outside" is refused for where it
    // is, not for being missing.
    writeFile(outsideSharedPath() + "x.jpg", "x");
    for (const Case& c : cases) {
        std::unique_ptr<QTcpSocket> socket = connectClient();
        QByteArray bytes;
        for (const QByteArray& line : c.body)
            bytes += line + "\r\n";
        // The HLO after each body shows that a refused body still returns the connection to Idle.
        send(*socket, bytes + "HLO\r\n");
        EXPECT_EQ(readLine(*socket), "DFA") << c.what;
        EXPECT_EQ(readLine(*socket), "STB") << c.what; // back in Idle
    }
    EXPECT_EQ(readRepoFile("t.mb"), "old");
    EXPECT_FALSE(QFile::exists(outsidePath() + "evil.mb"));
    EXPECT_EQ(repoEntries(), QStringList({"folder.mb", "t.mb"}));
}

TEST_F(Server, BodyLinesAreNotRequestsAndALoneDotEndsTheBody)
{
    std::unique_ptr<QTcpSocket> socket = connectClient();
    // Request lines inside a body are stored as content; after the dot, "key=after" is read as a
    // line that asks for nothing, so the next reply is the HLO's.
    send(*socket, "DAT\r\nt.mb\r\nHLO\r\nSTP\r\n.\r\nkey=after\r\nHLO\r\n");
    EXPECT_EQ(readLine(*socket), "DOK");
    EXPECT_EQ(readLine(*socket), "STB");
    EXPECT_EQ(readRepoFile("t.mb"), "HLO\r\nSTP\r\n");
    EXPECT_TRUE(m_commands.commands().isEmpty());
}

// An empty schedule still writes an empty playlist.ini and queues EXIT=NULL then SCHE=NULL.
TEST_F(Server, ScheduleUpload)
{
    writeRepoFile("A.mb", "");
    EXPECT_EQ(exchange({"SCH", "."}), QList<QByteArray>({"SOK"}));
    EXPECT_TRUE(repoHas("playlist.ini"));
    EXPECT_EQ(readRepoFile("playlist.ini"), "");
    EXPECT_EQ(m_commands.commands(), QStringList({"EXIT=NULL", "SCHE=NULL"}));

    const QList<QByteArray> schedule = {"[TASK_1]", "TIME=08:00", "CMD=0", "MODULE=A",
                                        "[TASK_2]", "TIME=22:00", "CMD=1", "MODULE="};
    EXPECT_EQ(exchange(QList<QByteArray>{"SCH"} + schedule + QList<QByteArray>{"."}),
              QList<QByteArray>({"SOK"}));
    const QByteArray stored = readRepoFile("playlist.ini");
    EXPECT_EQ(stored, schedule.join("\r\n") + "\r\n");

    // MODULE must name an existing template by its bare name, as PLY does; an empty MODULE is
    // allowed.
    for (const QByteArray module : {"B", "../A", "Z:\\A", "*"})
        EXPECT_EQ(exchange({"SCH", "[TASK_1]", "TIME=08:00", "MODULE=" + module, "."}),
                  QList<QByteArray>({"SFA"}))
            << module.constData();
    EXPECT_EQ(readRepoFile("playlist.ini"), stored);
    // Two accepted schedules queue two entries each; refused ones queue nothing.
    EXPECT_EQ(m_commands.commands().size(), 4);
}

TEST_F(Server, ScheduleThatCannotBeStoredIsRefused)
{
    // A non-empty folder named playlist.ini keeps the schedule from being stored.
    QDir().mkpath(repoPath() + "playlist.ini/x");
    EXPECT_EQ(exchange({"SCH", "[TASK_1]", "TIME=08:00", "."}), QList<QByteArray>({"SFA"}));
    EXPECT_TRUE(m_commands.commands().isEmpty());
    EXPECT_EQ(exchangeLine("HLO"), "STB");
}

TEST_F(Server, ABodyOverItsCapClosesTheConnection)
{
    struct Case {
        const char* what;
        QByteArray body;
        bool closed;
    };
    // 65536 lines of ";" after the request line are within the cap; one more line closes the
    // connection.
    QByteArray manyLines = "SCH\r\n";
    for (int i = 0; i < 65536; ++i)
        manyLines += ";\r\n";
    QByteArray bigLines = "DAT\r\nt.mb\r\n";
    // Runs 4 * 1024 / 16 + 1 = 257 times, and each line is 16384 bytes with its CRLF, so the body
    // reaches 4,210,688 bytes, 16,384 over 4 MiB, before any dot is sent.
    for (int i = 0; i < 4 * 1024 / 16 + 1; ++i)
        bigLines += QByteArray(16 * 1024 - 2, 'x') + "\r\n";
    const Case cases[] = {
        {"65,536 lines", manyLines, false},
        {"65,537 lines", manyLines + ";\r\n", true},
        {"over 4 MiB", bigLines, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QTcpSocket> socket = connectClient();
        send(*socket, c.body);
        if (c.closed) {
            EXPECT_TRUE(closedByServer(*socket));
        } else {
            // Only the case under the cap sends the dot and expects the schedule to be accepted.
            send(*socket, ".\r\n");
            EXPECT_EQ(readLine(*socket), "SOK");
        }
    }
    EXPECT_FALSE(repoHas("t.mb"));
}

TEST_F(Server, ProtocolStateBelongsToEachConnection)
{
    writeRepoFile("a.jpg", "x");
    std::unique_ptr<QTcpSocket> first = connectClient();
    std::unique_ptr<QTcpSocket> second = connectClient();
    // Both connections are inside a DAT body at the same time; the second's HLO is answered before
    // its own body starts, and each body must end up in its own file.
    send(*first, "DAT\r\none.mb\r\nline of one\r\n");
    send(*second, "HLO\r\nDAT\r\ntwo.mb\r\nline of two\r\n");
    EXPECT_EQ(readLine(*second), "STB");
    send(*first, "more of one\r\n.\r\n");
    send(*second, ".\r\n");
    EXPECT_EQ(readLine(*first), "DOK");
    EXPECT_EQ(readLine(*second), "DOK");
    EXPECT_EQ(readRepoFile("one.mb"), "line of one\r\nmore of one\r\n");
    EXPECT_EQ(readRepoFile("two.mb"), "line of two\r\n");
    first->abort();
    second->abort();

    // A body cut off by a closed connection is gone with it.
    {
        std::unique_ptr<QTcpSocket> cut = connectClient();
        // The schedule body is cut off by the abort, so it is never stored.
        send(*cut, "SCH\r\n[TASK_1]\r\n");
        cut->abort();
    }
    waitForIdle(*m_server);
    // A new connection starts in Idle, so a lone dot is just a line that asks for nothing and no
    // playlist.ini is written.
    EXPECT_TRUE(noReplyTo("."));
    EXPECT_FALSE(repoHas("playlist.ini"));
}

TEST_F(Server, ConcurrentUploadsDoNotMix)
{
    constexpr int clients = 6;
    std::vector<std::thread> threads;
    std::vector<QByteArray> replies(clients);
    for (int i = 0; i < clients; ++i) {
        // Each thread makes its own socket, because a Qt socket belongs to the thread that uses
        // it, and writes only its own slot in replies, so no locking is needed.
        threads.emplace_back([this, i, &replies] {
            QTcpSocket socket;
            socket.connectToHost("127.0.0.1", m_server->port());
            if (!socket.waitForConnected(5000))
                return;
            // Sizes and offsets differ per client, so content landing in the wrong file would not
            // match.
            const QByteArray content = pattern(100000 + i * 1000).mid(i);
            send(socket, "FIL,\"c" + QByteArray::number(i) + ".bin\"," +
                             QByteArray::number(content.size()) + "\r\n");
            replies[i] = readLine(socket);
            for (qsizetype at = 0; at < content.size(); at += 8192)
                send(socket, content.mid(at, 8192));
            send(socket, "HLO\r\n");
            // Waits for the HLO reply, which comes only once the server has taken every content
            // byte of that upload.
            readLine(socket);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < clients; ++i) {
        EXPECT_EQ(replies[i], "FOK") << i;
        EXPECT_EQ(readRepoFile(QStringLiteral("c%1.bin").arg(i)), pattern(100000 + i * 1000).mid(i))
            << i;
    }
}

TEST_F(Server, OverlongLineClosesOnlyThatConnection)
{
    std::unique_ptr<QTcpSocket> bystander = connectClient();
    std::unique_ptr<QTcpSocket> socket = connectClient();
    // 16385 bytes with no line end exceed the line limit and close this connection.
    send(*socket, QByteArray(16385, 'A'));
    EXPECT_TRUE(closedByServer(*socket));

    // A line of exactly the limit is a line (one that asks for nothing).
    EXPECT_TRUE(noReplyTo(QByteArray(16384, 'A')));
    // The other connection, opened earlier, must still be served.
    send(*bystander, "HLO\r\n");
    EXPECT_EQ(readLine(*bystander), "STB");
}

TEST_F(Server, CloseEndsOpenConnectionsAndGivesUpUploads)
{
    writeRepoFile("big.bin", "old");
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(connectClient());
    std::unique_ptr<QTcpSocket> uploader = connectClient();
    send(*uploader, "FIL,\"big.bin\",1000000\r\n");
    ASSERT_EQ(readLine(*uploader), "FOK");
    send(*uploader, pattern(30000));
    // One connection is mid-upload and another is mid-body when the server is closed; the HLO
    // shows the server still serves a new connection at that point.
    send(*idle[0], "DAT\r\nx.mb\r\n");
    EXPECT_EQ(exchangeLine("HLO"), "STB");

    m_server->close();
    EXPECT_FALSE(m_server->isListening());
    // close() returns only once every connection has ended, so the count is already zero.
    EXPECT_EQ(m_server->connectionCount(), 0);
    EXPECT_TRUE(closedByServer(*uploader));
    for (auto& socket : idle)
        EXPECT_TRUE(closedByServer(*socket));
    // The upload is given up: the old content stays and neither a partial file nor x.mb appears.
    EXPECT_EQ(readRepoFile("big.bin"), "old");
    EXPECT_EQ(repoEntries(), QStringList({"big.bin"}));
}

TEST_F(Server, ManyServersStartAndStop)
{
    m_server->close();
    // Half the rounds close the server with a connection that never sent a request, half after one
    // exchange.
    for (int i = 0; i < 25; ++i) {
        CommandServer server(*m_repository, m_system, m_commands, m_host);
        ASSERT_TRUE(server.listen("127.0.0.1", 0).isEmpty());
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", server.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        if (i % 2 == 0) {
            send(socket, "HLO\r\n");
            EXPECT_EQ(readLine(socket), "STB");
        }
        server.close();
    }
}

TEST_F(Server, ListenFailuresAreReported)
{
    CommandServer second(*m_repository, m_system, m_commands, m_host);
    // Binding to the port the fixture's server holds must fail with a message and leave the server
    // not listening.
    EXPECT_FALSE(second.listen("127.0.0.1", m_server->port()).isEmpty());
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(second.listen("not an address", 0).isEmpty());
    // The failed attempts leave a server that can still listen.
    EXPECT_TRUE(second.listen("127.0.0.1", 0).isEmpty());
}

TEST_F(Server, StaleUploadFilesAreRemovedAtStart)
{
    m_server->close();
    // A file with the upload prefix stands for an upload left from an earlier run; by the time
    // listen returns it must be gone while other files stay.
    writeRepoFile(QLatin1String(UploadFile::TempPrefix) + "abc123", "partial");
    writeRepoFile("keep.bin", "k");
    CommandServer server(*m_repository, m_system, m_commands, m_host);
    ASSERT_TRUE(server.listen("127.0.0.1", 0).isEmpty());
    EXPECT_EQ(repoEntries(), QStringList({"keep.bin"}));
}

} // namespace
} // namespace quorvel::test
