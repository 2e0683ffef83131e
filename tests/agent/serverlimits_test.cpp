// What the agent's server takes from anyone who can reach its port: the idle
// limit, the connection cap, the allow-list, and a server that goes on when
// it runs out of threads or descriptors.

#include "agent/agentsettings.h"
#include "agent/allowlist.h"
#include "core/textcodec.h"
#include "tests/agent/agentfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <set>
#include <cerrno>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace quorvel::test {
namespace {

// Polls `condition` until it holds; the bound only stops a test that would
// otherwise hang, it measures nothing.
template <typename Condition> bool eventually(Condition condition, int timeoutMs = 20000)
{
    // Times the polling from here; the condition is checked about every 10 ms, so the default
    // 20000 ms bound allows roughly 2000 checks.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Past the bound the condition is asked once more, so one that came true during the last
        // sleep still counts as met.
        if (timer.elapsed() > timeoutMs)
            return condition();
        QThread::msleep(10);
    }
    return true;
}

// Fills `size` bytes with a varying sequence rather than one repeated value: byte i is (i*131+7)
// mod 251, e.g. 7 for i=0 and 138 for i=1, so values stay below 251 and the cycle repeats every
// 251 bytes.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// ---- the allow-list on its own ----

TEST(AllowListTest, EntriesAndWhatTheyLetIn)
{
    // One allow-list text, one peer address, and whether that peer must be let in.
    struct Case {
        const char* list;
        const char* peer;
        bool allowed;
    };
    const Case cases[] = {
        {"", "203.0.113.9", true},
        {" , ", "203.0.113.9", true},
        {"10.0.0.5", "10.0.0.5", true},
        {"10.0.0.5", "10.0.0.6", false},
        {"192.168.1.0/24, 10.0.0.5", "192.168.1.200", true},
        {"192.168.1.0/24, 10.0.0.5", "192.168.2.1", false},
        {"192.168.1.0/24,10.0.0.5", "10.0.0.5", true},
        {"192.168.1.77/24", "192.168.1.3", true}, // host bits are ignored
        {"0.0.0.0/0", "198.51.100.1", true},
        {"10.0.0.5/32", "10.0.0.5", true},
        // An IPv4 console seen through a dual-stack socket.
        {"10.0.0.5", "::ffff:10.0.0.5", true},
        {"10.0.0.0/8", "::ffff:10.1.2.3", true},
        {"::ffff:10.0.0.5", "10.0.0.5", true},
        {"::ffff:10.0.0.0/104", "10.9.9.9", true},
        {"fd00::/8", "fd12:3456::1", true},
        {"fd00::/8", "fe80::1", false},
        {"2001:db8::5", "2001:db8::5", true},
        {"2001:db8::5", "2001:db8::6", false},
        {"::1", "127.0.0.1", false},
        {"127.0.0.1", "::1", false},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<AllowList> list = AllowList::parse(QString::fromLatin1(c.list), &error);
        // ASSERT rather than EXPECT, since the next line dereferences the optional.
        ASSERT_TRUE(list) << c.list << ": " << error.toStdString();
        EXPECT_EQ(list->allows(QHostAddress(QString::fromLatin1(c.peer))), c.allowed)
            << c.list << " / " << c.peer;
    }
}

