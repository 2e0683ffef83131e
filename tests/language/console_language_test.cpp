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

#include "client/clientoptions.h"
#include "client/commandclient.h"
#include "client/commandround.h"
#include "client/termitem.h"
#include "model/consolesettings.h"
#include "console/common/prompts.h"
#include "console/designer/fontcolordialog.h"
#include "console/designer/tfilesform.h"
#include "console/designer/toptionform.h"
#include "console/designer/tpropform.h"
#include "console/designer/tselectform.h"
#include "console/schedule/schedulefile.h"
#include "console/schedule/tedittaskform.h"
#include "console/schedule/tschedefform.h"
#include "console/schedule/tschedullistform.h"
#include "console/shell/consolestartup.h"
#include "console/shell/taboutform.h"
#include "console/shell/tmainform.h"
#include "console/terminals/alertcenter.h"
#include "console/terminals/taddtermform.h"
#include "console/terminals/talertsetform.h"
#include "console/terminals/talertsform.h"
#include "console/terminals/tbrokerform.h"
#include "console/terminals/tcontentform.h"
#include "console/terminals/tcfmapplyform.h"
#include "console/terminals/tcmfpowerform.h"
#include "console/terminals/tfilebrowsform.h"
#include "console/terminals/tnotifyform.h"
#include "console/terminals/tplaylogform.h"
#include "console/terminals/troundform.h"
#include "console/terminals/tscreensform.h"
#include "console/terminals/ttermsform.h"
#include "core/profilefile.h"
#include "core/wire.h"
#include "model/playmode.h"
#include "model/windowrec.h"
#include "tests/terminals/loopbackagent.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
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

using test::LoopbackAgent;

// Uses the same Unicode blocks as the catalog and agent tests, so all three agree on what counts
// as Chinese.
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

// Walks up from the widget through its parents, so a line edit or popup inside cbbFace or
// FontSample also counts as data and is exempt.
bool showsData(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (DataWidgets.contains(w->objectName()))
            return true;
    return false;
}

