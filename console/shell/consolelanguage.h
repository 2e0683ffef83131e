#pragma once

namespace quorvel {

// Qt's own texts (the buttons of message boxes, the file dialogs) in Chinese,
// like the rest of the console, from the Qt translations installed on this
// machine. False when they are not installed: those texts stay English.
bool installQtChineseTexts();

} // namespace quorvel
