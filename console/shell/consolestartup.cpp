#include "console/shell/consolestartup.h"

#include "client/powertasks.h"
#include "model/consolesettings.h"
#include "model/templatenames.h"
#include "console/schedule/tschedullistform.h"
#include "console/shell/consolelanguage.h"
#include "console/shell/shippedtemplates.h"
#include "console/shell/tmainform.h"
#include "console/shell/tsplashform.h"
#include "console/terminals/ttermsform.h"
#include "model/cjkfonts.h"
#include "playback/web/flashdial.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace quorvel {

int runConsole(QApplication& application, const QString& programDir)
{
    installCjkFontSubstitutions();
    // The clock previews play their Flash dial clips.
    installFlashDials();
    const ConsoleSettings settings =
        ConsoleSettings::load(programDir, ConsoleSettings::userDataFolder());
    // Before the first window: every text from here on is in the language.
    installConsoleLanguage(settings, programDir);
    auto splash = std::make_unique<TSplashForm>();
    splash->show();
    application.processEvents();

    // An installed console keeps its files in the user's data folder, which
    // a new user does not have yet; a console folder of its own is left as
    // it is.
    if (!settings.keepsFilesBesideProgram())
        createDataFolders(settings);
    // Notices play the template "通知": the console brings one, so that the
    // first notice works before anyone has designed a template.
    QString templateError;
    if (!WriteShippedTemplates(settings, &templateError))
        qWarning("quorvel: the notice template cannot be written: %s", qPrintable(templateError));
    // Lives until after the main window and its terminal list are gone: the
    // list's monitor runs the tasks until its last pass.
    PowerTaskList PowerTasks;

    // The splash stays a second, painting and answering the window system
    // meanwhile.
    QEventLoop pause;
    QTimer::singleShot(1000, &pause, &QEventLoop::quit);
    pause.exec();
    splash.reset();

    int exitCode = 0;
    {
        TMainForm mainForm(settings);
        mainForm.showMaximized();
        auto* terminals = new TTermsForm(settings, PowerTasks, &mainForm);
        mainForm.setTerminalList(terminals);
        // Its commands act on its selection: it comes forward first, also
        // when they were chosen while a template window was active.
        QObject::connect(terminals, &TTermsForm::commandStarting, &mainForm,
                         &TMainForm::showTerminalList);
        if (auto* schedules = mainForm.findChild<QAction*>(QStringLiteral("Action8")))
            QObject::connect(schedules, &QAction::triggered, &mainForm, [&] {
                TSchedulListForm form(settings.RepositoryPath, settings.modelsFolder(), &mainForm);
                form.exec();
            });
        exitCode = application.exec();
    }
    PowerTasks.clear();
    return exitCode;
}

} // namespace quorvel
