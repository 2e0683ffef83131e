#pragma once

#include "model/windowrec.h"

#include <QWidget>

namespace quorvel
{

class FlashPlayer;

// The console's preview of a Flash window: the clips one after another in a
// form that lies where the window lies.
class TPlayFlashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPlayFlashForm(QString repositoryPath, QWidget* parent = nullptr);

    void LoadSettings(const WINDOW_REC& rec);
    void PlayNext();

    FlashPlayer* player() const { return m_player; }

private:
    FlashPlayer* m_player = nullptr;
};

} // namespace quorvel
