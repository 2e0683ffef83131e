#include "model/consolesettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ConsoleSettings, WithoutSettingsFileTheRepositoryIsTheAgentsFolder)
{
    QTemporaryDir dir;
    const ConsoleSettings settings = ConsoleSettings::load(dir.path());
    EXPECT_EQ(settings.programDir, dir.path() + "/");
    EXPECT_EQ(settings.settingsPath, dir.path() + "/quorvel.ini");
    EXPECT_EQ(settings.RepositoryPath, dir.path() + "/Terminal/Repositories/");
    EXPECT_FALSE(QFile::exists(settings.RepositoryPath)) << "nothing is created at start-up";
}

TEST(ConsoleSettings, RepositoryPathAlwaysEndsInOneSeparator)
{
    struct Case {
        QByteArray ini;
        QString expected; // "{dir}" stands for the program folder
    };
    const Case cases[] = {
        {"[Repositories]\r\npath=/srv/store\r\n", "/srv/store/"},
        {"[Repositories]\r\npath=/srv/store/\r\n", "/srv/store/"},
        {"[repositories]\r\nPATH = \"/srv/store\\\"\r\n", "/srv/store/"},
        {"[Repositories]\r\nshared=/x\r\n", "{dir}/Terminal/Repositories/"},
        {"[Other]\r\npath=/srv/store\r\n", "{dir}/Terminal/Repositories/"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        writeFile(dir.filePath("quorvel.ini"), c.ini);
        QString expected = c.expected;
        expected.replace("{dir}", dir.path());
        EXPECT_EQ(ConsoleSettings::load(dir.path()).RepositoryPath, expected) << c.ini.constData();
    }
}

TEST(ConsoleSettings, ChineseFolderNamesAreReadFromGb18030)
{
    QTemporaryDir dir;
    // "/srv/节目" in GB18030.
    writeFile(dir.filePath("quorvel.ini"), "[Repositories]\r\npath=/srv/\xbd\xda\xc4\xbf\r\n");
    EXPECT_EQ(ConsoleSettings::load(dir.path()).RepositoryPath, QStringLiteral("/srv/节目/"));
}

// An installed console's folder is not its users' to write: its settings,
// templates and repository go to the user's data folder, in the layout of a
// console folder, and the program's folder is only read.
TEST(ConsoleSettings, WithoutAWritableFolderTheFilesAreTheUsersOwn)
{
    QTemporaryDir program;
    QTemporaryDir data;
    writeFile(program.filePath("quorvel.ini"), "[Repositories]\r\npath=/srv/program\r\n");

    const ConsoleSettings installed = ConsoleSettings::loadWithData(program.path(), data.path());
    EXPECT_EQ(installed.programDir, program.path() + "/");
    EXPECT_EQ(installed.settingsPath, data.path() + "/quorvel.ini");
    EXPECT_EQ(installed.RepositoryPath, data.path() + "/Terminal/Repositories/");
    EXPECT_EQ(installed.modelsFolder(), data.path() + "/models/");
    EXPECT_FALSE(installed.keepsFilesBesideProgram());
    createDataFolders(installed);
    EXPECT_TRUE(QFileInfo(data.filePath("models")).isDir());
    EXPECT_TRUE(QFileInfo(data.filePath("Terminal/Repositories")).isDir());

    // The user's own settings file is the one read.
    writeFile(data.filePath("quorvel.ini"), "[Repositories]\r\npath=/srv/mine\r\n");
    EXPECT_EQ(ConsoleSettings::loadWithData(program.path(), data.path()).RepositoryPath, "/srv/mine/");

    // A folder that can be written works as it always has; one that cannot
    // (here: is not there at all, which no user can write) sends the files
    // to the user's folder.
    const ConsoleSettings copied = ConsoleSettings::load(program.path(), data.path());
    EXPECT_TRUE(copied.keepsFilesBesideProgram());
    EXPECT_EQ(copied.RepositoryPath, "/srv/program/");
    EXPECT_EQ(copied.modelsFolder(), program.path() + "/models/");
    const ConsoleSettings unwritable = ConsoleSettings::load(program.filePath("gone"), data.path());
    EXPECT_EQ(unwritable.settingsPath, data.path() + "/quorvel.ini");

    EXPECT_TRUE(ConsoleSettings::userDataFolder().endsWith("/quorvel/"));
}

} // namespace
} // namespace quorvel
