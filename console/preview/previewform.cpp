/*
 * Base of the preview forms: a parentless top-level window, black, with a fixed border, that
 * deletes itself when closed. loadPlayer makes a player a child of the form, fills the client area
 * with it and places the form; previewContext gives players the repository's files.
 */
#include "console/preview/previewform.h"

namespace quorvel {

// Qt::Widget is zero, so with alwaysOnTop off no extra flag is added.
PreviewForm::PreviewForm(const QString& objectName, const QString& caption, bool alwaysOnTop)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint |
                           (alwaysOnTop ? Qt::WindowStaysOnTopHint : Qt::Widget))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

playback::PlayerContext PreviewForm::previewContext(const QString& repositoryPath)
{
    playback::PlayerContext context;
    context.files = playback::SourceFiles(repositoryPath);
    return context;
}

void PreviewForm::loadPlayer(playback::Player* player, const WINDOW_REC& rec)
{
    m_player = player;
    // Parenting makes the form own the player, so it is destroyed with the form.
    m_player->setParent(this);
    m_player->LoadSettings(rec);
    const QSize client(std::max(1, rec.Rect.width()), std::max(1, rec.Rect.height()));
    setFixedSize(client);
    // The player fills the client area from its origin.
    m_player->setGeometry(QRect(QPoint(0, 0), client));
    // A top-level widget's position is that of its frame.
    move(rec.Rect.Left, rec.Rect.Top);
}

} // namespace quorvel