// Two ampersands are first parked as a control character so that removing the single mnemonic
// ampersands leaves them intact; for example "Save && &Close" becomes "Save & Close".
QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Builds the path from the top-level window down, using the class name where a widget has no
// object name; for example, a label named Caption in an unnamed group box of a dialog named
// Options gives "Options/QGroupBox/Caption".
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
    // Records only CJK text, only in English mode and only outside data widgets; the width checks
    // below run in both languages.
    auto text = [&](const QWidget* widget, const QString& shown) {
        if (english && !showsData(widget) && hasCjk(shown))
            problems << where(widget) + QStringLiteral(": \"") + shown + u'"';
    };
    // The window title is not a child widget's text, so it is checked here on its own.
    text(root, root->windowTitle());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // The root is prepended so that it also passes through the type checks below; for example, a
    // tree widget handed in directly as root has its cells measured.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // Widgets that the current state hides from the root, such as controls on an unshown page,
        // are skipped entirely, tooltip included.
        if (!widget->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString shown = label->text();
            text(label, shown);
            // Word-wrapped and rich-text labels cannot be measured as one line of plain text, so
            // only plain single-line labels get the width check.
            if (!shown.isEmpty() && !label->wordWrap() && !Qt::mightBeRichText(shown) &&
                !showsData(label)) {
                // A label with a buddy draws its single ampersand as an underline, while a label
                // without one shows it literally, so the mnemonic is stripped only when a buddy is
                // set.
                const int needed = label->fontMetrics().horizontalAdvance(
                    label->buddy() ? withoutMnemonic(shown) : shown);
                // contentsRect leaves out the frame and margins, so the comparison uses the width
                // actually available for the text.
                if (needed > label->contentsRect().width())
                    problems << where(label) + QStringLiteral(": \"%1\" needs %2 pixels, has %3")
                                                   .arg(shown)
                                                   .arg(needed)
                                                   .arg(label->contentsRect().width());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // The button's text is checked for CJK even when the width check below is skipped
            // because the text is empty.
            text(button, button->text());
            // A push button's text needs its width and the frame around it;
            // a check box or radio button its indicator too, which its size
            // hint holds. Small fixed buttons ("...") are as wide as their text.
            const int textWidth =
                button->fontMetrics().horizontalAdvance(withoutMnemonic(button->text()));
            // For example, a push button whose text measures 60 pixels needs 68, so a 64-pixel
            // button fails; check boxes and radio buttons instead rely on the style's size hint,
            // which includes the indicator.
            const int needed =
                qobject_cast<QPushButton*>(button) ? textWidth + 8 : button->sizeHint().width();
            // Buttons with no text, such as icon-only buttons, are never reported as cut.
            if (!button->text().isEmpty() && button->width() < needed)
                problems << where(button) + QStringLiteral(": \"%1\" is cut (%2 of %3 pixels)")
                                                .arg(button->text())
                                                .arg(button->width())
                                                .arg(needed);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            // Only the title is checked here; the group's children come up in the loop in their
            // own right.
            text(group, group->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Any item may become the one shown: each needs the room left
            // beside the arrow and inside the frame.
            QStyleOptionComboBox option;
            // The option is filled in as the combo box would fill it for painting, so the style
            // returns the same edit-field rectangle, the part beside the arrow that shows the
            // current item.
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.frame = combo->hasFrame();
            option.subControls = QStyle::SC_All;
            const int room = combo->style()
                                 ->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, combo)
                                 .width();
            for (int i = 0; i < combo->count(); ++i) {
                text(combo, combo->itemText(i));
                // Editable combos scroll their text, and data combos hold the operator's font
                // faces, so neither gets the width check; their items are still checked for CJK
                // above.
                if (combo->isEditable() || showsData(combo))
                    continue;
                // Each item is measured, not just the current one, because whichever item is
                // chosen is drawn in the same room.
                const int needed = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
                if (room < needed)
                    problems << where(combo) + QStringLiteral(": \"%1\" is cut (%2 of %3 pixels)")
                                                   .arg(combo->itemText(i))
                                                   .arg(room)
                                                   .arg(needed);
            }
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // The text and the tooltip are joined and checked as one string, so a CJK character in
            // either is reported.
            for (int i = 0; i < list->count(); ++i)
                text(list, list->item(i)->text() + list->item(i)->toolTip());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            // Header texts are only checked for CJK; the cell text is measured below but is not
            // checked for CJK here, which is why the test scans the status and health columns
            // separately.
            for (int i = 0; i < tree->columnCount(); ++i)
                text(tree, tree->headerItem()->text(i));
            // A cell's words show whole, or whole in its tooltip.
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                const QTreeWidgetItem* item = tree->topLevelItem(row);
                for (int column = 0; column < tree->columnCount(); ++column) {
                    const QString shown = item->text(column);
                    // Eight pixels of padding are added to each cell; a cell passes when its
                    // column is hidden, when it is wide enough, or when its tooltip contains the
                    // whole text.
                    const int needed = tree->fontMetrics().horizontalAdvance(shown) + 8;
                    if (!shown.isEmpty() && !tree->isColumnHidden(column) &&
                        needed > tree->columnWidth(column) &&
                        !item->toolTip(column).contains(shown))
                        problems << where(tree) +
                                        QStringLiteral(": row %1, column %2: \"%3\" is cut (%4 of "
                                                       "%5 pixels) with no tooltip")
                                            .arg(row)
                                            .arg(column)
                                            .arg(shown)
                                            .arg(tree->columnWidth(column))
                                            .arg(needed);
                }
            }
        }
        // Every visible widget's tooltip is checked, whatever its type.
        if (!widget->toolTip().isEmpty())
            text(widget, widget->toolTip());
    }
    return problems;
}

