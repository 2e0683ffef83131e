// Takes the pictures of the operator's guide: runs the console of an
// installed console folder as the program does, walks it through a first
// round (a template designed in the properties dialog, a schedule, the
// terminal list and its commands against the folder's own agent) and saves
// each window as the operator sees it with QWidget::grab().
//
//   quorvel_help_shots CONSOLE_FOLDER IMAGE_FOLDER MEDIA_FOLDER [LANGUAGE]
//
// LANGUAGE is the console folder's [Options] Language ("zh_CN" when left
// out). In another language the walk finds the console's buttons and menu
// items by the texts of translations/quorvel_LANGUAGE.ts and fills the
// sample with data in English.
// MEDIA_FOLDER holds "clip.mp4", "picture1.jpg" and "picture2.jpg" for the
// sample template. Windows that this console does not have are skipped with
// a line on stdout. Run by scripts/help-shots.sh, never by the test suite.

#include "console/designer/framecontrols.h"
#include "console/designer/tfilesform.h"
#include "console/designer/tmodelform.h"
#include "console/designer/tmyframe.h"
#include "console/designer/tmypanel.h"
#include "console/designer/tpropform.h"
#include "console/shell/consolestartup.h"
#include "console/terminals/troundform.h"
#include "console/terminals/ttermsform.h"
#include "playback/web/webengine.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace quorvel;

// Drives a running console through a fixed sequence of steps and saves a PNG of each window along
// the way. main reads the arguments, loads a translation catalog when the language is not zh_CN,
// and builds the Walk. It then hands control to runConsole, and the first step fires 3 s later
// from the console's event loop. Each step defers its clicks with triggerLater or pressLater,
// reacts to dialogs through whenModal or waitFor, and calls walk.next only after its picture is
// saved, so the steps run strictly one after another. Console holds the windows that early steps
// find and later steps reuse. A window the pictures cannot do without ends the process through
// giveUp; an optional one is reported by skip and the walk goes on.
QString imageFolder;
// Absolute path of the folder holding the sample's clip and pictures; source entries are built as
// "[F]" followed by this path and a file name.
QString mediaFolder;

void say(const QString& text)
{
    // Every message carries the same prefix so the calling script can tell it apart. The flush
    // makes each line appear at once even when stdout is a pipe and therefore block-buffered.
    std::printf("help-shots: %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Ends the process with exit code 1 on the spot. Being [[noreturn]], it lets helpers such as
// button() and child() end on a call to it without a return value.
[[noreturn]] void giveUp(const QString& why)
{
    say(QStringLiteral("giving up: ") + why);
    std::exit(1);
}

void save(QWidget* widget, const QString& name)
{
    // The picture's path is IMAGE_FOLDER/name.png; a picture with the same name from an earlier
    // run is written over.
    const QString path = imageFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    // grab() renders only this widget, so popup menus and other windows lying over it do not
    // appear in the picture. A failed write ends the run rather than leaving a gap in the
    // pictures.
    if (!widget->grab().save(path))
        giveUp(QStringLiteral("cannot write ") + path);
    say(QStringLiteral("wrote ") + path);
}

// The whole screen, menus that pop up over the windows included.
void saveScreen(QWidget* onScreen, const QString& name)
{
    const QString path = imageFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    // grabWindow(0) on the widget's screen captures that whole screen as it is displayed, which is
    // how open popup menus get into the picture.
    if (!onScreen->screen()->grabWindow(0).save(path))
        giveUp(QStringLiteral("cannot write ") + path);
    say(QStringLiteral("wrote ") + path);
}

void skip(const QString& name, const QString& why)
{
    // The walk goes on after this message; only the named picture is missing from the image
    // folder.
    say(QStringLiteral("skipped %1: %2").arg(name, why));
}

template <typename T> T* child(QObject* parent, const char* name)
{
    // findChild searches all descendants, not just direct children, by object name. The helper
    // therefore never returns null: a missing widget ends the run and names both the widget and
    // the parent that was searched.
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        giveUp(QStringLiteral("no %1 in %2").arg(QString::fromLatin1(name), parent->objectName()));
    return found;
}

// The console's language when it is not Chinese: each Chinese text of the
// console with the texts its catalog shows for it (one text may read
// differently in different windows).
QMultiHash<QString, QString> translations;

// Reads a Qt Linguist .ts file. Each <source> element sets the current key, and every
// <translation> that follows is stored under that key. Because QMultiHash keeps duplicate keys, a
// source text that appears in several contexts keeps all of its translations.
void loadCatalog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        giveUp(QStringLiteral("cannot read ") + path);
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source")
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == u"translation")
            translations.insert(source,
                                xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    // An empty catalog is treated as a failure as well: with no entries english() would stay
    // false, and the walk would look for Chinese texts in a console that shows another language.
    if (xml.hasError() || translations.isEmpty())
        giveUp(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + xml.errorString());
}

bool english()
{
    // True exactly when main loaded a catalog with at least one entry, which happens only for a
    // LANGUAGE other than zh_CN.
    return !translations.isEmpty();
}

// What the console shows for its Chinese text `chinese`, without accelerators.
QStringList shownAs(const QString& chinese)
{
    // A text missing from the catalog falls back to the Chinese text itself. For example, if the
    // catalog held "&Refresh" and "Refresh" for one source, the result would be {"Refresh",
    // "Refresh"} once the ampersands are stripped.
    QStringList shown = english() ? translations.values(chinese) : QStringList{chinese};
    if (shown.isEmpty())
        shown << chinese;
    // Qt marks keyboard accelerators with '&', so captions are compared with every '&' removed on
    // both sides.
    for (QString& text : shown)
        text.remove(QLatin1Char('&'));
    return shown;
}

// The sample's data (names, positions, texts on screen) in the pictures' language.
QString sample(const QString& chinese, const QString& inEnglish)
{
    // The English form is used for any loaded catalog, whatever its language.
    return english() ? inEnglish : chinese;
}

// The button of `parent` whose text is `text`.
QAbstractButton* button(QWidget* parent, const QString& text)
{
    // The first visible button in findChildren order whose stripped text matches any shown form
    // wins. Hidden buttons are passed over so that a button on an inactive page cannot be chosen.
    const QStringList shown = shownAs(text);
    for (QAbstractButton* candidate : parent->findChildren<QAbstractButton*>())
        if (shown.contains(QString(candidate->text()).remove(QLatin1Char('&'))) &&
            candidate->isVisible())
            return candidate;
    // giveUp never returns, so the function needs no return after it.
    giveUp(QStringLiteral("no button \"%1\" in %2").arg(text, parent->objectName()));
}

// Presses a button after the current handler returns: it may open a modal
// dialog of its own.
void pressLater(QAbstractButton* target)
{
    // With the button as the timer's context, the click is dropped if the button is deleted first.
    // Deferring it lets the caller return before the click runs; a modal dialog's nested event
    // loop still delivers the polling timers that whenModal has set up.
    QTimer::singleShot(0, target, &QAbstractButton::click);
}

// Searches every QAction under root, including those in menus and toolbars. Unlike button(), it
// returns null when nothing matches, so callers can treat a command as optional.
QAction* findAction(QWidget* root, const QString& text)
{
    const QStringList shown = shownAs(text);
    for (QAction* action : root->findChildren<QAction*>()) {
        QString caption = action->text();
        caption.remove(QLatin1Char('&'));
        if (shown.contains(caption))
            return action;
    }
    return nullptr;
}

// Triggers an action after the current handler returns, so that a modal
// dialog it opens does not hold the walk.
void triggerLater(QWidget* root, const QString& text)
{
    QAction* action = findAction(root, text);
    if (!action)
        giveUp(QStringLiteral("no action \"%1\"").arg(text));
    // A disabled action would do nothing when triggered, and the walk would then wait for a dialog
    // that never opens.
    if (!action->isEnabled())
        giveUp(QStringLiteral("action \"%1\" is disabled").arg(text));
    QTimer::singleShot(0, action, &QAction::trigger);
}

// Calls `handler` with the modal dialog named `name` (its object name, or
// its class name) once it has been shown and painted.
void whenModal(const QString& name, std::function<void(QWidget*)> handler)
{
    // The timer has no parent; it deletes itself through deleteLater once the dialog is found.
    auto* timer = new QTimer;
    timer->setInterval(50);
    auto waited = std::make_shared<int>(0);
    // Every 50 ms the topmost active modal widget is compared with name, first as an object name
    // and then as a class name through QObject::inherits. A dialog opened on top of another is
    // therefore matched only while it is the one in front.
    QObject::connect(timer, &QTimer::timeout, [timer, waited, name, handler] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && (dialog->objectName() == name || dialog->inherits(name.toLatin1()))) {
            timer->stop();
            timer->deleteLater();
            // The extra 500 ms gives the dialog time to be laid out and painted before the handler
            // fills or grabs it. With the dialog as the timer's context, the handler is dropped if
            // the dialog is gone by then.
            QTimer::singleShot(500, dialog, [dialog, handler] { handler(dialog); });
            return;
        }
        // 600 polls of 50 ms each allow about 30 s for the dialog to appear.
        if (++*waited > 600)
            giveUp(QStringLiteral("no dialog ") + name);
    });
    timer->start();
}

