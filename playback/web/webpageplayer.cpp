#include "playback/web/webpageplayer.h"

#include "model/sourceitem.h"
#include "playback/web/webengine.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quorvel
{

WebPagePlayer::WebPagePlayer(QString repositoryPath, PlayerRole role, QWidget* parent)
    : QWidget(parent), m_repositoryPath(std::move(repositoryPath)), m_role(role)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    auto* page = new QWebEnginePage(playerWebProfile(), m_browser);
    m_browser->setPage(page);
    layout->addWidget(m_browser);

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

void WebPagePlayer::setRetryInterval(int milliseconds)
{
    m_retry->setInterval(milliseconds);
}

void WebPagePlayer::LoadSettings(const WINDOW_REC& rec)
{
    m_sources = rec.Sources;
}

QUrl WebPagePlayer::addressOf(const QString& item, const QString& repositoryPath)
{
    const QString address = sourceBody(item).trimmed();
    if (address.isEmpty())
        return {};
    return QUrl::fromUserInput(address, repositoryPath);
}

void WebPagePlayer::ShowPage()
{
    if (m_sources.isEmpty())
        return;
    m_address = addressOf(m_sources.first(), m_repositoryPath);
    if (m_address.isValid())
        m_browser->load(m_address);
}

} // namespace quorvel
