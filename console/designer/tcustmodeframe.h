#pragma once

#include "console/designer/sourcelistframe.h"

class QCheckBox;
class QLabel;

namespace quorvel {

// The settings of a custom window: command lines of programs that run on the
// terminal, typed into an input box, and whether a program is kept inside
// the window's rectangle. The loop box shows the stored setting and cannot be
// changed.
class TCustModeFrame : public SourceListFrame {
    Q_OBJECT
public:
    explicit TCustModeFrame(QWidget* parent = nullptr);

    void LoadFrom(const WINDOW_REC* rec) override;
    void SaveTo(WINDOW_REC* rec) override;

protected:
    void Button1Click() override;
    void Button4Click() override;

private:
    QCheckBox* CheckBox2;
    QLabel* Label1;
};

} // namespace quorvel
