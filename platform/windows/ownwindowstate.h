#pragma once

class QWidget;

namespace quorvel {

// Keeps one of this program's top-level widgets out of the taskbar and the
// pager (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER on X11). Call it before
// the widget is first shown; Qt keeps these states when it adds its own.
// False where the platform has no such state (offscreen and the like).
bool keepOwnWindowOutOfTaskbar(QWidget* window);

} // namespace quorvel
