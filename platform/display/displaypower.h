#pragma once

#include <QString>

namespace quorvel {

// Puts the display to sleep and wakes it. Each call returns once the
// request is made; false, with the reason, when it could not be.
class DisplayPower {
public:
    virtual ~DisplayPower() = default;
    // The driver's name as the settings give it ("dpms", "cec", "ddc").
    virtual QString name() const = 0;
    virtual bool setDisplayOn(bool on, QString* error) = 0;
};

} // namespace quorvel
