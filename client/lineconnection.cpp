#include "client/lineconnection.h"

#include <QDeadlineTimer>

namespace quorvel
{

LineConnection::LineConnection(int replyTimeoutMs) : m_replyTimeoutMs(replyTimeoutMs) {}

LineConnection::~LineConnection()
{
    close();
}

bool LineConnection::connectTo(const QString& address, const ClientOptions& options, int timeoutMs)
{
    m_stream = openTerminalStream(address, options, timeoutMs, &m_error);
    return m_stream != nullptr;
}

bool LineConnection::writeLine(QByteArrayView line)
{
    return writeRaw(wire::frameLine(line));
}

bool LineConnection::writeRaw(QByteArrayView bytes)
{
    if (!m_stream)
        return false;
    if (m_stream->write(bytes, m_replyTimeoutMs))
        return true;
    m_error = m_stream->errorString();
    return false;
}

LineConnection::ReadStatus LineConnection::readLine(QByteArray* line)
{
    if (!m_replyDeadline)
        m_replyDeadline = QDeadlineTimer(m_replyTimeoutMs);
    const QDeadlineTimer deadline = *m_replyDeadline;
    for (;;) {
        switch (m_reader.takeLine(line)) {
        case wire::LineReader::Status::Line:
            return ReadStatus::Line;
        case wire::LineReader::Status::TooLong:
            m_error = QStringLiteral("终端的回答行太长");
            return ReadStatus::Failed;
        case wire::LineReader::Status::NeedMore:
            break;
        }
        if (const auto end = awaitBytes(deadline, QStringLiteral("终端在回答之前关闭了连接")))
            return *end;
        m_reader.append(m_stream->read(-1));
    }
}

LineConnection::ReadStatus LineConnection::readBytes(qint64 count, QByteArray* bytes,
                                                     QDeadlineTimer deadline)
{
    bytes->clear();
    bytes->reserve(qsizetype(count));
    bytes->append(m_reader.takeBytes(qsizetype(count)));
    while (bytes->size() < count) {
        if (const auto end = awaitBytes(deadline, QStringLiteral("终端在传完之前关闭了连接")))
            return *end;
        bytes->append(m_stream->read(count - bytes->size()));
    }
    return ReadStatus::Line;
}

std::optional<LineConnection::ReadStatus> LineConnection::awaitBytes(QDeadlineTimer deadline,
                                                                     const QString& cutOff)
{
    if (!m_stream) {
        m_error = cutOff;
        return ReadStatus::Failed;
    }
    switch (m_stream->waitForBytes(deadline)) {
    case TerminalStream::Wait::Ready:
        return std::nullopt;
    case TerminalStream::Wait::TimedOut:
        return ReadStatus::TimedOut;
    case TerminalStream::Wait::Closed:
        m_error = cutOff;
        return ReadStatus::Failed;
    case TerminalStream::Wait::Failed:
        m_error = m_stream->errorString();
        return ReadStatus::Failed;
    }
    return ReadStatus::Failed;
}

void LineConnection::close()
{
    if (m_stream)
        m_stream->close(m_replyTimeoutMs);
}

} // namespace quorvel