TEST(AllowListTest, MalformedEntriesAreNamed)
{
    // A list that must be refused, and the exact entry text the error must name.
    struct Case {
        const char* list;
        const char* bad;
    };
    const Case cases[] = {
        {"10.0.0.300", "10.0.0.300"},
        {"10.0.0.5, 10.0.5", "10.0.5"}, // short forms are refused, not widened
        {"10.0.0", "10.0.0"},
        {"10.0.0.5;10.0.0.6", "10.0.0.5;10.0.0.6"},
        {"10.0.0.5 10.0.0.6", "10.0.0.5 10.0.0.6"},
        {"192.168.1.0/33", "192.168.1.0/33"},
        {"192.168.1.0/", "192.168.1.0/"},
        {"192.168.1.0/-1", "192.168.1.0/-1"},
        {"192.168.1.0/+8", "192.168.1.0/+8"},
        {"192.168.1.0/24x", "192.168.1.0/24x"},
        {"fd00::/129", "fd00::/129"},
        {"fd00:::1", "fd00:::1"},
        {"console.local", "console.local"},
        {"*", "*"},
        {"0x0a000005", "0x0a000005"},
        {"010.0.0.5", "010.0.0.5"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(AllowList::parse(QString::fromLatin1(c.list), &error)) << c.list;
        // The error is compared in full, so it must carry the bad entry alone, with no surrounding
        // wording.
        EXPECT_EQ(error, QString::fromLatin1(c.bad)) << c.list;
    }
    // nobody() refuses even loopback, while a default-constructed list lets anyone in.
    EXPECT_FALSE(AllowList::nobody().allows(QHostAddress("127.0.0.1")));
    EXPECT_TRUE(AllowList().allows(QHostAddress("127.0.0.1")));
}

// ---- the settings ----

class ServerSettings : public ::testing::Test {
protected:
    // Writes `server` below a [Server] header with CRLF line ends, truncating any earlier file so
    // each call stands alone, then loads from the temporary folder. Later sections may follow
    // inside `server`.
    AgentSettings loadWith(const QByteArray& server)
    {
        QFile file(AgentSettings::fileFor(m_dir.path()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Server]\r\n" + server);
        file.close();
        return AgentSettings::load(m_dir.path());
    }
    QTemporaryDir m_dir;
};

TEST_F(ServerSettings, DefaultsAndValues)
{
    // Nothing has been written to the folder yet, so this reads pure defaults.
    const AgentSettings defaults = AgentSettings::load(m_dir.path());
    EXPECT_EQ(defaults.serverLimits.idleSeconds, 60);
    EXPECT_EQ(defaults.serverLimits.maxConnections, 256);
    EXPECT_TRUE(defaults.serverLimits.allow.allowsEveryone());
    EXPECT_TRUE(defaults.problems.isEmpty());

    const AgentSettings set =
        loadWith("IdleSeconds=5\r\nMaxConnections=12\r\nAllow=192.168.1.0/24, 10.0.0.5\r\n");
    EXPECT_EQ(set.serverLimits.idleSeconds, 5);
    EXPECT_EQ(set.serverLimits.maxConnections, 12);
    EXPECT_TRUE(set.serverLimits.allow.allows(QHostAddress("10.0.0.5")));
    EXPECT_TRUE(set.serverLimits.allow.allows(QHostAddress("192.168.1.9")));
    EXPECT_FALSE(set.serverLimits.allow.allows(QHostAddress("10.0.0.6")));
    EXPECT_TRUE(set.problems.isEmpty());

    // Zero, negative, non-numeric and empty values each fall back to 60 and 256, and an empty
    // Allow lets everyone in.
    for (const QByteArray value : {"0", "-3", "many", ""}) {
        const AgentSettings odd = loadWith("IdleSeconds=" + value + "\r\nMaxConnections=" + value +
                                           "\r\nAllow=\r\n");
        EXPECT_EQ(odd.serverLimits.idleSeconds, 60) << value.constData();
        EXPECT_EQ(odd.serverLimits.maxConnections, 256) << value.constData();
        EXPECT_TRUE(odd.serverLimits.allow.allowsEveryone()) << value.constData();
    }
}

TEST_F(ServerSettings, ListenOffAndTheBrokerSection)
{
    const AgentSettings defaults = AgentSettings::load(m_dir.path());
    EXPECT_TRUE(defaults.listen);
    EXPECT_FALSE(defaults.broker.configured());
    // Without an Id, the broker id is the machine's host name.
    EXPECT_EQ(defaults.broker.id, QSysInfo::machineHostName());
    EXPECT_EQ(defaults.broker.keepAliveSeconds, 30);

    // The [Broker] section follows the [Server] header that loadWith writes first.
    const AgentSettings set = loadWith("Listen=0\r\n[Broker]\r\nUrl=mqtts://b.example:8883\r\n"
                                       "Id=hall\r\nUser=hall\r\nPasswordFile=/etc/quorvel/pw\r\n"
                                       "CaFile=/etc/quorvel/ca.crt\r\nKeepAlive=45\r\n");
    EXPECT_FALSE(set.listen);
    EXPECT_TRUE(set.broker.configured());
    EXPECT_EQ(set.broker.id, QStringLiteral("hall"));
    EXPECT_EQ(set.broker.user, QStringLiteral("hall"));
    EXPECT_EQ(set.broker.passwordFile, QStringLiteral("/etc/quorvel/pw"));
    EXPECT_EQ(set.broker.caFile, QStringLiteral("/etc/quorvel/ca.crt"));
    EXPECT_EQ(set.broker.keepAliveSeconds, 45);
    EXPECT_FALSE(set.broker.allowPlain);
}

TEST_F(ServerSettings, AnAllowListThatCannotBeReadLetsNobodyIn)
{
    const AgentSettings bad = loadWith("Allow=10.0.0.5, 10.0.0.300\r\n");
    EXPECT_TRUE(bad.serverLimits.allow.allowsNobody());
    EXPECT_FALSE(bad.serverLimits.allow.allows(QHostAddress("10.0.0.5")));
    ASSERT_EQ(bad.problems.size(), 1);
    EXPECT_TRUE(bad.problems[0].contains("Allow")) << bad.problems[0].toStdString();
    EXPECT_TRUE(bad.problems[0].contains("\"10.0.0.300\"")) << bad.problems[0].toStdString();

    // A list as long as a profile value can be may have lost its end.
    QByteArray longList;
    for (int i = 0; longList.size() < 2100; ++i)
        longList += "10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250) + ",";
    const AgentSettings cut = loadWith("Allow=" + longList + "\r\n");
    EXPECT_TRUE(cut.serverLimits.allow.allowsNobody());
    EXPECT_EQ(cut.problems.size(), 1);
}

// ---- the real server on loopback ----

class ServerLimitsTest : public ServerFixture {
protected:
    // Replaces the running server's limits. `allow` must parse, since the optional is dereferenced
    // without a check; the empty default lets everyone in.
    void setLimits(int idleSeconds, int maxConnections, const QString& allow = {})
    {
        ServerLimits limits;
        limits.idleSeconds = idleSeconds;
        limits.maxConnections = maxConnections;
        limits.allow = *AllowList::parse(allow);
        m_server->setLimits(limits);
    }

    // A client whose connection comes from `source`, another loopback
    // address standing for another host.
    std::unique_ptr<QTcpSocket> connectFrom(const QString& source) const
    {
        // Binding to `source` with port 0 fixes the client's source address and lets the system
        // choose its port.
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(source), 0)) << socket->errorString().toStdString();
        socket->connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
        EXPECT_TRUE(socket->waitForConnected(5000)) << socket->errorString().toStdString();
        return socket;
    }

    // Sends `line`; true when the server closes the connection without a
    // byte of reply.
    static bool closedUnanswered(QTcpSocket& socket, const QByteArray& line)
    {
        socket.write(line + "\r\n");
        socket.waitForBytesWritten(5000);
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        // Reads until the server drops the connection or 20 s pass, keeping every byte, so any
        // reply makes the result false, even one sent just before the close.
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 20000) {
            socket.waitForReadyRead(100);
            received += socket.readAll();
        }
        // Picks up bytes still buffered when the state changed.
        received += socket.readAll();
        // A connection still open when the bound runs out also yields false.
        return socket.state() != QAbstractSocket::ConnectedState && received.isEmpty();
    }

    // True when a HLO gets STB back, i.e. the connection is being served.
    bool answers(QTcpSocket& socket)
    {
        send(socket, "HLO\r\n");
        return readLine(socket) == "STB";
    }
};

