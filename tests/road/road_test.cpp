// A template designed in the console's template window and properties
// dialog, uploaded and played from the terminal list, shows its windows on
// the terminal's screen at their rectangles, and "停止播放" leaves no player.
// The console's windows run offscreen in this process; the agent and its
// players run as the programs of an installed console folder, on an X server
// of the test's own with a window manager.

#include "model/consolesettings.h"
#include "console/designer/tfilesform.h"
#include "console/designer/tmodelform.h"
#include "console/designer/tmyframe.h"
#include "console/designer/tmypanel.h"
#include "console/designer/tpropform.h"
#include "client/powertasks.h"
#include "console/terminals/ttermsform.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "platform/windows/x11windowsystem.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"
#include "tests/designer_props/modaldriver.h"
#include "tests/terminals/nextmodal.h"
#include "tests/terminals/promptscript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace quorvel::test {
namespace {



class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        ASSERT_TRUE(m_server.startWindowManager(&error)) << error.toStdString();
        m_windows = std::make_unique<X11WindowSystem>(m_server.display());

        // The installed layout: the console beside models/ and Terminal/,
        // whose repository the console shares with its agent.
        ASSERT_TRUE(QDir().mkpath(folder("models")));
        ASSERT_TRUE(m_terminal.install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
            << error.toStdString();
        write(folder("quorvel.ini"),
              toGb18030(QStringLiteral("[Network]\r\nPort=%1\r\n"
                                       "[Term_0]\r\nID=001\r\nIP=127.0.0.1\r\n"
                                       "MAC=020000000001\r\nGROUP=0\r\n")
                            .arg(m_terminal.port())));
        m_settings = ConsoleSettings::load(folder(""));

        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      "testsrc=size=320x240:rate=25:duration=5", "-pix_fmt", "yuv420p",
                      m_dir.filePath(QStringLiteral("clip.mp4"))});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAll().toStdString();
    }

    void TearDown() override { m_terminal.stop(); }

    QString folder(const QString& name) const
    {
        return m_dir.filePath(QStringLiteral("console/")) + name;
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    void startAgent()
    {
        QProcessEnvironment environment = m_server.environment();
        // The video output is the terminal's own choice (or the caller's
        // QUORVEL_MPV_VO); no sound.
        environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
        ASSERT_TRUE(m_terminal.startAgent(environment));
    }

    // Opens the properties of `panel` as "属性" does, sets the play mode,
    // lets `fill` complete the mode's frame, and presses OK.
    void setWindow(TModelForm& form, TMyPanel* panel, PlayMode mode,
                   const std::function<void(TMyFrame*)>& fill)
    {
        form.SelectPanel(panel);
        onNextModal([&](QDialog* dialog) {
            auto* properties = qobject_cast<TPropForm*>(dialog);
            if (!properties) {
                ADD_FAILURE() << "not the properties dialog";
                dialog->reject();
                return;
            }
            child<QComboBox>(properties, "cbbPlayMode")->setCurrentIndex(mode);
            fill(properties->modeFrame());
            click(properties, "btnOK");
            if (properties->isVisible())
                properties->reject(); // incomplete: fails below
        });
        form.Action4Execute();
        ASSERT_NE(panel->WindowRec(), nullptr);
        EXPECT_EQ(panel->WindowRec()->Mode, mode);
    }

    static void addSource(TMyFrame* frame, TFilesForm::Kind kind, const QString& entry)
    {
        NextModal<TFilesForm> add([&](TFilesForm* dialog) {
            if (kind == TFilesForm::Kind::Text)
                child<QPlainTextEdit>(dialog, "Memo1")->setPlainText(entry);
            else
                dialog->setFile(entry);
            dialog->selectKind(kind);
            dialog->accept();
        });
        click(frame, "Button1");
        EXPECT_TRUE(add.seen());
    }

    std::optional<QRect> playerGeometry(int number) { return test::playerGeometry(*m_windows, number); }

    QTemporaryDir m_dir;
    XvfbServer m_server;
    std::unique_ptr<X11WindowSystem> m_windows;
    ConsoleSettings m_settings;
    PowerTaskList m_powerTasks;
    PromptScript m_prompts;
    TerminalFolder m_terminal{m_dir.filePath(QStringLiteral("console/Terminal/"))};
};

