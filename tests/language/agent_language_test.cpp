// The terminal's own screens in English: the agent's start-up picture and
// its backdrop while nothing plays, with [Player] Language=en in tarrow.ini
// as the agent reads it at start.

#include "agent/agentsettings.h"
#include "agent/app/tsgagentform.h"
#include "agent/app/tsplashform.h"
#include "core/profilefile.h"
#include "core/uilanguage.h"
#include "platform/windows/fakewindowsystem.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel
{
namespace
{

// True when the text holds any character from the CJK Symbols and Punctuation, CJK Unified
// Ideographs or Halfwidth and Fullwidth Forms blocks, so full-width punctuation such as a
// full-width colon counts as Chinese too.
bool hasCjk(const QString& text)
{
    // Static, so the pattern is compiled once for the process rather than on each call.
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(cjk);
}

// The words on `window` as shown: every visible label's text, each checked
// to lie whole within the window.
QStringList wordsOn(QWidget& window, QStringList* problems)
{
    QStringList words;
    // findChildren searches the whole tree below the window, so labels inside nested layouts or
    // frames are found as well.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Hidden or empty labels are neither collected nor measured, so a caption that the current
        // state hides cannot fail the test.
        if (!label->isVisibleTo(&window) || label->text().isEmpty())
            continue;
        words << label->text();
        // The label's origin is mapped into window coordinates, so a label deep in the tree is
        // compared against the window's own rectangle.
        const QRect shown(label->mapTo(&window, QPoint(0, 0)), label->size());
        if (!window.rect().contains(shown))
            *problems << label->objectName() + QStringLiteral(" lies outside the window");
        // Only a single line is measured; for example, a text that needs 300 pixels in a label 280
        // pixels wide is reported as cut.
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->width())
            *problems << label->objectName() + QStringLiteral(" is cut");
    }
    return words;
}

TEST(AgentLanguage, WithLanguageEnTheSplashAndTheBackdropSpeakEnglish)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The ini is written and saved before the language is installed, because installForProgram is
    // given the value read back from that file rather than a literal.
    ProfileFile ini(AgentSettings::fileFor(folder.path()));
    ini.writeString(u"Player", u"Language", QStringLiteral("en"));
    ASSERT_TRUE(ini.save());
    // What the agent does at start, with the catalogs of the build.
    ASSERT_EQ(uilanguage::installForProgram(
                  QCoreApplication::applicationDirPath(),
                  ProfileFile(AgentSettings::fileFor(folder.path())).readString(u"Player", u"Language"),
                  uilanguage::Chinese, uilanguage::Chinese),
              QStringLiteral("en"));

    QStringList problems;
    TSplashForm splash;
    // The size is set before show, so the first layout pass already runs at 1920 by 1080.
    splash.resize(1920, 1080);
    splash.show();
    // Lets the show and layout events run, so the label geometry read by wordsOn is final.
    QApplication::processEvents();
    const QStringList splashWords = wordsOn(splash, &problems);
    EXPECT_TRUE(splashWords.contains(QStringLiteral("Digital signage terminal")))
        << splashWords.join(u'|').toStdString();
    EXPECT_TRUE(splashWords.contains(QStringLiteral("Starting...")))
        << splashWords.join(u'|').toStdString();

    AgentSettings settings;
    settings.RepositoryPath = folder.filePath(QStringLiteral("Repositories/"));
    QDir().mkpath(settings.RepositoryPath);
    settings.bindAddress = QStringLiteral("127.0.0.1");
    settings.port = 0;
    FakeWindowSystem desktop;
    TsgAgentForm backdrop(settings, folder.path(), std::nullopt, desktop);
    backdrop.resize(1280, 1024);
    backdrop.show();
    QApplication::processEvents();
    const QStringList backdropWords = wordsOn(backdrop, &problems);
    EXPECT_TRUE(backdropWords.contains(QStringLiteral("Digital signage terminal")))
        << backdropWords.join(u'|').toStdString();
    EXPECT_TRUE(backdropWords.contains(QStringLiteral("Waiting for something to play")))
        << backdropWords.join(u'|').toStdString();
    // The words keep their place on another screen size.
    const QLabel* caption = backdrop.findChild<QLabel*>(QStringLiteral("WaitingCaption"));
    ASSERT_NE(caption, nullptr);
    // At 1280 wide the caption sits at 116; after the resize to 2560 wide it is expected at 232,
    // twice as far, although the height grows only from 1024 to 1440.
    EXPECT_EQ(caption->x(), 116);
    backdrop.resize(2560, 1440);
    QApplication::processEvents();
    EXPECT_EQ(caption->x(), 232);
    EXPECT_EQ(caption->font().pixelSize(), 48);

    // Every CJK finding from both screens joins the layout problems, so a single failure message
    // lists them all.
    for (const QString& words : splashWords + backdropWords)
        if (hasCjk(words))
            problems << QStringLiteral("Chinese on the terminal's screen: ") + words;
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

} // namespace
} // namespace quorvel

int main(int argc, char* argv[])
{
    // Set before QApplication is constructed, because the platform plugin is chosen then;
    // offscreen lets the test run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
