#pragma once

#include "model/windowrec.h"

#include <QString>

class QWidget;

namespace quorvel {

// Previews one play window in the preview form of its mode: creates the form
// (a top-level window of its own, not owned by the caller), loads the
// window's settings into it, shows it and starts it. The form keeps copies:
// later changes of `rec` do not reach it. Returns the form, which deletes
// itself when closed; nullptr, opening nothing, for no record or a mode this
// console does not preview. Every call opens a new form.
//
// `repositoryPath` is the console's repository folder, where source names
// without a folder are looked up.
QWidget* PreviewWindow(const WINDOW_REC* rec, const QString& repositoryPath);

} // namespace quorvel
