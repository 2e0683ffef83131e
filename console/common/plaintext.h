#pragma once

#include <QString>

// Text that comes from outside the console (a terminal's ID, journal or
// replies, a mail server's answer) is shown as it is written, never read as
// markup: a line that holds "<img src=…>" or "<font size=40>" shows those
// characters.
namespace quorvel::plaintext
{

// For tooltips, which Qt takes for rich text when the text looks like it:
// rich text that shows `text` literally, lines kept. Empty for empty text
// (no tooltip).
QString toolTip(const QString& text);

// For desktop notices, which some notice servers read as markup and others
// show as they are: the markup characters < > & become their full-width
// forms, which read the same either way.
QString notice(const QString& text);

} // namespace quorvel::plaintext
