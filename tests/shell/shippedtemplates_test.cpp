// The templates the console brings into its folder at start-up.

#include "model/templatenames.h"
#include "console/shell/shippedtemplates.h"
#include "core/profilefile.h"
#include "model/templatelayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ShippedTemplates, NoticeTemplateIsWrittenWhenMissing)
{
    QTemporaryDir dir;
    const ConsoleSettings settings = ConsoleSettings::load(dir.path());
    QString error;
    ASSERT_TRUE(WriteShippedTemplates(settings, &error)) << error.toStdString();

    // It reads back as any template the designer wrote: one full-screen
    // window of still lines from the notice text file.
    const ProfileFile ini(templatePath(settings, QStringLiteral("通知")));
    const std::optional<TemplateContent> content = ReadTemplateContent(ini, &error);
    ASSERT_TRUE(content) << error.toStdString();
    EXPECT_EQ(content->layout.width, 1920);
    EXPECT_EQ(content->layout.height, 1080);
    ASSERT_EQ(content->layout.windowsNumber, 1);
    const WINDOW_REC& window = *content->windows.at(1);
    EXPECT_EQ(window.Rect, (WindowRect{0, 0, 1920, 1080}));
    EXPECT_EQ(window.Mode, pmText);
    EXPECT_EQ(window.Effect, 3); // "多行静止"
    EXPECT_EQ(window.Sources, QStringList{"[F]" + settings.RepositoryPath + "_msg.txt"});
    EXPECT_TRUE(window.Loop);
    // Large, bold and light on dark.
    EXPECT_GE(window.Font.font.pointSize(), 36);
    EXPECT_TRUE(window.Font.font.bold());
    EXPECT_GT(colorFromValue(window.Font.color).lightness(), 200);
    EXPECT_LT(colorFromValue(window.BgColor).lightness(), 60);
}

TEST(ShippedTemplates, AnOperatorsOwnNoticeTemplateStays)
{
    QTemporaryDir dir;
    const ConsoleSettings settings = ConsoleSettings::load(dir.path());
    const QString path = templatePath(settings, QStringLiteral("通知"));
    QDir().mkpath(modelsFolder(settings));
    const QByteArray own = "[Common]\r\nWidth=800\r\nHeight=600\r\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(own);
    }
    EXPECT_TRUE(WriteShippedTemplates(settings));
    EXPECT_EQ(readAll(path), own);
}

TEST(ShippedTemplates, AFolderThatCannotBeWrittenIsSaid)
{
    QTemporaryDir dir;
    // "models" is a file here, so no template can go into it.
    QFile blocker(dir.path() + QStringLiteral("/models"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(WriteShippedTemplates(ConsoleSettings::load(dir.path()), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace quorvel
