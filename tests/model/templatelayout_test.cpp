/*
 * Checks how template profiles are read into a TemplateLayout with per-window WINDOW_REC settings
 * and written back. The tests build profile text with fromText, or a layout with nestedLayout, and
 * pass it through ReadTemplateContent, ReadTemplateLayout, WriteTemplateContent or
 * WriteTemplateLayout. A panel's Rectangle gives left, top, width and height relative to its
 * parent, while panelScreenRect gives left, top, right and bottom on the screen. Broken numbering,
 * bad values and absurd sizes must be refused with a message, or bounded, without touching the
 * profile being written.
 */
#include "model/templatelayout.h"
#include "core/profilefile.h"
#include "core/textcodec.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Encodes the text as GB18030 bytes before parsing, so the Chinese face and group names go through
// the same byte decoding as a saved profile.
ProfileFile fromText(const QString& text) { return ProfileFile::fromBytes(toGb18030(text)); }

// Windows Number is 2, but only Window1 has a section. Align=3 reads as Left and Align=5 as
// Client. The key RandomEeffect=0 is the one that makes the first window's RandomEffect false.
const QString TwoWindows = QStringLiteral(
    "[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=2\r\nPanels Number=2\r\n"
    "[Panel1]\r\nRectangle=0,0,185,539\r\nParent=ModelForm\r\nAlign=3\r\nShowId=1\r\n"
    "Has Splitter=1\r\nSplitter Align=3\r\n"
    "[Window1]\r\nMode=0\r\nEffect=0\r\nRandomEeffect=0\r\nSpeed=50\r\nRectangle=0,0,185,539\r\n"
    "HorizMargin=0\r\nVertMargin=0\r\nFont=\"楷体_GB2312\"/[]/14/255\r\nLoop=1\r\nBgColor=0\r\n"
    "Source_0=[F]D:\\notices\\today.txt\r\n"
    "[Panel2]\r\nRectangle=187,0,603,539\r\nParent=ModelForm\r\nAlign=5\r\nShowId=2\r\n"
    "Has Splitter=0\r\n");

// One window on top, one at the bottom, two side by side in a container
// between them.
TemplateLayout nestedLayout()
{
    // Panel 3 shows no window (showId 0) and is the parent of panels 4 and 5. Panels 1 to 3 have
    // parent 0, which is the screen.
    TemplateLayout layout;
    layout.width = 1024;
    layout.height = 768;
    layout.windowsNumber = 4;
    layout.panels = {
        {1, 0, 0, 1018, 100, 0, PanelAlign::Top, 1, false, PanelAlign::None},
        {2, 0, 640, 1018, 100, 0, PanelAlign::Bottom, 2, true, PanelAlign::Top},
        {3, 0, 102, 1018, 536, 0, PanelAlign::Client, 0, true, PanelAlign::Bottom},
        {4, 0, 0, 400, 536, 3, PanelAlign::Left, 3, true, PanelAlign::Left},
        {5, 402, 0, 616, 536, 3, PanelAlign::Client, 4, false, PanelAlign::None},
    };
    return layout;
}

} // namespace

TEST(TemplateLayout, ReadsATemplateAsTheDesignerWritesIt)
{
    QString error;
    const auto content = ReadTemplateContent(fromText(TwoWindows), &error);
    ASSERT_TRUE(content) << error.toStdString();
    const TemplateLayout& layout = content->layout;
    EXPECT_EQ(layout.width, 800);
    EXPECT_EQ(layout.windowsNumber, 2);
    ASSERT_EQ(layout.panels.size(), 2u);
    EXPECT_EQ(layout.panels[0],
              (PanelLayout{1, 0, 0, 185, 539, 0, PanelAlign::Left, 1, true, PanelAlign::Left}));
    EXPECT_EQ(layout.panels[1],
              (PanelLayout{2, 187, 0, 603, 539, 0, PanelAlign::Client, 2, false, PanelAlign::None}));

    ASSERT_EQ(content->windows.size(), 2u);
    const WINDOW_REC& first = *content->windows.at(1);
    EXPECT_FALSE(first.RandomEffect);
    EXPECT_EQ(first.Sources, QStringList{QStringLiteral("[F]D:\\notices\\today.txt")});
    // Window 2 never had its settings set: a default text window.
    const WINDOW_REC& second = *content->windows.at(2);
    EXPECT_EQ(second.Mode, pmText);
    EXPECT_TRUE(second.RandomEffect);
    EXPECT_TRUE(second.Loop);
    EXPECT_TRUE(second.Sources.isEmpty());
}

