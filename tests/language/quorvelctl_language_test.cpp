#include <QProcess>
#include <gtest/gtest.h>

namespace
{

struct CtlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CtlRun quorvelctl(const QStringList& arguments, const QString& lang)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LANG"), lang);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVELCTL_PATH), arguments);
    CtlRun run;
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(QuorvelctlLanguage, HelpFollowsTheLocaleOrLang)
{
    const QString chinese = QStringLiteral("消息的语言");
    const QString english = QStringLiteral("The language of the messages");
    struct Case {
        QStringList arguments;
        const char* lang;
        bool inChinese;
    };
    const Case cases[] = {
        {{"--help"}, "zh_CN.UTF-8", true},
        {{"--help"}, "zh_TW.UTF-8", true},
        {{"--help"}, "C.UTF-8", false},
        {{"--help"}, "en_US.UTF-8", false},
        {{"--help"}, "POSIX", false},
        {{"--lang", "zh_CN", "--help"}, "C.UTF-8", true},
        {{"--lang=en", "--help"}, "zh_CN.UTF-8", false},
    };
    for (const Case& c : cases) {
        const CtlRun run = quorvelctl(c.arguments, QString::fromLatin1(c.lang));
        SCOPED_TRACE(c.arguments.join(u' ').toStdString() + " LANG=" + c.lang);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.contains(chinese), c.inChinese) << run.out.toStdString();
        EXPECT_EQ(run.out.contains(english), !c.inChinese) << run.out.toStdString();
        // Qt's own part of the help (its headings) speaks the same language.
        EXPECT_EQ(run.out.contains(QStringLiteral("Options:")), !c.inChinese);
    }
}

TEST(QuorvelctlLanguage, AnUnknownLanguageIsRefused)
{
    const CtlRun run =
        quorvelctl({"--lang", "tlh", "hello", "127.0.0.1"}, QStringLiteral("C.UTF-8"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("tlh"))) << run.err.toStdString();
}

} // namespace
