#pragma once

#include "model/consolesettings.h"
#include "console/designer/tmodelform.h"
#include "console/designer/tmypanel.h"
#include "core/profilefile.h"
#include "tests/terminals/promptscript.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quorvel::test {

// A console folder of the test's own: models/ and the repository folder.
class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings.programDir = withTrailingSeparator(folder.path());
        settings.settingsPath = settings.programDir + QStringLiteral("quorvel.ini");
        settings.RepositoryPath = settings.programDir + QStringLiteral("Terminal/Repositories/");
        ASSERT_TRUE(QDir().mkpath(settings.programDir + QStringLiteral("models")));
    }

    QString modelPath(const QString& name) const
    {
        return settings.programDir + QStringLiteral("models/") + name + QStringLiteral(".mb");
    }

    std::unique_ptr<TModelForm> newForm(int width, int height, int pattern,
                                        const QString& name = QStringLiteral("未命名"))
    {
        auto form = std::make_unique<TModelForm>(settings);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->BuildPattern(width, height, pattern, name);
        return form;
    }

    QTemporaryDir folder;
    ConsoleSettings settings;
};

// Runs `drive` on the next modal dialog once it is shown, while the caller's
// exec() runs. The dialog is found by polling, so `drive` sees it ready.
inline void whenDialogShows(std::function<void(QWidget*)> drive)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, drive = std::move(drive)] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            drive(dialog);
        }
    });
    poll->start();
}

// A record whose every field differs from the defaults, to tell it apart.
inline WindowRecPtr markedRecord(int mark)
{
    WindowRecPtr rec = NewWindowRec();
    rec->Mode = pmVideo;
    rec->Speed = mark;
    rec->Loop = true;
    rec->Sources = {QStringLiteral("[F]/media/clip%1.mp4").arg(mark)};
    return rec;
}

} // namespace quorvel::test
