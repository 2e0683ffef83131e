#include "agent/brokerserver.h"

#include "agent/agentsession.h"
#include "broker/mqttclient.h"
#include "broker/tunnellink.h"
#include "core/faultrecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace quorvel
{
namespace
{

// Reply bytes held for one link before its requests are read on: a slow
// console holds up its own link, never the agent's memory.
constexpr qsizetype MaxPendingBytes = 1024 * 1024;
// A mark heard on the presence topic as the journal shows it: as it is when
// it looks like ours (hex digits), else its bytes in hex.
QString markText(const QByteArray& mark)
{
    for (const char c : mark)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return QStringLiteral("0x") + QString::fromLatin1(mark.toHex());
    return QString::fromLatin1(mark);
}

// Connections lost within a minute that make a journal event.
constexpr std::size_t DropsToJournal = 3;
// See BrokerServer::start: what the broker waits past 1.5 x the keep-alive.
constexpr int KeepAliveMarginSeconds = 3;

// The rest of a long reply (the play record), made on a thread of its own
// and handed over a part at a time: the maker waits while MaxPendingBytes
// of it are not yet taken, and they are taken only as the link's window
// lets them out. So the console's pace, not the agent's memory, holds a
// reply of any length.
class ReplyPump
{
public:
    ReplyPump(std::function<bool(const AgentSession::Send&)> stream, std::function<void()> wake)
        : m_wake(std::move(wake))
    {
        m_thread = std::thread([this, stream = std::move(stream)] {
            const bool ok = stream([this](const QByteArray& part) { return put(part); });
            {
                std::lock_guard lock(m_mutex);
                m_finished = true;
                m_ok = ok && !m_cancelled;
            }
            m_wake();
        });
    }
    ~ReplyPump()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_room.notify_all();
        m_thread.join();
    }
    ReplyPump(const ReplyPump&) = delete;
    ReplyPump& operator=(const ReplyPump&) = delete;

    // What was made so far, at most about `max` bytes.
    QByteArray take(qsizetype max)
    {
        QByteArray out;
        {
            std::lock_guard lock(m_mutex);
            while (!m_parts.empty() && out.size() < max) {
                m_held -= m_parts.front().size();
                out += m_parts.front();
                m_parts.pop_front();
            }
        }
        m_room.notify_all();
        return out;
    }
    // The maker is done and all it made was taken; `ok` whether it went
    // through.
    bool finished(bool* ok)
    {
        std::lock_guard lock(m_mutex);
        *ok = m_ok;
        return m_finished && m_parts.empty();
    }

private:
    bool put(const QByteArray& part)
    {
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_cancelled || m_held < MaxPendingBytes; });
            if (m_cancelled)
                return false;
            m_parts.push_back(part);
            m_held += part.size();
        }
        m_wake();
        return true;
    }

    std::function<void()> m_wake;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<QByteArray> m_parts;
    qsizetype m_held = 0;
    bool m_finished = false;
    bool m_ok = false;
    bool m_cancelled = false;
    std::thread m_thread;
};

} // namespace

struct BrokerServer::Link {
    explicit Link(const SessionContext& context) : session(context) {}
    TunnelLink tunnel;
    AgentSession session;
    QByteArray pending; // reply bytes the window has not let out yet
    qsizetype pendingFrom = 0;
    // The rest of a long reply while it is being made; no request is read
    // on the link meanwhile, as on a TCP connection.
    std::unique_ptr<ReplyPump> pump;
    bool closeAfterReply = false;
    QDeadlineTimer idle;
};

BrokerServer::BrokerServer(SessionContext context, BrokerSettings settings, ServerLimits limits)
    : m_context(context), m_settings(std::move(settings)), m_limits(std::move(limits))
{
}

BrokerServer::~BrokerServer()
{
    stop();
}

void BrokerServer::setReport(Report report)
{
    m_report = std::move(report);
}

