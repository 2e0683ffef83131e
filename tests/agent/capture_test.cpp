// The screenshot request on the wire: its grammar, the framing of the
// picture, and the connection going on afterwards.

#include "tests/agent/agentfixture.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

namespace quorvel::test
{
namespace
{

using Server = ServerFixture;

// Reads exactly `count` bytes, or fewer when the peer stops sending.
QByteArray readBytes(QTcpSocket& socket, qint64 count)
{
    QByteArray bytes;
    while (bytes.size() < count && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000)))
        bytes += socket.read(count - bytes.size());
    return bytes;
}

TEST_F(Server, CaptureSendsTheCountThenExactlyThePictureAndServesOn)
{
    // Line ends and a "." inside the picture must not be taken for framing.
    const QByteArray picture =
        QByteArray("\xff\xd8\r\n.\r\nIOK,3\r\n", 15) + QByteArray(70000, '\x80');
    m_host.setScreen(picture);
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "CAP\r\nHLO\r\nCAP,480\r\n");

    EXPECT_EQ(readLine(*socket), "IOK," + QByteArray::number(picture.size()));
    EXPECT_EQ(readBytes(*socket, picture.size()), picture);
    EXPECT_EQ(readLine(*socket), "STB");
    EXPECT_EQ(readLine(*socket), "IOK," + QByteArray::number(picture.size()));
    EXPECT_EQ(readBytes(*socket, picture.size()), picture);
    EXPECT_EQ(m_host.captureWidths(), QList<int>({0, 480}));
    // No protocol state: nothing queued, nothing stored.
    EXPECT_TRUE(m_commands.commands().isEmpty());
    EXPECT_TRUE(repoEntries().isEmpty());
}

TEST_F(Server, PipelinedCapturesAreMadeOneAtATimeAsTheRepliesGoOut)
{
    // A console that asks for many pictures in one write has each sent as
    // it is made: the second is made only once the first has arrived, so a
    // peer that reads nothing never has them all made and held at once.
    const QByteArray picture(30000, '\x80');
    m_host.setScreen(picture);
    std::atomic<bool> firstArrived{false};
    std::atomic<bool> secondMadeEarly{false};
    m_host.setBeforeCapture([&](int number) {
        if (number != 2)
            return;
        // Bounded, so a server that works ahead fails here instead of hanging.
        QElapsedTimer waited;
        waited.start();
        while (!firstArrived && waited.elapsed() < 5000)
            QThread::msleep(5);
        secondMadeEarly = !firstArrived;
    });
    constexpr int Requests = 40;
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, QByteArray("CAP\r\n").repeated(Requests));
    for (int i = 0; i < Requests; ++i) {
        ASSERT_EQ(readLine(*socket), "IOK," + QByteArray::number(picture.size())) << i;
        ASSERT_EQ(readBytes(*socket, picture.size()), picture) << i;
        firstArrived = true;
    }
    EXPECT_FALSE(secondMadeEarly);
    m_host.setBeforeCapture({});
}

TEST_F(Server, CaptureOfAScreenThatCannotBeReadIsRefused)
{
    m_host.setScreen(std::nullopt);
    EXPECT_EQ(exchangeLine("CAP"), "IFA");
    m_host.setScreen(QByteArray());
    EXPECT_EQ(exchangeLine("CAP,640"), "IFA");
}

TEST_F(Server, CaptureLinesItCannotReadGetNoReplyAndGrabNothing)
{
    m_host.setScreen(QByteArray("jpeg"));
    for (const QByteArray line :
         {"CAP,", "CAP,0", "CAP,-5", "CAP,abc", "CAP,48x", "CAP, 480", "CAP,480 ", "CAP,65536",
          "CAP,999999", "CAPX", "CAP ", "cap", "Cap,480", "CA"}) {
        EXPECT_TRUE(noReplyTo(line)) << line.constData();
    }
    EXPECT_TRUE(m_host.captureWidths().isEmpty());
    EXPECT_EQ(exchange({"CAP,65535"}).value(0), "IOK,4");
}

// The same door as every request: a host outside the allow-list sees its
// connection closed before anything is grabbed.
TEST_F(Server, CaptureFromAHostOutsideTheAllowListGrabsNothing)
{
    m_host.setScreen(QByteArray("jpeg"));
    ServerLimits limits;
    limits.allow = *AllowList::parse(QStringLiteral("10.0.0.5"), nullptr);
    m_server->setLimits(limits);
    std::unique_ptr<QTcpSocket> socket = connectClient();
    send(*socket, "CAP\r\n");
    EXPECT_TRUE(closedByServer(*socket));
    EXPECT_TRUE(m_host.captureWidths().isEmpty());
}

} // namespace
} // namespace quorvel::test