// Polls `ready` every 100 ms for at most `seconds`, then calls `then` with
// the result.
void waitFor(std::function<bool()> ready, int seconds, std::function<void(bool)> then)
{
    auto* timer = new QTimer;
    timer->setInterval(100);
    // The budget is counted in 100 ms ticks; for example, seconds = 20 gives 200 polls. The first
    // poll comes after 100 ms, not at once.
    auto left = std::make_shared<int>(seconds * 10);
    QObject::connect(timer, &QTimer::timeout, [timer, left, ready, then] {
        const bool done = ready();
        // then is called exactly once: with true as soon as ready holds, or with false when the
        // budget runs out. Callers that ignore the flag take their picture either way.
        if (done || --*left <= 0) {
            timer->stop();
            timer->deleteLater();
            then(done);
        }
    });
    timer->start();
}

// The walk: each step calls `next` when it is done.
class Walk {
public:
    using Step = std::function<void()>;
    // Steps run in the order they were added. Each step must call next exactly once when it is
    // done: without the call the walk stops, and a second call would start two steps at once.
    void add(Step step) { m_steps.push_back(std::move(step)); }
    void next(int delayMs = 300)
    {
        // The timer has no context object, so the Walk must outlive every pending call; main keeps
        // it on its stack until runConsole returns.
        QTimer::singleShot(delayMs, [this] {
            if (m_steps.empty()) {
                // finish is called once the queue is empty, so it has to be set before the last
                // step completes.
                finish();
                return;
            }
            // The step is taken out of the queue before it runs, so a step that calls next
            // synchronously leaves the queue consistent.
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step();
        });
    }
    // Set by main; closes the console once every step has run.
    std::function<void()> finish;

private:
    std::deque<Step> m_steps;
};

// Windows shared between steps. The first steps fill them in and later steps read them without
// further checks.
struct Console {
    // The console's top-level window named "MainForm", found by the first step.
    QMainWindow* main = nullptr;
    TTermsForm* terms = nullptr;
    // The template window opened by the first "new template" step; the second template is never
    // stored here.
    TModelForm* model = nullptr;
    // The sample template's windows, by their place on its screen.
    TMyPanel* top = nullptr;
    TMyPanel* left = nullptr;
    TMyPanel* right = nullptr;
    TMyPanel* bottom = nullptr;
};

// Makes the MDI sub-window holding child the active one. If no sub-window holds child, the active
// window stays as it was.
void activate(Console& console, QWidget* child)
{
    auto* area = console.main->findChild<QMdiArea*>();
    for (QMdiSubWindow* window : area->subWindowList())
        if (window->widget() == child)
            area->setActiveSubWindow(window);
}

