#pragma once

#include "model/windowrec.h"

#include <QWidget>

namespace quorvel
{

class WebPagePlayer;

// The console's preview of a web-page window: the page, shown once.
class TPlayhtmlForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPlayhtmlForm(QString repositoryPath, QWidget* parent = nullptr);

    void LoadSettings(const WINDOW_REC& rec);
    void ShowPage();

    WebPagePlayer* player() const { return m_player; }

private:
    WebPagePlayer* m_player = nullptr;
};

} // namespace quorvel
