/*
 * Tests for the TFilesForm dialog. Each test builds a fresh form and reaches its widgets by object
 * name through the child and click helpers. It checks which boxes each kind radio button enables,
 * what text OK builds into SourceText, when OK leaves the dialog open, and how Browse fills in the
 * path. NextModal steps in when the next modal dialog of the given type opens, so the file dialog
 * never waits for a person.
 */
#include "console/designer/tfilesform.h"
#include "tests/designer_props/modaldriver.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace quorvel {
namespace {

using test::child;
using test::click;
using test::NextModal;

TEST(TFilesForm, StartsOnTheFileKindWithOnlyThePathEditable)
{
    TFilesForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("选择文件"));
    // RadioButton2 is the file kind, as the next test confirms: it is the button that enables
    // EditFile and Button3.
    EXPECT_TRUE(child<QRadioButton>(&form, "RadioButton2")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(&form, "EditFile")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(&form, "EditURL")->isEnabled());
    auto* memo = child<QPlainTextEdit>(&form, "Memo1");
    EXPECT_FALSE(memo->isEnabled());
    // Before any entry the memo already holds exactly one non-empty line. Its wording is not
    // checked.
    EXPECT_EQ(memo->blockCount(), 1);
    EXPECT_FALSE(memo->toPlainText().isEmpty());
}

TEST(TFilesForm, EachKindMakesOnlyItsOwnBoxEditable)
{
    struct Case {
        const char* radio;
        bool memo, file, url;
    };
    // Each case uses a fresh form. RadioButton2 is already checked, so clicking it checks that the
    // default state holds.
    for (const Case& c : {Case{"RadioButton1", true, false, false},
                          Case{"RadioButton3", false, false, true},
                          Case{"RadioButton2", false, true, false}}) {
        TFilesForm form;
        click(&form, c.radio);
        EXPECT_EQ(child<QPlainTextEdit>(&form, "Memo1")->isEnabled(), c.memo) << c.radio;
        EXPECT_EQ(child<QLineEdit>(&form, "EditFile")->isEnabled(), c.file) << c.radio;
        // The browse button Button3 is enabled and disabled together with the file path box.
        EXPECT_EQ(child<QPushButton>(&form, "Button3")->isEnabled(), c.file) << c.radio;
        EXPECT_EQ(child<QLineEdit>(&form, "EditURL")->isEnabled(), c.url) << c.radio;
    }
}

TEST(TFilesForm, OkFormsTheTaggedItemOrStaysOpenOnAnEmptyEntry)
{
    struct Case {
        TFilesForm::Kind kind;
        QString entry;
        QString sourceText; // empty: the dialog stays open
    };
    // A path made only of blanks is refused, but a path with surrounding spaces is kept word for
    // word. A text entry becomes CRLF-terminated lines and keeps blank inner lines. Text made only
    // of line breaks counts as empty.
    const Case cases[] = {
        {TFilesForm::Kind::File, QString(), QString()},
        {TFilesForm::Kind::File, QStringLiteral("  \t"), QString()},
        {TFilesForm::Kind::File, QStringLiteral("/srv/media/news.txt"),
         QStringLiteral("[F]/srv/media/news.txt")},
        {TFilesForm::Kind::File, QStringLiteral(" /srv/a b.txt "), QStringLiteral("[F] /srv/a b.txt ")},
        {TFilesForm::Kind::Url, QString(), QString()},
        {TFilesForm::Kind::Url, QStringLiteral("http://example.com/a.mp4"),
         QStringLiteral("[U]http://example.com/a.mp4")},
        {TFilesForm::Kind::Text, QStringLiteral("\n\n"), QString()},
        {TFilesForm::Kind::Text, QStringLiteral("第一行\n第二行"),
         QStringLiteral("[T]第一行\r\n第二行\r\n")},
        // A line break typed after the last line adds no empty line.
        {TFilesForm::Kind::Text, QStringLiteral("第一行\n第二行\n"),
         QStringLiteral("[T]第一行\r\n第二行\r\n")},
        {TFilesForm::Kind::Text, QStringLiteral("甲\n\n乙"), QStringLiteral("[T]甲\r\n\r\n乙\r\n")},
    };
    for (const Case& c : cases) {
        TFilesForm form;
        // The form must be shown, or isVisible could not show that OK closed it.
        form.show();
        form.selectKind(c.kind);
        // The same entry goes into all three boxes, so only the box of the selected kind decides
        // the outcome.
        child<QPlainTextEdit>(&form, "Memo1")->setPlainText(c.entry);
        child<QLineEdit>(&form, "EditFile")->setText(c.entry);
        child<QLineEdit>(&form, "EditURL")->setText(c.entry);
        click(&form, "Button1");
        if (c.sourceText.isEmpty()) {
            EXPECT_TRUE(form.isVisible()) << c.entry.toStdString();
            // A refused OK also leaves SourceText empty, so nothing half-formed can be read back.
            EXPECT_TRUE(form.SourceText().isEmpty());
        } else {
            EXPECT_FALSE(form.isVisible()) << c.entry.toStdString();
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(form.SourceText(), c.sourceText);
        }
    }
}

TEST(TFilesForm, CancelClosesWhateverWasEntered)
{
    TFilesForm form;
    form.show();
    click(&form, "Button2");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(form.SourceText().isEmpty());
}

TEST(TFilesForm, TextOfAnItemComesBackWhole)
{
    TFilesForm form;
    form.show();
    // setText is given CRLF text that ends in a line break, before the kind is selected. The memo
    // then holds three blocks (一, an empty line, 三), and OK returns the text unchanged behind
    // "[T]".
    form.setText(QStringLiteral("一\r\n\r\n三\r\n"));
    form.selectKind(TFilesForm::Kind::Text);
    EXPECT_EQ(child<QPlainTextEdit>(&form, "Memo1")->blockCount(), 3);
    click(&form, "Button1");
    EXPECT_EQ(form.SourceText(), QStringLiteral("[T]一\r\n\r\n三\r\n"));
}

TEST(TFilesForm, BrowsingPutsTheChosenFileIntoThePath)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("通知.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    TFilesForm form;
    form.setFileFilter(QStringLiteral("文本文件|*.txt|所有文件|*.*"));
    form.show();
    QStringList filters;
    // The handler records the filters the dialog was given, then selects the temporary file, as if
    // a person had picked it.
    NextModal<QFileDialog> browse([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        test::chooseFile(dialog, path);
    });
    click(&form, "Button3");
    // seen() confirms the file dialog really opened. Without it, an unchanged path could not be
    // told apart from a browse that never happened.
    EXPECT_TRUE(browse.seen());
    EXPECT_EQ(filters, (QStringList{QStringLiteral("文本文件 (*.txt)"), QStringLiteral("所有文件 (*)")}));
    EXPECT_EQ(child<QLineEdit>(&form, "EditFile")->text(), path);
}

} // namespace
} // namespace quorvel
