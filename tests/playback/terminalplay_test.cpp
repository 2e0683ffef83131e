// What the terminal player reads before it opens a window: its command line
// and its window of the template.

#include "core/textcodec.h"
#include "playback/browser/playerfactory.h"
#include "playback/browser/terminalplayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace quorvel;
using namespace quorvel::playback;

TEST(TerminalPlay, CommandLine)
{
    struct Case {
        QStringList arguments;
        bool accepted;
    };
    // Modes 0 to 7 and window numbers from 1 are accepted. The template must be a bare file name,
    // or an absolute path as the preview uses. Relative names with either separator, or "..", are
    // refused, and there must be exactly three arguments after the program.
    const Case cases[] = {
        {{"browser", "0", "1", "t.mb"}, true},
        {{"browser", "7", "12", "通知.mb"}, true},
        {{"browser", "8", "1", "t.mb"}, false},
        {{"browser", "-1", "1", "t.mb"}, false},
        {{"browser", "x", "1", "t.mb"}, false},
        {{"browser", "0", "0", "t.mb"}, false},
        {{"browser", "0", "1", "sub/t.mb"}, false},
        {{"browser", "0", "1", "..\\t.mb"}, false},
        {{"browser", "0", "1", ".."}, false},
        // The console's overall preview names its copy by its full path.
        {{"browser", "0", "1", "/home/op/.local/share/quorvel/Terminal/Repositories/.preview.mb"},
         true},
        {{"browser", "0", "1"}, false},
        {{"browser", "0", "1", "t.mb", "extra"}, false},
    };
    for (const Case& c : cases) {
        QString error;
        const auto request = parsePlayRequest(c.arguments, &error);
        EXPECT_EQ(request.has_value(), c.accepted) << c.arguments.join(' ').toStdString();
        // An error message is set exactly when the command line is refused.
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.arguments.join(' ').toStdString();
    }
    QString error;
    const auto request = parsePlayRequest({"browser", "3", "2", "t.mb"}, &error);
    ASSERT_TRUE(request);
    // Mode 3 comes back as pmClock.
    EXPECT_EQ(request->mode, pmClock);
    EXPECT_EQ(request->windowNumber, 2);
    EXPECT_EQ(request->templateName, "t.mb");

    EXPECT_TRUE(canPlay(pmText));
    EXPECT_TRUE(canPlay(pmClock));
}

TEST(TerminalPlay, TheWindowOfTheTemplate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.mb");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Window 1 has its own section. Window 2 has none but Panel2 has ShowId=2. Window 3 has a font
    // that cannot be read.
    file.write(toGb18030(u"[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=3\r\n"
                         "Panels Number=3\r\n"
                         "[Panel1]\r\nRectangle=0,0,185,539\r\nParent=ModelForm\r\nAlign=3\r\n"
                         "ShowId=1\r\nHas Splitter=1\r\nSplitter Align=3\r\n"
                         "[Window1]\r\nMode=0\r\nSpeed=70\r\nRectangle=0,0,185,539\r\n"
                         "Font=\"楷体_GB2312\"/[]/14/255\r\nSource_0=[T]你好\r\n"
                         "[Panel2]\r\nRectangle=187,0,613,300\r\nParent=ModelForm\r\nAlign=5\r\n"
                         "ShowId=2\r\n"
                         "[Panel3]\r\nRectangle=187,300,613,300\r\nParent=ModelForm\r\n"
                         "Align=2\r\nShowId=3\r\n"
                         "[Window3]\r\nMode=3\r\nRectangle=187,300,800,600\r\nFont=bad\r\n"));
    file.close();

    QString error;
    const auto first = readPlayWindow(path, 1, &error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_EQ(first->Speed, 70);
    // The window's own Rectangle is taken as written.
    EXPECT_EQ(first->Rect, (WindowRect{0, 0, 185, 539}));
    EXPECT_EQ(first->Sources, QStringList({"[T]你好"}));

    // Never set in the designer: nothing to play, where its panel lies.
    const auto second = readPlayWindow(path, 2, &error);
    ASSERT_TRUE(second) << error.toStdString();
    EXPECT_EQ(second->Mode, pmText);
    EXPECT_TRUE(second->Sources.isEmpty());
    EXPECT_EQ(second->Rect, (WindowRect{187, 0, 800, 300}));

    EXPECT_FALSE(readPlayWindow(path, 3, &error)) << "a font that cannot be read";
    // The error names the value that could not be read.
    EXPECT_TRUE(error.contains("bad")) << error.toStdString();
    EXPECT_FALSE(readPlayWindow(dir.filePath("missing.mb"), 1, &error));
}

// The overall preview's template is the operator's own, in the console's
// folder: its window is read from there and its sources reach the operator's
// files; a template the terminal was sent reaches its repository only.
TEST(TerminalPlay, PreviewTemplateByFullPathKeepsTheOperatorsPaths)
{
    QTemporaryDir terminal;
    QTemporaryDir console;
    QFile ini(terminal.filePath("tarrow.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The terminal's settings place its repository in "Repositories/" under the terminal folder.
    ini.write("[Repositories]\r\npath=Repositories/\r\n");
    ini.close();
    const QByteArray model = "[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=1\r\n"
                             "[Window1]\r\nMode=0\r\nRectangle=0,0,800,600\r\n"
                             "Source_0=[F]/srv/own/notice.txt\r\n";
    const QString copy = console.filePath(".preview.mb");
    // The same template is put in the console folder as ".preview.mb" and in the terminal's
    // repository as "t.mb".
    for (const QString& path : {copy, terminal.filePath("Repositories/t.mb")}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(model);
    }

    QString error;
    // Named by full path, the template is read from the console folder. Its absolute sources stay
    // reachable, and bare names resolve in that folder.
    const auto preview = prepareTerminalPlay(terminal.path(), {"browser", "0", "1", copy}, &error);
    ASSERT_TRUE(preview) << error.toStdString();
    EXPECT_EQ(preview->window.Sources, QStringList({"[F]/srv/own/notice.txt"}));
    EXPECT_EQ(preview->context.files.resolve("/srv/own/notice.txt"), "/srv/own/notice.txt");
    EXPECT_EQ(preview->context.files.resolve("_msg.txt"), console.filePath("_msg.txt"));

    // Named bare, the template comes from the repository: the operator's absolute path resolves to
    // nothing, and bare names land in Repositories.
    const auto sent = prepareTerminalPlay(terminal.path(), {"browser", "0", "1", "t.mb"}, &error);
    ASSERT_TRUE(sent) << error.toStdString();
    EXPECT_TRUE(sent->context.files.resolve("/srv/own/notice.txt").isEmpty());
    EXPECT_EQ(sent->context.files.resolve("_msg.txt"), terminal.filePath("Repositories/_msg.txt"));
}

} // namespace
