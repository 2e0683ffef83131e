// PreviewWindow and the text and clock preview forms: which form a mode
// opens, the common look and placement, closing, and the clock's message.

#include "console/common/prompts.h"
#include "console/preview/previewwindow.h"
#include "console/preview/tplaytimeform.h"
#include "console/preview/tplaytxtform.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace quorvel;

// Builds a record for one mode and its sources with a fixed rectangle. The expected form size
// comes from it: 340 − 40 by 130 − 30 gives 300×100.
WINDOW_REC window(PlayMode mode, const QStringList& sources)
{
    WINDOW_REC rec;
    rec.Mode = mode;
    rec.Rect = {40, 30, 340, 130};
    rec.Sources = sources;
    return rec;
}

// Counts the top-level windows that are shown, so a test can compare the count before and after a
// call to see whether anything opened.
int topLevelCount()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->isWindow() && !w->isHidden();
    return n;
}

class PreviewWindowTest : public testing::Test {
protected:
    // Clears any prompt responder a test installed and closes every top-level window. It then
    // flushes deferred deletes, so forms that delete themselves on close are gone before the next
    // test starts.
    void TearDown() override
    {
        prompts::setResponder({});
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Folder passed to PreviewWindow as its path argument for every preview.
    QTemporaryDir m_dir;
};

TEST_F(PreviewWindowTest, NoRecordOrAModeWithoutAFormOpensNothing)
{
    const int before = topLevelCount();
    // A null record yields no form.
    EXPECT_EQ(PreviewWindow(nullptr, m_dir.path()), nullptr);
    WINDOW_REC bad = window(pmText, {"[T]x"});
    // Forces a mode value that has no preview form; the call must return null and open no window.
    bad.Mode = static_cast<PlayMode>(8);
    EXPECT_EQ(PreviewWindow(&bad, m_dir.path()), nullptr);
    EXPECT_EQ(topLevelCount(), before);
}

TEST_F(PreviewWindowTest, TextFormPlacedAtTheRectangleWithMarginsAndClosedForGood)
{
    WINDOW_REC rec = window(pmText, {"[T]你好"});
    rec.Effect = 2;
    rec.HorizMargin = 10;
    rec.VertMargin = 20;
    QPointer<QWidget> form = PreviewWindow(&rec, m_dir.path());
    auto* text = qobject_cast<TPlaytxtForm*>(form.data());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->windowTitle(), "PlaytxtForm");
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(text->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(text->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(text->size(), QSize(300, 100)) << "the client area is the window";
    EXPECT_EQ(text->minimumSize(), text->maximumSize()) << "a fixed border";
    // The margins come off both sides of the 300×100 client area: 300 − 2×10 = 280 wide and 100 −
    // 2×20 = 60 high, placed at the margin offsets.
    EXPECT_EQ(text->textPlayer()->Image1->geometry(), QRect(10, 20, 280, 60));
    EXPECT_EQ(text->textPlayer()->lineText(), "★你好") << "started with the first page";

    // The form kept copies: a later change of the record reaches nothing.
    rec.Sources = QStringList{"[T]改了"};
    EXPECT_EQ(text->textPlayer()->walk().sources(), QStringList({"[T]你好"}));

    // Several previews at once.
    QPointer<QWidget> second = PreviewWindow(&rec, m_dir.path());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, form);

    form->close();
    // close() only queues the deletion; sending the deferred-delete events runs it now, so the
    // QPointer can be checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "closing destroys the form";
    EXPECT_FALSE(second.isNull());
}

TEST_F(PreviewWindowTest, ClockFormStartsTheClockAndShowsWhatItCannotRead)
{
    WINDOW_REC digital = window(pmClock, {"hh:mm:ss", ""});
    digital.Effect = 1;
    auto* clock = qobject_cast<TPlayTimeForm*>(PreviewWindow(&digital, m_dir.path()));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->windowTitle(), "PlayTimeForm");
    // An active Timer2 shows the digital clock started.
    EXPECT_TRUE(clock->clockPlayer()->Timer2->isActive());

    QList<prompts::Request> shown;
    // Records each prompt instead of showing it and answers with an empty response, so the error
    // can be inspected without blocking.
    prompts::setResponder([&shown](const prompts::Request& request) {
        shown << request;
        return prompts::Response{};
    });
    WINDOW_REC board = window(pmClock, {"还有%D天[2008-8-8]", ""});
    board.Effect = 2;
    // Held in a QPointer, so the checks below notice if the error had destroyed the form.
    QPointer<TPlayTimeForm> failing =
        qobject_cast<TPlayTimeForm*>(PreviewWindow(&board, m_dir.path()));
    ASSERT_FALSE(failing.isNull());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, prompts::Kind::Error);
    EXPECT_EQ(shown[0].title, "PlayTimeForm");
    EXPECT_TRUE(shown[0].text.contains("2008-8-8")) << shown[0].text.toStdString();
    EXPECT_TRUE(failing->isVisible()) << "the form stays open";
    EXPECT_FALSE(failing->clockPlayer()->Timer2->isActive()) << "no clock runs";
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Chooses the offscreen platform unless the caller set one. This must happen before
    // QApplication is constructed, because the platform is picked then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
