// The real console, started by its own start-up code in a console folder of
// the test's own, in English (Language=en) and in Chinese (no key, LANG=C):
// what the operator sees in its menus and dialogs is looked at widget by
// widget. In English no CJK character may show in a title, label, button,
// group, header, list item or menu item, and no label's text may be wider
// than the label.
//
// Each test runs in a process of its own (one language per process, as in
// the console). A dialog swept into the translations is checked by adding it
// to dialogsToCheck().

#include "console/common/consolesettings.h"
#include "console/common/prompts.h"
#include "console/designer/fontcolordialog.h"
#include "console/designer/tfilesform.h"
#include "console/designer/toptionform.h"
#include "console/designer/tpropform.h"
#include "console/designer/tselectform.h"
#include "console/shell/consolestartup.h"
#include "console/shell/taboutform.h"
#include "console/shell/tmainform.h"
#include "core/profilefile.h"
#include "model/playmode.h"
#include "model/windowrec.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quorvel
{
namespace
{

bool hasCjk(const QString& text)
{
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(cjk);
}

// Widgets that show the operator's data rather than the console's texts: a
// font sample names the face of the template ("楷体_GB2312"), the face list
// holds the faces templates use.
const QStringList DataWidgets = {QStringLiteral("cbbFace"), QStringLiteral("FontSample")};

bool showsData(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (DataWidgets.contains(w->objectName()))
            return true;
    return false;
}

QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

QString where(const QWidget* widget)
{
    QStringList path;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        path.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                               : w->objectName());
    return path.join(u'/');
}

// Every text of `root` and the widgets below it that the operator reads.
// English: none holds a CJK character; always: no label is too narrow for
// its text.
QStringList problemsOf(QWidget* root, bool english)
{
    QStringList problems;
    auto text = [&](const QWidget* widget, const QString& shown) {
        if (english && !showsData(widget) && hasCjk(shown))
            problems << where(widget) + QStringLiteral(": \"") + shown + u'"';
    };
    text(root, root->windowTitle());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString shown = label->text();
            text(label, shown);
            if (!shown.isEmpty() && !label->wordWrap() && !Qt::mightBeRichText(shown) &&
                !showsData(label)) {
                const int needed = label->fontMetrics().horizontalAdvance(
                    label->buddy() ? withoutMnemonic(shown) : shown);
                if (needed > label->contentsRect().width())
                    problems << where(label) + QStringLiteral(": \"%1\" needs %2 pixels, has %3")
                                                   .arg(shown)
                                                   .arg(needed)
                                                   .arg(label->contentsRect().width());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text(button, button->text());
            // A push button's text needs its width and the frame around it;
            // a check box or radio button its indicator too, which its size
            // hint holds. Small fixed buttons ("...") are as wide as their text.
            const int textWidth =
                button->fontMetrics().horizontalAdvance(withoutMnemonic(button->text()));
            const int needed =
                qobject_cast<QPushButton*>(button) ? textWidth + 8 : button->sizeHint().width();
            if (!button->text().isEmpty() && button->width() < needed)
                problems << where(button) + QStringLiteral(": \"%1\" is cut (%2 of %3 pixels)")
                                                .arg(button->text())
                                                .arg(button->width())
                                                .arg(needed);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text(group, group->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                text(combo, combo->itemText(i));
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int i = 0; i < list->count(); ++i)
                text(list, list->item(i)->text() + list->item(i)->toolTip());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            for (int i = 0; i < tree->columnCount(); ++i)
                text(tree, tree->headerItem()->text(i));
        }
        if (!widget->toolTip().isEmpty())
            text(widget, widget->toolTip());
    }
    return problems;
}

QStringList menuProblems(const QMenu* menu)
{
    QStringList problems;
    if (hasCjk(menu->title()) && menu->title() != QStringLiteral("语言 (Language)"))
        problems << menu->objectName() + QStringLiteral(": \"") + menu->title() + u'"';
    for (const QAction* action : menu->actions()) {
        // The language menu names each language in both.
        if (action->objectName().startsWith(QStringLiteral("Language_")))
            continue;
        for (const QString& shown : {action->text(), action->statusTip()})
            if (hasCjk(shown))
                problems << menu->objectName() + u'/' + action->objectName() +
                                QStringLiteral(": \"") + shown + u'"';
    }
    return problems;
}

// The console's own dialogs, opened as its menus open them. Each makes its
// dialog; the check shows it, looks at it and closes it.
struct DialogToCheck {
    QString name;
    std::function<std::unique_ptr<QWidget>(const ConsoleSettings&, QWidget* parent)> open;
};

