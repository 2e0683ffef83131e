#pragma once

#include "model/windowrec.h"
#include "playback/sourcefiles.h"
#include "playback/web/flashplayer.h" // PlayerRole

#include <QStringList>
#include <QUrl>
#include <QWidget>

class QTimer;
class QWebEngineView;
class QWebEngineUrlRequestInterceptor;

namespace quorvel
{

// Shows one web page, the first source item (mode 5). In the terminal's
// player a page that fails to load is loaded again every 30 s, so a screen
// that came up before its network shows the page once the network is there.
class WebPagePlayer : public QWidget
{
    Q_OBJECT
public:
    WebPagePlayer(QString repositoryPath, PlayerRole role, QWidget* parent = nullptr);

    // Where the sources' files are looked up: the repository folder given
    // above, and any path, unless a terminal confines them. Confined, the
    // page and everything it loads (pictures, scripts, frames, requests of
    // its scripts, later navigations) reach no local file outside the
    // repository and the shared folder.
    void setSourceFiles(playback::SourceFiles files);

    // Copies Sources.
    void LoadSettings(const WINDOW_REC& rec);
    // Navigates once to the first item; an empty list shows nothing.
    void ShowPage();
    void start() { ShowPage(); }

    // The address the first item names: taken whole as the frame stores it
    // (a tag, if any, dropped); a file of the repository, else the web. A
    // confined `files` (a terminal) gives nothing for other files of the
    // disk and for schemes other than http and https.
    static QUrl addressOf(const QString& item, const playback::SourceFiles& files);

    QWebEngineView* browser() const { return m_browser; }
    void setRetryInterval(int milliseconds);

signals:
    void pageLoaded(bool ok);

private:
    playback::SourceFiles m_files;
    PlayerRole m_role;
    QStringList m_sources;
    QUrl m_address;
    QWebEngineView* m_browser = nullptr;
    QTimer* m_retry = nullptr;
    QWebEngineUrlRequestInterceptor* m_localFiles = nullptr;
};

} // namespace quorvel