TEST_F(ServerLimitsTest, IdleConnectionsAreClosed)
{
    // A one-second idle limit, with the cap left at 256.
    setLimits(1, 256);
    // Three connections in different states: one that never speaks, one idle after a full
    // exchange, and one stopped partway through a DAT body.
    std::unique_ptr<QTcpSocket> silent = connectClient();
    std::unique_ptr<QTcpSocket> afterReply = connectClient();
    ASSERT_TRUE(answers(*afterReply));
    std::unique_ptr<QTcpSocket> inBody = connectClient();
    send(*inBody, "DAT\r\nt.mb\r\n[Common]\r\n");

    EXPECT_TRUE(closedByServer(*silent, 20000));
    EXPECT_TRUE(closedByServer(*afterReply, 20000));
    EXPECT_TRUE(closedByServer(*inBody, 20000));
    // Every closed connection must also leave the server's count.
    EXPECT_TRUE(eventually([&] { return m_server->connectionCount() == 0; }));
    // The half-sent t.mb must not be stored.
    EXPECT_FALSE(repoHas("t.mb"));
    // The server itself goes on.
    EXPECT_EQ(exchangeLine("HLO"), "STB");
}

TEST_F(ServerLimitsTest, AStalledUploadIsGivenUpAndTheOldFileStays)
{
    setLimits(1, 256);
    writeRepoFile("clip.mp4", "the old clip");
    std::unique_ptr<QTcpSocket> socket = connectClient();
    // Announces 100000 bytes, then sends only 40000 and goes quiet, so the idle limit ends the
    // upload.
    send(*socket, "FIL,\"clip.mp4\",100000\r\n");
    ASSERT_EQ(readLine(*socket), "FOK");
    send(*socket, pattern(40000));

    EXPECT_TRUE(closedByServer(*socket, 20000));
    EXPECT_TRUE(eventually([&] { return m_server->connectionCount() == 0; }));
    EXPECT_EQ(readRepoFile("clip.mp4"), "the old clip");
    // No partial or side file is left next to the old clip.
    EXPECT_EQ(repoEntries(), QStringList({"clip.mp4"}));
}

