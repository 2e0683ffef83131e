// The overall preview end to end: a template made in the designer is shown by
// the real agent program, on an X server of the test's own, with the test
// player standing in for the per-window player.

#include "console/designer/tsplitterbar.h"
#include "designerfixture.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QFile>
#include <QRegion>
#include <QTcpServer>
#include <csignal>

namespace quorvel::test {
namespace {

struct Start {
    qint64 pid = 0;
    QStringList fields; // mode, window number, template, folder
};

class OverallPreviewTest : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        terminal = settings.programDir + QStringLiteral("Terminal/");
        ASSERT_TRUE(QDir().mkpath(settings.RepositoryPath));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_AGENT_PROGRAM), terminal + "tarrow"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TEST_PLAYER), terminal + "browser"));
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        agentPort = port;
        writeAgentSettings(QStringLiteral("Repositories/"));

        // The agent the console starts shows itself on the test's X server.
        savedEnvironment = {qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
        qputenv("DISPLAY", server.display());
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("QUORVEL_TEST_PLAYER_LOG", (terminal + "players.log").toLocal8Bit());
    }

    void TearDown() override
    {
        if (agentPid > 0)
            ::kill(pid_t(agentPid), SIGTERM);
        waitUntil([&] { return agentPid <= 0 || ::kill(pid_t(agentPid), 0) != 0; }, 10000);
        for (const Start& start : starts())
            ::kill(pid_t(start.pid), SIGKILL);
        qputenv("DISPLAY", savedEnvironment.first);
        qputenv("QT_QPA_PLATFORM", savedEnvironment.second);
        qunsetenv("QUORVEL_TEST_PLAYER_LOG");
    }

    // The agent's repository, relative to its folder.
    void writeAgentSettings(const QString& repository)
    {
        QFile ini(terminal + "tarrow.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Repositories]\r\npath=%2\r\n"
                                 "[Server]\r\nPort=%1\r\nBind=127.0.0.1\r\n"
                                 "[System]\r\nShutdown=true\r\nReboot=true\r\nSetClock=false\r\n")
                      .arg(agentPort)
                      .arg(repository)
                      .toUtf8());
    }

    QString previewCopy() const
    {
        return settings.RepositoryPath + TModelForm::previewCopyName();
    }

    QList<Start> starts() const
    {
        QList<Start> result;
        QFile log(terminal + "players.log");
        if (!log.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split('\t');
            if (fields.size() >= 3 && fields[0] == u"start")
                result.append({fields[1].toLongLong(), fields.mid(2)});
        }
        return result;
    }

    XvfbServer server;
    QString terminal;
    quint16 agentPort = 0;
    qint64 agentPid = 0;
    std::pair<QByteArray, QByteArray> savedEnvironment;
};

TEST_F(OverallPreviewTest, AgentShowsEveryWindowOfTheTemplate)
{
    auto form = newForm(1024, 768, 3, QStringLiteral("show"));
    form->SelectPanel(form->panel(5)); // window 4
    form->Action1Execute();
    const QList<PlayMode> modes = {pmText, pmClock, pmVideo, pmHtml, pmText};
    for (int n = 1; n < form->NextPanelNo(); ++n) {
        TMyPanel* panel = form->panel(n);
        if (panel->ShowId() == 0)
            continue;
        ASSERT_TRUE(form->EditWindowProperties(panel, [&](WINDOW_REC* rec) {
            rec->Mode = modes[panel->ShowId() - 1];
            rec->Sources = {QStringLiteral("[T]窗口%1").arg(panel->ShowId())};
            return true;
        }));
    }
    ASSERT_TRUE(form->SaveModel());
    form->panel(1)->WindowRec()->Speed = 70; // after the save: shown, not saved
    form->setModified(true);

    ASSERT_TRUE(form->OverallPreview(&agentPid));
    EXPECT_GT(agentPid, 0);
    ASSERT_TRUE(waitUntil([&] { return starts().size() == 5; }, 30000))
        << "players started: " << starts().size();
    QMap<int, Start> byWindow;
    for (const Start& start : starts())
        byWindow.insert(start.fields.value(1).toInt(), start);
    ASSERT_EQ(byWindow.keys(), (QList<int>{1, 2, 3, 4, 5}));
    for (int w = 1; w <= 5; ++w) {
        EXPECT_EQ(byWindow[w].fields.value(0), QString::number(int(modes[w - 1]))) << w;
        EXPECT_EQ(byWindow[w].fields.value(2), previewCopy()) << w;
    }
    EXPECT_TRUE(form->Modified()) << "the preview copy is not the template's file";

    // The rectangles of the copy are the windows as laid out, and with the
    // splitters between them they cover the screen once.
    const ProfileFile copy(previewCopy());
    EXPECT_EQ(copy.readInteger(u"Window1", u"Speed", 0), 70);
    const QRect screen(0, 0, 1024, 768);
    QRegion covered;
    qint64 area = 0;
    for (int w = 1; w <= 5; ++w) {
        const WindowRect r = parseRectangle(
            copy.readString(QStringLiteral("Window%1").arg(w), u"Rectangle"));
        const QRect rect(r.Left, r.Top, r.width(), r.height());
        EXPECT_TRUE(screen.contains(rect)) << w;
        EXPECT_FALSE(covered.intersects(rect)) << w;
        covered += rect;
        area += qint64(rect.width()) * rect.height();
    }
    for (const TSplitterBar* bar : form->findChildren<TSplitterBar*>()) {
        const QRect strip(bar->mapTo(form.get(), QPoint(0, 0)), bar->size());
        EXPECT_FALSE(covered.intersects(strip)) << bar->objectName().toStdString();
        covered += strip;
        area += qint64(strip.width()) * strip.height();
    }
    EXPECT_EQ(covered, QRegion(screen));
    EXPECT_EQ(area, qint64(1024) * 768);
}

// A console that shares its repository with its agent holds the templates
// uploaded to that agent too: one named "temp" outlives the preview. And an
// installed console keeps its repository apart from the agent's: the agent is
// told where the copy is.
TEST_F(OverallPreviewTest, CopyLeavesUploadedTemplatesAndReachesAnAgentWithAnotherRepository)
{
    const QByteArray uploaded = "[Common]\r\nWindows Number=1\r\n[Window1]\r\nMode=3\r\n";
    {
        QFile temp(settings.RepositoryPath + "temp.mb");
        ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
        temp.write(uploaded);
    }
    writeAgentSettings(QStringLiteral("ItsOwnRepository/"));

    auto form = newForm(800, 600, 1, QStringLiteral("temp"));
    ASSERT_TRUE(form->OverallPreview(&agentPid));
    ASSERT_TRUE(waitUntil([&] { return starts().size() == 2; }, 30000))
        << "players started: " << starts().size();
    for (const Start& start : starts())
        EXPECT_EQ(start.fields.value(2), previewCopy());

    QFile temp(settings.RepositoryPath + "temp.mb");
    ASSERT_TRUE(temp.open(QIODevice::ReadOnly));
    EXPECT_EQ(temp.readAll(), uploaded);
    EXPECT_FALSE(QFile::exists(terminal + "ItsOwnRepository/" + TModelForm::previewCopyName()));
}

} // namespace
} // namespace quorvel::test