QList<DialogToCheck> dialogsToCheck()
{
    QList<DialogToCheck> dialogs = {
        {QStringLiteral("new template"),
         [](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TOptionForm>(settings, parent);
         }},
        {QStringLiteral("template chooser"),
         [](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TSelectForm>(settings.modelsFolder(), parent);
         }},
        {QStringLiteral("source entry"),
         [](const ConsoleSettings&, QWidget* parent) {
             return std::make_unique<TFilesForm>(parent);
         }},
        {QStringLiteral("font"),
         [](const ConsoleSettings&, QWidget* parent) {
             return std::make_unique<FontColorDialog>(parent);
         }},
        {QStringLiteral("about"),
         [](const ConsoleSettings&, QWidget* parent) {
             return std::make_unique<TAboutForm>(parent);
         }},
    };
    // The window properties with each mode's frame.
    for (int value = 0; value < PlayModeCount; ++value) {
        const auto mode = static_cast<PlayMode>(value);
        dialogs.append({QStringLiteral("window properties, ") + playModeRecordName(mode),
                        [mode](const ConsoleSettings&, QWidget* parent) {
                            // The dialog keeps a reference to the record.
                            static std::vector<std::unique_ptr<WindowRecPtr>> records;
                            records.push_back(std::make_unique<WindowRecPtr>(NewWindowRec()));
                            (*records.back())->Mode = mode;
                            return std::make_unique<TPropForm>(*records.back(),
                                                               WindowRect{0, 0, 800, 120}, parent);
                        }});
    }
    return dialogs;
}

// Runs the console in `folder` until `inspect` has looked at its main
// window; the console then exits as the operator's "退出" ends it.
void runConsoleWith(const QString& folder, const std::function<void(TMainForm&)>& inspect)
{
    std::vector<prompts::Request> asked;
    prompts::setResponder([&](const prompts::Request& request) {
        asked.push_back(request);
        return prompts::Response{prompts::Answer::Ok, request.initial};
    });
    bool inspected = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* mainForm = qobject_cast<TMainForm*>(window);
            if (!mainForm || !mainForm->isVisible() || inspected)
                continue;
            inspected = true;
            poll.stop();
            inspect(*mainForm);
            mainForm->close();
        }
    });
    poll.start(50);
    runConsole(*qApp, folder);
    prompts::setResponder({});
    EXPECT_TRUE(inspected) << "the console's main window never showed";
}

class ConsoleLanguage : public ::testing::Test
{
protected:
    void startIn(const char* iniLanguage, const char* lang)
    {
        ASSERT_TRUE(m_folder.isValid());
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qunsetenv("LANGUAGE");
        qputenv("LANG", lang);
        if (iniLanguage) {
            ProfileFile ini(m_folder.filePath(QStringLiteral("quorvel.ini")));
            ini.writeString(u"Options", u"Language", QString::fromLatin1(iniLanguage));
            ASSERT_TRUE(ini.save());
        }
    }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

TEST_F(ConsoleLanguage, InEnglishNoChineseShowsAndNoLabelIsCut)
{
    startIn("en", "zh_CN.UTF-8");
    runConsoleWith(folder(), [&](TMainForm& mainForm) {
        QStringList problems;
        // The frame's own menus; the terminal list's join when it is swept.
        for (const char* name : {"File1", "Window1", "Language1", "Help1"}) {
            const auto* menu = mainForm.findChild<QMenu*>(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr) << name;
            problems << menuProblems(menu);
        }
        EXPECT_EQ(mainForm.findChild<QMenu*>(QStringLiteral("File1"))->title(),
                  QStringLiteral("File"));
        EXPECT_EQ(mainForm.statusPanel(0)->text(), QStringLiteral("Ready..."));

        const ConsoleSettings settings = ConsoleSettings::load(folder());
        for (const DialogToCheck& check : dialogsToCheck()) {
            std::unique_ptr<QWidget> dialog = check.open(settings, &mainForm);
            dialog->show();
            QApplication::processEvents();
            for (const QString& problem : problemsOf(dialog.get(), true))
                problems << check.name + QStringLiteral(": ") + problem;
            dialog->close();
        }

        // Qt's own buttons speak English too.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvel"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        for (QAbstractButton* button : box.buttons())
            if (hasCjk(button->text()))
                problems << QStringLiteral("message box button: ") + button->text();
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    });
}

TEST_F(ConsoleLanguage, NewTemplateThroughTheMenuOpensAnEnglishTemplateWindow)
{
    startIn("en", "C.UTF-8");
    runConsoleWith(folder(), [&](TMainForm& mainForm) {
        QStringList problems;
        // The operator's "New template": the dialog is answered with OK as
        // it stands, and the template window comes with its menu.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            problems << problemsOf(dialog, true);
            auto* options = qobject_cast<TOptionForm*>(dialog);
            ASSERT_NE(options, nullptr);
            options->accept();
        });
        mainForm.findChild<QAction*>(QStringLiteral("Action1"))->trigger();
        QApplication::processEvents();
        QWidget* child = mainForm.activeChild();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->windowTitle(), QStringLiteral("Untitled"));
        EXPECT_TRUE(mainForm.menuBarTitles().contains(QStringLiteral("Template")))
            << mainForm.menuBarTitles().join(u',').toStdString();
        for (const QMenu* menu : child->findChildren<QMenu*>())
            problems << menuProblems(menu);
        problems << problemsOf(child, true);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        // Closing it asks whether to keep the new template: no.
        prompts::setResponder([](const prompts::Request&) {
            return prompts::Response{prompts::Answer::No, {}};
        });
    });
}

