/*
 * Tests for the installed help guide and the Help Contents action. InstalledGuide runs the
 * project's install step for the help component into a temporary folder once per suite, and each
 * test stops first if that failed. brokenReferences scans every HTML page for href and src targets
 * that do not resolve inside the guide, and GuideLinks checks it on a guide made up in a temporary
 * folder. pressHelp catches file URLs and operator prompts while TMainForm's HelpContents1 action
 * runs. This shows whether a help file beside the console, the zh_CN first page, or a message
 * naming the missing path results.
 */
#include "console/common/prompts.h"
#include "console/shell/tmainform.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;

namespace {

// Every href and src of the pages below `helpDir` that leads nowhere: a
// missing file, a path that leaves the guide, or an anchor the page lacks.
// Addresses on the web are left alone: the guide must read without them.
QStringList brokenReferences(const QString& helpDir)
{
    // The trailing slash keeps a sibling folder such as "/tmp/helpx" from passing as inside
    // "/tmp/help".
    const QString root = QDir(helpDir).canonicalPath() + QLatin1Char('/');
    // Only double-quoted attributes are captured. The static regex is compiled once for every
    // call.
    static const QRegularExpression reference(
        QStringLiteral(R"re(\b(?:href|src)\s*=\s*"([^"]*)")re"));
    QStringList broken;
    QDirIterator pages(helpDir, {QStringLiteral("*.html")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        const QString page = pages.next();
        QFile file(page);
        if (!file.open(QIODevice::ReadOnly)) {
            broken << page + QStringLiteral(": unreadable");
            continue;
        }
        const QString html = QString::fromUtf8(file.readAll());
        auto matches = reference.globalMatch(html);
        while (matches.hasNext()) {
            const QString target = matches.next().captured(1);
            if (target.startsWith(QLatin1String("https://")) ||
                target.startsWith(QLatin1String("http://")) ||
                target.startsWith(QLatin1String("mailto:")))
                continue;
            // The target is split at its first '#'. An empty path, as in "#top", means the anchor
            // is looked up in the same page.
            const qsizetype hash = target.indexOf(QLatin1Char('#'));
            const QString path = hash < 0 ? target : target.left(hash);
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            // A relative path is percent-decoded and resolved against the folder of its page, so
            // "a%20b.html" names the file "a b.html" next to it.
            const QString resolved =
                path.isEmpty()
                    ? page
                    : QFileInfo(QFileInfo(page).dir(), QUrl::fromPercentEncoding(path.toUtf8()))
                          .absoluteFilePath();
            // canonicalFilePath is empty for a file that does not exist. It also resolves ".." and
            // links, so the root check sees where the target really lies.
            const QString canonical = QFileInfo(resolved).canonicalFilePath();
            const QString where = QFileInfo(page).fileName() + QStringLiteral(" -> ") + target;
            // This runs before the existence check, so "/etc/passwd" is reported as absolute even
            // though it exists.
            if (path.startsWith(QLatin1Char('/')) || target.contains(QLatin1String("file:"))) {
                broken << where + QStringLiteral(": absolute");
                continue;
            }
            if (canonical.isEmpty()) {
                broken << where + QStringLiteral(": missing");
                continue;
            }
            if (!canonical.startsWith(root)) {
                broken << where + QStringLiteral(": outside the guide");
                continue;
            }
            if (anchor.isEmpty())
                continue;
            // The anchor check is a plain text search for id="anchor" in the target file, so an
            // anchor given only by a name attribute is reported missing.
            QFile targetFile(canonical);
            if (!targetFile.open(QIODevice::ReadOnly) ||
                !QString::fromUtf8(targetFile.readAll())
                     .contains(QStringLiteral("id=\"%1\"").arg(anchor)))
                broken << where + QStringLiteral(": no such anchor");
        }
    }
    return broken;
}

QStringList pagesOf(const QString& folder)
{
    // Names are sorted, so two folders compare equal only when they hold the same page names.
    return QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The parent folders are made first. A failure here shows up as the open below failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A console folder with the guide laid out by the project's own install
// rule, made once for every test.
class InstalledGuide : public ::testing::Test {
protected:
    // The install takes the help component from the build folder and puts it under the temporary
    // prefix. The build supplies QUORVEL_CMAKE_COMMAND and QUORVEL_BUILD_DIR.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<QTemporaryDir>();
        QProcess install;
        install.start(QStringLiteral(QUORVEL_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QUORVEL_BUILD_DIR),
                       QStringLiteral("--prefix"), folder->path(), QStringLiteral("--component"),
                       QStringLiteral("help")});
        // waitForFinished waits at most 60 seconds. A crash or a non-zero exit leaves installed
        // false.
        install.waitForFinished(60000);
        installOutput = QString::fromLocal8Bit(install.readAll());
        installed = install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }
    // Resetting the pointer removes the temporary folder and the installed guide inside it.
    static void TearDownTestSuite() { folder.reset(); }

    // ASSERT_TRUE in SetUp skips the test body and prints the install output to explain the
    // failure.
    void SetUp() override { ASSERT_TRUE(installed) << installOutput.toStdString(); }

    static QString helpDir() { return folder->path() + QStringLiteral("/help"); }

    // These static members are shared by every test in the suite, which all read the same install.
    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline QString installOutput;
    static inline bool installed = false;
};

TEST_F(InstalledGuide, HoldsTheChineseGuideAndItsTranslationPageForPage)
{
    const QStringList chinese = pagesOf(helpDir() + QStringLiteral("/zh_CN"));
    EXPECT_TRUE(chinese.contains(QStringLiteral("index.html")));
    EXPECT_GT(chinese.size(), 1);
    // Comparing the sorted name lists requires a same-named English page for every Chinese page,
    // and the reverse.
    EXPECT_EQ(pagesOf(helpDir() + QStringLiteral("/en")), chinese)
        << "every page of the guide has its English translation";
    EXPECT_TRUE(QFileInfo::exists(helpDir() + QStringLiteral("/guide.css")));
    EXPECT_FALSE(QDir(helpDir() + QStringLiteral("/images"))
                     .entryList({QStringLiteral("*.png")}, QDir::Files)
                     .isEmpty());
}

TEST_F(InstalledGuide, EveryLinkAndPictureResolves)
{
    EXPECT_EQ(brokenReferences(helpDir()), QStringList());
}

TEST(GuideLinks, BrokenReferencesAreFound)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    ASSERT_TRUE(writeFile(root + "/outside.html", "<p id=\"x\">"));
    ASSERT_TRUE(writeFile(root + "/help/a/images.png", "png"));
    ASSERT_TRUE(writeFile(root + "/help/a/b.html", "<h2 id=\"here\">b</h2>"));
    // "#top" resolves because index.html itself carries id="top". "images.png" exists next to the
    // page, and the web address is skipped.
    ASSERT_TRUE(writeFile(root + "/help/a/index.html",
                          "<a href=\"b.html#here\">ok</a> <img src=\"images.png\">"
                          "<a href=\"https://example.org/\">web</a> <a href=\"#top\" id=\"top\">"
                          "<a href=\"c.html\">1</a> <img src=\"../pic.png\">"
                          "<a href=\"b.html#gone\">2</a> <a href=\"../../outside.html\">3</a>"
                          "<a href=\"/etc/passwd\">4</a>"));
    // The broken references are listed in the order they appear in the one page that has them.
    // "../../outside.html" exists but lies above the guide folder.
    EXPECT_EQ(brokenReferences(root + "/help"),
              (QStringList{"index.html -> c.html: missing", "index.html -> ../pic.png: missing",
                           "index.html -> b.html#gone: no such anchor",
                           "index.html -> ../../outside.html: outside the guide",
                           "index.html -> /etc/passwd: absolute"}));
}

// Stands in for the desktop's browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the method name "open", so it must stay a slot.
    void open(const QUrl& url) { urls << url; }
};

// What "帮助内容" asked the desktop to open, and what it told the operator.
struct HelpOutcome {
    QList<QUrl> urls;
    QStringList messages;
};

// The URL handler and the prompt responder are both removed before returning. The recorder, a
// local object, is thus no longer registered once it is destroyed, and later tests get the usual
// behaviour back.
HelpOutcome pressHelp(const QString& programDir)
{
    HelpOutcome outcome;
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    prompts::setResponder([&outcome](const prompts::Request& request) {
        outcome.messages << request.text;
        // A default Response answers every prompt, so no message box waits for input.
        return prompts::Response{};
    });
    TMainForm form(programDir);
    form.findChild<QAction*>(QStringLiteral("HelpContents1"))->trigger();
    prompts::setResponder({});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    outcome.urls = recorder.urls;
    return outcome;
}

TEST_F(InstalledGuide, HelpContentsOpensTheGuidesFirstPage)
{
    // The install prefix serves as the console's program folder, so the guide is found under
    // help/zh_CN.
    const HelpOutcome outcome = pressHelp(folder->path());
    EXPECT_TRUE(outcome.messages.isEmpty());
    ASSERT_EQ(outcome.urls.size(), 1);
    EXPECT_EQ(outcome.urls[0],
              QUrl::fromLocalFile(helpDir() + QStringLiteral("/zh_CN/index.html")));
    EXPECT_TRUE(QFileInfo::exists(outcome.urls[0].toLocalFile()));
}

TEST(HelpContents, AHelpFileBesideTheConsoleComesFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.path() + "/help/zh_CN/index.html", "<p>guide</p>"));
    // A .chm file beside the console is opened even though the guide's first page also exists.
    ASSERT_TRUE(writeFile(folder.path() + "/Quorvel.chm", "chm"));
    const HelpOutcome outcome = pressHelp(folder.path());
    EXPECT_EQ(outcome.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path() + "/Quorvel.chm")});
}

TEST(HelpContents, AMissingGuideIsNamedToTheOperator)
{
    QTemporaryDir folder;
    // With nothing installed, no URL is opened and exactly one message names the expected path of
    // the guide's first page.
    const HelpOutcome outcome = pressHelp(folder.path());
    EXPECT_TRUE(outcome.urls.isEmpty());
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_TRUE(outcome.messages[0].contains(folder.path() + "/help/zh_CN/index.html"))
        << outcome.messages[0].toStdString();
}

} // namespace

#include "help_test.moc"
