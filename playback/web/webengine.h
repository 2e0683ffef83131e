#pragma once

#include <QString>

class QWebEngineProfile;

namespace quorvel
{

// Sets up Qt WebEngine for the players. Call it in main() before the
// QApplication is made: as root (a terminal's X session often is) Chromium
// only runs without its sandbox, and WebEngine wants shared GL contexts.
void prepareWebEngine();

// The profile every player page uses: nothing is kept on disk, and media and
// Flash sound start without a click, as nobody stands at a terminal.
QWebEngineProfile* playerWebProfile();

// The folder of Ruffle's files (ruffle.js and its WebAssembly), empty when
// it is not installed; `reason` then says where it was looked for. Looked up
// in $QUORVEL_RUFFLE_DIR, then beside the program ("ruffle/"), above it
// (a viewer in Terminal/Xlators) and in "Terminal/ruffle/" (the console).
QString ruffleFolder(QString* reason = nullptr);

} // namespace quorvel
