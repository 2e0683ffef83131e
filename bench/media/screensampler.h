#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Reads one pixel of the screen over and over on a thread of its own, with
// its own X connection, and writes down each change of colour class with the
// time it was first seen.
class ScreenSampler {
public:
    enum class Shade { Black, Red, Blue, Other };
    struct Change {
        double seconds; // since start()
        Shade shade;
    };

    ScreenSampler(int x, int y) : m_x(x), m_y(y) {}
    ~ScreenSampler() { stop(); }

    bool start(QString* error);
    void stop();

    std::vector<Change> changes() const;
    // The mean time between two samples, in milliseconds.
    long samples() const { return m_samples; }
    double meanIntervalMs() const;

private:
    void run();

    int m_x;
    int m_y;
    std::thread m_thread;
    std::atomic_bool m_running{false};
    std::atomic_long m_samples{0};
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_end;
    mutable std::mutex m_lock;
    std::vector<Change> m_changes;
    struct xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
};