TEST(TemplateLayout, SavesAndReopensNestedPanelsWithScreenRectangles)
{
    QTemporaryDir dir;
    TemplateContent content;
    content.layout = nestedLayout();
    // The windows map is keyed by window number, so window 4, shown by panel 5, has no entry.
    for (int w = 1; w <= 3; ++w) { // window 4 never got settings
        content.windows[w] = NewWindowRec();
        content.windows[w]->Mode = pmVideo;
        content.windows[w]->Sources = {QStringLiteral("[F]clip%1.avi").arg(w)};
    }
    ProfileFile ini(dir.filePath("nested.mb"));
    // Stale is absent from the sections read back, which shows that writing replaces whatever the
    // profile held before.
    ini.writeString(u"Stale", u"Key", QStringLiteral("from an older save"));
    QString error;
    ASSERT_TRUE(WriteTemplateContent(ini, content, &error)) << error.toStdString();
    ASSERT_TRUE(ini.save(&error)) << error.toStdString();

    const ProfileFile reopened(dir.filePath("nested.mb"));
    // A window's section follows the section of the panel that shows it. Panel3 and Panel5 have
    // none: Panel3 shows no window, and window 4 was never given settings. Panel5 has no splitter,
    // so no Splitter Align key is written for it.
    EXPECT_EQ(reopened.sections(),
              (QStringList{"Common", "Panel1", "Window1", "Panel2", "Window2", "Panel3", "Panel4",
                           "Window3", "Panel5"}));
    EXPECT_EQ(reopened.readString(u"Panel4", u"Parent"), QStringLiteral("Panel3"));
    EXPECT_FALSE(reopened.valueExists(u"Panel5", u"Splitter Align"));

    const auto read = ReadTemplateContent(reopened, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->layout, content.layout);
    // Window 3 lies in panel 4, at 0,0 with size 400×536 inside panel 3, which sits at 0,102. That
    // gives the screen rectangle 0,102 to 400,638.
    EXPECT_EQ(read->windows.at(3)->Rect, (WindowRect{0, 102, 400, 638}));
    EXPECT_EQ(read->windows.at(3)->Sources, QStringList{"[F]clip3.avi"});
    EXPECT_EQ(read->windows.at(4)->Mode, pmText);
    // Panel 5 is at 402,0 with size 616×536 inside panel 3 at 0,102. That gives 402,102 to
    // 402+616=1018 and 102+536=638.
    EXPECT_EQ(panelScreenRect(read->layout, 5), (WindowRect{402, 102, 1018, 638}));
}