QStringList menuProblems(const QMenu* menu)
{
    QStringList problems;
    // The language menu's title is the one CJK title allowed, because the English console also
    // shows it in both languages.
    if (hasCjk(menu->title()) && menu->title() != QStringLiteral("语言 (Language)"))
        problems << menu->objectName() + QStringLiteral(": \"") + menu->title() + u'"';
    for (const QAction* action : menu->actions()) {
        // The language menu names each language in both.
        if (action->objectName().startsWith(QStringLiteral("Language_")))
            continue;
        // Both the item's text and its status-bar tip are checked; only this menu's own actions
        // are covered, so for a submenu only its entry is seen, not the items inside it.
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
    // Used as the prefix of each problem, so a failure names the dialog it came from.
    QString name;
    // The factory returns the dialog owned by a unique_ptr and also parented to the main window,
    // so it is deleted when the check's pointer goes out of scope.
    std::function<std::unique_ptr<QWidget>(const ConsoleSettings&, QWidget* parent)> open;
};

QList<DialogToCheck> dialogsToCheck()
{
    // Adding a dialog here puts it through both the English check and the Chinese width check.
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
    // The terminal list's dialogs, on the terminals of the test's console:
    // S1 (127.0.0.2) answers, stopped.
    const auto stopped = [](const ConsoleSettings& settings) {
        static std::vector<std::unique_ptr<CommandClient>> clients;
        clients.push_back(std::make_unique<CommandClient>(
            ClientOptions::load(settings.settingsPath, settings.RepositoryPath)));
        TermItem item;
        item.ID = QStringLiteral("S1");
        item.IP = QStringLiteral("127.0.0.2");
        item.Position = QStringLiteral("Hall");
        item.Online = true;
        item.Status = TermStatus::Stopped;
        // Returns a reference to the client in the vector together with a copy of the item.
        return std::pair<const CommandClient&, TermItem>(*clients.back(), item);
    };
    // The AlertCenter is created on the first call and then shared by both alert dialogs; later
    // calls ignore the settings they are passed.
    const auto alerts = [](const ConsoleSettings& settings) -> AlertCenter& {
        static std::unique_ptr<AlertCenter> center;
        if (!center)
            center = std::make_unique<AlertCenter>(settings.settingsPath);
        return *center;
    };
    dialogs += QList<DialogToCheck>{
        {QStringLiteral("add terminal"),
         [](const ConsoleSettings&, QWidget* parent) {
             return std::make_unique<TAddTermForm>(parent);
         }},
        {QStringLiteral("upload"),
         [stopped](const ConsoleSettings& settings, QWidget* parent) {
             // The bound client still names the CommandClient held in the static vector, because
             // the first member of the pair is a reference.
             const auto [client, item] = stopped(settings);
             auto dialog = std::make_unique<TcfmApplyForm>(client, parent);
             // Adding the terminal gives the upload dialog a row, so its list has something to
             // show and measure.
             dialog->addTerminal(item);
             return dialog;
         }},
        {QStringLiteral("power on"),
         [](const ConsoleSettings&, QWidget* parent) {
             return std::make_unique<TcmfPowerForm>(TcmfPowerForm::Group::PowerOn, parent);
         }},
        {QStringLiteral("shut down"),
         [](const ConsoleSettings&, QWidget* parent) {
             return std::make_unique<TcmfPowerForm>(TcmfPowerForm::Group::PowerOff, parent);
         }},
        {QStringLiteral("notice"),
         [](const ConsoleSettings&, QWidget* parent) {
             return std::make_unique<TNotifyForm>(parent);
         }},
        {QStringLiteral("file manager"),
         [stopped](const ConsoleSettings& settings, QWidget* parent) {
             const auto [client, item] = stopped(settings);
             return std::make_unique<TfileBrowsForm>(client, item, parent);
         }},
        {QStringLiteral("screens"),
         [stopped](const ConsoleSettings& settings, QWidget* parent) {
             // The screens dialog is given freshly loaded ClientOptions and a one-element list
             // holding S1.
             return std::make_unique<TScreensForm>(
                 ClientOptions::load(settings.settingsPath, settings.RepositoryPath),
                 std::vector<TermItem>{stopped(settings).second}, parent);
         }},
        {QStringLiteral("play records"),
         [stopped](const ConsoleSettings& settings, QWidget* parent) {
             const auto [client, item] = stopped(settings);
             return std::make_unique<TPlayLogForm>(client, std::vector<TermItem>{item}, parent);
         }},
        {QStringLiteral("schedule list"),
         [](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TSchedulListForm>(settings.RepositoryPath,
                                                       settings.modelsFolder(), parent);
         }},
        {QStringLiteral("schedule editor"),
         [](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TScheDefForm>(settings.RepositoryPath, settings.modelsFolder(),
                                                   parent);
         }},
        {QStringLiteral("schedule task"),
         [](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TEditTaskForm>(settings.modelsFolder(), parent);
         }},
        {QStringLiteral("alert settings"),
         [alerts](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TAlertSetForm>(alerts(settings), parent);
         }},
        {QStringLiteral("alerts"),
         [alerts](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TAlertsForm>(alerts(settings), parent);
         }},
        {QStringLiteral("broker"),
         [](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TBrokerForm>(settings.settingsPath, parent);
         }},
        {QStringLiteral("content store"),
         [](const ConsoleSettings& settings, QWidget* parent) {
             return std::make_unique<TContentForm>(settings.settingsPath, parent);
         }},
        {QStringLiteral("round"),
         [stopped](const ConsoleSettings& settings, QWidget* parent) {
             const TermItem item = stopped(settings).second;
             // Each row's task sends HelloTerm to the row's address; the single row added is S1.
             auto round = std::make_unique<CommandRound>(
                 ClientOptions::load(settings.settingsPath, settings.RepositoryPath), 1,
                 [](const CommandClient& client, const CommandRound::Row& row,
                    CommandRound::Task&) { return client.HelloTerm(row.address); });
             round->addTerminal(item.ID, item.IP);
             return std::make_unique<TRoundForm>(QStringLiteral("Refresh"), std::move(round),
                                                 parent);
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
                            // Every mode is shown with the same 800 by 120 window rectangle.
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
    // Every prompt the console raises is answered Ok with its initial value, so no modal question
    // stops start-up; the requests are kept in asked.
    std::vector<prompts::Request> asked;
    prompts::setResponder([&](const prompts::Request& request) {
        asked.push_back(request);
        return prompts::Response{prompts::Answer::Ok, request.initial};
    });
    bool inspected = false;
    QTimer poll;
    // Every 50 ms the timer looks for a visible TMainForm among the top-level windows; the
    // inspected flag makes inspect run only once, even if several windows match or the timer fires
    // again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* mainForm = qobject_cast<TMainForm*>(window);
            if (!mainForm || !mainForm->isVisible() || inspected)
                continue;
            inspected = true;
            // The timer is stopped before inspect, because inspect runs nested event loops through
            // processEvents and dialogs, during which the timer could otherwise fire again.
            poll.stop();
            inspect(*mainForm);
            // Closing the main window is what makes runConsole return.
            mainForm->close();
        }
    });
    poll.start(50);
    // Blocks in the console's event loop; the poll timer fires inside it.
    runConsole(*qApp, folder);
    // Resetting the responder matters because the lambda captures the local asked by reference,
    // and a later test in this process must not reach it.
    prompts::setResponder({});
    // False if runConsole returned before any TMainForm became visible, for example when start-up
    // failed.
    EXPECT_TRUE(inspected) << "the console's main window never showed";
}

class ConsoleLanguage : public ::testing::Test
{
protected:
    // Takes the value for [Options] Language, or null for no key, and the LANG value for the
    // process.
    void startIn(const char* iniLanguage, const char* lang)
    {
        ASSERT_TRUE(m_folder.isValid());
        // LC_ALL, LC_MESSAGES and LANGUAGE are cleared because each of them takes precedence over
        // LANG in locale lookup, which leaves LANG as the only locale setting.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qunsetenv("LANGUAGE");
        qputenv("LANG", lang);
        // The console's terminals: S1 answers and is stopped, P1 answers
        // and plays, X1 is not there.
        QString error;
        // The first agent listens on an ephemeral port, and the second binds the same port on
        // another address, because the console's ini holds a single network port for all
        // terminals.
        m_stopped = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.2"), 0, &error);
        ASSERT_NE(m_stopped->port(), 0) << error.toStdString();
        m_playing =
            std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.3"), m_stopped->port(), &error);
        ASSERT_NE(m_playing->port(), 0) << error.toStdString();
        m_playing->host().setStatus("WKG");
        // Its longest words in the screen column.
        m_playing->host().setScreenState(wire::ScreenState::OffByPlan);
        // A 320 by 180 picture is encoded as JPEG in memory and handed to S1 as its screen
        // picture.
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QBuffer jpeg;
        jpeg.open(QIODevice::WriteOnly);
        picture.save(&jpeg, "JPG");
        m_stopped->host().setScreen(jpeg.data());

        // The ini is written into the test's folder under the name the console reads at start.
        ProfileFile ini(m_folder.filePath(QStringLiteral("quorvel.ini")));
        ini.writeString(u"Network", u"Port", QString::number(m_stopped->port()));
        ini.writeString(u"Network", u"ReplyTimeout", QStringLiteral("3"));
        const char* terminals[][3] = {
            {"S1", "127.0.0.2", "Hall"}, {"P1", "127.0.0.3", "Door"}, {"X1", "127.0.0.9", "Store"}};
        for (int n = 0; n < 3; ++n) {
            const QString section = QStringLiteral("Term_%1").arg(n);
            ini.writeString(section, u"ID", QString::fromLatin1(terminals[n][0]));
            ini.writeString(section, u"IP", QString::fromLatin1(terminals[n][1]));
            ini.writeString(section, u"GROUP", QStringLiteral("1"));
            ini.writeString(section, u"POSITION", QString::fromLatin1(terminals[n][2]));
        }
        // With a null language the key is not written at all, so the console's choice falls to
        // LANG.
        if (iniLanguage)
            ini.writeString(u"Options", u"Language", QString::fromLatin1(iniLanguage));
        ASSERT_TRUE(ini.save());
    }
    QString folder() const { return m_folder.path(); }

private:
    // Removed with its contents when the fixture is destroyed; both agents also live only as long
    // as the test.
    QTemporaryDir m_folder;
    std::unique_ptr<LoopbackAgent> m_stopped;
    std::unique_ptr<LoopbackAgent> m_playing;
};

// The terminal list of the console, its statuses asked for now.
TTermsForm& terminalList(TMainForm& mainForm)
{
    auto* terminals = mainForm.findChild<TTermsForm*>();
    EXPECT_NE(terminals, nullptr);
    terminals->Action13Execute();
    return *terminals;
}

// Reads one column of each top-level row in list order; the tests expect S1, P1 and X1 in the
// order of the ini sections.
QStringList columnOf(const TTermsForm& terminals, int column)
{
    QStringList texts;
    for (int row = 0; row < terminals.listView()->topLevelItemCount(); ++row)
        texts << terminals.listView()->topLevelItem(row)->text(column);
    return texts;
}

// Indices into the terminal list's columns; the Chinese test also checks the header text at
// StatusColumn.
constexpr int StatusColumn = 4;
constexpr int HealthColumn = 7;

// The ini asks for English while LANG asks for Chinese, so any Chinese that shows means the key
// lost out somewhere.
TEST_F(ConsoleLanguage, InEnglishNoChineseShowsAndNoLabelIsCut)
{
    startIn("en", "zh_CN.UTF-8");
    runConsoleWith(folder(), [&](TMainForm& mainForm) {
        QStringList problems;
        // The frame's own menus; the terminal list's join when it is swept.
        for (const char* name : {"File1", "Window1", "Language1", "Help1"}) {
            // An ASSERT inside the lambda returns only from the lambda; runConsoleWith then closes
            // nothing, so the missing menu also shows up as the main window staying open.
            const auto* menu = mainForm.findChild<QMenu*>(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr) << name;
            problems << menuProblems(menu);
        }
        EXPECT_EQ(mainForm.findChild<QMenu*>(QStringLiteral("File1"))->title(),
                  QStringLiteral("File"));
        EXPECT_EQ(mainForm.statusPanel(0)->text(), QStringLiteral("Ready..."));

        // The terminal list: its menus, headers, statuses and health.
        TTermsForm& terminals = terminalList(mainForm);
        for (const char* name : {"TerminalMenu", "ControlMenu", "SettingsMenu", "PopupMenu1"}) {
            const auto* menu = terminals.findChild<QMenu*>(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr) << name;
            problems << menuProblems(menu);
        }
        EXPECT_TRUE(mainForm.menuBarTitles().contains(QStringLiteral("Control")))
            << mainForm.menuBarTitles().join(u',').toStdString();
        EXPECT_EQ(terminals.windowTitle(), QStringLiteral("Terminals"));
        // The column holds broker addresses ("mqtt:hall") too.
        EXPECT_EQ(terminals.listView()->headerItem()->text(1), QStringLiteral("Address"));
        // Only the tree is passed, so its header CJK check and cell widths are looked at without
        // the rest of the form.
        problems << problemsOf(terminals.listView(), true);
        // value(0) gives an empty string if the list has no rows, so an empty list fails as a
        // mismatch rather than by reaching outside the list.
        EXPECT_EQ(columnOf(terminals, HealthColumn).value(0), QStringLiteral("OK"));
        // Its tooltip gives the byte counts as sizes, not as raw numbers.
        const QString health = terminals.listView()->topLevelItem(0)->toolTip(HealthColumn);
        for (const char* name : {"free", "total", "memfree"}) {
            // Requires the name, a colon, at least one non-word character, a number and a unit;
            // for example "free: 1.5 GiB" matches, while "free: 1610612736" has no unit and fails.
            const QRegularExpression size(QStringLiteral("\\b%1:\\W+[0-9.,]+\\W+(bytes|[KMGT]iB)")
                                              .arg(QLatin1String(name)));
            EXPECT_TRUE(health.contains(size)) << name << ": " << health.toStdString();
        }
        // The tree's cells are checked for CJK here because problemsOf only measures them.
        for (int column : {StatusColumn, HealthColumn})
            for (const QString& shown : columnOf(terminals, column))
                if (hasCjk(shown))
                    problems << QStringLiteral("terminal list, column %1: \"%2\"")
                                    .arg(column)
                                    .arg(shown);

        // The schedule's days, in the rows and the task's boxes.
        EXPECT_EQ(taskDaysText(TaskDays{0b0010101, {}, {}}, 2024), QStringLiteral("Mon, Wed, Fri"));
        // Bit 0 is Monday: 0b0010101 sets bits 0, 2 and 4 for Mon, Wed and Fri; 0b0011111 sets a
        // run of five days, which is written as a range; 0b1100000 sets Sat and Sun, and its start
        // date is shown as "from 12-24".
        EXPECT_EQ(taskDaysText(TaskDays{0b0011111, {}, {}}, 2024), QStringLiteral("Mon–Fri"));
        EXPECT_EQ(taskDaysText(TaskDays{0b1100000, QDate(2024, 12, 24), {}}, 2024),
                  QStringLiteral("from 12-24 Sat, Sun"));
        // Loaded from the same folder the console runs in, so the dialogs see the console's own
        // settings.
        const ConsoleSettings settings = ConsoleSettings::load(folder());
        TEditTaskForm task(settings.modelsFolder(), &mainForm);
        QStringList boxes;
        // The boxes are named Weekday1 to Weekday7 and are expected to run from Monday to Sunday.
        for (int day = 1; day <= 7; ++day)
            boxes << task.findChild<QAbstractButton*>(QStringLiteral("Weekday%1").arg(day))->text();
        EXPECT_EQ(boxes,
                  (QStringList{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                               QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                               QStringLiteral("Sun")}));

        // Each dialog is shown and the events are processed before measuring, so its layout has
        // given every widget its real size.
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
        // The box is never shown; its standard buttons already carry their texts from
        // construction, which come from Qt's own translations.
        for (QAbstractButton* button : box.buttons())
            if (hasCjk(button->text()))
                problems << QStringLiteral("message box button: ") + button->text();
        // All findings are gathered and reported together, so a single run lists every widget that
        // is in Chinese or too narrow.
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    });
}

TEST_F(ConsoleLanguage, NewTemplateThroughTheMenuOpensAnEnglishTemplateWindow)
{
    // LANG is not Chinese here, so the result depends only on the ini key.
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
            // Accepting ends the modal loop, so trigger returns and the console goes on to open
            // the template window.
            options->accept();
        });
        mainForm.findChild<QAction*>(QStringLiteral("Action1"))->trigger();
        QApplication::processEvents();
        // The template window that accepting the dialog created.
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
    // No key and a C locale, so the expected texts below show that Chinese is what the console
    // falls back to.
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
        TTermsForm& terminals = terminalList(mainForm);
        EXPECT_EQ(terminals.windowTitle(), QStringLiteral("终端列表"));
        EXPECT_EQ(terminals.listView()->headerItem()->text(StatusColumn), QStringLiteral("状态"));
        // The first two rows are S1 and P1, the stopped and the playing agent; X1 is left out
        // because it does not answer.
        EXPECT_EQ(columnOf(terminals, StatusColumn).mid(0, 2),
                  (QStringList{QStringLiteral("停止"), QStringLiteral("播放")}));
        EXPECT_EQ(terminals.action(5)->text(), QStringLiteral("上传模板"));
        // The same mask as in the English test, written the Chinese way.
        EXPECT_EQ(taskDaysText(TaskDays{0b0010101, {}, {}}, 2024), QStringLiteral("周一三五"));
        // The Chinese layouts fit as they always did.
        for (const DialogToCheck& check : dialogsToCheck()) {
            std::unique_ptr<QWidget> dialog = check.open(settings, &mainForm);
            dialog->show();
            QApplication::processEvents();
            // With english false no CJK is reported, so only labels, buttons, combo items and
            // cells too narrow for their text fail.
            const QStringList problems = problemsOf(dialog.get(), false);
            EXPECT_TRUE(problems.isEmpty())
                << check.name.toStdString() << ": " << problems.join(u'\n').toStdString();
            dialog->close();
        }
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvel"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        // Qt's own buttons carry Chinese texts in this run as well.
        EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")));
    });
}

