// How the template window copes with many windows: splits of the newest
// window, alternately across and lengthwise (each one nests a panel deeper),
// then a save, an open of the saved file in a new window, and undoing every
// split. Runs on the offscreen platform.
//
//   designer_bench [--windows N]

#include "console/designer/tmodelform.h"
#include "console/designer/tmypanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace quorvel;

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int windows = 200;
    const QStringList arguments = application.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--windows"));
    if (at >= 0 && at + 1 < arguments.size())
        windows = std::max(2, arguments[at + 1].toInt());

    QTemporaryDir folder;
    ConsoleSettings settings;
    settings.programDir = folder.path() + u'/';
    settings.RepositoryPath = settings.programDir + QStringLiteral("Terminal/Repositories/");

    TModelForm form(settings);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.BuildPattern(1920, 1080, 4, QStringLiteral("bench"));
    QElapsedTimer clock;
    clock.start();
    for (int w = 1; w < windows; ++w) {
        form.SelectPanel(form.panel(form.NextPanelNo() - 1));
        if (w % 2)
            form.Action1Execute();
        else
            form.Action2Execute();
    }
    const qint64 splitMs = clock.elapsed();

    clock.restart();
    if (!form.SaveModel())
        return 1;
    const qint64 saveMs = clock.elapsed();
    const QString path = settings.programDir + QStringLiteral("models/bench.mb");

    TModelForm reopened(settings);
    reopened.setAttribute(Qt::WA_DeleteOnClose, false);
    QString error;
    clock.restart();
    if (!reopened.LoadTemplate(path, &error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 openMs = clock.elapsed();
    const bool same = reopened.currentLayout() == form.currentLayout();

    clock.restart();
    while (!form.SplitHistory().isEmpty())
        form.Action3Execute();
    const qint64 undoMs = clock.elapsed();

    std::printf("windows %d, panels %d, deepest nesting %d\n", windows, reopened.NextPanelNo() - 1,
                windows - 1);
    std::printf("%d splits:        %lld ms\n", windows - 1, static_cast<long long>(splitMs));
    std::printf("save (%lld bytes): %lld ms\n", static_cast<long long>(QFileInfo(path).size()),
                static_cast<long long>(saveMs));
    std::printf("open:              %lld ms (same layout: %s)\n", static_cast<long long>(openMs),
                same ? "yes" : "NO");
    std::printf("%d undos:         %lld ms\n", windows - 1, static_cast<long long>(undoMs));
    return same ? 0 : 1;
}
