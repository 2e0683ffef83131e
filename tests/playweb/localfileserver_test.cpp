/*
 * Tests LocalFileServer, a single process-wide server: folders and files are published to get
 * URLs, and only those URLs answer with content. ask() sends raw bytes over TCP, reads until the
 * server closes the connection, and splits the answer into its status line and its body. After the
 * allowed requests, the test sends path escapes, an unpublished path, a POST and a malformed line,
 * and then withdraws a file and checks that its URL no longer answers.
 */
#include "playback/web/localfileserver.h"
#include "tests/agentapp/waituntil.h"
#include "tests/playweb/testfiles.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace
{

// One raw request; the status line of the answer and its body.
std::pair<QByteArray, QByteArray> ask(const QUrl& server, const QByteArray& request)
{
    // Gives an empty pair if the connection fails within 5 s. The status line ends at the first
    // CRLF and the body starts after the blank line; an answer with no blank line has an empty
    // body.
    QTcpSocket socket;
    socket.connectToHost(server.host(), quint16(server.port()));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray answer;
    waitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    answer += socket.readAll();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    return {answer.left(answer.indexOf("\r\n")),
            headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4)};
}

} // namespace

TEST(LocalFileServer, ServesOnlyWhatWasPublishedBelowItsSecretPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("pub/ruffle.js"), "script"));
    ASSERT_TRUE(writeFile(dir.filePath("secret.txt"), "keep out"));
    ASSERT_TRUE(writeFile(dir.filePath("clip.swf"), "clip bytes"));
    LocalFileServer* server = LocalFileServer::instance();
    ASSERT_TRUE(server->isListening()) << qPrintable(server->errorString());
    const QUrl folder = server->publishFolder("testpub", dir.filePath("pub"));
    const QUrl clip = server->publishFile(dir.filePath("clip.swf"));
    // The published folder's URL path, used as the prefix of every request to the folder below.
    const QByteArray base = folder.path().toUtf8(); // "/<secret>/testpub/"

    EXPECT_EQ(ask(folder, "GET " + base + "ruffle.js HTTP/1.1\r\nHost: x\r\n\r\n"),
              std::make_pair(QByteArray("HTTP/1.1 200 OK"), QByteArray("script")));
    // The file's own URL path, fully encoded, fetches its bytes.
    EXPECT_EQ(
        ask(clip, "GET " + clip.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n\r\n").second,
        "clip bytes");
    // Each refused request gets its own status: ".." escapes, plain or percent-encoded, and a path
    // missing the published prefix give 404; POST gives 405; a line that is not a request gives
    // 400.
    const struct {
        QByteArray request;
        QByteArray status;
    } refused[] = {
        {"GET " + base + "../../secret.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET " + base + "%2e%2e/%2e%2e" + dir.filePath("secret.txt").toUtf8() +
             " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 404 Not Found"},
        {"GET /testpub/ruffle.js HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"POST " + base + "ruffle.js HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"nonsense\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(ask(folder, r.request).first, r.status) << r.request.constData();

    // After withdraw, the same URL answers 404.
    server->withdraw(clip);
    EXPECT_EQ(
        ask(clip, "GET " + clip.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n\r\n").first,
        "HTTP/1.1 404 Not Found");
}