// The properties dialog of `panel`: `fill` sets the mode's frame, the
// picture `name` is taken, and the dialog closes with OK when `keep`.
void editWindow(Walk& walk, Console& console, TMyPanel* panel, PlayMode mode, const QString& name,
                std::function<void(TPropForm*, std::function<void()>)> fill, bool keep)
{
    // The panel is selected first because the dialog is opened through the template window's
    // Action4Execute, which is given no panel argument.
    console.model->SelectPanel(panel);
    whenModal(QStringLiteral("PropForm"), [&walk, mode, name, fill, keep](QWidget* dialog) {
        auto* properties = static_cast<TPropForm*>(dialog);
        // The PlayMode value is used directly as the combo box index.
        child<QComboBox>(properties, "cbbPlayMode")->setCurrentIndex(mode);
        // fill receives a callback that it must call once its frame is filled; fill may itself
        // wait for nested dialogs before calling it, as the caption window's source entry does.
        fill(properties, [&walk, properties, name, keep] {
            QTimer::singleShot(300, properties, [&walk, properties, name, keep] {
                save(properties, name);
                // With keep, OK applies the settings to the panel; without keep, the dialog is
                // only pictured and then cancelled. If OK leaves the dialog open, reject closes it
                // so the next step does not find it still modal.
                if (keep)
                    child<QPushButton>(properties, "btnOK")->click();
                if (properties->isVisible())
                    properties->reject();
                walk.next();
            });
        });
    });
    // Deferred so that the whenModal watcher set up above is in place before the dialog's event
    // loop starts.
    QTimer::singleShot(0, console.model, [model = console.model] { model->Action4Execute(); });
}

SourceListBox* sources(TPropForm* properties)
{
    // The source list sits in the frame of the mode that was chosen, so this must be called after
    // the play mode has been set.
    return child<SourceListBox>(properties->modeFrame(), "ListBox1");
}

// The chooser of templates: picks `name` and closes with OK.
void chooseTemplate(QWidget* chooser, const QString& name)
{
    auto* list = child<QTreeWidget>(chooser, "MbList");
    // The template must be listed under exactly this name in the first column, otherwise the run
    // ends.
    const auto rows = list->findItems(name, Qt::MatchExactly, 0);
    if (rows.isEmpty())
        giveUp(QStringLiteral("no template ") + name);
    list->setCurrentItem(rows.first());
    // The chooser is accepted directly with the chosen row current, instead of through its OK
    // button.
    static_cast<QDialog*>(chooser)->accept();
}

// A window that a command opens beside the console (not modal), found as the
// newest visible top-level window that is not the console's own.
QWidget* newWindow(const QWidgetList& before)
{
    // Returns the first visible top-level widget that did not exist in before, skipping popup
    // menus, in the order topLevelWidgets() lists them; null when there is none.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !before.contains(widget) && !qobject_cast<QMenu*>(widget))
            return widget;
    return nullptr;
}

// A window of a command that may not exist in this console yet: taken
// when the command is there, skipped with a message when it is not.
void optionalWindow(Walk& walk, Console& console, const QString& command, const QString& name)
{
    // A command missing from the terminal list's actions only skips the picture, so this walk also
    // runs against consoles that lack it.
    QAction* action = findAction(console.terms, command);
    if (!action) {
        skip(name, QStringLiteral("the console has no \"%1\"").arg(command));
        walk.next();
        return;
    }
    activate(console, console.terms);
    // All terminals are selected before the command runs, so it acts on every row of the list.
    console.terms->listView()->selectAll();
    // The list of windows is taken before the trigger, so a window the command opens can be told
    // apart from those already there.
    const QWidgetList before = QApplication::topLevelWidgets();
    QTimer::singleShot(0, action, &QAction::trigger);
    // After 6 s a modal dialog is preferred; otherwise the first new top-level window is taken.
    // The window is closed after the picture so it does not cover later ones.
    QTimer::singleShot(6000, [&walk, before, name] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            window = newWindow(before);
        if (!window) {
            skip(name, QStringLiteral("no window opened"));
        }
        else {
            save(window, name);
            window->close();
        }
        walk.next();
    });
}

