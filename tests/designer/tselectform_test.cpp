/*
 * Tests the template chooser: it should list the .mb files of a models folder with their size,
 * window count and a hidden full-path column, start with the first row selected, answer the chosen
 * row on OK, and answer nothing on cancel or close. The fixture gives each test a fresh models
 * folder inside a temporary directory and writes template files into it through ProfileFile. Each
 * test builds a TSelectForm on that folder and then reads its QTreeWidget rows, or drives exec()
 * with a zero-delay timer that presses a button once the modal loop is running.
 */
#include "console/designer/tselectform.h"
#include "core/profilefile.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

class SelectFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its directory; the fatal assertion stops the test
        // before anything is written to an empty path.
        ASSERT_TRUE(folder.isValid());
        // The models folder lies inside the temporary directory, so it is removed along with the
        // fixture.
        models = folder.filePath(QStringLiteral("models"));
        ASSERT_TRUE(QDir().mkpath(models));
    }

    // A template file with just its [Common] values; `width` < 0 leaves the
    // keys out so the reading defaults show.
    QString writeTemplate(const QString& name, int width, int height, int windows)
    {
        ProfileFile ini;
        // The file name is the given name plus ".mb", so "plain" becomes ".../models/plain.mb" and
        // "notes.mb" becomes "notes.mb.mb".
        ini.setPath(models + u'/' + name + QStringLiteral(".mb"));
        if (width >= 0) {
            ini.writeInteger(u"Common", u"Width", width);
            ini.writeInteger(u"Common", u"Height", height);
            ini.writeInteger(u"Common", u"Windows Number", windows);
        } else {
            // An unrelated key is written so that the file still has content to save while
            // [Common] stays absent; the first test expects such a file to show as 800×600 with 0
            // windows.
            ini.writeString(u"Other", u"Key", QStringLiteral("1"));
        }
        // This is a non-fatal check because gtest's fatal assertions can only be used in functions
        // that return void.
        EXPECT_TRUE(ini.save());
        // The full path is returned so that tests can compare it with the hidden fourth column.
        return ini.path();
    }

    QTemporaryDir folder;
    QString models;
};

TEST_F(SelectFormTest, ListsTemplatesWithSizeWindowsAndHiddenPath)
{
    const QString lobby = writeTemplate(QStringLiteral("大厅"), 1024, 768, 3);
    // The height and window arguments are ignored because a negative width skips the [Common]
    // keys.
    const QString plain = writeTemplate(QStringLiteral("plain"), -1, 0, 0);
    // Not templates: another extension, and a folder named like one.
    writeTemplate(QStringLiteral("notes.mb"), 800, 600, 1); // "notes.mb.mb" is one
    QFile other(models + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(QDir().mkpath(models + QStringLiteral("/folder.mb")));

    // The folder is passed with a trailing slash here and without one in the other tests, and both
    // forms list the same files.
    TSelectForm form(models + u'/');
    EXPECT_EQ(form.windowTitle(), QStringLiteral("打开模板..."));
    QTreeWidget* list = form.findChild<QTreeWidget*>(QStringLiteral("MbList"));
    ASSERT_EQ(list, form.list());
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("模板名称"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("尺寸"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("窗口数"));
    EXPECT_EQ(list->columnWidth(0), 130);
    EXPECT_EQ(list->columnWidth(1), 120);
    EXPECT_EQ(list->columnWidth(2), 90);
    EXPECT_TRUE(list->isColumnHidden(3));

    // There are three rows (大厅, plain and notes.mb); readme.txt and the folder named folder.mb are
    // left out.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // The rows are keyed by name so that the checks do not depend on the order in which the form
    // lists files.
    QMap<QString, QTreeWidgetItem*> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.insert(list->topLevelItem(i)->text(0), list->topLevelItem(i));
    ASSERT_TRUE(rows.contains(QStringLiteral("大厅")));
    EXPECT_EQ(rows[QStringLiteral("大厅")]->text(1), QStringLiteral("1024×768"));
    EXPECT_EQ(rows[QStringLiteral("大厅")]->text(2), QStringLiteral("3"));
    EXPECT_EQ(rows[QStringLiteral("大厅")]->text(3), lobby);
    EXPECT_FALSE(rows[QStringLiteral("大厅")]->icon(0).isNull());
    ASSERT_TRUE(rows.contains(QStringLiteral("plain")));
    EXPECT_EQ(rows[QStringLiteral("plain")]->text(1), QStringLiteral("800×600"));
    EXPECT_EQ(rows[QStringLiteral("plain")]->text(2), QStringLiteral("0"));
    EXPECT_EQ(rows[QStringLiteral("plain")]->text(3), plain);
    // Only one ".mb" is stripped, so "notes.mb.mb" is listed under the name "notes.mb".
    EXPECT_TRUE(rows.contains(QStringLiteral("notes.mb")));

    // The first row starts selected and is what the form answers.
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(form.selectedName(), list->topLevelItem(0)->text(0));
    EXPECT_EQ(form.selectedPath(), list->topLevelItem(0)->text(3));
}

TEST_F(SelectFormTest, EmptyOrMissingFolderListsNothing)
{
    // An existing but empty folder and a folder that does not exist must behave the same way.
    for (const QString& dir : {models, folder.filePath(QStringLiteral("missing"))}) {
        TSelectForm form(dir);
        EXPECT_EQ(form.list()->topLevelItemCount(), 0);
        // With no rows there is nothing selected, so both answers come back empty.
        EXPECT_TRUE(form.selectedName().isEmpty());
        EXPECT_TRUE(form.selectedPath().isEmpty());
    }
}

TEST_F(SelectFormTest, OkGivesTheChosenRowCancelGivesNothing)
{
    writeTemplate(QStringLiteral("a"), 800, 600, 1);
    const QString second = writeTemplate(QStringLiteral("b"), 1280, 1024, 2);

    {
        TSelectForm form(models);
        // Choose the second row, then press "确定" while the dialog runs.
        form.list()->setCurrentItem(form.list()->topLevelItem(1));
        // A zero-delay timer fires only once exec() has entered its event loop; the form as
        // receiver drops the timer if the form goes away first.
        QTimer::singleShot(0, &form, [&form] {
            form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        EXPECT_EQ(form.exec(), QDialog::Accepted);
        EXPECT_EQ(form.selectedName(), QStringLiteral("b"));
        EXPECT_EQ(form.selectedPath(), second);
    }
    {
        TSelectForm form(models);
        QTimer::singleShot(0, &form, [&form] {
            // Button2 is the cancel button and should make exec() return Rejected.
            form.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        });
        EXPECT_EQ(form.exec(), QDialog::Rejected);
        // Rejection clears the answers even though a first row starts out selected.
        EXPECT_TRUE(form.selectedName().isEmpty());
        EXPECT_TRUE(form.selectedPath().isEmpty());
    }
    {
        // The close box answers like "取消".
        TSelectForm form(models);
        // close() on the running dialog ends exec() with Rejected, the same as pressing "取消".
        QTimer::singleShot(0, &form, [&form] { form.close(); });
        EXPECT_EQ(form.exec(), QDialog::Rejected);
        EXPECT_TRUE(form.selectedPath().isEmpty());
    }
}

} // namespace
} // namespace quorvel