bool BrokerServer::start(QString* error)
{
    // The broker gives a silent client up only some time past 1.5 times the
    // keep-alive it asked for (mosquitto: up to 3.5 s past, as it checks
    // once in a while). Asking for 3 s less keeps a frozen agent's last will
    // within 1.5 times the KeepAlive the operator set. The library takes no
    // keep-alive under 5 s.
    BrokerSettings connection = m_settings;
    connection.keepAliveSeconds =
        qMax(qMin(m_settings.keepAliveSeconds, BrokerSettings::MinKeepAliveSeconds),
             m_settings.keepAliveSeconds - KeepAliveMarginSeconds);
    m_client = std::make_unique<MqttClient>(connection);
    // Requests are tunnel messages at most, marks a few bytes: anything
    // larger is refused before it is copied.
    const QString presence = m_settings.presenceTopic(m_settings.id);
    m_client->setPayloadLimit([presence](const QString& topic) {
        return topic == presence ? BrokerSettings::MaxPresenceBytes : TunnelLink::MaxMessageBytes;
    });
    const MqttClient::Will will{m_settings.statusTopic(m_settings.id),
                                QByteArray(BrokerSettings::OfflineWord)};
    auto random = [] {
        return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                        QChar(u'0'));
    };
    // A fixed client id would let any account of the broker push this agent
    // off (the broker drops the older of two connections under one id, and
    // publishes its last will): a random part per start cannot be guessed.
    // The session is a clean one, so nothing is lost with the old id.
    m_clientId = QStringLiteral("quorvel-terminal-") + m_settings.id + u'-' + random();
    m_mark = random().toLatin1();
    m_twinsSeen = 0;
    if (!m_client->start(m_clientId, will, true, error)) {
        m_client.reset();
        return false;
    }
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void BrokerServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
    m_client->stop();
    m_client.reset();
}

