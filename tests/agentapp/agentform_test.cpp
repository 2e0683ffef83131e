#include "agent/app/tsgagentform.h"
#include "platform/windows/fakewindowsystem.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

using quorvel::AgentSettings;
using quorvel::TsgAgentForm;

struct MenuItem {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    bool inPreview; // enabled in preview mode
};

TEST(TsgAgentFormTest, PopupMenuHasEveryItemInBothModes)
{
    const MenuItem items[] = {
        {"start1", "start", QKeySequence(Qt::CTRL | Qt::Key_S), false},
        {"stop1", "stop", QKeySequence(Qt::CTRL | Qt::Key_E), false},
        // Shows the key that works from anywhere on the display.
        {"stopshow1", "stop, show agent", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q), false},
        {"run1", "run...", QKeySequence(Qt::CTRL | Qt::Key_R), true},
        {"N1", "", QKeySequence(), true},
        {"resetip1", "reset_ip", QKeySequence(), false},
        {"exit1", "exit", QKeySequence(Qt::Key_F10), true},
    };
    QTemporaryDir dir;
    AgentSettings settings;
    settings.RepositoryPath = dir.path() + "/";
    settings.bindAddress = "127.0.0.1";
    settings.port = 0; // any free port
    quorvel::FakeWindowSystem desktop;

    for (const std::optional<QString>& preview : {std::optional<QString>(), std::optional<QString>("t.mb")}) {
        SCOPED_TRACE(preview ? "preview" : "normal");
        TsgAgentForm form(settings, dir.path(), preview, desktop);
        EXPECT_EQ(form.windowTitle(), "Server");
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(form.serverError(), "");
        EXPECT_EQ(form.serverPort() != 0, !preview) << "only the normal agent serves";

        auto* menu = form.findChild<QMenu*>("PopupMenu1");
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), std::size(items));
        for (size_t i = 0; i < std::size(items); ++i) {
            SCOPED_TRACE(items[i].name);
            EXPECT_EQ(actions[i]->objectName(), items[i].name);
            EXPECT_EQ(actions[i]->text(), items[i].caption);
            EXPECT_EQ(actions[i]->shortcut(), items[i].shortcut);
            EXPECT_EQ(actions[i]->isSeparator(), QByteArray(items[i].name) == "N1");
            EXPECT_EQ(actions[i]->isEnabled(), !preview || items[i].inPreview);
        }
    }
}

TEST(TsgAgentFormTest, APortInUseIsShownAndTheAgentRunsOn)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    AgentSettings settings;
    settings.RepositoryPath = dir.path() + "/";
    settings.bindAddress = "127.0.0.1";
    settings.port = taken.serverPort();
    quorvel::FakeWindowSystem desktop;

    TsgAgentForm form(settings, dir.path(), std::nullopt, desktop);
    EXPECT_NE(form.serverError(), "");
    EXPECT_EQ(form.serverPort(), 0);
    QCoreApplication::processEvents();
    auto* box = form.findChild<QMessageBox*>("ServerErrorBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QString::number(settings.port)));
    EXPECT_EQ(form.GetPlayStatus(), "STB") << "the window works without its server";
    box->close();
}

} // namespace

int main(int argc, char** argv)
{
    // The window's logic needs no screen; the real windows are tested with
    // the program itself.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
