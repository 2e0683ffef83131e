// The content store's settings in the console: what OK takes, refuses and
// writes into [Content], with the rest of the settings file left alone.

#include "console/terminals/tcontentform.h"
#include "core/profilefile.h"
#include "tests/terminals/promptscript.h"
#include "tests/terminals/testfiles.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace quorvel::test
{
namespace
{

TEST(ContentForm, OkWritesAUsableStoreAndRefusesOneThatCannotBeUsed)
{
    QTemporaryDir dir;
    // The file holds a [Network] key and Enabled=false, so the accepted cases can show that OK
    // rewrites [Content] while ReplyTimeout=7 stays.
    const QString ini = writeFile(dir.filePath(u"quorvel.ini"_qs),
                                  "[Network]\r\nReplyTimeout=7\r\n[Content]\r\nEnabled=false\r\n");
    const QString store = dir.filePath(u"store"_qs);
    QDir().mkpath(store);
    const QString account = writeFile(dir.filePath(u"account"_qs), "console:secret\n");
    // The account file is readable by others, which the third case counts on to be refused.
    QFile(account).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    PromptScript prompts;
    struct Case {
        const char* what;
        bool enabled;
        bool folder; // else by PUT
        QString where;
        bool taken;
    };
    // A refused case must keep the dialog open, show exactly one prompt and leave the file byte
    // for byte as it was.
    const QList<Case> cases{
        {"a folder that is not there", true, true, dir.filePath(u"none"_qs), false},
        {"plain http to another host", true, false, u"http://192.0.2.9/store/"_qs, false},
        {"an account file others may read", true, false, u"https://store.example/store/"_qs, false},
        {"a folder", true, true, store, true},
        {"switched off, whatever is entered", false, true, dir.filePath(u"none"_qs), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = readFile(ini);
        TContentForm dialog(ini);
        dialog.findChild<QCheckBox*>(u"CheckEnabled"_qs)->setChecked(c.enabled);
        dialog.findChild<QRadioButton*>(c.folder ? u"RadioFolder"_qs : u"RadioPut"_qs)
            ->setChecked(true);
        dialog.findChild<QLineEdit*>(c.folder ? u"EditFolder"_qs : u"EditPutUrl"_qs)
            ->setText(c.where);
        dialog.findChild<QLineEdit*>(u"EditAccountFile"_qs)->setText(account);
        // Prompts from the previous case are dropped so the count below belongs to this case
        // alone.
        prompts.forget();
        // Shown first so that isVisible afterwards tells whether accept closed the dialog.
        dialog.show();
        dialog.accept();
        EXPECT_EQ(dialog.isVisible(), !c.taken);
        EXPECT_EQ(prompts.texts().size(), c.taken ? 0 : 1)
            << prompts.texts().join(u'\n').toStdString();
        if (!c.taken) {
            EXPECT_EQ(readFile(ini), before);
            continue;
        }
        const ProfileFile saved(ini);
        const ContentStoreSettings read = ContentStoreSettings::read(saved);
        EXPECT_EQ(read.enabled, c.enabled);
        // Even when switched off, the folder is saved as entered, including the missing one.
        EXPECT_EQ(read.folder, c.where);
        EXPECT_EQ(read.putUrl, QString()); // the store is one or the other
        EXPECT_EQ(saved.readString(u"Network", u"ReplyTimeout"), u"7"_qs);
        // A fresh dialog on the same file must show the saved folder and switch again.
        TContentForm again(ini);
        EXPECT_EQ(again.findChild<QLineEdit*>(u"EditFolder"_qs)->text(), c.where);
        EXPECT_EQ(again.findChild<QCheckBox*>(u"CheckEnabled"_qs)->isChecked(), c.enabled);
    }
}

} // namespace
} // namespace quorvel::test
