#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <atomic>
#include <functional>
#include <memory>

namespace quorvel::test
{

class ThreadedListener;

// Stands in front of a real agent on loopback and answers the store's
// requests in its place: a "FCH" list (the request line, its entry lines up
// to ".") and each "FCS" line go to the script, never to the agent;
// everything else passes on, and the agent's answers come back as they are.
// A script that answers nothing makes an agent from before the store, one
// that knows digests and resumes but gives no reply to "FCH". The lines are
// looked at only until the first file's bytes begin ("FUP", "FIL") or the
// template ("DAT"): the rest of the connection passes on untouched.
class FetchRelay
{
public:
    // `lines`: the request line, and for "FCH" the entry lines after it.
    using Script =
        std::function<QByteArray(const QByteArray& request, const QList<QByteArray>& lines)>;

    FetchRelay(quint16 agentPort, Script script);
    ~FetchRelay();
    FetchRelay(const FetchRelay&) = delete;
    FetchRelay& operator=(const FetchRelay&) = delete;

    quint16 port() const;
    // The first word of every request line that passed on to the agent,
    // and of those the script answered, in order.
    QList<QByteArray> words() const;

private:
    void serve(int client, const std::atomic<bool>& stopping);

    quint16 m_agentPort;
    Script m_script;
    mutable QMutex m_mutex;
    QList<QByteArray> m_words;
    std::unique_ptr<ThreadedListener> m_listener; // last: its threads use the rest
};

} // namespace quorvel::test
