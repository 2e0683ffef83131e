/*
 * Exercises MpvPlayer with null video and audio outputs, so only its entry handling is checked:
 * play order, failures, pictures, stalls, replacement and network play lists. Each test attaches a
 * PlayerLog and waits for one telling end line, then compares the whole log so that extra or
 * repeated start and end lines also fail the test. Media comes from the shared MediaFiles folder.
 * The last test also serves play lists and a segment from LoopbackWebServer and counts which paths
 * the player fetched.
 */
#include "playback/media/mpvplayer.h"
#include "tests/agentapp/waituntil.h"
#include "tests/media/mediafiles.h"
#include "tests/media/recorder.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::playback;

namespace {

// Only the player's logic matters here: no picture, no sound.
const MediaOutputs NoOutputs{QStringLiteral("null"), QStringLiteral("null")};

// Resolves a bare file name such as "red.avi" against the folder of the shared MediaFiles
// instance.
QString media(const char* name) { return MediaFiles::instance().path(QLatin1String(name)); }

} // namespace

TEST(MpvPlayer, QueuedEntriesPlayInOrderAndEachEndsOnce)
{
    MpvPlayer player(nullptr, 10, NoOutputs);
    // The initialisation error is printed so a failed player setup is reported here rather than as
    // a timeout later.
    ASSERT_TRUE(player.isReady()) << player.initError().toStdString();
    PlayerLog log;
    log.watch(&player);
    player.play(media("red.avi"));
    player.queue(media("blue.avi"));
    // Right after play and queue, both entries count as pending: the one playing and the one
    // queued. The count falls to 0 once the last entry has ended.
    EXPECT_EQ(player.pendingCount(), 2);
    // Waiting for the last end line, then comparing the full list, proves each entry started and
    // ended exactly once and in queue order.
    ASSERT_TRUE(waitUntil([&] { return log.has("end blue.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    EXPECT_EQ(log.lines, QStringList({"start red.avi", "end red.avi Finished", "start blue.avi",
                                      "end blue.avi Finished"}));
    EXPECT_EQ(player.pendingCount(), 0);
}

TEST(MpvPlayer, EntriesThatAreNoMediaFailAndTheNextOnePlays)
{
    MpvPlayer player(nullptr, 10, NoOutputs);
    PlayerLog log;
    log.watch(&player);
    player.play(media("corrupt.avi"));
    player.queue(media("b.txt"));
    player.queue(media("red.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end red.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    // Entries that fail have no "start" line: both unplayable entries end as Failed without ever
    // starting, and only red.avi starts.
    EXPECT_EQ(log.lines, QStringList({"end corrupt.avi Failed", "end b.txt Failed",
                                      "start red.avi", "end red.avi Finished"}));
    // An error text is logged only when it is not empty, so two entries here means each failure
    // carried a message.
    ASSERT_EQ(log.errors.size(), 2);
    EXPECT_FALSE(log.errors.at(0).isEmpty());
}

TEST(MpvPlayer, APictureEndsAfterItsSecondsAndABrokenPictureFails)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    // The four header bytes plus 200 'z' bytes make a 204-byte file that opens as a picture but
    // cannot be decoded.
    QByteArray bytes = "\xFF\xD8\xFF\xE0";
    bytes.append(200, 'z');
    ASSERT_TRUE(MediaFiles::writeFile(broken, bytes));

    MpvPlayer player(nullptr, 1, NoOutputs);
    PlayerLog log;
    // Passing true adds "frame" lines, so the log shows the broken picture reaching its first
    // frame before it fails.
    log.watch(&player, true);
    player.play(broken);
    player.queue(media("green.jpg"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end green.jpg Finished"); }))
        << log.lines.join(u", ").toStdString();
    // libmpv opens the broken picture and fails at decoding it.
    EXPECT_EQ(log.lines, QStringList({"start broken.jpg", "frame broken.jpg",
                                      "end broken.jpg Failed",
                                      "start green.jpg", "frame green.jpg",
                                      "end green.jpg Finished"}));
}

TEST(MpvPlayer, AnEntryWithoutProgressIsSkippedForTheNext)
{
    // A pipe that nobody writes to: opening it never finishes.
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("stuck.avi"));
    // mkfifo returns 0 on success. Mode 0600 gives read and write access to the owner only.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);

    MpvPlayer player(nullptr, 10, NoOutputs);
    // With a one-second limit, the never-opening pipe ends as Stalled quickly enough for red.avi
    // to start within the wait.
    player.setStallSeconds(1);
    PlayerLog log;
    log.watch(&player);
    player.play(pipe);
    player.queue(media("red.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end red.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    // The stalled entry never logged a start, so its end line is the very first line.
    EXPECT_EQ(log.lines.first(), QStringLiteral("end stuck.avi Stalled"));
    EXPECT_TRUE(log.has("start red.avi"));
}

TEST(MpvPlayer, AnEntryQueuedAfterTheEndPlaysAndPlayReplaces)
{
    MpvPlayer player(nullptr, 10, NoOutputs);
    PlayerLog log;
    log.watch(&player);
    player.play(media("red.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end red.avi Finished"); }));
    // Held at the end of the last entry, the player goes on with a new one.
    player.queue(media("long.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("start long.avi"); }))
        << log.lines.join(u", ").toStdString();
    // Calling play while long.avi runs ends it as Replaced before blue.avi starts.
    player.play(media("blue.avi"));
    ASSERT_TRUE(waitUntil([&] { return log.has("end blue.avi Finished"); }))
        << log.lines.join(u", ").toStdString();
    EXPECT_EQ(log.lines, QStringList({"start red.avi", "end red.avi Finished", "start long.avi",
                                      "end long.avi Replaced", "start blue.avi",
                                      "end blue.avi Finished"}));
}

namespace {

// A web server of the test's own on loopback: serves the files it is given
// by path, once per connection, and notes the paths asked for.
class LoopbackWebServer : public QObject {
public:
    LoopbackWebServer()
    {
        // Port 0 lets the system choose a free port. url() reads the chosen port back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several connections, so the loop takes them
            // until none are left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void add(const QString& path, const QByteArray& body, const QByteArray& type)
    {
        m_files.insert(path, {body, type});
    }
    QStringList asked() const { return m_asked; }

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in pieces. Bytes build up per socket until the blank line that ends
        // the header arrives.
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // The path is the second space-separated word of the request line: "GET /web.m3u8
        // HTTP/1.1" gives "/web.m3u8". A missing word gives an empty path, which is then answered
        // with 404.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        m_requests.remove(socket);
        // Every complete request is noted, including those answered with 404, so asked() shows
        // exactly what the player fetched.
        m_asked << path;
        const auto file = m_files.constFind(path);
        QByteArray reply;
        if (file == m_files.constEnd())
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        else
            reply = "HTTP/1.1 200 OK\r\nContent-Type: " + file->second + "\r\nContent-Length: " +
                    QByteArray::number(file->first.size()) + "\r\nConnection: close\r\n\r\n" +
                    file->first;
        socket->write(reply);
        // Together with "Connection: close", dropping the connection after one reply means each
        // connection serves a single request.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Maps a request path to its body (first) and its Content-Type (second).
    QHash<QString, QPair<QByteArray, QByteArray>> m_files;
    QHash<QTcpSocket*, QByteArray> m_requests;
    QStringList m_asked;
};

// Builds a one-segment list of one second that ends with ENDLIST. The segment line is written
// exactly as given: an absolute URL, a relative name or a file: URL.
QByteArray hlsList(const QString& segment)
{
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
           "#EXTINF:1.0,\n" +
           segment.toUtf8() + "\n#EXT-X-ENDLIST\n";
}

} // namespace

// A play list that came over the network names its parts: those on the
// network play, a file of the disk ("file:") is never opened.
TEST(MpvPlayer, AStreamsListOpensNoLocalFile)
{
    ASSERT_TRUE(MediaFiles::instance().makeClip(QStringLiteral("segment.ts"), QStringLiteral("red"), 1))
        << MediaFiles::instance().error().toStdString();
    QFile segment(media("segment.ts"));
    ASSERT_TRUE(segment.open(QIODevice::ReadOnly));
    LoopbackWebServer web;
    web.add(QStringLiteral("/segment.ts"), segment.readAll(), "video/mp2t");
    // The same segment file as a file: URL, for the case that must not be opened.
    const QString local = QUrl::fromLocalFile(media("segment.ts")).toString();
    struct Case {
        const char* list;
        QString segment;
        bool plays;
    };
    const Case cases[] = {
        {"/web.m3u8", web.url(QStringLiteral("/segment.ts")), true},
        {"/relative.m3u8", QStringLiteral("segment.ts"), true},
        {"/local.m3u8", local, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Each list is registered under its own path before its player starts, so the first fetch
        // already finds it.
        web.add(QString::fromLatin1(c.list), hlsList(c.segment), "application/vnd.apple.mpegurl");
        MpvPlayer player(nullptr, 10, NoOutputs);
        PlayerLog log;
        log.watch(&player);
        const QString list = web.url(QString::fromLatin1(c.list));
        player.play(list);
        // The test waits for any end line, whether Finished or Failed, with a longer limit because
        // network fetches are involved.
        ASSERT_TRUE(waitUntil([&] { return log.lines.join(u' ').contains("end "); }, 30000))
            << log.lines.join(u", ").toStdString();
        const std::string said =
            (log.lines.join(u", ") + QStringLiteral(" | ") + log.errors.join(u", ")).toStdString();
        if (c.plays) {
            // The log keeps the whole URL as the entry name, because PlayerLog::name leaves names
            // that contain "://" untouched.
            EXPECT_EQ(log.lines, QStringList({"start " + list, "end " + list + " Finished"}))
                << said;
        } else {
            // Nothing shown: the segment was not opened, the list failed.
            EXPECT_TRUE(log.lines.filter(QStringLiteral("start")).isEmpty()) << said;
            EXPECT_TRUE(log.lines.filter(QStringLiteral("Finished")).isEmpty()) << said;
            EXPECT_FALSE(log.lines.filter(QStringLiteral("Failed")).isEmpty()) << said;
        }
    }
    // The segment path is fetched once by the absolute list and once by the relative one, which
    // resolves against the list's URL. The file: list asks the server for nothing, so the count is
    // 2.
    EXPECT_EQ(web.asked().count(QStringLiteral("/segment.ts")), 2) << web.asked().join(u' ').toStdString();
}
