// The real agent against peers that ask for much and read nothing: many
// screenshots pipelined in one write, the play record of a month of busy
// days. Its memory stays in bounds while they hang on, and the idle limit
// cuts them.

#include "core/playlogfolder.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using namespace quorvel;

constexpr int IdleSeconds = 2;

// A connection that sends and never reads.
class Peer
{
public:
    explicit Peer(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address),
                                             sizeof address) == 0;
    }
    ~Peer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool send(const QByteArray& bytes) const
    {
        return m_connected &&
               ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Whether a reply has begun to arrive; nothing is taken from the socket.
    bool hasReply() const
    {
        char byte = 0;
        return ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
    }

private:
    int m_fd;
    bool m_connected = false;
};

class HostilePeersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_display.start(&error)) << error.toStdString();
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_TEST_PLAYER, {}, &error))
            << error.toStdString();
        // A short idle limit, in the section the folder wrote.
        QFile ini(m_terminal.path(QStringLiteral("tarrow.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray settings = ini.readAll();
        ini.close();
        ASSERT_TRUE(settings.contains("[Server]\r\n"));
        settings.replace("[Server]\r\n",
                         "[Server]\r\nIdleSeconds=" + QByteArray::number(IdleSeconds) + "\r\n");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(settings);
    }
    void TearDown() override { m_terminal.stop(); }

    void startAgent()
    {
        ASSERT_TRUE(m_terminal.startAgent(m_display.environment()));
        const QList<qint64> agents = test::processesOf(m_terminal.path(QStringLiteral("tarrow")));
        ASSERT_EQ(agents.size(), 1);
        m_pid = agents.front();
        ASSERT_TRUE(waitUntil([&] { return servedConnections() == 0; }));
    }

    // A figure of /proc/<agent>/status, in KiB.
    qint64 statusKiB(const QByteArray& field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }
    // Starts the agent's peak resident memory afresh from what it holds now.
    void resetPeak() const
    {
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(m_pid));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly)) << clear.errorString().toStdString();
        clear.write("5");
    }

    // Connections the agent holds open on its port: its own sockets whose
    // local port is the agent's and that are not the listening one.
    int servedConnections() const
    {
        QSet<QByteArray> inodes;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_pid));
        for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
            char buffer[64] = {};
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), buffer,
                                         sizeof buffer - 1);
            const QByteArray name(buffer, n > 0 ? n : 0);
            if (name.startsWith("socket:["))
                inodes.insert(name.mid(8, name.size() - 9));
        }
        const QByteArray port =
            QByteArray::number(m_terminal.port(), 16).toUpper().rightJustified(4, '0');
        int count = 0;
        for (const char* table : {"tcp", "tcp6"}) {
            QFile file(QStringLiteral("/proc/%1/net/%2").arg(m_pid).arg(QLatin1String(table)));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() < 10)
                    continue;
                const bool onAgentPort = fields[1].endsWith(':' + port);
                const bool listening = fields[3] == "0A";
                if (onAgentPort && !listening && inodes.contains(fields[9]))
                    ++count;
            }
        }
        return count;
    }

    bool answersStatus() const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_terminal.port());
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("HLO\r\n");
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(10000))
                return false;
        return socket.readLine() == "STB\r\n";
    }

    // Opens `count` peers, each sending `request` and reading nothing, and
    // waits until the agent has cut every one. The growth of the agent's
    // peak resident memory meanwhile, in KiB, goes to `growthKiB`.
    void hangOn(int count, const QByteArray& request, qint64* growthKiB)
    {
        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        ASSERT_GT(before, 0);
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < count; ++i) {
            peers.push_back(std::make_unique<Peer>(m_terminal.port()));
            ASSERT_TRUE(peers.back()->send(request)) << i;
        }
        // Each is served until what it does not read fills the way to it;
        // then its send waits, and the idle limit ends it.
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::all_of(peers.begin(), peers.end(),
                                   [](const auto& peer) { return peer->hasReply(); });
            },
            60000));
        EXPECT_TRUE(waitUntil([&] { return servedConnections() == 0; }, 120000))
            << servedConnections() << " still open";
        *growthKiB = statusKiB("VmHWM") - before;
        std::printf("agent memory: %lld KiB before, peak %lld KiB with %d peers\n",
                    static_cast<long long>(before), static_cast<long long>(statusKiB("VmHWM")),
                    count);
        // The agent serves on.
        EXPECT_TRUE(answersStatus());
    }

    QTemporaryDir m_dir;
    XvfbServer m_display;
    test::TerminalFolder m_terminal{m_dir.path() + QStringLiteral("/terminal/")};
    qint64 m_pid = 0;
};

TEST_F(HostilePeersTest, PipelinedScreenshotsThatAreNeverReadHoldLittleAndAreCut)
{
    startAgent();
    qint64 growthKiB = 0;
    hangOn(6, QByteArray("CAP\r\n").repeated(4096), &growthKiB);
    // A whole screen's picture for each, being made, and little besides.
    EXPECT_LT(growthKiB, 100 * 1024);
}

TEST_F(HostilePeersTest, AMonthOfLargeDayFilesNeverReadHoldsLittleAndIsCut)
{
    // A busy day of about 8 MB, the same file under thirty day names.
    const QString folder = m_terminal.path(QStringLiteral("PlayLog/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const PlayLogFolder log(folder);
    const QDate first = QDate::currentDate().addDays(-29);
    QByteArray day;
    for (int i = 0; day.size() < 8 * 1024 * 1024; ++i) {
        const QDateTime begin(first, QTime(0, 0).addSecs(i % 86000));
        day += PlayRecord{begin,
                          begin.addSecs(15),
                          QStringLiteral("shop"),
                          1 + i % 4,
                          2,
                          QStringLiteral("promotion-%1-%2.mp4").arg(i).arg(QString(120, u'x')),
                          QString::fromLatin1(PlayRecord::Played),
                          {}}
                   .toLine() +
               '\n';
    }
    {
        QFile file(log.dayFile(first));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(day), day.size());
    }
    for (int i = 1; i < 30; ++i)
        ASSERT_EQ(::link(QFile::encodeName(log.dayFile(first)).constData(),
                         QFile::encodeName(log.dayFile(first.addDays(i))).constData()),
                  0);

    startAgent();
    qint64 growthKiB = 0;
    hangOn(24, "LOG," + PlayRecord::timeText(QDateTime(first, QTime(0, 0))).toLatin1() + "\r\n",
           &growthKiB);
    EXPECT_LT(growthKiB, 100 * 1024);
}

} // namespace
