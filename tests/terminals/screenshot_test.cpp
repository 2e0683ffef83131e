// Screenshots of a terminal from the console's side: the command client's
// exchange against the real agent server and against scripted peers, and
// quorvelctl's "shot".

#include "client/termscreenshot.h"
#include "core/wirecapture.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/streamingpeer.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

namespace quorvel::test
{
namespace
{

using Outcome = TermScreenshot::Outcome;

// Bytes that stand for a JPEG; the exchange carries them without looking.
const QByteArray Picture = QByteArray("\xff\xd8\xff\xe0\r\n.\r\n", 10) + QByteArray(300000, 'p');

ClientOptions optionsFor(quint16 port, int replyTimeoutMs = 5000)
{
    ClientOptions options;
    options.port = port;
    options.replyTimeoutMs = replyTimeoutMs;
    return options;
}

// A port where nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

TEST(TermScreenshotTest, TakesThePictureWholeFromTheAgent)
{
    LoopbackAgent agent;
    agent.host().setScreen(Picture);
    const TermScreenshot full = TermScreenshot::take(optionsFor(agent.port()), "127.0.0.1");
    const TermScreenshot small = TermScreenshot::take(optionsFor(agent.port()), "127.0.0.1", 480);

    ASSERT_EQ(full.outcome, Outcome::Taken) << full.message().toStdString();
    EXPECT_EQ(full.jpeg, Picture);
    EXPECT_TRUE(full.message().isEmpty());
    ASSERT_EQ(small.outcome, Outcome::Taken);
    EXPECT_EQ(agent.host().captureWidths(), QList<int>({0, 480}));
    EXPECT_EQ(full.screen, std::nullopt) << "a host without screen power";
    EXPECT_FALSE(full.screenOff());

    // With the screen's state before the picture; the picture still comes
    // (it is what the screen shows), with word of why it is dark.
    const struct {
        wire::ScreenState state;
        QString text;
    } states[] = {{wire::ScreenState::OnByPlan, ""},
                  {wire::ScreenState::OnByHand, ""},
                  {wire::ScreenState::OffByPlan, "屏幕已按计划关闭"},
                  {wire::ScreenState::OffByHand, "屏幕已手动关闭"}};
    for (const auto& c : states) {
        agent.host().setScreenState(c.state);
        const TermScreenshot shot = TermScreenshot::take(optionsFor(agent.port()), "127.0.0.1");
        ASSERT_EQ(shot.outcome, Outcome::Taken) << c.text.toStdString();
        EXPECT_EQ(shot.jpeg, Picture);
        EXPECT_EQ(shot.screen, c.state);
        EXPECT_EQ(shot.screenOff(), !c.text.isEmpty());
        EXPECT_EQ(shot.screenOffText(), c.text);
    }
    EXPECT_EQ(agent.host().screenRequests().size(), 4) << "only asked, never switched";
    EXPECT_EQ(agent.host().screenRequests().count(wire::ScreenRequest::Status), 4);
}

TEST(TermScreenshotTest, SaysWhyThereIsNoPicture)
{
    struct Case {
        const char* name;
        QByteArray reply; // what the peer sends to the request
        Outcome outcome;
        QString message;
    };
    const Case cases[] = {
        // An agent that predates the request answers only the space query.
        {"older agent", FakeAgent::line("SOK,1000000,500000"), Outcome::NotSupported,
         "该终端不支持屏幕截图"},
        {"older agent, no figures", FakeAgent::line("SFA"), Outcome::NotSupported,
         "该终端不支持屏幕截图"},
        {"silent peer", FakeAgent::Silent, Outcome::NotSupported, "该终端不支持屏幕截图"},
        {"no screen", FakeAgent::line("IFA"), Outcome::NoScreen, "终端无法读取屏幕"},
        {"screen off, no screen", FakeAgent::line("OFP") + FakeAgent::line("IFA"),
         Outcome::NoScreen, "终端无法读取屏幕"},
        {"screen state, then the space query's answer", FakeAgent::line("ONP") +
         FakeAgent::line("SOK,1,1"), Outcome::NotSupported, "该终端不支持屏幕截图"},
        {"count that is no number", FakeAgent::line("IOK,12a"), Outcome::Failed, ""},
        {"count of nothing", FakeAgent::line("IOK,0"), Outcome::Failed, ""},
        {"count past any screen", FakeAgent::line("IOK,999999999999"), Outcome::Failed, ""},
        {"picture cut off", FakeAgent::line("IOK,10") + "abc" + FakeAgent::Close, Outcome::Failed,
         ""},
        {"closed at once", FakeAgent::Close, Outcome::Failed, ""},
    };
    for (const Case& c : cases) {
        FakeAgent peer([&](const FakeAgent::Exchange&) { return c.reply; });
        const TermScreenshot shot = TermScreenshot::take(optionsFor(peer.port(), 500), "127.0.0.1");
        EXPECT_EQ(shot.outcome, c.outcome) << c.name;
        if (!c.message.isEmpty())
            EXPECT_EQ(shot.message(), c.message) << c.name;
        else
            EXPECT_TRUE(shot.message().startsWith(QStringLiteral("截图失败："))) << c.name;
        EXPECT_TRUE(shot.jpeg.isEmpty()) << c.name;
    }

    // The request comes between the screen's state and a space query on
    // the same connection, which is how an older agent is told apart
    // without waiting.
    FakeAgent peer([](const FakeAgent::Exchange&) { return FakeAgent::line("SOK,1,1"); });
    TermScreenshot::take(optionsFor(peer.port()), "127.0.0.1", 640);
    ASSERT_TRUE(peer.waitForConnections(1));
    EXPECT_EQ(peer.connections().value(0), "SCR\r\nCAP,640\r\nSPA\r\n");

    const TermScreenshot off = TermScreenshot::take(optionsFor(closedPort()), "127.0.0.1");
    EXPECT_EQ(off.outcome, Outcome::NotOnline);
    EXPECT_EQ(off.message(), QStringLiteral("终端未联机"));
}

// A peer that promises the largest picture and sends a kilobyte of it every
// 100 ms: bytes keep coming, so only the whole picture's bound ends it.
QByteArray trickledPicture(qint64)
{
    return QByteArray(1024, 'p');
}

TEST(TermScreenshotTest, APictureThatTricklesIsGivenUpOrCancelled)
{
    const QByteArray head = "IOK," + QByteArray::number(wire::MaxCaptureBytes) + "\r\n";
    {
        StreamingPeer peer(head, trickledPicture, 100);
        ClientOptions options = optionsFor(peer.port(), 3000);
        options.totalReplyMs = 1500;
        const TermScreenshot shot = TermScreenshot::take(options, "127.0.0.1");
        EXPECT_EQ(shot.outcome, Outcome::Failed);
        EXPECT_EQ(shot.message(), QStringLiteral("截图失败：图片没有传完"));
        ASSERT_TRUE(peer.waitForEnded(1, 10000));
        EXPECT_TRUE(peer.clientLeftFirst());
    }
    {
        StreamingPeer peer(head, trickledPicture, 100);
        const CancelFlag cancel = CancelFlag::create();
        TermScreenshot shot;
        QThread* fetch = QThread::create(
            [&] { shot = TermScreenshot::take(optionsFor(peer.port()), "127.0.0.1", 0, cancel); });
        fetch->start();
        const QDeadlineTimer connected(10000);
        while (!peer.clientConnected() && !connected.hasExpired())
            QThread::msleep(10);
        cancel.cancel();
        EXPECT_TRUE(fetch->wait(20000));
        delete fetch;
        EXPECT_EQ(shot.outcome, Outcome::Failed);
        EXPECT_TRUE(shot.jpeg.isEmpty());
        ASSERT_TRUE(peer.waitForEnded(1, 10000));
        EXPECT_TRUE(peer.clientLeftFirst());
    }
}

struct CtlRun {
    int exitCode = -1;
    QString err;
};

CtlRun quorvelctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUORVELCTL_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

TEST(QuorvelctlShotTest, WritesThePictureOrSaysWhyNot)
{
    QTemporaryDir dir;
    LoopbackAgent agent;
    agent.host().setScreen(Picture);
    const QString port = QString::number(agent.port());
    const QString file = dir.filePath(QStringLiteral("屏幕.jpg"));

    CtlRun run = quorvelctl({"--port", port, "127.0.0.1", "shot", file, "--width", "480"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), Picture);
    EXPECT_EQ(agent.host().captureWidths(), QList<int>({480}));

    // Local failures: 1, and nothing asked of the terminal.
    for (const QStringList& arguments :
         {QStringList{"--port", port, "127.0.0.1", "shot", file, "--width", "0"},
          QStringList{"--port", port, "127.0.0.1", "shot", file, "--width", "wide"},
          QStringList{"--port", port, "127.0.0.1", "shot"}}) {
        EXPECT_EQ(quorvelctl(arguments).exitCode, 1) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(agent.host().captureWidths().size(), 1);
    run = quorvelctl({"--port", port, "127.0.0.1", "shot", dir.filePath("no/such/folder/a.jpg")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write"))) << run.err.toStdString();

    // A screen switched off: its dark picture is written, and standard
    // error and the exit status say why it is dark.
    const QByteArray dark = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(1000, 'd');
    agent.host().setScreen(dark);
    for (const auto& [state, words] :
         {std::pair{wire::ScreenState::OffByHand, "switched off by hand"},
          std::pair{wire::ScreenState::OffByPlan, "switched off by the schedule"}}) {
        agent.host().setScreenState(state);
        run = quorvelctl({"--lang", "en", "--port", port, "127.0.0.1", "shot", file});
        EXPECT_EQ(run.exitCode, 3) << words;
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(words))) << run.err.toStdString();
        written.close();
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), dark);
    }
    agent.host().setScreenState(wire::ScreenState::OnByHand);
    agent.host().setScreen(Picture);
    run = quorvelctl({"--port", port, "127.0.0.1", "shot", file});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    // The terminal cannot show its screen, or does not answer: 2, with the
    // reason (here in Chinese, the words the console shows), and an older
    // picture of that name is left as it was.
    agent.host().setScreen(std::nullopt);
    run = quorvelctl({"--lang", "zh_CN", "--port", port, "127.0.0.1", "shot", file});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("终端无法读取屏幕"))) << run.err.toStdString();
    written.close();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), Picture);

    FakeAgent silent([](const FakeAgent::Exchange&) { return FakeAgent::Silent; });
    run = quorvelctl({"--lang", "zh_CN", "--port", QString::number(silent.port()), "--timeout", "1",
                      "127.0.0.1", "shot", file});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(TermScreenshot::notSupportedText())) << run.err.toStdString();

    run = quorvelctl(
        {"--lang", "zh_CN", "--port", QString::number(closedPort()), "127.0.0.1", "shot", file});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("终端未联机"))) << run.err.toStdString();
}

} // namespace
} // namespace quorvel::test
