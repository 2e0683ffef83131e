/*
 * Maps each play mode to a function that builds its player widget, and builds it. Text and clock
 * players are made directly. The video and universal modes wrap a TerminalMediaPlayer that takes
 * PictureSeconds and HwDec from tarrow.ini beside the program. Flash, web page, slide show and
 * program players are web-library widgets placed inside a HostedPlayer, which passes LoadSettings
 * and start on to them through stored callables. playerFactoryFor builds nothing itself, so
 * createPlayer returns nullptr for a mode it does not list.
 */
#include "playback/browser/playerfactory.h"

#include "model/windowrec.h"
#include "playback/clockplayer.h"
#include "playback/media/mpvplayer.h"
#include "playback/media/playersettings.h"
#include "playback/media/terminalmediaplayer.h"
#include "playback/textplayer.h"
#include "playback/web/flashplayer.h"
#include "playback/web/foreignentries.h"
#include "playback/web/programplayer.h"
#include "playback/web/slideshowplayer.h"
#include "playback/web/webpageplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace quorvel::playback {
namespace {

// A player of the web library (Flash, web page, slide show, programs) in
// the shape every terminal player has: it fills this widget, and what it
// passes over is reported through failed().
class HostedPlayer final : public Player {
public:
    HostedPlayer(const PlayerContext& context, QWidget* parent)
        : Player(context, parent)
    {
        // The inner widget added in host() fills this one through the zero-margin layout; the
        // black fill shows wherever it paints nothing.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
    }

    // Call once before LoadSettings or start, which call m_load and m_start unchecked; an empty
    // std::function throws std::bad_function_call. The raw pointer in the lambdas stays valid
    // because addWidget makes inner a child of this widget.
    template <typename W> void host(W* inner)
    {
        layout()->addWidget(inner);
        m_load = [inner](const WINDOW_REC& rec) { inner->LoadSettings(rec); };
        m_start = [inner] { inner->start(); };
        // Checked at compile time: only inner types that declare entrySkipped get it forwarded to
        // failed().
        if constexpr (requires { &W::entrySkipped; })
            connect(inner, &W::entrySkipped, this, [this](const QString& entry, const QString& reason) {
                emit failed(QStringLiteral("%1: %2").arg(entry, reason));
            });
    }

    void LoadSettings(const WINDOW_REC& rec) override
    {
        // Sized to the window's rectangle, at least 1 by 1, before the inner player reads its
        // settings; a 0 by 0 Rect becomes 1 by 1.
        resize(std::max(1, rec.Rect.width()), std::max(1, rec.Rect.height()));
        m_load(rec);
    }
    void start() override { m_start(); }

private:
    std::function<void(const WINDOW_REC&)> m_load;
    std::function<void()> m_start;
};

template <typename W, typename... Extra>
std::unique_ptr<Player> hosted(const PlayerContext& context, QWidget* parent, Extra... extra)
{
    auto player = std::make_unique<HostedPlayer>(context, parent);
    auto* inner =
        new W(extra..., context.files.repositoryPath(), PlayerRole::Terminal, player.get());
    // The terminal's sources reach its repository and shared folder only.
    inner->setSourceFiles(context.files);
    player->host(inner);
    return player;
}

template <typename P> std::unique_ptr<Player> make(const PlayerContext& context, QWidget* parent)
{
    return std::make_unique<P>(context, parent);
}

// [Player] PictureSeconds of the agent's tarrow.ini, beside this program.
int terminalPictureSeconds()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    return readPictureSeconds(programDir.absoluteFilePath(QStringLiteral("tarrow.ini")));
}

// [Player] HwDec of the same file.
QString terminalHardwareDecoding()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    return readHardwareDecoding(programDir.absoluteFilePath(QStringLiteral("tarrow.ini")));
}

std::unique_ptr<TerminalMediaPlayer> terminalMedia(const PlayerContext& context, QWidget* parent,
                                                   int pictureSeconds)
{
    auto player = std::make_unique<TerminalMediaPlayer>(context, pictureSeconds, parent);
    player->mediaPlayer()->setHardwareDecoding(terminalHardwareDecoding());
    return player;
}

std::unique_ptr<Player> makeMedia(const PlayerContext& context, QWidget* parent)
{
    return terminalMedia(context, parent, terminalPictureSeconds());
}

std::unique_ptr<Player> makeUniversal(const PlayerContext& context, QWidget* parent)
{
    // Read once and handed to both players, so the two use the same value even if the file changes
    // between reads.
    const int pictureSeconds = terminalPictureSeconds();
    auto player = terminalMedia(context, parent, pictureSeconds);
    // Flash clips and slide shows play in this window too, a slide-show page
    // as long as a picture.
    auto foreign = std::make_unique<ForeignEntries>(pictureSeconds);
    foreign->setSourceFiles(context.files);
    player->setForeignPlayer(std::move(foreign));
    return player;
}

std::unique_ptr<Player> makePrograms(const PlayerContext& context, QWidget* parent)
{
    return hosted<ProgramPlayer>(context, parent, ProgramPlayer::Kind::CustomPrograms);
}

std::unique_ptr<Player> makeFlash(const PlayerContext& context, QWidget* parent)
{
    return hosted<FlashPlayer>(context, parent);
}

std::unique_ptr<Player> makeWebPage(const PlayerContext& context, QWidget* parent)
{
    return hosted<WebPagePlayer>(context, parent);
}

std::unique_ptr<Player> makeSlideShow(const PlayerContext& context, QWidget* parent)
{
    auto player = hosted<SlideShowPlayer>(context, parent);
    // Only a positive syncStartMs means a play in step. findChild finds the SlideShowPlayer that
    // hosted() parented to the HostedPlayer. The lambda keeps the raw clock pointer, so that clock
    // must outlive the slide show.
    if (context.syncStartMs > 0) {
        // Its pages turn by the clock the play in step goes by.
        PlaybackClock* clock = context.clock;
        player->findChild<SlideShowPlayer*>()->setSyncStart(
            context.syncStartMs, [clock] { return clock->now().toMSecsSinceEpoch(); });
    }
    return player;
}

} // namespace

// Any PlayMode value without a case leaves the switch and gets nullptr, which canPlay and
// createPlayer read as a mode not played here.
PlayerFactory playerFactoryFor(PlayMode mode)
{
    switch (mode) {
    case pmText:
        return &make<TextPlayer>;
    case pmClock:
        return &make<ClockPlayer>;
    case pmVideo:
        return &makeMedia;
    case pmUniversal:
        return &makeUniversal;
    case pmCustom:
        return &makePrograms;
    case pmFlash:
        return &makeFlash;
    case pmHtml:
        return &makeWebPage;
    case pmPpt:
        return &makeSlideShow;
    }
    return nullptr;
}

std::unique_ptr<Player> createPlayer(PlayMode mode, const PlayerContext& context, QWidget* parent)
{
    const PlayerFactory factory = playerFactoryFor(mode);
    return factory ? factory(context, parent) : nullptr;
}

} // namespace quorvel::playback