// Every lambda captures walk and console by reference; both live in main until the process ends,
// so callbacks that run long after buildWalk has returned can still use them.
void buildWalk(Walk& walk, Console& console)
{
    // The console at the screen's size, its terminal answering.
    walk.add([&] {
        // The last visible top-level widget named "MainForm" is taken as the console.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("MainForm") && widget->isVisible())
                console.main = qobject_cast<QMainWindow*>(widget);
        if (!console.main)
            giveUp(QStringLiteral("the console's main window did not open"));
        // Filling the screen's available area gives every picture of the main window the same
        // size.
        console.main->setGeometry(console.main->screen()->availableGeometry());
        console.terms = console.main->findChild<TTermsForm*>();
        if (!console.terms || console.terms->listView()->topLevelItemCount() == 0)
            giveUp(QStringLiteral("the terminal list is empty"));
        waitFor(
            [&] {
                // Column 4 of the first row reading "--" is taken as "no answer yet"; the wait
                // lasts at most 20 s before the run gives up.
                return console.terms->listView()->topLevelItem(0)->text(4) != QLatin1String("--");
            },
            20,
            [&](bool online) {
                if (!online)
                    giveUp(QStringLiteral("the terminal is not online"));
                walk.next();
            });
    });

    // A new template: the dialog, then the template window.
    walk.add([&] {
        whenModal(QStringLiteral("OptionForm"), [&](QWidget* dialog) {
            child<QLineEdit>(dialog, "Edit1")
                ->setText(sample(QStringLiteral("大厅"), QStringLiteral("Lobby")));
            // The fourth entry of the pattern list is chosen; the next step requires that it give
            // exactly four windows.
            child<QListWidget>(dialog, "ListView1")->setCurrentRow(3);
            save(dialog, QStringLiteral("new-template"));
            button(dialog, QStringLiteral("确定"))->click();
            // The longer 1 s delay gives the new template window time to open and become the
            // active sub-window.
            walk.next(1000);
        });
        triggerLater(console.main, QStringLiteral("新建模板"));
    });
    walk.add([&] {
        auto* area = console.main->findChild<QMdiArea*>();
        // The new template is taken to be whichever sub-window is active right after the dialog
        // closes.
        console.model = area->activeSubWindow()
                            ? qobject_cast<TModelForm*>(area->activeSubWindow()->widget())
                            : nullptr;
        if (!console.model)
            giveUp(QStringLiteral("no template window"));
        QList<TMyPanel*> windows;
        // Only panels whose ShowId is not 0 count as the template's windows.
        for (TMyPanel* panel : console.model->findChildren<TMyPanel*>())
            if (panel->ShowId() != 0)
                windows << panel;
        if (windows.size() != 4)
            giveUp(QStringLiteral("the pattern gave %1 windows").arg(windows.size()));
        // Panels are sorted by top edge and then by left edge. For example, (0,0), (100,0),
        // (100,960) and (900,0) come out as top, left, right and bottom; the two middle panels
        // share a top, so the smaller left edge comes first.
        std::sort(windows.begin(), windows.end(), [](TMyPanel* a, TMyPanel* b) {
            return std::pair(a->AbsTop(), a->AbsLeft()) < std::pair(b->AbsTop(), b->AbsLeft());
        });
        console.top = windows[0];
        console.left = windows[1];
        console.right = windows[2];
        console.bottom = windows[3];
        walk.next();
    });

    // Window by window: a caption (with the source entry dialog), a video,
    // the built-in clock, pictures in a universal window.
    walk.add([&] {
        editWindow(
            walk, console, console.top, pmText, QStringLiteral("properties-text"),
            [](TPropForm* properties, std::function<void()> done) {
                // The frame shown in the dialog for the chosen mode; its widgets are looked up by
                // object name.
                QWidget* frame = properties->modeFrame();
                child<QLineEdit>(frame, "Edit2")
                    ->setText(QStringLiteral("\"黑体\"/[粗体]/22/65535"));
                child<ColorBox>(frame, "StaticText1")->setColor(0x602000);
                // The watcher for the source entry dialog is set up before Button1 is pressed, and
                // done is called only after that dialog is accepted, so the properties picture
                // shows the entered caption.
                whenModal(QStringLiteral("FilesForm"), [done](QWidget* dialog) {
                    auto* entry = static_cast<TFilesForm*>(dialog);
                    entry->selectKind(TFilesForm::Kind::Text);
                    child<QPlainTextEdit>(entry, "Memo1")
                        ->setPlainText(
                            sample(QStringLiteral("欢迎光临！本周末全场八折，会员再享积分翻倍。"),
                                   QStringLiteral("Welcome! 20% off everything this weekend, "
                                                  "double points for members.")));
                    save(entry, QStringLiteral("source-entry"));
                    entry->accept();
                    done();
                });
                // Deferred because the button opens a modal dialog of its own.
                pressLater(child<QPushButton>(frame, "Button1"));
            },
            true);
    });
    walk.add([&] {
        editWindow(
            walk, console, console.left, pmVideo, QStringLiteral("properties-video"),
            [](TPropForm* properties, std::function<void()> done) {
                // "[F]" followed by a path adds a file to the source list.
                sources(properties)
                    ->appendItem(QStringLiteral("[F]") + mediaFolder + QStringLiteral("/clip.mp4"));
                done();
            },
            true);
    });
    walk.add([&] {
        editWindow(
            walk, console, console.right, pmClock, QStringLiteral("properties-clock"),
            [](TPropForm* properties, std::function<void()> done) {
                QWidget* frame = properties->modeFrame();
                // The second entry of the mode frame's first combo box is chosen, and the clock
                // format is then set by text.
                child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(1);
                child<QComboBox>(frame, "CbbClock")->setCurrentText(QStringLiteral("hh:mm:ss"));
                child<QLineEdit>(frame, "Edit2")
                    ->setText(QStringLiteral("\"黑体\"/[粗体]/48/16777215"));
                child<ColorBox>(frame, "StaticText1")->setColor(0x402010);
                done();
            },
            true);
    });
    walk.add([&] {
        editWindow(
            walk, console, console.bottom, pmUniversal, QStringLiteral("properties-universal"),
            [](TPropForm* properties, std::function<void()> done) {
                // Both pictures go into one source list.
                sources(properties)
                    ->appendItem(QStringLiteral("[F]") + mediaFolder +
                                 QStringLiteral("/picture1.jpg"));
                sources(properties)
                    ->appendItem(QStringLiteral("[F]") + mediaFolder +
                                 QStringLiteral("/picture2.jpg"));
                done();
            },
            true);
    });
    // The frames of the other modes, shown and cancelled.
    struct OtherMode {
        PlayMode mode;
        const char* name;
        QStringList items;
    };
    // Built once, on the first call of buildWalk. Because main loads the catalog before calling
    // buildWalk, the sample() value for the PPT entry is already in the pictures' language.
    static const QList<OtherMode> others{
        {pmCustom, "properties-custom", {QStringLiteral("[C]/opt/signage/queue-board.sh")}},
        {pmFlash, "properties-flash", {QStringLiteral("[F]/srv/media/banner.swf")}},
        {pmHtml, "properties-html", {}},
        {pmPpt,
         "properties-ppt",
         {sample(QStringLiteral("[F]/srv/media/新品介绍.ppt"),
                 QStringLiteral("[F]/srv/media/new-products.ppt"))}},
    };
    for (const OtherMode& other : others) {
        // other is copied into each step, so the step does not depend on the loop variable.
        walk.add([&walk, &console, other] {
            editWindow(
                walk, console, console.bottom, other.mode, QString::fromLatin1(other.name),
                [other](TPropForm* properties, std::function<void()> done) {
                    // The HTML frame takes an address instead of a source list; every other mode
                    // appends its items.
                    if (other.mode == pmHtml)
                        child<QLineEdit>(properties->modeFrame(), "EditUrl")
                            ->setText(QStringLiteral("http://intranet.example/notices/"));
                    else
                        sources(properties)->appendItems(other.items);
                    done();
                },
                false);
        });
    }

    // Saved, and seen whole in the console.
    walk.add([&] {
        // A template that is not saved could not be chosen later for upload or play, so the run
        // stops here.
        if (!console.model->SaveModel())
            giveUp(QStringLiteral("the template was not saved"));
        console.model->SelectPanel(console.top);
        // The 500 ms wait lets the selection repaint before the main window is grabbed.
        QTimer::singleShot(500, [&] {
            save(console.main, QStringLiteral("template-window"));
            walk.next();
        });
    });
    // A screen larger than the console's work area, shown whole: a second
    // template of 1920 x 1080, never saved, at "适合窗口" with the zoom menu
    // of its right-click menu open over it.
    walk.add([&] {
        whenModal(QStringLiteral("OptionForm"), [&](QWidget* dialog) {
            child<QLineEdit>(dialog, "Edit1")
                ->setText(sample(QStringLiteral("车站大屏"), QStringLiteral("Station display")));
            child<QListWidget>(dialog, "ListView1")->setCurrentRow(2);
            // Clicked directly, not by text, so it works the same in every language.
            child<QAbstractButton>(dialog, "RadioButton5")->click();
            button(dialog, QStringLiteral("确定"))->click();
            walk.next(1000);
        });
        triggerLater(console.main, QStringLiteral("新建模板"));
    });
    walk.add([&] {
        auto* area = console.main->findChild<QMdiArea*>();
        QMdiSubWindow* frame = area->activeSubWindow();
        auto* wide = frame ? qobject_cast<TModelForm*>(frame->widget()) : nullptr;
        // If the active window were still the first template, the new one did not open.
        if (!wide || wide == console.model)
            giveUp(QStringLiteral("no window for the second template"));
        auto* zoomMenu = wide->findChild<QMenu*>(QStringLiteral("ZoomMenu"));
        if (!zoomMenu) {
            skip(QStringLiteral("template-zoom"),
                 QStringLiteral("the template window has no zoom"));
            // The modified flag is cleared before closing, because this template is never saved.
            wide->setModified(false);
            frame->close();
            walk.next();
            return;
        }
        if (wide->zoom() != TModelForm::Zoom::Fit)
            say(QStringLiteral("a 1920 x 1080 template did not open fitted to the window"));
        wide->zoomAction(TModelForm::Zoom::Fit)->trigger();
        // The top window selected, so that the large one shows as it is.
        for (TMyPanel* panel : wide->findChildren<TMyPanel*>())
            if (panel->ShowId() == 1)
                wide->SelectPanel(panel);
        // The template window's own context menu, opened at one third of its width and height so
        // that it stays inside the window.
        QMenu* menu = wide->popupMenu();
        menu->popup(wide->mapToGlobal(QPoint(wide->width() / 3, wide->height() / 3)));
        QTimer::singleShot(500, [&walk, frame, wide, menu, zoomMenu] {
            // Making the submenu's action active opens the submenu in the usual case. If it did
            // not open after 800 ms, it is popped up by hand at the top-right corner of that
            // action's rectangle.
            menu->setActiveAction(zoomMenu->menuAction());
            QTimer::singleShot(800, [&walk, frame, wide, menu, zoomMenu] {
                if (!zoomMenu->isVisible())
                    zoomMenu->popup(
                        menu->mapToGlobal(menu->actionGeometry(zoomMenu->menuAction()).topRight()));
                QTimer::singleShot(500, [&walk, frame, wide, menu, zoomMenu] {
                    // A screen grab is used because grab() would leave out both popup menus.
                    saveScreen(wide, QStringLiteral("template-zoom"));
                    zoomMenu->hide();
                    menu->hide();
                    wide->setModified(false);
                    frame->close();
                    walk.next(500);
                });
            });
        });
    });

    // The preview of the caption window.
    walk.add([&] {
        // Windows are listed before the preview starts, so newWindow can pick out the preview
        // window.
        const QWidgetList before = QApplication::topLevelWidgets();
        console.model->SelectPanel(console.top);
        console.model->Action5Execute();
        // A fixed 8 s is allowed for the preview to open and show its content before the picture.
        QTimer::singleShot(8000, [&walk, before] {
            QWidget* preview = newWindow(before);
            if (!preview) {
                skip(QStringLiteral("preview-text"), QStringLiteral("no preview window"));
            }
            else {
                save(preview, QStringLiteral("preview-text"));
                preview->close();
            }
            walk.next();
        });
    });

    // A schedule: "大厅" on weekdays, "周末" at the weekend, "节日" over
    // Christmas (the dated days win), a shut-down every night, and screen
    // times for each weekday.
    walk.add([&] {
        // One row of the schedule, entered through the task dialog.
        struct Task {
            QTime time;
            int command; // 0 play, 1 shut down
            QString module;
            // Day numbers as used in the Weekday1 to Weekday7 box names; for example, {6, 7}
            // unticks Weekday6 and Weekday7.
            QList<int> restingDays; // weekday boxes unticked
            QDate from;
            QDate until;
            bool picture;
        };
        const int year = QDate::currentDate().year();
        // Static because the dialog callbacks read it long after this step returns, when an
        // ordinary local would already be destroyed. It is reassigned on each run so the year and
        // the sample names are current.
        static QList<Task> tasks;
        tasks = {
            {QTime(8, 0),
             0,
             sample(QStringLiteral("大厅"), QStringLiteral("Lobby")),
             {6, 7},
             {},
             {},
             true},
            {QTime(10, 0),
             0,
             sample(QStringLiteral("周末"), QStringLiteral("Weekend")),
             {1, 2, 3, 4, 5},
             {},
             {},
             false},
            {QTime(9, 0),
             0,
             sample(QStringLiteral("节日"), QStringLiteral("Holiday")),
             {},
             QDate(year, 12, 24),
             QDate(year, 12, 26),
             false},
            {QTime(22, 0), 1, {}, {}, {}, {}, false},
        };
        // The two watchers are nested: the schedule dialog's watcher is set up only once the list
        // dialog is in front, just before its Button1 is pressed.
        whenModal(QStringLiteral("SchedulListForm"), [&](QWidget* list) {
            whenModal(QStringLiteral("ScheDefForm"), [&, list](QWidget* schedule) {
                child<QLineEdit>(schedule, "Edit1")
                    ->setText(sample(QStringLiteral("工作日"), QStringLiteral("Weekdays")));
                // Held through a shared pointer that the function captures itself, so it stays
                // alive across the timers between tasks. Each call with an index below the number
                // of tasks enters one task; the call with index 4, equal to the size, finishes the
                // schedule.
                auto addTask = std::make_shared<std::function<void(int)>>();
                *addTask = [&, list, schedule, addTask](int index) {
                    if (index == int(tasks.size())) {
                        // Screen times: 07:30 to 22:00 on weekdays, 09:00
                        // to 18:00 on Saturday, off all Sunday.
                        child<QGroupBox>(schedule, "GroupBox2")->setChecked(true);
                        // Days 1 to 5 get 07:30 to 22:00 and day 6 gets 09:00 to 18:00; ScreenDay7
                        // is then unticked so that Sunday has no screen times.
                        for (int day = 1; day <= 6; ++day) {
                            const char* on = day < 6 ? "07:30" : "09:00";
                            const char* off = day < 6 ? "22:00" : "18:00";
                            schedule->findChild<QTimeEdit*>(QStringLiteral("ScreenOn%1").arg(day))
                                ->setTime(QTime::fromString(QLatin1String(on), u"HH:mm"));
                            schedule->findChild<QTimeEdit*>(QStringLiteral("ScreenOff%1").arg(day))
                                ->setTime(QTime::fromString(QLatin1String(off), u"HH:mm"));
                        }
                        schedule->findChild<QCheckBox*>(QStringLiteral("ScreenDay7"))
                            ->setChecked(false);
                        QTimer::singleShot(500, schedule, [&, list, schedule] {
                            save(schedule, QStringLiteral("schedule-edit"));
                            child<QPushButton>(schedule, "ButtonOK")->click();
                            // The extra 800 ms lets the list dialog show the new schedule before
                            // it is pictured and closed.
                            QTimer::singleShot(800, list, [&, list] {
                                save(list, QStringLiteral("schedule-list"));
                                static_cast<QDialog*>(list)->reject();
                                walk.next();
                            });
                        });
                        return;
                    }
                    // The task dialog is watched for before BitBtn1 is pressed.
                    whenModal(QStringLiteral("EditTaskForm"), [&, index, addTask](QWidget* form) {
                        const Task& task = tasks[index];
                        child<QDateTimeEdit>(form, "DateTimePicker1")->setTime(task.time);
                        child<QComboBox>(form, "ComboBox1")->setCurrentIndex(task.command);
                        // Only play tasks name a template; the shut-down task leaves EditModule
                        // alone.
                        if (task.command == 0)
                            child<QLineEdit>(form, "EditModule")->setText(task.module);
                        for (int day : task.restingDays)
                            form->findChild<QCheckBox*>(QStringLiteral("Weekday%1").arg(day))
                                ->setChecked(false);
                        // An invalid (default) QDate means the task has no date range. The holiday
                        // task sets both ends, 24 to 26 December of the current year.
                        if (task.from.isValid()) {
                            child<QCheckBox>(form, "FromBox")->setChecked(true);
                            child<QDateEdit>(form, "FromDate")->setDate(task.from);
                            child<QCheckBox>(form, "UntilBox")->setChecked(true);
                            child<QDateEdit>(form, "UntilDate")->setDate(task.until);
                        }
                        // Only the first task, the weekday one, is pictured.
                        if (task.picture)
                            save(form, QStringLiteral("schedule-task"));
                        child<QPushButton>(form, "ButtonOK")->click();
                        // The 300 ms gap lets the task dialog close, so the next task's dialog
                        // becomes the active modal widget.
                        QTimer::singleShot(300, [addTask, index] { (*addTask)(index + 1); });
                    });
                    pressLater(child<QAbstractButton>(schedule, "BitBtn1"));
                };
                (*addTask)(0);
            });
            pressLater(child<QPushButton>(list, "Button1"));
        });
        triggerLater(console.main, QStringLiteral("播放计划"));
    });

    // The terminal list and its commands.
    walk.add([&] {
        activate(console, console.terms);
        whenModal(QStringLiteral("AddTermForm"), [&](QWidget* dialog) {
            child<QLineEdit>(dialog, "Edit1")->setText(QStringLiteral("002"));
            child<QSpinBox>(dialog, "SpinEdit1")->setValue(1);
            child<QLineEdit>(dialog, "meIP")->setText(QStringLiteral("192.168.001.020"));
            child<QLineEdit>(dialog, "Edit2")
                ->setText(
                    sample(QStringLiteral("二楼电梯厅"), QStringLiteral("First floor lifts")));
            save(dialog, QStringLiteral("add-terminal"));
            // Cancelled, so no terminal is added to the list.
            static_cast<QDialog*>(dialog)->reject();
            walk.next();
        });
        triggerLater(console.terms, QStringLiteral("添加终端"));
    });
    walk.add([&] {
        // Every terminal is selected, so the upload is offered to all of them.
        console.terms->listView()->selectAll();
        whenModal(QStringLiteral("SelectForm"), [&](QWidget* chooser) {
            save(chooser, QStringLiteral("choose-template"));
            // The apply dialog's watcher is set up before chooseTemplate accepts the chooser that
            // leads to it.
            whenModal(QStringLiteral("cfmApplyForm"), [&](QWidget* apply) {
                child<QPushButton>(apply, "Button1")->click();
                auto* rows = child<QTreeWidget>(apply, "lvTerms");
                // Waits up to 60 s until the first row's column 3 has any text; the picture is
                // taken even when the wait runs out.
                waitFor([rows] { return !rows->topLevelItem(0)->text(3).isEmpty(); }, 60,
                        [&, apply](bool) {
                            save(apply, QStringLiteral("upload"));
                            static_cast<QDialog*>(apply)->reject();
                            walk.next();
                        });
            });
            chooseTemplate(chooser, sample(QStringLiteral("大厅"), QStringLiteral("Lobby")));
        });
        triggerLater(console.terms, QStringLiteral("上传模板"));
    });
    // Several terminals at once: the upload runs as a round in a window of
    // its own. Two more terminals join the folder's own; the last status
    // query found them standing by, and they have been switched off since.
    walk.add([&] {
        const QStringList more[] = {
            {QStringLiteral("002"), QStringLiteral("192.168.1.20"),
             sample(QStringLiteral("二楼电梯厅"), QStringLiteral("First floor lifts"))},
            {QStringLiteral("003"), QStringLiteral("192.168.1.21"),
             sample(QStringLiteral("三楼餐厅"), QStringLiteral("Second floor restaurant"))},
        };
        // Keys returned by append are kept so the same two entries can be removed after the
        // picture.
        auto added = std::make_shared<std::vector<TermList::Key>>();
        for (const QStringList& fields : more) {
            TermItem item;
            item.ID = fields[0];
            item.IP = fields[1];
            item.Position = fields[2];
            item.Online = true;
            item.Status = TermStatus::Stopped;
            added->push_back(console.terms->termList().append(item));
        }
        // The list view and the enabled state of the actions are refreshed by hand, since the
        // entries were put straight into termList.
        console.terms->FillListView();
        console.terms->listView()->selectAll();
        console.terms->UpdateActions();
        whenModal(QStringLiteral("SelectForm"), [&, added](QWidget* chooser) {
            whenModal(QStringLiteral("cfmApplyForm"), [&, added](QWidget* apply) {
                child<QCheckBox>(apply, "CheckBox1")->setChecked(true);
                // Deferred, because starting the upload may open the round window while the walk
                // still holds control here.
                pressLater(child<QPushButton>(apply, "Button1"));
                waitFor(
                    [&] {
                        TRoundForm* round = console.terms->lastRound();
                        // Done only when the last round's window is visible and that round is no
                        // longer running; a round that is still running after 60 s is pictured as
                        // it stands.
                        return round && round->isVisible() && !round->round().isRunning();
                    },
                    60,
                    [&, added](bool) {
                        TRoundForm* round = console.terms->lastRound();
                        if (!round) {
                            skip(QStringLiteral("round-window"), QStringLiteral("no round window"));
                        } else {
                            save(round, QStringLiteral("round-window"));
                            round->close();
                        }
                        // The extra terminals are removed again, so later steps see only the
                        // folder's own terminal.
                        for (TermList::Key key : *added)
                            console.terms->termList().removeKey(key);
                        console.terms->FillListView();
                        walk.next();
                    });
            });
            chooseTemplate(chooser, sample(QStringLiteral("大厅"), QStringLiteral("Lobby")));
        });
        triggerLater(console.terms, QStringLiteral("上传模板"));
    });
    // The file manager takes one terminal that stands by: before the play.
    walk.add([&] {
        console.terms->listView()->clearSelection();
        // Only the first terminal is selected, so the file manager opens for that single terminal.
        console.terms->listView()->topLevelItem(0)->setSelected(true);
        whenModal(QStringLiteral("fileBrowsForm"), [&](QWidget* dialog) {
            // The extra 1.5 s gives the dialog time to fill in its file listing before the
            // picture.
            QTimer::singleShot(1500, dialog, [&, dialog] {
                save(dialog, QStringLiteral("file-manager"));
                static_cast<QDialog*>(dialog)->reject();
                walk.next();
            });
        });
        triggerLater(console.terms, QStringLiteral("终端文件管理"));
    });
    walk.add([&] {
        whenModal(QStringLiteral("SelectForm"), [&](QWidget* chooser) {
            chooseTemplate(chooser, sample(QStringLiteral("大厅"), QStringLiteral("Lobby")));
        });
        triggerLater(console.terms, QStringLiteral("按模板播放"));
        // The players start, then the list is asked again.
        QTimer::singleShot(8000, [&] {
            findAction(console.terms, QStringLiteral("刷新"))->trigger();
            waitFor(
                [&] {
                    return shownAs(QStringLiteral("播放"))
                        .contains(console.terms->listView()->topLevelItem(0)->text(4));
                },
                20,
                [&](bool) {
                    console.terms->listView()->selectAll();
                    save(console.main, QStringLiteral("terminal-list"));
                    walk.next();
                });
        });
    });
    // "开机..." is for terminals that are off; this one answers.
    const QList<std::pair<QString, QString>> dialogs{
        {QStringLiteral("关机..."), QStringLiteral("power-off")},
    };
    // Each command and name pair is copied into its step. A missing or disabled command only skips
    // its picture.
    for (const auto& [command, name] : dialogs) {
        walk.add([&walk, &console, command, name] {
            QAction* action = findAction(console.terms, command);
            if (!action || !action->isEnabled()) {
                skip(name, QStringLiteral("\"%1\" is not available").arg(command));
                walk.next();
                return;
            }
            whenModal(QStringLiteral("cmfPowerForm"), [&walk, name](QWidget* dialog) {
                save(dialog, name);
                static_cast<QDialog*>(dialog)->reject();
                walk.next();
            });
            QTimer::singleShot(0, action, &QAction::trigger);
        });
    }
    walk.add([&] {
        whenModal(QStringLiteral("NotifyForm"), [&](QWidget* dialog) {
            child<QPlainTextEdit>(dialog, "Memo1")
                ->setPlainText(sample(
                    QStringLiteral(
                        "今天14:00起三号厅暂停开放，请走东侧通道。\n给您带来不便，敬请谅解。"),
                    QStringLiteral("Hall 3 is closed from 14:00 today: please take the east "
                                   "corridor.\nWe apologise for the inconvenience.")));
            save(dialog, QStringLiteral("notice"));
            static_cast<QDialog*>(dialog)->reject();
            walk.next();
        });
        triggerLater(console.terms, QStringLiteral("播放通知"));
    });
    walk.add([&] {
        whenModal(QStringLiteral("NotifyForm"), [&](QWidget* dialog) {
            // The same NotifyForm dialog as the notice, opened by a different command and filled
            // with a different text.
            child<QPlainTextEdit>(dialog, "Memo1")
                ->setPlainText(sample(QStringLiteral("欢迎光临，本店今日营业至22:00。"),
                                      QStringLiteral("Welcome! We are open until 22:00 today.")));
            save(dialog, QStringLiteral("caption"));
            static_cast<QDialog*>(dialog)->reject();
            walk.next();
        });
        triggerLater(console.terms, QStringLiteral("滚动字幕"));
    });
    walk.add([&] {
        optionalWindow(walk, console, QStringLiteral("查看屏幕"),
                       QStringLiteral("terminal-screens"));
    });
    // The terminal's screen off by hand: its tile says so, and the list's
    // screen column; then on again, and the template plays on.
    walk.add([&] {
        // Column 1 of the first row is used as the terminal's address.
        const QString address = console.terms->listView()->topLevelItem(0)->text(1);
        // The request goes straight through the console's client instead of a menu command. A
        // failed request skips this picture and the one that follows it is still taken.
        const CommandResult off =
            console.terms->client().ScreenPower(address, wire::ScreenRequest::Off);
        if (!off.succeeded()) {
            skip(QStringLiteral("terminal-screen-off"), off.error);
            walk.next();
            return;
        }
        // The players are gone and the black window is up.
        QTimer::singleShot(4000, [&] {
            optionalWindow(walk, console, QStringLiteral("查看屏幕"),
                           QStringLiteral("terminal-screen-off"));
        });
    });
    walk.add([&] {
        // After the refresh, 3 s are allowed for the list to show the screen column before the
        // picture; the screen is then switched back on, and next waits 5 s for it to come back.
        findAction(console.terms, QStringLiteral("刷新"))->trigger();
        QTimer::singleShot(3000, [&] {
            save(console.main, QStringLiteral("terminal-list-screen-off"));
            const QString address = console.terms->listView()->topLevelItem(0)->text(1);
            console.terms->client().ScreenPower(address, wire::ScreenRequest::On);
            walk.next(5000);
        });
    });
    // Records are written as items end: a stop ends every window's item,
    // and the template plays on afterwards for the terminal's picture.
    walk.add([&] {
        activate(console, console.terms);
        console.terms->listView()->selectAll();
        // The status as the list last heard it; asked again when it is not
        // "播放" yet.
        findAction(console.terms, QStringLiteral("刷新"))->trigger();
        waitFor(
            [&] {
                // UpdateActions is called on each poll, so the stop action's enabled state follows
                // the latest status; that state is taken as the sign that the terminal is playing.
                console.terms->UpdateActions();
                return findAction(console.terms, QStringLiteral("停止播放"))->isEnabled();
            },
            20,
            [&](bool playing) {
                if (!playing)
                    say(QStringLiteral("the terminal's status is \"%1\", not \"播放\"")
                            .arg(console.terms->listView()->topLevelItem(0)->text(4)));
                // A stop that is not possible is only reported, and the next step follows at once.
                walk.next(0);
            });
    });
    walk.add([&] {
        triggerLater(console.terms, QStringLiteral("停止播放"));
        // After the stop has had 3 s, the same template is played again so that the later records
        // picture has a terminal that is playing.
        QTimer::singleShot(3000, [&] {
            whenModal(QStringLiteral("SelectForm"), [&](QWidget* chooser) {
                chooseTemplate(chooser, sample(QStringLiteral("大厅"), QStringLiteral("Lobby")));
                // next is called from inside the chooser handler, 5 s after the choice, while the
                // play command goes on.
                walk.next(5000);
            });
            triggerLater(console.terms, QStringLiteral("按模板播放"));
        });
    });
    walk.add([&] {
        optionalWindow(walk, console, QStringLiteral("播放记录"), QStringLiteral("play-records"));
    });
}

} // namespace

