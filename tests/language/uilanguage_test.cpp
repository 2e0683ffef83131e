#include "core/uilanguage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel
{
namespace
{

QProcessEnvironment
environmentWith(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : values)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return environment;
}

TEST(UiLanguage, SettingThenLocaleThenTheProgramsOwnLanguage)
{
    const QStringList console{QStringLiteral("en"), QStringLiteral("zh_CN")};
    struct Case {
        const char* setting;
        QProcessEnvironment environment;
        const char* fallback;
        const char* expected;
    };
    const Case cases[] = {
        // The console: the key wins, the locale decides without it, and
        // anything but English (C and POSIX too) stays Chinese.
        {"en", environmentWith({{"LANG", "zh_CN.UTF-8"}}), "zh_CN", "en"},
        {"zh_CN", environmentWith({{"LANG", "en_US.UTF-8"}}), "zh_CN", "zh_CN"},
        {"", environmentWith({{"LANG", "en_US.UTF-8"}}), "zh_CN", "en"},
        {"", environmentWith({{"LANG", "en_GB"}}), "zh_CN", "en"},
        {"", environmentWith({{"LANG", "C.UTF-8"}}), "zh_CN", "zh_CN"},
        {"", environmentWith({{"LANG", "POSIX"}}), "zh_CN", "zh_CN"},
        {"", environmentWith({{"LANG", "de_DE.UTF-8"}}), "zh_CN", "zh_CN"},
        {"", environmentWith({}), "zh_CN", "zh_CN"},
        // A value that names no language the programs have counts as none.
        {"klingon", environmentWith({{"LANG", "en_US.UTF-8"}}), "zh_CN", "en"},
        // The C library's order: LC_ALL, then LC_MESSAGES, then LANG; an
        // empty one counts as not set.
        {"", environmentWith({{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}), "zh_CN", "en"},
        {"", environmentWith({{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}), "en",
         "zh_CN"},
        {"", environmentWith({{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}), "zh_CN", "en"},
        // quorvelctl: zh_* gives Chinese, anything else English.
        {"", environmentWith({{"LANG", "zh_TW.UTF-8"}}), "en", "zh_CN"},
        {"", environmentWith({{"LANG", "zh_CN.GB18030"}}), "en", "zh_CN"},
        {"", environmentWith({{"LANG", "C"}}), "en", "en"},
        {"zh-cn", environmentWith({{"LANG", "C"}}), "en", "zh_CN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uilanguage::choose(QString::fromLatin1(c.setting), c.environment, console,
                                     QString::fromLatin1(c.fallback)),
                  QString::fromLatin1(c.expected))
            << c.setting << " / " << c.environment.toStringList().join(u' ').toStdString();
}

TEST(UiLanguage, TheLanguagesAreTheCatalogsBesideTheProgramAndItsOwn)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // A folder of viewers below the one with the catalogs finds them too.
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("translations")));
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Xlators")));
    for (const char* name : {"quorvel_en.qm", "quorvel_de.qm", "qtbase_fr.qm", "notes.txt"}) {
        QFile file(program.filePath(QStringLiteral("translations/") + QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString folder = uilanguage::catalogFolder(program.path());
    EXPECT_EQ(folder, program.filePath(QStringLiteral("translations")));
    EXPECT_EQ(uilanguage::catalogFolder(program.filePath(QStringLiteral("Xlators"))), folder);
    EXPECT_EQ(uilanguage::available(folder, QStringLiteral("zh_CN")),
              (QStringList{"de", "en", "zh_CN"}));
}

} // namespace
} // namespace quorvel
