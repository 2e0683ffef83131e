#pragma once

#include "model/windowrec.h"

#include <QWidget>

namespace quorvel
{

class ProgramPlayer;

// The console's preview of a custom-program window: the operator's programs one after another, each
// ended when the form closes.
class TPlayCustForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPlayCustForm(QString repositoryPath, QWidget* parent = nullptr);

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();

    ProgramPlayer* player() const { return m_player; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ProgramPlayer* m_player = nullptr;
};

} // namespace quorvel
