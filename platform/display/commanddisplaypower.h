#pragma once

#include "platform/display/displaypower.h"

#include <QStringList>
#include <functional>

namespace quorvel {

// A display switched by running a program: HDMI-CEC through "cec-ctl"
// (v4l-utils) for a TV, DDC/CI through "ddcutil" for a monitor.
class CommandDisplayPower : public DisplayPower {
public:
    struct Outcome {
        bool started = false;
        int exitCode = -1;
        QString output; // what it said on stdout and stderr, for the reason
        bool timedOut = false; // killed after no answer within the time-out
    };
    // Runs a program to its end (or a time-out) and says how it went. The
    // real one starts the process; tests record the command lines.
    using Runner = std::function<Outcome(const QString& program, const QStringList& arguments)>;

    // Standby and on through the CEC adapter `device` ("/dev/cec0" when
    // empty), to the TV (logical address 0).
    static std::unique_ptr<CommandDisplayPower> cec(const QString& device, Runner runner = {});
    // DPM off (VCP feature D6, value 4) and on (value 1) through ddcutil, on
    // its display number `display` (its first display when empty).
    static std::unique_ptr<CommandDisplayPower> ddc(const QString& display, Runner runner = {});

    QString name() const override { return m_name; }
    bool setDisplayOn(bool on, QString* error) override;
    bool unanswered() const override { return m_unanswered; }

    // Runs the program with QProcess, at most `timeoutMs`.
    static Outcome runProgram(const QString& program, const QStringList& arguments,
                              int timeoutMs = 15000);

private:
    CommandDisplayPower(QString name, QString program, QStringList offArguments,
                        QStringList onArguments, Runner runner);

    QString m_name;
    QString m_program;
    QStringList m_offArguments;
    QStringList m_onArguments;
    Runner m_runner;
    bool m_unanswered = false;
};

} // namespace quorvel
