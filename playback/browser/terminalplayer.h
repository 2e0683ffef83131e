#pragma once

#include "model/windowrec.h"
#include "playback/player.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QApplication;

namespace quorvel::playback {

// What the command line "browser MODE NUMBER TEMPLATE" asks for.
struct PlayRequest {
    PlayMode mode = pmText;
    int windowNumber = 0;
    QString templateName; // a bare file name of the repository folder, or a
                          // full path (the console's overall preview)
};

// Reads the command line (arguments[0] being the program); std::nullopt
// with the reason in `error` when it is not MODE NUMBER TEMPLATE with a
// mode 0..7, a window number of 1 or more and a bare template file name or
// a full path.
std::optional<PlayRequest> parsePlayRequest(const QStringList& arguments, QString* error);

// The window a terminal plays: the [Window<number>] section of the template,
// or, for a window that never had its settings set, a text window with no
// sources where the layout puts it. std::nullopt, with the reason, when the
// template cannot be read.
std::optional<WINDOW_REC> readPlayWindow(const QString& templatePath, int windowNumber,
                                         QString* error);

// One play window on the terminal's screen: frameless, at the window's
// rectangle in screen pixels, in front of the agent, without a taskbar
// entry or a mouse cursor, titled "sgPlayer<number>" so the agent can find
// it. Closing it (the agent's close request) ends the program.
class TerminalPlayerWindow : public QWidget {
    Q_OBJECT
public:
    // `aboveOthers`: stays above every other window (not only the agent's).
    TerminalPlayerWindow(int windowNumber, const WINDOW_REC& rec, std::unique_ptr<Player> player,
                         bool aboveOthers = true);

    static QString titleFor(int windowNumber);
    Player* player() const { return m_player; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Player* m_player = nullptr;
};

// Everything the program needs before it opens its window, read from the
// command line, "tarrow.ini" beside the program and the template.
struct TerminalPlay {
    PlayRequest request;
    WINDOW_REC window;
    PlayerContext context;
    // Where the play record goes ("PlayLog/" beside the repository) and how
    // many days it keeps; an empty path keeps none.
    QString playLogPath;
    int playLogDays = 0;
    // The same for the fault journal ("FaultLog/"), which gets the skips.
    QString faultLogPath;
    int faultLogDays = 0;
    // [Player] AboveConsole of the agent's settings.
    bool aboveOthers = true;
    // [Player] Language of the agent's settings; empty: the locale decides.
    QString language;
};

// The texts of the player's messages on screen in the agent's language.
// Needs the application object.
void installPlayerLanguage(const QString& programDir, const TerminalPlay& play);

// std::nullopt, with the reason, for a bad command line or a template that
// is not there or cannot be read. Needs no display, so such a start fails
// fast and quietly wherever it runs.
std::optional<TerminalPlay> prepareTerminalPlay(const QString& programDir,
                                                const QStringList& arguments, QString* error);

class PlayRecorder;
// Connects what a player shows to its play record (see playrecordwiring.h).
using RecordWiring = void (*)(Player& player, const WINDOW_REC& rec, PlayRecorder& recorder);

// prepareTerminalPlay for this process's own command line, with the folder
// of its program (given back in `programDir`); a refusal goes to stderr.
std::optional<TerminalPlay> prepareOwnTerminalPlay(int argc, char* argv[], QString* programDir);

// Plays `player` (made for `play`) until the window is closed or SIGTERM or
// SIGINT comes, recording what it shows through `recordPlaying`; exit
// status 0.
int runTerminalPlayer(QApplication& application, TerminalPlay play,
                      std::unique_ptr<Player> player, RecordWiring recordPlaying);

// Writes "browser: <text>" on stderr.
void printPlayerError(const QString& text);

} // namespace quorvel::playback
