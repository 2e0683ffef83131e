/*
 * Opens a preview of one window by picking a form type from the window's mode. Text, clock,
 * custom, Flash, HTML and PowerPoint forms are built from the repository path and then loaded with
 * LoadSettings; video and universal forms take the record in their constructor. Each form is shown
 * and then started: PlayNext for most modes, StartClock for the clock and ShowPage for HTML. The
 * caller gets the form but does not own it.
 */
#include "console/preview/previewwindow.h"

#include "console/preview/tplayallform.h"
#include "console/preview/tplaymovieform.h"
#include "console/preview/tplaytimeform.h"
#include "console/preview/tplaytxtform.h"
#include "playback/web/tplaycustform.h"
#include "playback/web/tplayflashform.h"
#include "playback/web/tplayhtmlform.h"
#include "playback/web/tplaypptform.h"

namespace quorvel {

QWidget* PreviewWindow(const WINDOW_REC* rec, const QString& repositoryPath)
{
    if (!rec)
        return nullptr;
    // A value that names no mode (a damaged template) opens nothing.
    const auto mode = playModeFromValue(int(rec->Mode));
    if (!mode)
        return nullptr;
    // In every case the form is shown before it is started.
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
    case pmVideo: {
        auto* form = new TPlaymovieForm(*rec, repositoryPath);
        form->show();
        form->PlayNext();
        return form;
    }
    case pmUniversal: {
        auto* form = new TPlayAllForm(*rec, repositoryPath);
        form->show();
        form->PlayNext();
        return form;
    }
    case pmCustom: {
        auto* form = new TPlayCustForm(repositoryPath);
        form->LoadSettings(*rec);
        form->show();
        form->PlayNext();
        return form;
    }
    case pmFlash: {
        auto* form = new TPlayFlashForm(repositoryPath);
        form->LoadSettings(*rec);
        form->show();
        form->PlayNext();
        return form;
    }
    case pmHtml: {
        auto* form = new TPlayhtmlForm(repositoryPath);
        form->LoadSettings(*rec);
        form->show();
        form->ShowPage();
        return form;
    }
    case pmPpt: {
        auto* form = new TPlayPptForm(repositoryPath);
        form->LoadSettings(*rec);
        form->show();
        form->PlayNext();
        return form;
    }
    }
    // Reached only when the mode matches none of the cases.
    return nullptr;
}

} // namespace quorvel
