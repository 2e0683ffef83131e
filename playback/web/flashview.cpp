/*
 * Hosts Ruffle in a QWebEngineView whose page is served by the local file server, and drives it
 * with short JavaScript calls. Calls made before the page has loaded wait in m_pending and run in
 * order once it has. The page reports its state in its title. pageTitleChanged parses that title,
 * drops reports whose load counter differs from m_sequence, and turns changes into stateChanged,
 * movieFailed and movieStopped. A local clip is published through the server and withdrawn when it
 * is replaced or when the view is destroyed.
 */
#include "playback/web/flashview.h"

#include "model/sourceitem.h"
#include "model/windowrec.h"
#include "playback/web/localfileserver.h"
#include "playback/web/webengine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quorvel
{
namespace
{

// The page reports every change of state in its title, "quorvel-flash N
// STATE", N counting the loads, so that a late report of a clip that was
// replaced meanwhile is known as such.
const char FlashPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>
html, body { margin: 0; width: 100%; height: 100%; background: #000; overflow: hidden; }
#stage, #stage > * { width: 100%; height: 100%; display: block; }
</style>
<script>
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, contextMenu: "off",
  letterbox: "off", warnOnUnsupportedContent: false, showSwfDownload: false,
  openUrlMode: "deny", logLevel: "error", polyfills: false
};
</script>
<script src="ruffle/ruffle.js"></script>
<script>
(function () {
  const NoProgressMs = 10000;
  const q = { seq: 0, state: "empty", player: null, timers: [] };
  function report() { document.title = "quorvel-flash " + q.seq + " " + q.state; }
  function set(seq, state) {
    if (seq !== q.seq || q.state === state) return;
    if (state === "failed" || state === "stopped") clearTimers();
    q.state = state;
    report();
  }
  function clearTimers() { q.timers.forEach(clearTimeout); q.timers = []; }
  // Ruffle tells of a clip it cannot run only on the console, as it drops
  // its instance.
  const log = console.log;
  console.log = function (...args) {
    if (q.state === "loading" && String(args[0]).indexOf("Ruffle instance destroyed") >= 0)
      set(q.seq, "failed");
    return log.apply(console, args);
  };
  window.quorvelFlash = {
    load(seq, url, loop) {
      this.unload();
      q.seq = seq;
      if (!window.RufflePlayer || !window.RufflePlayer.newest) { q.state = "failed"; report(); return; }
      const player = window.RufflePlayer.newest().createPlayer();
      document.getElementById("stage").appendChild(player);
      q.player = player;
      q.state = "loading";
      report();
      player.addEventListener("loadedmetadata", () => {
        set(seq, "playing");
        if (loop) return;
        const md = player.ruffle().metadata || {};
        const frames = Math.max(1, md.numFrames || 1);
        const rate = md.frameRate > 0 ? md.frameRate : 12;
        q.timers.push(setTimeout(() => set(seq, "stopped"), frames / rate * 1000));
      });
      player.ruffle().load({ url: url }).then(
        () => q.timers.push(setTimeout(() => { if (q.state === "loading") set(seq, "failed"); },
                                       NoProgressMs)),
        () => set(seq, "failed"));
    },
    play() { if (q.player) q.player.ruffle().resume(); },
    unload() {
      clearTimers();
      if (q.player) { q.player.remove(); q.player = null; }
      q.state = "empty";
    },
    isPlaying() { return q.state === "loading" || q.state === "playing"; }
  };
  report();
})();
</script>
</head><body><div id="stage"></div></body></html>
)html";

// Any word not listed, "empty" included, maps to Empty.
FlashView::State stateFromWord(const QString& word)
{
    if (word == u"loading")
        return FlashView::State::Loading;
    if (word == u"playing")
        return FlashView::State::Playing;
    if (word == u"stopped")
        return FlashView::State::Stopped;
    if (word == u"failed")
        return FlashView::State::Failed;
    return FlashView::State::Empty;
}

// Quotes text as a JavaScript string literal by serialising a one-element JSON array and cutting
// off its brackets: a"b becomes ["a\"b"], then "a\"b".
QString jsString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

QString analogDialClip(const WINDOW_REC& rec, const QString& repositoryPath)
{
    QString repository = repositoryPath;
    // Turns backslashes into slashes and adds a trailing slash, so "C:\repo" becomes "C:/repo/".
    repository.replace(u'\\', u'/');
    if (!repository.isEmpty() && !repository.endsWith(u'/'))
        repository += u'/';
    QString clip;
    if (rec.RandomEffect) {
        clip = repository + QStringLiteral("_clock.swf");
    } else if (!rec.Sources.isEmpty()) {
        clip = sourceBody(rec.Sources.first()).trimmed();
        clip.replace(u'\\', u'/');
        // A body with no slash is taken as a name in the repository: "dial.swf" becomes
        // "C:/repo/dial.swf". A body containing a slash is used as it stands.
        if (!clip.isEmpty() && !clip.contains(u'/'))
            clip = repository + clip;
    }
    if (clip.isEmpty() || !QFileInfo(clip).isFile() || !FlashView::isRuffleInstalled())
        return {};
    return clip;
}

FlashView::FlashView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    const QString ruffle = ruffleFolder();
    LocalFileServer* server = LocalFileServer::instance();
    // Without Ruffle or a listening server, m_view stays null. Every later call then checks for
    // that, and loadMovie reports why.
    if (ruffle.isEmpty() || !server->isListening())
        return; // stays black; loadMovie() says why

    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("ShockwaveFlash1"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* page = new QWebEnginePage(playerWebProfile(), m_view);
    page->setBackgroundColor(Qt::black);
    m_view->setPage(page);
    layout->addWidget(m_view);
    connect(page, &QWebEnginePage::titleChanged, this, &FlashView::pageTitleChanged);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Only the first successful load flushes the queue, in the order the calls were made. A
        // failed page load leaves the scripts waiting.
        if (!ok || m_pageReady)
            return;
        m_pageReady = true;
        const QStringList pending = std::exchange(m_pending, {});
        for (const QString& script : pending)
            m_view->page()->runJavaScript(script);
    });
    // Publishing the folder under "ruffle" lets the page's "ruffle/ruffle.js" resolve next to
    // "flash.html".
    server->publishFolder(QStringLiteral("ruffle"), ruffle);
    page->load(server->publishPage(QStringLiteral("flash.html"), QByteArray(FlashPage)));
}

