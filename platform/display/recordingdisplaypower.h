#pragma once

#include "platform/display/displaypower.h"

#include <QMutex>
#include <QStringList>

namespace quorvel {

// Test double: notes every request ("on", "off") and never touches a
// display; fails with `failure` as its reason once that is set.
class RecordingDisplayPower : public DisplayPower {
public:
    QString name() const override { return QStringLiteral("recording"); }
    bool setDisplayOn(bool on, QString* error) override;

    QStringList requests() const;
    void setFailure(const QString& failure);

private:
    mutable QMutex m_mutex;
    QStringList m_requests;
    QString m_failure;
};

} // namespace quorvel
