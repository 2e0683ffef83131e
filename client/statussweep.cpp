/*
 * Runs a status pass over many terminals on one thread. Names are resolved first; then each
 * address becomes a Query that owns a non-blocking socket, connects, writes its request lines and
 * parses reply lines as they arrive. runPass keeps a queue of waiting indices and a vector of
 * active queries, capped by spare descriptors and the configured bound. One poll covers every
 * active socket and waits no longer than the nearest deadline or the cancel check. A query is over
 * once finish has set its result and closed its socket; runPass then reports it to the handler and
 * drops it.
 */
#include "client/statussweep.h"

#include "core/textcodec.h"
#include "core/wire.h"
#include "platform/system/openfiles.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quorvel
{
namespace
{

using Clock = std::chrono::steady_clock;

// Descriptors left to the rest of the program while a pass runs: the
// window system, files being read or sent, the operator's own commands.
constexpr qint64 DescriptorReserve = 64;
// How often a pass looks at the cancel flag while it waits.
constexpr std::chrono::milliseconds CancelCheck(50);
// Size of the stack buffer each recv() fills; receive keeps reading until the socket would block,
// so a longer reply just takes more rounds.
constexpr qsizetype ReceiveBlock = 4096;

QString closedBeforeReplyText()
{
    return QCoreApplication::translate("StatusSweep", "终端在回答之前关闭了连接");
}

// sockaddr_storage holds either address family; length says how much of it connect() reads.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Only IPv4 and IPv6 addresses convert; any other protocol yields nullopt, which startQuery turns
// into NotAnswered.
std::optional<Endpoint> endpointFor(const QHostAddress& host, quint16 port)
{
    Endpoint endpoint;
    switch (host.protocol()) {
    case QAbstractSocket::IPv4Protocol: {
        auto* in = reinterpret_cast<sockaddr_in*>(&endpoint.address);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(host.toIPv4Address());
        endpoint.length = sizeof(sockaddr_in);
        return endpoint;
    }
    case QAbstractSocket::IPv6Protocol: {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&endpoint.address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        // A numeric scope is used as the interface index; otherwise it is looked up as an
        // interface name, and if_nametoindex gives 0 for an unknown name.
        const QString scope = host.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            in6->sin6_scope_id =
                numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
        }
        endpoint.length = sizeof(sockaddr_in6);
        return endpoint;
    }
    case QAbstractSocket::AnyIPProtocol:
    case QAbstractSocket::UnknownNetworkLayerProtocol:
        return std::nullopt;
    }
    return std::nullopt;
}

// An address as the blocking client takes it: a number as it stands, a
// name through the system's lookup (IPv4 preferred).
std::optional<Endpoint> resolve(const QString& text, quint16 port)
{
    // setAddress accepts only literal addresses, so a literal needs no lookup.
    QHostAddress address;
    if (address.setAddress(text))
        return endpointFor(address, port);
    // A blank name is not looked up and counts as unresolved.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // This lookup blocks, which is why runPass does every lookup before any deadline starts.
    const QHostInfo info = QHostInfo::fromName(text);
    const QList<QHostAddress> found = info.addresses();
    for (const QHostAddress& candidate : found)
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            return endpointFor(candidate, port);
    // With no IPv4 address, the first candidate that endpointFor can convert is used.
    for (const QHostAddress& candidate : found)
        if (auto endpoint = endpointFor(candidate, port))
            return endpoint;
    return std::nullopt;
}

CommandResult notAnswered()
{
    return {CommandStatus::NotAnswered, {}, {}};
}

CommandResult failed(const QString& error)
{
    return {CommandStatus::Failed, {}, error};
}

// One terminal's exchange: connect, write "SCR" (and "HLT") and "HLO",
// read the screen's state and the health when they come and then the
// status line; then, when wanted, the journal's new lines.
struct Query {
    enum class Phase { Status, FaultsHead, FaultsBody };

    // Position of the address in the pass's list, handed back to the handler unchanged.
    qsizetype index = 0;
    // -1 before a socket is opened and after finish has closed it.
    int fd = -1;
    bool connected = false;
    bool askHealth = false;
    const StatusSweep::FaultsWanted* faultsWanted = nullptr;
    Phase phase = Phase::Status;
    // First the connect deadline; startTalking resets it to the reply time-out, and asking for the
    // journal resets it again.
    Clock::time_point deadline;
    int replyTimeoutMs = 0;
    // Framed request bytes the kernel has not yet accepted; while any remain, POLLOUT is wanted
    // too.
    QByteArray unsent;
    wire::LineReader reader;
    // Set only by finish; runPass treats its presence as the end of the query.
    std::optional<CommandResult> result;
    // The status line, once it came: a journal reply that goes wrong after
    // it leaves the terminal online all the same.
    std::optional<CommandResult> status;
    // Filled as lines arrive; finish copies the final result into it, and this is what the handler
    // receives.
    StatusSweep::Reply reply;

    void finish(CommandResult outcome)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        // The outcome passed in is kept only when no status line came, so the finish({}) calls
        // after the status line report that line.
        result = status ? *status : std::move(outcome);
        reply.result = *result;
    }

    short wantedEvents() const
    {
        // Until the connect settles, writability is the sign that it succeeded or failed.
        if (!connected)
            return POLLOUT;
        return short(POLLIN | (unsent.isEmpty() ? 0 : POLLOUT));
    }

    // Connected: the request goes out, and the reply time-out runs from
    // here for the rest of the exchange.
    void startTalking(Clock::time_point now)
    {
        connected = true;
        deadline = now + std::chrono::milliseconds(replyTimeoutMs);
        unsent = wire::frameLine(wire::ScreenStatus);
        if (askHealth)
            unsent += wire::frameLine(wire::Health);
        unsent += wire::frameLine(wire::Hello);
        send();
    }

    void send()
    {
        // A partial send trims what was taken and tries again; a would-block leaves the rest for
        // the next POLLOUT.
        while (!unsent.isEmpty()) {
            const ssize_t sent =
                ::send(fd, unsent.constData(), size_t(unsent.size()), MSG_NOSIGNAL);
            if (sent > 0) {
                unsent.remove(0, qsizetype(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // A peer that closed or reset gets the closing message, any other error the system's
            // text; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
            finish(failed(errno == EPIPE || errno == ECONNRESET ? closedBeforeReplyText()
                                                                : qt_error_string(errno)));
            return;
        }
    }

    void receive()
    {
        char block[ReceiveBlock];
        // Reads until the socket would block, so one POLLIN takes everything already queued.
        for (;;) {
            const ssize_t got = ::recv(fd, block, sizeof block, 0);
            if (got > 0) {
                reader.append(QByteArrayView(block, qsizetype(got)));
                // Stops once the exchange is over, because finish has already closed the
                // descriptor.
                if (takeReply())
                    return;
                continue;
            }
            // End of stream while lines are still expected is a failure.
            if (got == 0) {
                finish(failed(closedBeforeReplyText()));
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            finish(failed(errno == ECONNRESET ? closedBeforeReplyText() : qt_error_string(errno)));
            return;
        }
    }

    // Takes the lines read so far; true once the exchange is over (or the
    // reply is no good).
    bool takeReply()
    {
        for (;;) {
            QByteArray line;
            // Complete lines go to takeLine in order; a line over the reader's limit fails the
            // whole query.
            switch (reader.takeLine(&line)) {
            case wire::LineReader::Status::Line:
                if (takeLine(line))
                    return true;
                continue;
            case wire::LineReader::Status::TooLong:
                finish(failed(QCoreApplication::translate("StatusSweep", "终端的回答行太长")));
                return true;
            case wire::LineReader::Status::NeedMore:
                return false;
            }
            return false;
        }
    }

    // true once the exchange is over.
    bool takeLine(const QByteArray& line)
    {
        switch (phase) {
        case Phase::Status:
            return takeStatusLine(line);
        case Phase::FaultsHead:
            // Any answer other than the journal's start marker ends the exchange, keeping the
            // status already taken.
            if (line != wire::FaultsStart) {
                finish({}); // "JFA", or an agent that passed over "FLT"
                return true;
            }
            phase = Phase::FaultsBody;
            return false;
        case Phase::FaultsBody:
            if (line == wire::BodyEnd) {
                reply.faultsComplete = true;
                finish({});
                return true;
            }
            // Lines that FaultRecord cannot parse are passed over without ending the body.
            if (std::optional<FaultRecord> record = FaultRecord::fromLine(line))
                reply.faults.append(std::move(*record));
            // Stopping at the cap leaves faultsComplete false, so the caller can tell the journal
            // was cut short.
            if (reply.faults.size() >= StatusSweep::MaxFaultLinesPerPass) {
                finish({}); // the rest in the next pass
                return true;
            }
            return false;
        }
        return true;
    }

    bool takeStatusLine(const QByteArray& line)
    {
        // The screen's state comes first, from an agent that knows "SCR",
        // then the health from one that knows "HLT"; an older one answers
        // only the "HLO".
        if (!reply.screen) {
            // Each line is tried as the screen reply until one parses.
            reply.screen = wire::parseScreenStateReply(line);
            if (reply.screen)
                return false;
        }
        if (askHealth && !reply.health) {
            reply.health = wire::TerminalHealth::fromReply(line);
            if (reply.health) {
                reply.healthReceived = QDateTime::currentDateTime();
                return false;
            }
        }
        // Any line that is neither screen nor health reply is taken as the status line and decoded
        // from GB18030.
        const QString text = fromGb18030(line);
        // An empty line counts as no answer.
        if (text.isEmpty()) {
            finish(notAnswered());
            return true;
        }
        status = CommandResult{CommandStatus::Succeeded, text, {}};
        std::optional<QDateTime> since;
        // The journal is asked for only when health came, a callback was given and it returns a
        // valid time.
        if (reply.health && faultsWanted && *faultsWanted)
            since = (*faultsWanted)(index, *reply.health);
        if (!since || !since->isValid()) {
            finish({});
            return true;
        }
        reply.faultsAsked = true;
        phase = Phase::FaultsHead;
        // The journal request gets a fresh reply time-out of its own, measured from now.
        deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
        unsent = wire::frameLine(FaultRecord::requestLine({*since, {}}));
        send();
        // send() may already have failed and finished the query; returning that stops takeReply.
        return result.has_value();
    }

    void handle(short events, Clock::time_point now)
    {
        // First event after a non-blocking connect: SO_ERROR tells whether it succeeded, and any
        // error, or failing to read it, is NotAnswered.
        if (!connected) {
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error != 0) {
                finish(notAnswered());
                return;
            }
            startTalking(now);
            return;
        }
        if ((events & POLLOUT) && !unsent.isEmpty())
            send();
        // POLLHUP and POLLERR go to receive too, where recv reports the closure or error; a failed
        // send has set result, so reading is skipped.
        if (!result && (events & (POLLIN | POLLHUP | POLLERR)))
            receive();
    }

    void expire()
    {
        // Time running out while request bytes remain unsent is a failure; any other expiry,
        // including an unfinished connect, is NotAnswered.
        if (connected && !unsent.isEmpty())
            finish(failed(QCoreApplication::translate("StatusSweep", "终端长时间不接收数据")));
        else
            finish(notAnswered());
    }
};

// NoDescriptor leaves the query untouched, so runPass can retry it later.
enum class Opened { Started, Finished, NoDescriptor };

Opened startQuery(Query& query, const std::optional<Endpoint>& endpoint, Clock::time_point now)
{
    if (!endpoint) {
        query.finish(notAnswered());
        return Opened::Finished;
    }
    query.fd = ::socket(endpoint->address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (query.fd < 0) {
        // Descriptor exhaustion is not the terminal's answer, so it is not recorded; runPass
        // decides whether to wait or give up.
        if (errno == EMFILE || errno == ENFILE)
            return Opened::NoDescriptor;
        query.finish(notAnswered());
        return Opened::Finished;
    }
    int done;
    do {
        done = ::connect(query.fd, reinterpret_cast<const sockaddr*>(&endpoint->address),
                         endpoint->length);
    } while (done != 0 && errno == EINTR);
    // A connect that completes at once starts talking right away, and a failed first send may
    // already have finished the query.
    if (done == 0) {
        query.startTalking(now);
        return query.result ? Opened::Finished : Opened::Started;
    }
    if (errno != EINPROGRESS) {
        query.finish(notAnswered());
        return Opened::Finished;
    }
    // Until the connection completes, the connect time-out bounds it.
    query.deadline = now + std::chrono::milliseconds(wire::ConnectTimeoutMs);
    return Opened::Started;
}

} // namespace

// Negative bounds become 0, meaning no bound beyond the descriptors.
StatusSweep::StatusSweep(const ClientOptions& options)
    : m_port(options.port), m_replyTimeoutMs(options.replyTimeoutMs),
      m_maxInFlight(qMax(0, options.statusQueries))
{
}

void StatusSweep::setMaxInFlight(int maxInFlight)
{
    m_maxInFlight = qMax(0, maxInFlight);
}

qint64 StatusSweep::spareDescriptors()
{
    // Without a known limit, only the reserve is offered; an unknown open count is taken as half
    // the limit. With limit 1024 and 100 open: 1024 - 100 - 64 = 860. The result may be zero or
    // negative.
    const qint64 limit = openFileLimit();
    if (limit < 0)
        return DescriptorReserve;
    qint64 open = openDescriptorCount();
    if (open < 0)
        open = limit / 2;
    return limit - open - DescriptorReserve;
}

void StatusSweep::run(const QStringList& addresses, const ResultHandler& onResult) const
{
    // The plain handler gets only the result and screen state of each reply.
    runPass(
        addresses, false,
        [&](qsizetype index, const Reply& reply) { onResult(index, reply.result, reply.screen); },
        {});
}

void StatusSweep::runWithHealth(const QStringList& addresses, const ReplyHandler& onReply,
                                const FaultsWanted& faultsWanted) const
{
    runPass(addresses, true, onReply, faultsWanted);
}

void StatusSweep::runPass(const QStringList& addresses, bool askHealth,
                          const ReplyHandler& onResult, const FaultsWanted& faultsWanted) const
{
    // A cancelled sweep returns before any lookup and never calls the handler.
    if (addresses.isEmpty() || m_cancelled)
        return;

    // Names are looked up before any connection starts its clock.
    QHash<QString, std::optional<Endpoint>> endpoints;
    // Duplicate addresses share one lookup; each index still gets its own query.
    for (const QString& address : addresses)
        if (!endpoints.contains(address))
            endpoints.insert(address, resolve(address, m_port));

    const int bound = m_maxInFlight;
    const qint64 spare = spareDescriptors();
    // At least one query runs even when no descriptors look spare; a positive bound can only lower
    // the cap.
    qint64 allowed = qMax<qint64>(1, spare);
    if (bound > 0)
        allowed = qMin<qint64>(allowed, bound);
    auto reportWaves = [&](qint64 atOnce) {
        // exchange makes the stderr note appear once per StatusSweep, across all its passes and
        // threads.
        if (m_wavesReported.exchange(true))
            return;
        std::fprintf(stderr,
                     "quorvel: the status pass over %lld terminals runs in waves of at most %lld "
                     "at a time: the open-file limit is %lld\n",
                     static_cast<long long>(addresses.size()), static_cast<long long>(atOnce),
                     static_cast<long long>(openFileLimit()));
        std::fflush(stderr);
    };
    // The note appears only when descriptors rather than the bound hold the pass back: 500
    // addresses with 200 spare and no bound report waves of 200, while a bound of 100 reports
    // nothing.
    if (addresses.size() > allowed && (bound == 0 || bound > spare))
        reportWaves(allowed);

    std::deque<qsizetype> waiting;
    for (qsizetype i = 0; i < addresses.size(); ++i)
        waiting.push_back(i);
    std::vector<Query> active;
    active.reserve(size_t(qMin<qint64>(addresses.size(), allowed)));
    // Rebuilt each round in the order of active, so polled[i] belongs to active[i].
    std::vector<pollfd> polled;

    // On cancel the loop stops at the next round; unfinished queries get no handler call.
    while (!m_cancelled && (!waiting.empty() || !active.empty())) {
        Clock::time_point now = Clock::now();
        // Fills free slots from the front of the queue; a query that finishes while starting is
        // reported at once and takes no slot.
        while (!waiting.empty() && qint64(active.size()) < allowed) {
            Query query;
            query.index = waiting.front();
            query.askHealth = askHealth;
            query.faultsWanted = &faultsWanted;
            query.replyTimeoutMs = m_replyTimeoutMs;
            const std::optional<Endpoint> endpoint = endpoints.value(addresses[query.index]);
            switch (startQuery(query, endpoint, now)) {
            case Opened::Started:
                waiting.pop_front();
                active.push_back(std::move(query));
                continue;
            case Opened::Finished:
                waiting.pop_front();
                onResult(query.index, query.reply);
                continue;
            case Opened::NoDescriptor:
                break;
            }
            // Out of descriptors after all (other threads opened files
            // meanwhile): wait for those in flight, or give up on this one
            // when there are none.
            if (active.empty()) {
                waiting.pop_front();
                // Fields in order: result, screen, health, health time, faultsAsked,
                // faultsComplete, faults.
                onResult(query.index, Reply{notAnswered(), {}, {}, {}, false, false, {}});
                continue;
            }
            // For the rest of the pass the cap drops to what is in flight; the query stays at the
            // front and starts when a slot frees.
            allowed = qint64(active.size());
            reportWaves(allowed);
            break;
        }
        // With nothing in flight the loop goes round again, and it ends there when the queue is
        // empty too.
        if (active.empty())
            continue;

        polled.resize(active.size());
        Clock::time_point earliest = active.front().deadline;
        for (size_t i = 0; i < active.size(); ++i) {
            polled[i] = pollfd{active[i].fd, active[i].wantedEvents(), 0};
            earliest = qMin(earliest, active[i].deadline);
        }
        // Rounded up to whole milliseconds and capped at the cancel check; a deadline already past
        // gives a zero wait.
        const auto wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(earliest - now),
                                     std::chrono::milliseconds(0), CancelCheck);
        const int ready = ::poll(polled.data(), nfds_t(polled.size()), int(wait.count()));
        // A poll failure other than an interrupt fails every query in flight with the system's
        // error.
        if (ready < 0 && errno != EINTR) {
            const QString error = qt_error_string(errno);
            for (Query& query : active)
                query.finish(failed(error));
        }

        // Whatever arrived is taken before time-outs are judged, so an
        // answer that came with its deadline still counts.
        now = Clock::now();
        for (size_t i = 0; i < active.size(); ++i) {
            Query& query = active[i];
            if (!query.result && polled[i].revents != 0)
                query.handle(polled[i].revents, now);
            if (!query.result && now >= query.deadline)
                query.expire();
        }
        // Compacts active in place, reporting and dropping each finished query and keeping the
        // others in order.
        size_t kept = 0;
        for (size_t i = 0; i < active.size(); ++i) {
            if (active[i].result) {
                onResult(active[i].index, active[i].reply);
                continue;
            }
            if (kept != i)
                active[kept] = std::move(active[i]);
            ++kept;
        }
        active.erase(active.begin() + qsizetype(kept), active.end());
    }
    // Queries still here were cut off by cancel; their descriptors are closed without results.
    for (Query& query : active)
        if (query.fd >= 0)
            ::close(query.fd);
}

} // namespace quorvel
