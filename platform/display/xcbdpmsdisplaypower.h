#pragma once

#include "platform/display/displaypower.h"

#include <QByteArray>
#include <optional>

namespace quorvel {

// The X server's DPMS extension, through a connection of its own to the
// display `displayName` (empty: $DISPLAY). Switching off forces the monitor
// into DPMS "off"; switching on forces "on", which also wakes a screen that
// the server's own DPMS time-outs put to sleep.
class XcbDpmsDisplayPower : public DisplayPower {
public:
    explicit XcbDpmsDisplayPower(QByteArray displayName = {});
    QString name() const override { return QStringLiteral("dpms"); }
    bool setDisplayOn(bool on, QString* error) override;

    // The monitor's DPMS state read back from the server: true on, false
    // standby, suspend or off. std::nullopt, with the reason, when the
    // server has no DPMS or cannot be reached.
    std::optional<bool> displayOn(QString* error) const;

private:
    QByteArray m_displayName;
};

} // namespace quorvel
