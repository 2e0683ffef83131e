#pragma once

#include "platform/display/displaypower.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel {

// How a display switch that failed is tried again.
struct DisplayRetries {
    int firstMs = 2000; // the pause before the first retry, doubled each time
    int mostMs = 60000; // the longest pause
    int offTries = 3;   // tries of an "off" before it is given up
};

// Switches the display through its driver on a thread of its own, so that
// a driver that waits (a bus that does not answer, a program that hangs)
// never holds the caller. The latest wish is what counts. A wish that fails
// is tried again with a growing pause: "on" until it works or the wish
// changes, "off" a few times (the black window darkens the screen anyway).
// A failure of one never keeps the other from being sent, and a driver
// that gave no answer in time has said nothing about the display.
class DisplaySwitcher {
public:
    enum class State {
        Unknown,    // nothing asked yet
        Switching,  // the driver is at work
        On,         // the last wish, "on", was carried out
        Off,        // the last wish, "off", was carried out
        Failed,     // the driver said it could not; tried again
        Unanswered, // the driver gave no answer in time; tried again
    };
    struct Status {
        QString driver;
        State state = State::Unknown;
        bool wantOn = true;
        QString error; // why the last try failed, while it is failing
    };
    using Retries = DisplayRetries;
    // A row of failures of one wish begins (`error` set), or the wish was
    // carried out after failing (`error` empty). On the switcher's thread.
    using Report = std::function<void(bool on, const QString& error)>;

    explicit DisplaySwitcher(std::unique_ptr<DisplayPower> driver, Retries retries = {},
                             Report report = {});
    // A wish not yet carried out is tried once more (as long as the
    // driver's own time-out at most), then the thread ends.
    ~DisplaySwitcher();
    DisplaySwitcher(const DisplaySwitcher&) = delete;
    DisplaySwitcher& operator=(const DisplaySwitcher&) = delete;

    QString driverName() const { return m_driverName; }
    // Returns at once; any thread.
    void setDisplayOn(bool on);
    Status status() const;

    // "on", "off", "switching", "failed", "noanswer"; empty for Unknown.
    static QString stateWord(State state);

private:
    void run();

    const std::unique_ptr<DisplayPower> m_driver;
    const QString m_driverName;
    const Retries m_retries;
    const Report m_report;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_wish = 0;    // counts the wishes
    quint64 m_settled = 0; // the wish last carried out or given up
    bool m_stop = false;
    Status m_status;
    std::thread m_thread;
};

} // namespace quorvel
