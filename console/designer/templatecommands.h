#pragma once

#include "model/consolesettings.h"

class QWidget;

namespace quorvel {

class TModelForm;

// The main window's template items. `owner` is the main window: dialogs
// are shown over it and messages carry its caption.

// "新建模板": a new template window from the new-template dialog, or
// nullptr when the dialog was not closed with OK.
TModelForm* NewTemplate(const ConsoleSettings& settings, QWidget* owner);
// "编辑模板": a template window for the template chosen, or nullptr when
// none was chosen or it could not be read (the operator is told why).
TModelForm* OpenTemplate(const ConsoleSettings& settings, QWidget* owner);
// "删除模板": deletes the chosen template's file after asking. A window that
// has it open stays open and can save it again. True when a file went.
bool DeleteTemplate(const ConsoleSettings& settings, QWidget* owner);

} // namespace quorvel