TEST_F(ServerLimitsTest, OneConnectionPastTheCapIsClosedAndTheOthersAreServed)
{
    constexpr int cap = 3;
    setLimits(60, cap);
    std::vector<std::unique_ptr<QTcpSocket>> served;
    for (int i = 0; i < cap; ++i)
        served.push_back(connectClient());
    // Waits until all three are counted; otherwise the extra connection could be accepted before
    // the cap is reached.
    ASSERT_TRUE(eventually([&] { return m_server->connectionCount() == cap; }));

    std::unique_ptr<QTcpSocket> extra = connectClient();
    // The fourth connection is dropped without even a reply to HLO, while the three below the cap
    // still answer.
    EXPECT_TRUE(closedUnanswered(*extra, "HLO"));
    for (auto& socket : served)
        EXPECT_TRUE(answers(*socket));

    // Once one closes, a new connection is served.
    served.front()->disconnectFromHost();
    served.erase(served.begin());
    // Waits for the count to fall to 2, so the next connection is not refused by a slot that is
    // still being freed.
    ASSERT_TRUE(eventually([&] { return m_server->connectionCount() == cap - 1; }));
    std::unique_ptr<QTcpSocket> next = connectClient();
    EXPECT_TRUE(answers(*next));
    for (auto& socket : served)
        EXPECT_TRUE(answers(*socket));
}

TEST_F(ServerLimitsTest, HostsOutsideTheAllowListAreClosedUnanswered)
{
    setLimits(60, 256, QStringLiteral("127.0.0.2, 192.168.1.0/24"));
    for (const char* name : {"a.txt", "b.jpg"})
        writeRepoFile(name, "x");

    for (const QString& source : {QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.1")}) {
        std::unique_ptr<QTcpSocket> outsider = connectFrom(source);
        EXPECT_TRUE(closedUnanswered(*outsider, "DEL,*")) << source.toStdString();
    }
    std::unique_ptr<QTcpSocket> late = connectFrom(QStringLiteral("127.0.0.3"));
    EXPECT_TRUE(closedUnanswered(*late, "HLO"));
    // The repository is unchanged, and nothing was posted to the host.
    EXPECT_EQ(repoEntries(), QStringList({"a.txt", "b.jpg"}));
    EXPECT_TRUE(m_host.posted().isEmpty());

    // The listed address is served, and its commands take effect.
    std::unique_ptr<QTcpSocket> console = connectFrom(QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(answers(*console));
    send(*console, "DEL,a.txt\r\n");
    EXPECT_EQ(readLine(*console), "DOK");
    EXPECT_EQ(repoEntries(), QStringList({"b.jpg"}));
}

TEST_F(ServerLimitsTest, AnUnreadableAllowListServesNobody)
{
    QTemporaryDir program;
    QFile ini(AgentSettings::fileFor(program.path()));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Server]\r\nAllow=127.0.0.1, 127.0.0.256\r\n");
    ini.close();
    const AgentSettings settings = AgentSettings::load(program.path());
    ASSERT_FALSE(settings.problems.isEmpty());
    // Applies the limits exactly as the loader produced them, and that list lets nobody in.
    m_server->setLimits(settings.serverLimits);

    writeRepoFile("a.txt", "x");
    for (const QString& source : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}) {
        std::unique_ptr<QTcpSocket> client = connectFrom(source);
        EXPECT_TRUE(closedUnanswered(*client, "DEL,*")) << source.toStdString();
    }
    EXPECT_EQ(repoEntries(), QStringList({"a.txt"}));
}

TEST_F(ServerLimitsTest, IPv6ConsolesAreMatchedByTheirOwnRanges)
{
    // The fixture's server is closed, and a second server listens on ::1 with its own limits.
    m_server->close();
    CommandServer server(*m_repository, m_system, m_commands, m_host);
    ServerLimits limits;
    limits.allow = *AllowList::parse(QStringLiteral("::1"));
    server.setLimits(limits);
    const QString error = server.listen(QStringLiteral("::1"), 0);
    // Hosts without an IPv6 loopback skip this test instead of failing it.
    if (!error.isEmpty())
        GTEST_SKIP() << "no IPv6 loopback here: " << error.toStdString();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHostIPv6, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    send(socket, "HLO\r\n");
    EXPECT_EQ(readLine(socket), "STB");

    limits.allow = *AllowList::parse(QStringLiteral("fd00::/8, 127.0.0.1"));
    server.setLimits(limits);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHostIPv6, server.port());
    ASSERT_TRUE(refused.waitForConnected(5000));
    EXPECT_TRUE(closedUnanswered(refused, "HLO"));
}

