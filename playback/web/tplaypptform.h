#pragma once

#include "model/windowrec.h"

#include <QWidget>

namespace quorvel
{

class ProgramPlayer;

// The console's preview of a slide-show window: each presentation in the viewer PPVIEW32.EXE, one
// after another, the running one ended when the form closes.
class TPlayPptForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPlayPptForm(QString repositoryPath, QWidget* parent = nullptr);

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();

    ProgramPlayer* player() const { return m_player; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ProgramPlayer* m_player = nullptr;
};

} // namespace quorvel
