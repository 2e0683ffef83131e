#pragma once

#include <QString>

namespace quorvel {

// Puts the display to sleep and wakes it. Each call returns once the
// request is made; false, with the reason, when it could not be. A call may
// take seconds (a program that waits for a bus): callers keep it off a
// window's thread.
class DisplayPower {
public:
    virtual ~DisplayPower() = default;
    // The driver's name as the settings give it ("dpms", "cec", "ddc").
    virtual QString name() const = 0;
    virtual bool setDisplayOn(bool on, QString* error) = 0;
    // The last call that failed got no answer in time: whether the display
    // switched is not known, and nothing is told about the display itself.
    virtual bool unanswered() const { return false; }
};

} // namespace quorvel
