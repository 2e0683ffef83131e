/*
 * Runs quorvelctl as a child process under chosen locale settings and checks that its help text
 * and error messages come out in Chinese or English to match. Every test goes through
 * quorvelctl(), which returns a CtlRun holding the exit code and both output streams. hasCjk finds
 * leftover Chinese characters in English output. closedPort supplies a loopback port with no
 * listener, so a connection attempt fails quickly.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace
{

struct CtlRun {
    // Stays -1 when the child does not finish in time, so a hang fails the exit-code assertions
    // rather than passing.
    int exitCode = -1;
    QString out;
    QString err;
};

CtlRun quorvelctl(const QStringList& arguments, const QString& lang)
{
    // Starts from the caller's environment so that paths and other variables still reach the
    // child; only the language variables are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES outrank LANG. If either were inherited from the shell, it would
    // decide the language instead of the LANG being tested.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LANG"), lang);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVELCTL_PATH), arguments);
    CtlRun run;
    // On a 30-second timeout the run is returned untouched: exitCode -1, out and err empty.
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
    // The last two cases show that --lang overrides LANG in both directions. C and POSIX give
    // English here, unlike the console's rule.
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
    // "tlh" has no catalog. quorvelctl must exit with 1 and name the rejected value on stderr
    // before trying to connect.
    const CtlRun run =
        quorvelctl({"--lang", "tlh", "hello", "127.0.0.1"}, QStringLiteral("C.UTF-8"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("tlh"))) << run.err.toStdString();
}

bool hasCjk(const QString& text)
{
    // Matches CJK punctuation, unified ideographs and fullwidth forms. The expression is static,
    // so it is compiled once for all calls.
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(cjk);
}

// A loopback port nobody listens on: taken and given back.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. A return value of 0 means listening failed, and the
    // caller asserts against that value.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST(QuorvelctlLanguage, HelpIsTranslatedWhole)
{
    const CtlRun chinese = quorvelctl({"--help"}, QStringLiteral("zh_CN.UTF-8"));
    ASSERT_EQ(chinese.exitCode, 0);
    for (const char* text : {"向一台 Quorvel 终端发送一条命令", "退出状态", "终端程序的 TCP 端口",
                             "上面列出的命令之一"})
        EXPECT_TRUE(chinese.out.contains(QString::fromUtf8(text))) << text;
    for (const char* lang : {"C.UTF-8", "en_US.UTF-8"}) {
        const CtlRun english = quorvelctl({"--help"}, QString::fromLatin1(lang));
        ASSERT_EQ(english.exitCode, 0) << lang;
        for (const char* text : {"Sends one command to a Quorvel terminal", "Exit status",
                                 "The agent's TCP port", "One of the commands above."})
            EXPECT_TRUE(english.out.contains(QString::fromUtf8(text))) << lang << ": " << text;
        // The only Chinese left is the notice template's name and the
        // example template, which are data, not words of the help.
        QString rest = english.out;
        rest.remove(QStringLiteral("通知")).remove(QStringLiteral("大厅"));
        EXPECT_FALSE(hasCjk(rest)) << lang << ": " << english.out.toStdString();
    }
}

TEST(QuorvelctlLanguage, ErrorsFollowTheLocale)
{
    const quint16 port = closedPort();
    ASSERT_NE(port, 0);
    // A two-second timeout keeps the failed connection attempt short for each locale case.
    const QStringList unreachable{"--port", QString::number(port), "--timeout",
                                  "2",      "127.0.0.1",           "hello"};
    const QStringList unknown{"127.0.0.1", "frobnicate"};
    struct Case {
        const char* lang;
        const char* unknownText;
        const char* unreachableText;
        bool inChinese;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "未知命令：frobnicate（见 --help）", "127.0.0.1 没有应答", true},
        {"C.UTF-8", "unknown command: frobnicate (see --help)", "127.0.0.1 did not answer", false},
        {"en_US.UTF-8", "unknown command: frobnicate (see --help)", "127.0.0.1 did not answer",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const QString lang = QString::fromLatin1(c.lang);
        const CtlRun bad = quorvelctl(unknown, lang);
        EXPECT_EQ(bad.exitCode, 1);
        EXPECT_TRUE(bad.err.contains(QString::fromUtf8(c.unknownText))) << bad.err.toStdString();

        const CtlRun away = quorvelctl(unreachable, lang);
        // Exit code 2 marks an unreachable terminal, while 1 marks an unknown command. The test
        // relies on both codes being distinct.
        EXPECT_EQ(away.exitCode, 2);
        EXPECT_TRUE(away.err.contains(QString::fromUtf8(c.unreachableText)))
            << away.err.toStdString();
        // The reason the client library gives is in the same language.
        if (!c.inChinese) {
            // The CJK check runs only in the English cases, because Chinese output is expected to
            // contain such characters.
            EXPECT_FALSE(hasCjk(away.err)) << away.err.toStdString();
        }
    }
}

} // namespace