TEST_F(ConsoleLanguage, TheLanguageMenuKeepsTheChoiceForTheNextStart)
{
    // No key, so the language menu starts with Chinese checked.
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
        // Replaces the default responder so that the notice raised by the language change is
        // recorded and answered with a default response.
        prompts::setResponder([&](const prompts::Request& request) {
            told.push_back(request);
            return prompts::Response{};
        });
        // Choosing English is expected to write the key and show one notice, without changing any
        // text of the running console.
        english->trigger();
        // The running console keeps its language.
        EXPECT_EQ(mainForm.findChild<QAction*>(QStringLiteral("Action1"))->text(),
                  QStringLiteral("新建模板"));
    });
    // Checked after runConsoleWith returns; told lives outside the lambda, so it still holds what
    // was recorded.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, prompts::Kind::Information);
    // The notice carries both a Chinese phrase and "next time", so it reads in either language.
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("下次启动")));
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("next time")));
    // Read back after the console exits, so the key must have been saved to the ini, not only kept
    // in memory.
    EXPECT_EQ(
        ProfileFile(folder() + QStringLiteral("/quorvel.ini")).readString(u"Options", u"Language"),
        QStringLiteral("en"));
}

// The menus of `bar` and of their submenus: each path of titles down to an
// item, as the guide writes it ("Control → Upload template"), without the
// mnemonics' "&".
QStringList menuPaths(const QList<QAction*>& actions, const QString& above)
{
    // Recurses into submenus; separators and items without text are skipped, and for example a
    // "&Control" menu holding "&Upload template" gives both "Control" and "Control → Upload
    // template".
    QStringList paths;
    for (const QAction* action : actions) {
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        const QString path = (above.isEmpty() ? QString() : above + QStringLiteral(" → ")) +
                             withoutMnemonic(action->text());
        paths << path;
        if (action->menu())
            paths << menuPaths(action->menu()->actions(), path);
    }
    return paths;
}