TEST_F(RoadTest, DesignedTemplateUploadedAndPlayedShowsItsWindowsUntilStopped)
{
    // Design: window 1 a caption, window 2 a clock on the built-in dial,
    // window 3 a video.
    TModelForm form(m_settings);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.BuildPattern(1024, 768, 2, QStringLiteral("大厅"));
    QMap<int, TMyPanel*> windows;
    for (TMyPanel* panel : form.findChildren<TMyPanel*>())
        if (panel->ShowId() != 0)
            windows.insert(panel->ShowId(), panel);
    ASSERT_EQ(windows.keys(), (QList<int>{1, 2, 3}));
    setWindow(form, windows[1], pmText, [](TMyFrame* frame) {
        addSource(frame, TFilesForm::Kind::Text, QStringLiteral("欢迎光临"));
    });
    setWindow(form, windows[2], pmClock, [](TMyFrame*) {});
    setWindow(form, windows[3], pmVideo, [&](TMyFrame* frame) {
        addSource(frame, TFilesForm::Kind::File, m_dir.filePath(QStringLiteral("clip.mp4")));
    });
    ASSERT_TRUE(form.SaveModel());
    const QString model = folder("models/大厅.mb");
    ASSERT_TRUE(QFile::exists(model));
    const ProfileFile saved(model);
    QMap<int, QRect> rectangles;
    for (int w = 1; w <= 3; ++w) {
        const WindowRect r =
            parseRectangle(saved.readString(QStringLiteral("Window%1").arg(w), u"Rectangle"));
        rectangles.insert(w, QRect(r.Left, r.Top, r.width(), r.height()));
        ASSERT_FALSE(rectangles[w].isEmpty()) << w;
    }

    startAgent();
    TTermsForm terms(m_settings, m_powerTasks);
    terms.listView()->selectAll();

    // Upload: the chooser's only template, then "应用" in the confirmation.
    QString result;
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    QTimer::singleShot(0, [&] {
        onNextModal([&](QDialog* apply) {
            child<QPushButton>(apply, "Button1")->click();
            result = child<QTreeWidget>(apply, "lvTerms")->topLevelItem(0)->text(3);
            child<QPushButton>(apply, "Button2")->click();
        });
    });
    terms.Action5Execute();
    EXPECT_EQ(result, QStringLiteral("成功"));
    EXPECT_TRUE(QFile::exists(folder("Terminal/Repositories/大厅.mb")));
    EXPECT_TRUE(QFile::exists(folder("Terminal/Repositories/clip.mp4")));

    // "按模板播放": one player per window, at the window's rectangle.
    onNextModal([](QDialog* chooser) { chooser->accept(); });
    terms.Action15Execute();
    for (int w = 1; w <= 3; ++w)
        EXPECT_TRUE(waitUntil([&] { return playerGeometry(w) == rectangles[w]; }, 60000))
            << "sgPlayer" << w << " at " << playerGeometry(w).value_or(QRect()).x() << ","
            << playerGeometry(w).value_or(QRect()).y();
    EXPECT_EQ(test::playerProcesses(folder("Terminal/")).size(), 3);

    // "停止播放": every player closes.
    terms.Action7Execute();
    EXPECT_TRUE(waitUntil(
        [&] { return !playerGeometry(1) && !playerGeometry(2) && !playerGeometry(3); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return test::playerProcesses(folder("Terminal/")).isEmpty(); },
                          60000));
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << m_prompts.texts().join(u'\n').toStdString();
}

} // namespace
} // namespace quorvel::test
