#pragma once

#include "console/designer/tmyframe.h"

class QLineEdit;

namespace quorvel {

// The settings of a web-page window: one page address, stored as typed.
// Addresses served over http and https are accepted.
class THtmlModeFrame : public TMyFrame {
    Q_OBJECT
public:
    explicit THtmlModeFrame(QWidget* parent = nullptr);

    void LoadFrom(const WINDOW_REC* rec) override;
    void SaveTo(WINDOW_REC* rec) override;
    bool InputComplete() override;

    // True for an address that begins with "http://" or "https://", the
    // scheme in any letter case.
    static bool isWebAddress(const QString& address);

private:
    QLineEdit* EditUrl;
};

} // namespace quorvel