// The English guide names what the English console shows: every menu path
// it gives (<span class="ui">File → New template</span>) is a path of the
// English console's menus, and nothing it names as a part of the window is
// in Chinese (unless the English console shows it so: "语言 (Language)").
TEST_F(ConsoleLanguage, TheEnglishGuideNamesTheEnglishMenus)
{
    // Chinese LANG with the English key, as in the first test, so the menus are the English
    // console's.
    startIn("en", "zh_CN.UTF-8");
    runConsoleWith(folder(), [&](TMainForm& mainForm) {
        // Opening the terminal list adds its menus, among them Control, to the menu bar before the
        // paths are collected.
        terminalList(mainForm);
        // A template window brings the template's menu.
        QTimer::singleShot(0, [] {
            if (auto* options = qobject_cast<TOptionForm*>(QApplication::activeModalWidget()))
                options->accept();
        });
        mainForm.findChild<QAction*>(QStringLiteral("Action1"))->trigger();
        QApplication::processEvents();
        // Collected after the template window is open, so its menu is among the paths.
        const QStringList paths = menuPaths(mainForm.menuBar()->actions(), {});
        ASSERT_TRUE(paths.contains(QStringLiteral("Control → Upload template")))
            << paths.join(u'\n').toStdString();

        // The capture stops at the first "<", so a name with markup inside the span is cut at that
        // tag.
        static const QRegularExpression uiName(QStringLiteral("<span class=\"ui\">([^<]*)</span>"));
        // QUORVEL_SOURCE_DIR is a compile-time definition, so the guide is read from the source
        // tree rather than from the build.
        const QDir guide(QStringLiteral(QUORVEL_SOURCE_DIR "/help/en"));
        const QStringList pages = guide.entryList({QStringLiteral("*.html")}, QDir::Files);
        ASSERT_FALSE(pages.isEmpty()) << guide.path().toStdString();
        QStringList problems;
        int menuNames = 0;
        for (const QString& page : pages) {
            QFile file(guide.filePath(page));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
            const QString html = QString::fromUtf8(file.readAll());
            for (auto found = uiName.globalMatch(html); found.hasNext();) {
                const QString name = found.next().captured(1);
                // Names with an arrow are menu paths and must exist; names without one are only
                // checked for CJK.
                if (name.contains(QStringLiteral(" → "))) {
                    ++menuNames;
                    // "Control → Screen on / Screen off" names two items.
                    const qsizetype last = name.lastIndexOf(QStringLiteral(" → "));
                    // The " → " separator is three characters, so for "Control → Screen on /
                    // Screen off" last is 7, the prefix is "Control → " and each of "Screen on"
                    // and "Screen off" must be a path under it.
                    for (const QString& item : name.mid(last + 3).split(QStringLiteral(" / ")))
                        if (!paths.contains(name.left(last + 3) + item))
                            problems << page + QStringLiteral(": no menu \"") + name.left(last + 3) +
                                            item + u'"';
                } else if (hasCjk(name) && !paths.contains(name) &&
                           !std::any_of(paths.begin(), paths.end(), [&](const QString& path) {
                               return path.endsWith(QStringLiteral(" → ") + name);
                           })) {
                    problems << page + QStringLiteral(": \"") + name + u'"';
                }
            }
        }
        // Requiring more than 20 menu names makes the test fail if the pattern or the guide's
        // markup stops matching, instead of passing on nothing.
        EXPECT_GT(menuNames, 20);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        // Answers the prompts raised when the template window is closed with No, after inspect has
        // returned.
        prompts::setResponder([](const prompts::Request&) {
            return prompts::Response{prompts::Answer::No, {}};
        });
    });
}

} // namespace
} // namespace quorvel

int main(int argc, char* argv[])
{
    // As in the agent test, the offscreen platform must be chosen before QApplication is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