TEST_F(ServerLimitsTest, AConnectionWithoutAThreadIsClosedAndTheAgentGoesOn)
{
    std::unique_ptr<QTcpSocket> bystander = connectClient();
    ASSERT_TRUE(answers(*bystander));

    // Atomics because the starter may be called on a thread other than the test's. The lambda
    // holds both by reference, so they must outlive every call the server makes to it.
    std::atomic<bool> failing{true};
    std::atomic<int> refused{0};
    m_server->setThreadStarter([&](std::function<void()> work) {
        if (failing) {
            ++refused;
            // The same error std::thread throws when the system cannot create a thread.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread");
        }
        // Once threads are allowed, each connection's work runs on its own detached thread.
        std::thread(std::move(work)).detach();
    });
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<QTcpSocket> unlucky = connectClient();
        EXPECT_TRUE(closedUnanswered(*unlucky, "HLO"));
    }
    // Each of the three connections asked for a thread once and was refused.
    EXPECT_EQ(refused.load(), 3);
    EXPECT_TRUE(answers(*bystander));
    // Refused connections are not counted; only the bystander is.
    EXPECT_EQ(m_server->connectionCount(), 1);

    failing = false;
    // With threads available again, a new exchange is served.
    EXPECT_EQ(exchangeLine("HLO"), "STB");
    bystander->disconnectFromHost();
    EXPECT_TRUE(eventually([&] { return m_server->connectionCount() == 0; }));
    m_server->close(); // does not wait for threads that never started
}

// The soft descriptor limit of this process, lowered for one test.
class DescriptorLimit {
public:
    // Saves the current limits, lowers only the soft one, and records whether that worked; the
    // hard limit is left as it was.
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { restore(); }
    // Puts the saved limit back only once: after that ok() is false, and a second call or the
    // destructor does nothing.
    void restore()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
        m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// A descriptor limit that leaves `free` numbers unused below it: a new
// descriptor always takes the lowest free number.
rlim_t limitLeaving(int free)
{
    // Collects the descriptor numbers this process has open, from the entry names under
    // /proc/self/fd.
    std::set<int> open;
    for (const QString& name :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        open.insert(name.toInt());
    int number = 0;
    // Walks up from 0, counting each unused number until `free` have been passed, and also
    // skipping any open numbers that follow. With 0, 1, 2 and 5 open and free=2, numbers 3 and 4
    // are counted, 5 is skipped, and 6 is returned, so a limit of 6 leaves exactly 3 and 4 usable.
    for (int left = free; left > 0 || open.count(number); ++number)
        if (!open.count(number))
            --left;
    return rlim_t(number);
}

TEST_F(ServerLimitsTest, OutOfDescriptorsTheServerPausesAndRecovers)
{
    std::unique_ptr<QTcpSocket> bystander = connectClient();
    ASSERT_TRUE(answers(*bystander));

    // Client sockets made before the limit is lowered; connecting them needs
    // no new descriptor, accepting them on the server's side does.
    std::vector<int> clients;
    for (int i = 0; i < 40; ++i) {
        // Forty client sockets, opened while descriptors are still plentiful.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_server->port());
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // With two free numbers, the server can accept at most two more connections before accept
    // starts failing.
    DescriptorLimit limit(limitLeaving(2));
    ASSERT_TRUE(limit.ok());
    for (const int fd : clients)
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0)
            << std::strerror(errno);

    // Waits until the server has seen accept fail at least once.
    ASSERT_TRUE(eventually([&] { return m_server->failedAccepts() > 0; }));
    // A server that retried at once would fail thousands of times a second;
    // one that pauses fails a handful of times in this while.
    QThread::msleep(1500);
    // Fewer than 50 failures in 1.5 s means the server waits between retries.
    EXPECT_LT(m_server->failedAccepts(), 50u);
    // What is already open is served on.
    EXPECT_TRUE(answers(*bystander));

    // Restores the limit and closes the clients so the server can accept again; the final check
    // polls until a new exchange succeeds.
    limit.restore();
    for (const int fd : clients)
        ::close(fd);
    EXPECT_TRUE(eventually([&] { return exchangeLine("HLO") == "STB"; }));
}

} // namespace
} // namespace quorvel::test
