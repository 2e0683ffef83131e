#include "broker/tunnellink.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <deque>
#include <functional>

using quorvel::TunnelLink;

namespace
{

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xff);
    return bytes;
}

// Messages between two ends, in both directions, in order, with a script
// that may drop or repeat the nth data message of the writer's direction.
struct ScriptedBroker {
    std::deque<QByteArray> toReader; // the writer's data and end
    std::deque<QByteArray> toWriter; // the reader's acknowledgements
    std::function<int(int index)> copiesOf = [](int) { return 1; };
    int dataSeen = 0;
    size_t mostQueued = 0;

    void fromWriter(QList<QByteArray>& messages)
    {
        for (QByteArray& m : messages) {
            const bool data = !m.isEmpty();
            const int copies = data ? copiesOf(dataSeen++) : 1;
            for (int c = 0; c < copies; ++c)
                toReader.push_back(m);
        }
        messages.clear();
        mostQueued = std::max(mostQueued, toReader.size());
    }
    void fromReader(QList<QByteArray>& messages)
    {
        for (QByteArray& m : messages)
            toWriter.push_back(std::move(m));
        messages.clear();
    }
};

struct Transfer {
    QByteArray received;
    int mostHeld = 0; // messages the reader held at once
    int mostUnacknowledged = 0;
    size_t mostQueued = 0; // messages in the broker at once
    TunnelLink::State readerState = TunnelLink::State::Open;
};

// Streams `data` from one end to the other; the reader takes at most
// `readStep` bytes per turn, so it lags behind the writer.
Transfer transfer(const QByteArray& data, std::function<int(int)> copiesOf, qint64 readStep,
                  int window = 4, qsizetype payload = 1000)
{
    TunnelLink writer(window, payload);
    TunnelLink reader(window, payload);
    ScriptedBroker broker;
    broker.copiesOf = std::move(copiesOf);
    Transfer result;
    QList<QByteArray> out;
    qsizetype sent = 0;
    bool ended = false;
    for (int turn = 0; turn < 1000000; ++turn) {
        if (sent < data.size())
            sent += writer.send(QByteArrayView(data).sliced(sent), &out);
        else if (!ended)
            ended = writer.close(&out);
        result.mostUnacknowledged = std::max(result.mostUnacknowledged, writer.unacknowledged());
        broker.fromWriter(out);
        // The broker hands the reader one message per turn.
        if (!broker.toReader.empty()) {
            reader.receive(broker.toReader.front());
            broker.toReader.pop_front();
        }
        result.mostHeld = std::max(result.mostHeld, reader.messagesHeld());
        result.received += reader.take(readStep, &out);
        broker.fromReader(out);
        while (!broker.toWriter.empty()) {
            writer.receive(broker.toWriter.front());
            broker.toWriter.pop_front();
        }
        if (reader.state() != TunnelLink::State::Open && reader.bytesHeld() == 0)
            break;
    }
    result.mostQueued = broker.mostQueued;
    result.readerState = reader.state();
    return result;
}

} // namespace

TEST(TunnelLink, StreamArrivesWholeAndInOrderWhateverTheBrokerRepeats)
{
    const QByteArray data = pattern(200 * 1000 + 17);
    struct Case {
        const char* name;
        std::function<int(int)> copiesOf;
    };
    const Case cases[] = {
        {"each once", [](int) { return 1; }},
        {"each twice", [](int) { return 2; }},
        {"every third three times", [](int i) { return i % 3 == 0 ? 3 : 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transfer t = transfer(data, c.copiesOf, 700);
        EXPECT_EQ(t.received, data);
        EXPECT_EQ(t.readerState, TunnelLink::State::PeerClosed);
    }
}

TEST(TunnelLink, LostMessageBreaksTheLinkAndNothingPastItIsRead)
{
    const QByteArray data = pattern(50 * 1000);
    const Transfer t = transfer(
        data, [](int i) { return i == 7 ? 0 : 1; }, -1);
    EXPECT_EQ(t.readerState, TunnelLink::State::Broken);
    // Messages 0..6 at most, never a byte of 8 and later.
    EXPECT_LE(t.received.size(), 7 * 1000);
    EXPECT_EQ(t.received, data.left(t.received.size()));
}

TEST(TunnelLink, SlowReaderHoldsUpTheWriterWithinTheWindow)
{
    // The reader takes 10 bytes a turn: without flow control the writer
    // would push the whole megabyte into the broker at once.
    for (const int window : {1, 2, 4, 16}) {
        SCOPED_TRACE(window);
        const QByteArray data = pattern(1024 * 1024);
        const Transfer t = transfer(
            data, [](int) { return 1; }, 10 * 1000, window);
        EXPECT_EQ(t.received, data);
        EXPECT_LE(t.mostUnacknowledged, window);
        EXPECT_LE(t.mostHeld, window);
        EXPECT_LE(t.mostQueued, size_t(window) + 1); // the end may queue behind a full window
    }
}

TEST(TunnelLink, PeerThatIgnoresTheWindowOrSendsNonsenseBreaksTheLink)
{
    struct Case {
        const char* name;
        QList<QByteArray> messages;
    };
    QList<QByteArray> overrun;
    for (quint64 n = 0; n < 3; ++n)
        overrun.append(TunnelLink::header(n) + "x");
    const Case cases[] = {
        {"more unread messages than the window", overrun},
        {"short message", {QByteArray("1234")}},
        {"acknowledges what was never sent", {TunnelLink::header(TunnelLink::AckFlag | 0)}},
        {"payload over the limit", {TunnelLink::header(0) + QByteArray(1001, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TunnelLink link(2, 1000);
        for (const QByteArray& m : c.messages)
            link.receive(m);
        EXPECT_EQ(link.state(), TunnelLink::State::Broken);
        EXPECT_FALSE(link.reason().isEmpty());
        QList<QByteArray> out;
        EXPECT_TRUE(link.close(&out)); // the peer is told
        ASSERT_EQ(out.size(), 1);
        EXPECT_TRUE(out[0].isEmpty());
    }
}

TEST(TunnelLink, EndFromThePeerStillLetsWhatCameBeRead)
{
    TunnelLink writer;
    TunnelLink reader;
    QList<QByteArray> out;
    writer.send("HLO\r\n", &out);
    writer.close(&out);
    EXPECT_FALSE(writer.close(&out)) << "the end goes out once";
    ASSERT_EQ(out.size(), 2);
    for (const QByteArray& m : out)
        reader.receive(m);
    EXPECT_EQ(reader.state(), TunnelLink::State::PeerClosed);
    QList<QByteArray> acks;
    EXPECT_EQ(reader.take(-1, &acks), "HLO\r\n");
    EXPECT_FALSE(reader.canSend());
    EXPECT_EQ(writer.send("more", &out), 0);
}
