#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace quorvel
{

// Where a viewer's window goes: QUORVEL_WINDOW_GEOMETRY=x,y,w,h, as the
// player that started it set it; (0, 0) 400 × 300 without it or when it
// cannot be read.
QRect viewerGeometry();

// The one file a viewer is given. The path may arrive in its double quotes
// (a command line passed whole); they are dropped. Empty, with the reason,
// for anything but exactly one argument.
QString viewerFile(const QStringList& arguments, QString* error);

// A frameless black window at the viewer geometry, titled by the file.
void setUpViewerWindow(QWidget* window, const QString& file);

} // namespace quorvel