FlashView::~FlashView()
{
    // Withdraws the file published for the last local clip.
    if (!m_published.isEmpty())
        LocalFileServer::instance()->withdraw(m_published);
}

bool FlashView::isRuffleInstalled(QString* reason)
{
    return !ruffleFolder(reason).isEmpty();
}

bool FlashView::loadMovie(const QString& clip, bool loop, QString* error)
{
    QString reason;
    if (!m_view) {
        // A missing Ruffle has already filled `reason`, so otherwise the cause must be the server.
        if (isRuffleInstalled(&reason))
            reason = QStringLiteral("the local web server is not running: %1")
                         .arg(LocalFileServer::instance()->errorString());
        if (error)
            *error = reason;
        return false;
    }
    QUrl url = QUrl(clip);
    // Only http and https count as addresses. A drive letter as in "C:/clips/a.swf" parses as a
    // one-letter scheme and is taken as a path.
    const bool isAddress = url.isValid() && url.scheme().size() > 1 &&
                           (url.scheme() == u"http" || url.scheme() == u"https");
    // The previous clip's file is withdrawn before any check, so it is gone even when this load
    // fails.
    if (!m_published.isEmpty()) {
        LocalFileServer::instance()->withdraw(m_published);
        m_published.clear();
    }
    if (!isAddress) {
        const QFileInfo file(clip);
        if (!file.isFile() || !file.isReadable()) {
            if (error)
                *error = QStringLiteral("cannot read %1").arg(clip);
            return false;
        }
        // A local clip is served by the local server. Its URL is what the page loads, and it is
        // kept so it can be withdrawn later.
        url = m_published = LocalFileServer::instance()->publishFile(clip);
    }
    m_movie = clip;
    // The counter goes to the page with the load, so title reports still arriving about the
    // previous clip carry an old number and are dropped.
    ++m_sequence;
    m_state = State::Loading;
    runWhenReady(QStringLiteral("quorvelFlash.load(%1, %2, %3);")
                     .arg(m_sequence)
                     .arg(jsString(url.toString(QUrl::FullyEncoded)))
                     .arg(loop ? QStringLiteral("true") : QStringLiteral("false")));
    return true;
}

void FlashView::play()
{
    if (m_view)
        runWhenReady(QStringLiteral("quorvelFlash.play();"));
}

void FlashView::unload()
{
    // Unloading also advances the counter, so late reports about the unloaded clip are ignored.
    ++m_sequence;
    m_movie.clear();
    m_state = State::Empty;
    if (m_view)
        runWhenReady(QStringLiteral("quorvelFlash.unload();"));
}

void FlashView::isPlaying(std::function<void(bool)> answer)
{
    if (!m_view || !m_pageReady) {
        // Before the page is up a loaded clip is still on its way.
        const bool playing = m_state == State::Loading || m_state == State::Playing;
        QMetaObject::invokeMethod(
            this, [answer, playing] { answer(playing); }, Qt::QueuedConnection);
        return;
    }
    // The page's callback may outlive the widget, and the QPointer keeps `answer` from running
    // after it.
    QPointer<FlashView> self(this);
    m_view->page()->runJavaScript(QStringLiteral("quorvelFlash.isPlaying()"),
                                  [self, answer](const QVariant& result) {
                                      if (self)
                                          answer(result.toBool());
                                  });
}

void FlashView::runWhenReady(const QString& script)
{
    if (m_pageReady)
        m_view->page()->runJavaScript(script);
    else
        m_pending.append(script);
}

void FlashView::pageTitleChanged(const QString& title)
{
    const QStringList words = title.split(u' ');
    // Ignores titles of any other form, such as the page's title before its script has run.
    if (words.size() != 3 || words[0] != u"quorvel-flash")
        return;
    if (words[1].toInt() != m_sequence)
        return; // about a clip replaced since
    const State state = stateFromWord(words[2]);
    // Each change emits once. loadMovie already set Loading, so the page's "N loading" emits
    // nothing, and "N playing" then gives stateChanged(Playing).
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
    if (state == State::Failed)
        emit movieFailed(m_movie);
    else if (state == State::Stopped)
        emit movieStopped(m_movie);
}

} // namespace quorvel