void BrokerServer::run()
{
    const QString requestPrefix =
        m_settings.prefix + u'/' + m_settings.id + QStringLiteral("/req/");
    const QString statusTopic = m_settings.statusTopic(m_settings.id);
    const QString presenceTopic = m_settings.presenceTopic(m_settings.id);
    int presenceSubscription = -1;
    QSet<QByteArray> twins; // marks of other agents with our Id, heard so far
    // mosquitto cuts off a client that publishes where the ACL does not let
    // it: under an ACL from before the presence topic, the announcement
    // would cost the connection each time. A loss soon after announcing,
    // before our own mark came back, turns the announcements off.
    std::deque<QDateTime> drops; // when connections that stood were lost
    QDateTime dropsJournalled;
    QElapsedTimer announced;
    bool presenceHeard = false; // our own mark came back: the ACL allows it
    bool presenceOff = false;
    auto announce = [&] {
        if (m_client->publish(presenceTopic, m_mark) && !presenceHeard)
            announced.start();
    };
    std::map<QString, std::unique_ptr<Link>> links;
    QByteArray lastStatus;
    QString lastReport;
    QElapsedTimer sinceReport;

    auto report = [&](const QString& line) {
        if (!m_report)
            return;
        if (line == lastReport && sinceReport.isValid() && sinceReport.elapsed() < 60 * 1000)
            return;
        lastReport = line;
        sinceReport.start();
        m_report(line);
    };
    // false when a message could not be handed to the broker connection:
    // the console would see a gap in the link and break it, so the link is
    // ended at once.
    auto publishTo = [&](const QString& link, QList<QByteArray>& messages) {
        const QString topic = m_settings.replyTopic(m_settings.id, link);
        bool ok = true;
        for (const QByteArray& m : messages)
            ok = ok && m_client->publish(topic, m);
        messages.clear();
        return ok;
    };
    auto dropLink = [&](std::map<QString, std::unique_ptr<Link>>::iterator it) {
        QList<QByteArray> out;
        it->second->tunnel.close(&out);
        publishTo(it->first, out);
        links.erase(it); // the session ends: an upload not finished is given up
        m_links = int(links.size());
    };
    // Takes one output of the session: its reply to go out, the rest of a
    // long reply to be made, or the end of the link.
    auto accept = [&](Link& link, AgentSession::Output output) {
        link.pending.append(output.reply);
        if (output.stream)
            link.pump =
                std::make_unique<ReplyPump>(std::move(output.stream), [this] { m_client->wake(); });
        if (output.close)
            link.closeAfterReply = true;
    };
    // Lets reply bytes out as far as the window allows, then serves what
    // came in as long as little is waiting to go out; goes on while any of
    // that moves. false: the link ends.
    auto serve = [&](const QString& id, Link& link) {
        QList<QByteArray> out;
        for (bool moved = true; moved;) {
            moved = false;
            if (link.pendingFrom > 0 && link.pendingFrom == link.pending.size()) {
                link.pending.clear();
                link.pendingFrom = 0;
            }
            if (link.pump) {
                const qsizetype waiting = link.pending.size() - link.pendingFrom;
                if (waiting < MaxPendingBytes) {
                    const QByteArray part = link.pump->take(MaxPendingBytes - waiting);
                    if (!part.isEmpty()) {
                        link.pending.remove(0, link.pendingFrom);
                        link.pendingFrom = 0;
                        link.pending.append(part);
                        moved = true;
                    }
                }
                bool ok = false;
                if (link.pump->finished(&ok)) {
                    link.pump.reset();
                    moved = true;
                    if (!ok)
                        link.closeAfterReply = true;
                    else if (!link.closeAfterReply) // the requests behind it
                        accept(link, link.session.receive({}));
                }
            }
            if (link.pendingFrom < link.pending.size()) {
                const qsizetype sent =
                    link.tunnel.send(QByteArrayView(link.pending).sliced(link.pendingFrom), &out);
                if (!publishTo(id, out))
                    return false;
                link.pendingFrom += sent;
                moved = moved || sent > 0;
            }
            m_peakReplyBytes =
                qMax<qint64>(m_peakReplyBytes.load(), link.pending.size() - link.pendingFrom);
            if (link.pendingFrom == link.pending.size() && link.closeAfterReply && !link.pump)
                return false;
            if (link.pump || link.closeAfterReply ||
                link.pending.size() - link.pendingFrom >= MaxPendingBytes)
                continue;
            const QByteArray bytes = link.tunnel.take(256 * 1024, &out);
            if (!publishTo(id, out))
                return false;
            // Also with no bytes: requests that came behind one served
            // before are waiting in the session.
            AgentSession::Output output = link.session.receive(bytes);
            if (!bytes.isEmpty() || !output.reply.isEmpty() || output.stream || output.close)
                moved = true;
            accept(link, std::move(output));
        }
        switch (link.tunnel.state()) {
        case TunnelLink::State::Open:
            return true;
        case TunnelLink::State::PeerClosed: // the console is done with it
        case TunnelLink::State::Broken:
        case TunnelLink::State::Closed:
            return false;
        }
        return false;
    };
    auto statusWord = [&] {
        AgentSession probe(m_context);
        QByteArray word = probe.receive("HLO\r\n").reply;
        while (word.endsWith('\n') || word.endsWith('\r'))
            word.chop(1);
        return word;
    };

    // A broker that cannot be reached may give no event at all, only
    // attempts that fail: said after a while like any other failure.
    QElapsedTimer offline;
    offline.start();
    while (!m_stopping) {
        m_client->waitForEvents(QDeadlineTimer(250));
        if (!m_connected && offline.elapsed() > 5000) {
            const QString why = m_client->lastError();
            report(why.isEmpty() ? QCoreApplication::translate("quorvel::BrokerServer",
                                                               "无法连接代理服务器 %1")
                                       .arg(m_settings.url)
                                 : QCoreApplication::translate("quorvel::BrokerServer",
                                                               "无法连接代理服务器 %1：%2")
                                       .arg(m_settings.url, why));
            offline.start();
        }
        for (MqttClient::Event& e : m_client->takeEvents()) {
            switch (e.kind) {
            case MqttClient::Event::Kind::Connected: {
                m_connected = true;
                lastReport.clear();
                int id = 0;
                m_client->subscribe(requestPrefix + u'+', &id);
                if (!presenceOff)
                    m_client->subscribe(presenceTopic, &presenceSubscription);
                lastStatus.clear(); // published anew below: a will may stand there
                break;
            }
            case MqttClient::Event::Kind::Refused:
            case MqttClient::Event::Kind::Lost: {
                // A refusal is followed by the loss of that connection:
                // one line says it. A connection that stood and broke is
                // said; attempts that fail otherwise are said by the
                // reporter above.
                const bool said = e.kind == MqttClient::Event::Kind::Refused || m_connected;
                if (m_connected && e.kind == MqttClient::Event::Kind::Lost) {
                    // The broker drops the older of two connections under one
                    // client id without a word (MQTT 3.1.1). Ours cannot be
                    // guessed, but one that leaked (a broker's log) would
                    // make the two take it from each other: connections
                    // that stood and were lost again and again within a
                    // minute are written to the journal.
                    const QDateTime now = QDateTime::currentDateTimeUtc();
                    drops.push_back(now);
                    while (!drops.empty() && drops.front().secsTo(now) > 60)
                        drops.pop_front();
                    if (drops.size() >= DropsToJournal &&
                        (!dropsJournalled.isValid() || dropsJournalled.secsTo(now) > 600)) {
                        dropsJournalled = now;
                        if (m_journal)
                            m_journal(QString::fromLatin1(FaultRecord::DuplicateAgent),
                                      m_settings.id,
                                      QStringLiteral("the broker %1 dropped this agent's connection "
                                                     "%2 times within a minute; another client "
                                                     "may be connecting under its client id (%3)")
                                          .arg(m_settings.url, QString::number(drops.size()),
                                               e.reason));
                    }
                }
                m_connected = false;
                if (!presenceHeard && announced.isValid() && !announced.hasExpired(3000)) {
                    presenceOff = true;
                    report(QCoreApplication::translate(
                               "quorvel::BrokerServer",
                               "代理服务器的 ACL 不允许账户 %1 使用主题 %2：无法发现使用相同终端编号的其他终端")
                               .arg(m_settings.user, presenceTopic));
                }
                announced.invalidate();
                offline.start();
                // Links do not outlive the broker connection.
                while (!links.empty())
                    links.erase(links.begin());
                m_links = 0;
                if (said)
                    report(e.reason);
                break;
            }
            case MqttClient::Event::Kind::Subscribed:
                // Announced once we listen: an agent that starts later hears
                // it, and its answer reaches us.
                if (e.id == presenceSubscription) {
                    announce();
                    break;
                }
                if (!e.granted)
                    report(
                        QCoreApplication::translate("quorvel::BrokerServer",
                                                    "代理服务器拒绝了订阅 %1（检查账户 %2 的权限）")
                            .arg(requestPrefix + u'+', m_settings.user));
                break;
            case MqttClient::Event::Kind::Published:
                break;
            case MqttClient::Event::Kind::Oversized: {
                // Larger than any tunnel message: the console's link is
                // broken, and it is ended unread.
                if (!e.topic.startsWith(requestPrefix))
                    break;
                const QString id = e.topic.mid(requestPrefix.size());
                if (auto it = links.find(id); it != links.end()) {
                    dropLink(it);
                } else {
                    QList<QByteArray> end{QByteArray()};
                    publishTo(id, end);
                }
                break;
            }
            case MqttClient::Event::Kind::Message: {
                if (e.topic == presenceTopic) {
                    // A mark kept by the broker from before we listened
                    // (a run of ours that ended, say) tells nothing.
                    if (!e.retained && e.payload == m_mark) {
                        presenceHeard = true;
                        announced.invalidate();
                    }
                    if (e.retained || e.payload.isEmpty() || e.payload == m_mark ||
                        twins.contains(e.payload))
                        break;
                    if (twins.size() >= 64)
                        twins.clear();
                    twins.insert(e.payload);
                    ++m_twinsSeen;
                    const QString detail =
                        QStringLiteral("another agent is connected to the broker %1 with this "
                                       "terminal's Id (its mark %2, ours %3); the two answer the "
                                       "same requests")
                            .arg(m_settings.url, markText(e.payload), QString::fromLatin1(m_mark));
                    if (m_journal)
                        m_journal(QString::fromLatin1(FaultRecord::DuplicateAgent), m_settings.id,
                                  detail);
                    report(QCoreApplication::translate(
                               "quorvel::BrokerServer",
                               "另一个终端程序以相同的终端编号 %1 连接了代理服务器（检查是否有克隆的终端）")
                               .arg(m_settings.id));
                    // Said again, so that the other hears of us as well.
                    announce();
                    break;
                }
                if (!e.topic.startsWith(requestPrefix))
                    break;
                const QString id = e.topic.mid(requestPrefix.size());
                auto it = links.find(id);
                if (it == links.end()) {
                    if (e.payload.isEmpty())
                        break; // the end of a link we no longer hold
                    const bool opening = e.payload.size() >= TunnelLink::HeaderBytes &&
                                         qFromBigEndian<quint64>(e.payload.constData()) == 0;
                    if (!opening || int(links.size()) >= m_limits.maxConnections) {
                        QList<QByteArray> end{QByteArray()};
                        publishTo(id, end); // refused, or lost to us: the console stops waiting
                        break;
                    }
                    it = links.emplace(id, std::make_unique<Link>(m_context)).first;
                    m_links = int(links.size());
                }
                Link& link = *it->second;
                link.tunnel.receive(e.payload);
                link.idle = QDeadlineTimer(std::chrono::seconds(m_limits.idleSeconds));
                if (!serve(id, link))
                    dropLink(it);
                break;
            }
            }
        }
        // Acknowledgements that came free a window, and idle links.
        for (auto it = links.begin(); it != links.end();) {
            auto next = std::next(it);
            if (it->second->idle.hasExpired() || !serve(it->first, *it->second))
                dropLink(it);
            it = next;
        }
        if (m_connected) {
            const QByteArray word = statusWord();
            if (word != lastStatus && m_client->publish(statusTopic, word, true))
                lastStatus = word;
        }
    }
    while (!links.empty())
        dropLink(links.begin());
    // A clean stop leaves no will behind: say so ourselves.
    if (m_connected)
        m_client->publish(statusTopic, QByteArray(BrokerSettings::OfflineWord), true);
}

} // namespace quorvel
