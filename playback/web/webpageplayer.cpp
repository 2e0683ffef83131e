#include "playback/web/webpageplayer.h"

#include "model/sourceitem.h"
#include "playback/web/webengine.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace quorvel
{
namespace
{

// Sees every request of the page and its frames, the page itself included:
// a "file:" address goes through only when it lies where the sources may
// lie. Chromium lets a local page read any local file, in frames, pictures
// and scripts' requests alike.
class LocalFileGuard final : public QWebEngineUrlRequestInterceptor
{
public:
    explicit LocalFileGuard(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}
    void setFiles(playback::SourceFiles files) { m_files = std::move(files); }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!m_files.confined())
            return;
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme().toLower();
        if (scheme == u"file")
            info.block(!m_files.reaches(url.toLocalFile()));
        else if (scheme == u"qrc")
            info.block(true);
    }

private:
    playback::SourceFiles m_files;
};

} // namespace

WebPagePlayer::WebPagePlayer(QString repositoryPath, PlayerRole role, QWidget* parent)
    : QWidget(parent), m_files(std::move(repositoryPath)), m_role(role)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    auto* page = new QWebEnginePage(playerWebProfile(), m_browser);
    m_browser->setPage(page);
    layout->addWidget(m_browser);
    auto* guard = new LocalFileGuard(this);
    guard->setFiles(m_files);
    m_localFiles = guard;
    page->setUrlRequestInterceptor(guard);

    m_retry = new QTimer(this);
    m_retry->setObjectName(QStringLiteral("RetryTimer"));
    m_retry->setSingleShot(true);
    m_retry->setInterval(30000);
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (!m_address.isEmpty())
            m_browser->load(m_address);
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok && m_role == PlayerRole::Terminal && !m_address.isEmpty())
            m_retry->start();
        emit pageLoaded(ok);
    });
}

void WebPagePlayer::setSourceFiles(playback::SourceFiles files)
{
    m_files = std::move(files);
    static_cast<LocalFileGuard*>(m_localFiles)->setFiles(m_files);
}

void WebPagePlayer::setRetryInterval(int milliseconds)
{
    m_retry->setInterval(milliseconds);
}

void WebPagePlayer::LoadSettings(const WINDOW_REC& rec)
{
    m_sources = rec.Sources;
}

QUrl WebPagePlayer::addressOf(const QString& item, const playback::SourceFiles& files)
{
    const QString address = sourceBody(item).trimmed();
    if (address.isEmpty())
        return {};
    QUrl url;
    // A page of the shared folder ("Z:\board.html") is a file there, not a
    // web address with the scheme "z".
    if (!playback::SourceFiles::hasScheme(address) && address.size() > 1 && address[1] == u':') {
        const QString file = files.resolve(address);
        if (file.isEmpty())
            return {};
        url = QUrl::fromLocalFile(file);
    } else {
        url = QUrl::fromUserInput(address, files.repositoryPath());
    }
    if (!files.confined())
        return url;
    // A terminal shows pages of the web, or files of its repository and
    // shared folder; nothing else of its disk.
    if (url.isLocalFile())
        return files.reaches(url.toLocalFile()) ? url : QUrl();
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" ? url : QUrl();
}

void WebPagePlayer::ShowPage()
{
    if (m_sources.isEmpty())
        return;
    m_address = addressOf(m_sources.first(), m_files);
    if (m_address.isValid())
        m_browser->load(m_address);
}

} // namespace quorvel