int main(int argc, char* argv[])
{
    // Called before the QApplication is constructed.
    quorvel::prepareWebEngine();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // arguments() includes the program's own name, so 4 or 5 entries mean three or four given
    // arguments; any other count prints the usage and exits with 2.
    if (arguments.size() != 4 && arguments.size() != 5) {
        std::fprintf(stderr, "usage: quorvel_help_shots CONSOLE_FOLDER IMAGE_FOLDER MEDIA_FOLDER "
                             "[LANGUAGE]\n");
        return 2;
    }
    // When LANGUAGE is zh_CN or left out, no catalog is loaded, english() stays false, and the
    // walk looks for the Chinese texts themselves.
    if (arguments.size() == 5 && arguments[4] != QLatin1String("zh_CN"))
        loadCatalog(QStringLiteral(QUORVEL_TRANSLATIONS_DIR "/quorvel_") + arguments[4] +
                    QStringLiteral(".ts"));
    imageFolder = QDir(arguments[2]).absolutePath();
    mediaFolder = QDir(arguments[3]).absolutePath();
    // The image folder is created when it does not exist, along with any missing parent folders.
    QDir().mkpath(imageFolder);

    Walk walk;
    Console console;
    buildWalk(walk, console);
    // Set before any step runs, as Walk::next requires.
    walk.finish = [&console] {
        say(QStringLiteral("done"));
        console.main->close();
    };
    // After the splash second, with the first status answers in.
    walk.next(3000);
    // The first step's timer was started above, but it fires only once runConsole's event loop is
    // running; the console's exit code becomes the program's.
    return runConsole(application, QDir(arguments[1]).absolutePath());
}