TEST_F(ConsoleLanguage, WithoutTheKeyTheCLocaleKeepsTheChineseTexts)
{
    startIn(nullptr, "C.UTF-8");
    runConsoleWith(folder(), [&](TMainForm& mainForm) {
        EXPECT_EQ(mainForm.findChild<QMenu*>(QStringLiteral("File1"))->title(),
                  QStringLiteral("文件"));
        EXPECT_EQ(mainForm.findChild<QAction*>(QStringLiteral("Action1"))->text(),
                  QStringLiteral("新建模板"));
        EXPECT_EQ(mainForm.statusPanel(0)->text(), QStringLiteral("就绪..."));
        const ConsoleSettings settings = ConsoleSettings::load(folder());
        TOptionForm options(settings, &mainForm);
        EXPECT_EQ(options.windowTitle(), QStringLiteral("选择屏幕分割模式"));
        WindowRecPtr rec = NewWindowRec();
        TPropForm properties(rec, {0, 0, 800, 120}, &mainForm);
        EXPECT_EQ(properties.windowTitle(), QStringLiteral("播放窗口属性设置"));
        // The Chinese layouts fit as they always did.
        for (const DialogToCheck& check : dialogsToCheck()) {
            std::unique_ptr<QWidget> dialog = check.open(settings, &mainForm);
            dialog->show();
            QApplication::processEvents();
            const QStringList problems = problemsOf(dialog.get(), false);
            EXPECT_TRUE(problems.isEmpty())
                << check.name.toStdString() << ": " << problems.join(u'\n').toStdString();
            dialog->close();
        }
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvel"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")));
    });
}

TEST_F(ConsoleLanguage, TheLanguageMenuKeepsTheChoiceForTheNextStart)
{
    startIn(nullptr, "C.UTF-8");
    std::vector<prompts::Request> told;
    runConsoleWith(folder(), [&](TMainForm& mainForm) {
        const auto* menu = mainForm.findChild<QMenu*>(QStringLiteral("Language1"));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(mainForm.menuBarTitles().contains(QStringLiteral("语言 (Language)")));
        auto* chinese = mainForm.findChild<QAction*>(QStringLiteral("Language_zh_CN"));
        auto* english = mainForm.findChild<QAction*>(QStringLiteral("Language_en"));
        ASSERT_NE(chinese, nullptr);
        ASSERT_NE(english, nullptr);
        EXPECT_EQ(chinese->text(), QStringLiteral("中文 (Chinese)"));
        EXPECT_EQ(english->text(), QStringLiteral("English (英文)"));
        EXPECT_TRUE(chinese->isChecked());
        EXPECT_FALSE(english->isChecked());
        prompts::setResponder([&](const prompts::Request& request) {
            told.push_back(request);
            return prompts::Response{};
        });
        english->trigger();
        // The running console keeps its language.
        EXPECT_EQ(mainForm.findChild<QAction*>(QStringLiteral("Action1"))->text(),
                  QStringLiteral("新建模板"));
    });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, prompts::Kind::Information);
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("下次启动")));
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("next time")));
    EXPECT_EQ(
        ProfileFile(folder() + QStringLiteral("/quorvel.ini")).readString(u"Options", u"Language"),
        QStringLiteral("en"));
}

} // namespace
} // namespace quorvel

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
