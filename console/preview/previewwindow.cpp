#include "console/preview/previewwindow.h"

#include "console/preview/tplaytimeform.h"
#include "console/preview/tplaytxtform.h"

namespace quorvel {

QWidget* PreviewWindow(const WINDOW_REC* rec, const QString& repositoryPath)
{
    if (!rec)
        return nullptr;
    // A value that names no mode (a damaged template) opens nothing.
    const auto mode = playModeFromValue(int(rec->Mode));
    if (!mode)
        return nullptr;
    switch (*mode) {
    case pmText: {
        auto* form = new TPlaytxtForm(repositoryPath);
        form->LoadSettings(*rec);
        form->show();
        form->PlayNext();
        return form;
    }
    case pmClock: {
        auto* form = new TPlayTimeForm(repositoryPath);
        form->LoadSettings(*rec);
        form->show();
        form->StartClock();
        return form;
    }
    case pmCustom:
    case pmVideo:
    case pmFlash:
    case pmHtml:
    case pmPpt:
    case pmUniversal:
        return nullptr;
    }
    return nullptr;
}

} // namespace quorvel