TEST(TemplateLayout, RefusesTemplatesThatBreakTheNumberingRules)
{
    struct Case {
        const char* what;
        const char* text;
    };
    const QString common = "[Common]\r\nWindows Number=%1\r\nPanels Number=%2\r\n";
    const Case cases[] = {
        {"no panels", ""},
        {"parent with a higher number",
         "[Panel1]\r\nParent=Panel2\r\nShowId=1\r\n[Panel2]\r\nShowId=2\r\n"},
        {"parent is itself", "[Panel1]\r\nParent=Panel1\r\nShowId=1\r\n[Panel2]\r\nShowId=2\r\n"},
        {"window shown twice", "[Panel1]\r\nShowId=1\r\n[Panel2]\r\nShowId=1\r\n"},
        {"window beyond the count", "[Panel1]\r\nShowId=1\r\n[Panel2]\r\nShowId=3\r\n"},
        {"empty leaf", "[Panel1]\r\nShowId=1\r\n[Panel2]\r\nShowId=0\r\n"},
        {"container shows a window", "[Panel1]\r\nShowId=1\r\n[Panel2]\r\nParent=Panel1\r\nShowId=2\r\n"},
        {"missing panel section", "[Panel1]\r\nShowId=1\r\n[Panel3]\r\nShowId=2\r\n"},
        {"bad rectangle", "[Panel1]\r\nShowId=1\r\nRectangle=0,0,x,1\r\n[Panel2]\r\nShowId=2\r\n"},
        {"bad align", "[Panel1]\r\nShowId=1\r\nAlign=6\r\n[Panel2]\r\nShowId=2\r\n"},
        {"negative size", "[Panel1]\r\nShowId=1\r\nRectangle=0,0,-5,10\r\n[Panel2]\r\nShowId=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Panels Number is set to 2 whenever any panel section exists. In the "missing panel
        // section" case this declares Panel2, which is absent.
        const int panels = QString::fromUtf8(c.text).count(QStringLiteral("[Panel"));
        const ProfileFile ini = fromText(common.arg(2).arg(panels == 0 ? 0 : 2) + QString::fromUtf8(c.text));
        QString error;
        EXPECT_FALSE(ReadTemplateLayout(ini, &error));
        // The read may fail with either of two messages: one starting with the first phrase, or,
        // for rectangle faults, one naming the second.
        EXPECT_TRUE(error.startsWith(QStringLiteral("模板文件有误")) || error.contains(QStringLiteral("矩形")))
            << error.toStdString();
    }
    // A count far beyond the sections present is refused without walking it.
    QString error;
    EXPECT_FALSE(ReadTemplateLayout(fromText(common.arg(1).arg(2000000000) + "[Panel1]\r\nShowId=1\r\n"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TemplateLayout, AbsurdSizesAndPositionsAreBoundedAndSumWithoutOverflow)
{
    // Each panel inside the one before, every one far to the right.
    QString text = QStringLiteral("[Common]\r\nWidth=2147483647\r\nHeight=-2147483648\r\n"
                                  "Windows Number=1\r\nPanels Number=4\r\n");
    for (int n = 1; n <= 4; ++n)
        text +=
            QStringLiteral("[Panel%1]\r\nRectangle=2147483647,-2147483648,2147483647,5\r\n"
                           "Parent=%2\r\nShowId=%3\r\n")
                .arg(n)
                .arg(n == 1 ? QStringLiteral("ModelForm") : QStringLiteral("Panel%1").arg(n - 1))
                .arg(n == 4 ? 1 : 0);
    QString error;
    EXPECT_FALSE(ReadTemplateLayout(fromText(text), &error)) << "the height is not a size";
    // Width and height are bounded to ±32767 before the height is refused as a size. The message
    // therefore quotes 32767×-32767 rather than the values in the file.
    EXPECT_TRUE(error.contains(QStringLiteral("32767×-32767"))) << error.toStdString();

    text.replace(QStringLiteral("Height=-2147483648"), QStringLiteral("Height=600"));
    const auto layout = ReadTemplateLayout(fromText(text), &error);
    ASSERT_TRUE(layout) << error.toStdString();
    EXPECT_EQ(layout->width, 32767);
    // Panel 1 keeps its bounded rectangle. With no Align key its alignment reads as None.
    EXPECT_EQ(layout->panels[0], (PanelLayout{1, 32767, -32767, 32767, 5, 0, PanelAlign::None, 0,
                                              false, PanelAlign::None}));
    // Panel 4's screen position adds the offsets of four nested panels, 4×32767 to the right and
    // 4×-32767 upward. The sums stay bounded to 32767 and -32767, and the bottom is the top plus
    // the height of 5, which is -32762.
    EXPECT_EQ(panelScreenRect(*layout, 4), (WindowRect{32767, -32767, 32767, -32762}));
}

TEST(TemplateLayout, MoreWindowsThanATerminalPlaysAreRefused)
{
    const auto withWindows = [](int count) {
        TemplateLayout layout;
        layout.windowsNumber = count;
        for (int n = 1; n <= count; ++n)
            layout.panels.push_back(
                {n, 0, 0, 10, 10, 0, PanelAlign::None, n, false, PanelAlign::None});
        return layout;
    };
    // An empty string means no numbering error: 64 windows pass, and 65 are refused with a message
    // that names the limit.
    EXPECT_EQ(layoutNumberingError(withWindows(64)), QString());
    EXPECT_TRUE(layoutNumberingError(withWindows(65)).contains(QStringLiteral("64")));
}

TEST(TemplateLayout, AnyOtherParentNameIsTheScreen)
{
    // A second template window bore another name when it saved its file.
    const ProfileFile ini = fromText(QStringLiteral(
        "[Common]\r\nWindows Number=1\r\nPanels Number=1\r\n[Panel1]\r\nParent=ModelForm_1\r\nShowId=1\r\n"));
    QString error;
    const auto layout = ReadTemplateLayout(ini, &error);
    ASSERT_TRUE(layout) << error.toStdString();
    // A parent name other than a panel's, here ModelForm_1, is read as parent 0, the screen.
    EXPECT_EQ(layout->panels[0].parent, 0);
}

TEST(TemplateLayout, WriterRefusesABrokenLayoutAndKeepsTheProfile)
{
    TemplateLayout layout = nestedLayout();
    // Panel 5 now shows window 3, the same window as panel 4. The writer must refuse this before
    // writing anything, so the Width that was already there survives.
    layout.panels[4].showId = 3;
    ProfileFile ini;
    ini.writeString(u"Common", u"Width", QStringLiteral("640"));
    QString error;
    EXPECT_FALSE(WriteTemplateLayout(ini, layout, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ini.readInteger(u"Common", u"Width", 0), 640);
}

TEST(TemplateLayout, SyncGroupIsWrittenOnlyWhenSetAndReadBack)
{
    // A template without a group keeps the keys it always had.
    ProfileFile plain;
    QString error;
    ASSERT_TRUE(WriteTemplateLayout(plain, nestedLayout(), {}, &error)) << error.toStdString();
    EXPECT_FALSE(plain.valueExists(u"Common", u"Sync Group"));
    EXPECT_TRUE(ReadTemplateLayout(plain, &error)->syncGroup.isEmpty());

    TemplateLayout grouped = nestedLayout();
    grouped.syncGroup = QStringLiteral("大厅墙");
    ProfileFile ini;
    ASSERT_TRUE(WriteTemplateLayout(ini, grouped, {}, &error)) << error.toStdString();
    // The profile is turned into GB18030 bytes and parsed again, so the Chinese group name must
    // survive the encoding before it is compared.
    const ProfileFile reread = fromText(fromGb18030(ini.toBytes()));
    EXPECT_EQ(reread.readString(u"Common", u"Sync Group"), QStringLiteral("大厅墙"));
    EXPECT_EQ(*ReadTemplateLayout(reread, &error), grouped);
}
