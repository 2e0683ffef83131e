/*
 * Tests the schedule editing dialogs. TScheDefForm edits a named schedule and writes it as a .sch
 * profile file of TASK_n sections into a repository folder. TEditTaskForm edits one task, and
 * TSchedulListForm lists, deletes, edits or picks schedules. The tests also cover the days text,
 * the file format with weekdays, dates and screen times, and an agent taking a written schedule
 * and loading it into TSchExecutor. Modal dialogs are driven by onNextModal, which must be armed
 * before the click that opens the dialog, because that click blocks in the dialog's event loop.
 * Prompts are captured by the fixture's PromptScript rather than shown.
 */
#include "agent/schexecutor.h"
#include "console/schedule/schedulefile.h"
#include "console/schedule/tedittaskform.h"
#include "console/schedule/tschedefform.h"
#include "console/schedule/tschedullistform.h"
#include "client/commandclient.h"
#include "core/profilefile.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/promptscript.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace quorvel;
using quorvel::test::PromptScript;

namespace {

// Looks up a named child of the given type. A missing child is recorded as a non-fatal failure
// naming it, and null is returned.
template <class T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs `step` on the next modal dialog of type D once it shows.
template <class D>
void onNextModal(std::function<void(D*)> step)
{
    // The timer has no parent and outlives this call; it deletes itself once it finds the dialog.
    // Every 5 ms it checks the active modal widget, and a modal of another type is passed over
    // while polling goes on.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // Stops polling before running the step, so a step that opens a nested modal loop is
            // not entered again by this timer.
            timer->stop();
            timer->deleteLater();
            step(dialog);
        }
    });
    timer->start(5);
}

// Adds a task through "添加..." and the task dialog.
void addTask(TScheDefForm& form, const QString& time, const QString& task, const QString& module)
{
    // Captures the strings by value, since the step is copied into the timer and runs later,
    // during the click below.
    onNextModal<TEditTaskForm>([=](TEditTaskForm* dialog) {
        child<QTimeEdit>(dialog, "DateTimePicker1")->setTime(QTime::fromString(time, QStringLiteral("HH:mm")));
        child<QComboBox>(dialog, "ComboBox1")->setCurrentText(task);
        child<QLineEdit>(dialog, "EditModule")->setText(module);
        child<QPushButton>(dialog, "ButtonOK")->click();
    });
    // BitBtn1 opens the task dialog modally; the click returns only after the step has pressed OK.
    child<QPushButton>(&form, "BitBtn1")->click();
}

// Joins each row's time, task and template columns with spaces. An empty template leaves a
// trailing space, as in "20:00 关机 ".
QStringList rows(QWidget* form)
{
    QStringList rows;
    auto* list = child<QTreeWidget>(form, "ListView1");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << item->text(0) + u' ' + item->text(1) + u' ' + item->text(2);
    }
    return rows;
}

// Reads TASK_1, TASK_2, … and stops at the first missing section. It reads only TIME, CMD and
// MODULE, the way a reader that knows only those keys would.
QStringList fileTasks(const QString& path)
{
    QStringList tasks;
    const ProfileFile ini(path);
    for (int n = 1; ini.sectionExists(QStringLiteral("TASK_%1").arg(n)); ++n) {
        const QString section = QStringLiteral("TASK_%1").arg(n);
        tasks << ini.readString(section, u"TIME") + u' ' + ini.readString(section, u"CMD") + u' '
                     + ini.readString(section, u"MODULE");
    }
    return tasks;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT in a void helper returns only from the helper; the failure is still recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ScheduleEditor : public ::testing::Test {
protected:
    // Both paths end in a slash, so file names are appended directly.
    QString repo() const { return m_dir.path() + QStringLiteral("/repo/"); }
    QString models() const { return m_dir.path() + QStringLiteral("/models/"); }
    void SetUp() override
    {
        // Creates the repository and models folders the forms are given.
        QDir(m_dir.path()).mkpath(QStringLiteral("repo"));
        QDir(m_dir.path()).mkpath(QStringLiteral("models"));
    }
    QTemporaryDir m_dir;
    PromptScript m_prompts;
};

TEST_F(ScheduleEditor, ApplyNeedsAUsableNameAndATask)
{
    TScheDefForm form(repo(), models());
    auto* apply = child<QPushButton>(&form, "Button1");
    auto* name = child<QLineEdit>(&form, "Edit1");
    // A fresh form has no name and no task, so apply starts disabled.
    EXPECT_FALSE(apply->isEnabled());

    name->setText(QStringLiteral("早班"));
    EXPECT_FALSE(apply->isEnabled()) << "no task yet";
    addTask(form, QStringLiteral("08:00"), QStringLiteral("关机"), {});
    EXPECT_TRUE(apply->isEnabled());

    auto* note = child<QLabel>(&form, "NameProblem");
    // Each unusable name disables apply. The problem note shows for each one except the empty
    // name, which only disables.
    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral(".hidden"),
                               QStringLiteral("tab\there")}) {
        name->setText(bad);
        EXPECT_FALSE(apply->isEnabled()) << bad.toStdString();
        EXPECT_EQ(note->isHidden(), bad.isEmpty()) << bad.toStdString();
    }

    // "确定" with nothing to apply closes without writing.
    child<QPushButton>(&form, "ButtonOK")->click();
    // OK still accepts when nothing was applied, and the repository stays empty, hidden entries
    // included.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(QDir(repo()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(ScheduleEditor, TaskDialogAcceptsAPlayTaskOnlyWithATemplate)
{
    TEditTaskForm dialog(models());
    auto* ok = child<QPushButton>(&dialog, "ButtonOK");
    auto* task = child<QComboBox>(&dialog, "ComboBox1");
    auto* module = child<QLineEdit>(&dialog, "EditModule");

    // Untouched: play at 12:00, no template, and not acceptable.
    EXPECT_EQ(dialog.task(), (ScheduleTask{QStringLiteral("12:00"), QStringLiteral("0"), {}}));
    // The time field shows hours and minutes only, which is the form the task time takes.
    EXPECT_EQ(child<QTimeEdit>(&dialog, "DateTimePicker1")->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_FALSE(ok->isEnabled());
    // Not editable, so setCurrentText can select only a listed task.
    EXPECT_FALSE(task->isEditable());

    // A 关机 task needs no template, while a 播放 task is acceptable only while a template name is
    // present.
    task->setCurrentText(QStringLiteral("关机"));
    EXPECT_TRUE(ok->isEnabled());
    task->setCurrentText(QStringLiteral("播放"));
    EXPECT_FALSE(ok->isEnabled());
    module->setText(QStringLiteral("A"));
    EXPECT_TRUE(ok->isEnabled());
    module->clear();
    EXPECT_FALSE(ok->isEnabled());
}

// An operator types a time over the field, wherever the click left the
// cursor: the task's time and the screen times take what was typed.
TEST_F(ScheduleEditor, TimeFieldsTakeATypedTime)
{
    TEditTaskForm dialog(models());
    dialog.show();
    // Waits until the dialog is exposed so the key clicks reach a real window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* time = child<QTimeEdit>(&dialog, "DateTimePicker1");
    // The time edit's inner line edit, used to place the cursor or selection before typing.
    auto* edit = time->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const struct
    {
        const char* where;
        std::function<void()> place;
    } starts[] = {
        {"whole text selected", [&] { edit->selectAll(); }},
        {"cursor at the end", [&] { edit->setCursorPosition(edit->text().size()); }},
        {"cursor at the start", [&] { edit->setCursorPosition(0); }},
        {"cursor inside the hour", [&] { edit->setCursorPosition(1); }},
        {"hour section selected", [&] { time->setSelectedSection(QDateTimeEdit::HourSection); }},
    };
    // Tries every typed string from every starting cursor position.
    for (const auto& start : starts) {
        for (const char* typed : {"12:00", "0930", "23:59"}) {
            // Resets to 08:15 before each attempt, so an earlier result cannot match by chance.
            time->setTime(QTime(8, 15));
            time->setFocus();
            start.place();
            QTest::keyClicks(time, QString::fromLatin1(typed));
            // The expected time drops any colon and reads the rest as HHmm. For example, "0930"
            // gives 09:30 and "12:00" becomes "1200", which gives 12:00.
            const QString expected =
                QTime::fromString(QString::fromLatin1(typed).remove(u':'), u"HHmm"_qs)
                    .toString(u"HH:mm"_qs);
            EXPECT_EQ(dialog.task().time, expected) << start.where << ", typed " << typed;
        }
    }
    dialog.close();
}

TEST_F(ScheduleEditor, TemplateComesFromTheChooser)
{
    // A minimal template file, so the chooser has exactly one entry.
    writeFile(models() + QStringLiteral("大厅.mb"), "[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=1\r\n");
    TEditTaskForm dialog(models());
    // The chooser is a plain QDialog holding the MbList tree. Accepting it with its only template
    // fills EditModule with the name without ".mb".
    onNextModal<QDialog>([](QDialog* chooser) {
        ASSERT_NE(chooser->findChild<QTreeWidget*>(QStringLiteral("MbList")), nullptr);
        chooser->accept();
    });
    child<QPushButton>(&dialog, "Button1")->click();
    EXPECT_EQ(child<QLineEdit>(&dialog, "EditModule")->text(), QStringLiteral("大厅"));
    EXPECT_TRUE(child<QPushButton>(&dialog, "ButtonOK")->isEnabled());
}

TEST_F(ScheduleEditor, TasksStayInTimeOrder)
{
    TScheDefForm form(repo(), models());
    child<QLineEdit>(&form, "Edit1")->setText(QStringLiteral("day"));
    // Tasks are added out of time order. The two at 08:00 stay in the order they were added.
    addTask(form, QStringLiteral("20:00"), QStringLiteral("关机"), {});
    addTask(form, QStringLiteral("08:00"), QStringLiteral("播放"), QStringLiteral("A"));
    addTask(form, QStringLiteral("08:00"), QStringLiteral("播放"), QStringLiteral("B"));
    EXPECT_EQ(rows(&form), (QStringList{u"08:00 播放 A"_qs, u"08:00 播放 B"_qs, u"20:00 关机 "_qs}));

    // The edited task moves to its new time's place.
    auto* list = child<QTreeWidget>(&form, "ListView1");
    // Selects the first row, which BitBtn4 then opens for editing.
    list->setCurrentItem(list->topLevelItem(0));
    onNextModal<TEditTaskForm>([](TEditTaskForm* dialog) {
        // The dialog opens with the selected task, whose command code is "0" for 播放.
        EXPECT_EQ(dialog->task(), (ScheduleTask{u"08:00"_qs, u"0"_qs, u"A"_qs}));
        child<QTimeEdit>(dialog, "DateTimePicker1")->setTime(QTime(21, 30));
        child<QPushButton>(dialog, "ButtonOK")->click();
    });
    child<QPushButton>(&form, "BitBtn4")->click();
    EXPECT_EQ(rows(&form), (QStringList{u"08:00 播放 B"_qs, u"20:00 关机 "_qs, u"21:30 播放 A"_qs}));

    child<QPushButton>(&form, "ButtonOK")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // On OK the file gets the tasks in list order, with 播放 as CMD 0 and 关机 as CMD 1.
    EXPECT_EQ(fileTasks(repo() + u"day.sch"_qs),
              (QStringList{u"08:00 0 B"_qs, u"20:00 1 "_qs, u"21:30 0 A"_qs}));
}

TEST_F(ScheduleEditor, LoadShowsTasksInTimeOrderAndKeepsUnknownCommands)
{
    // TASK_2 has an empty TIME and is dropped on load. TASK_4's command 7 is not a known task and
    // shows as its number.
    writeFile(repo() + u"old.sch"_qs,
              QStringLiteral("[TASK_1]\r\nTIME=22:00\r\nCMD=1\r\nMODULE=\r\n"
                             "[TASK_2]\r\nTIME=\r\nCMD=0\r\nMODULE=skipped\r\n"
                             "[TASK_3]\r\nTIME=07:30\r\nCMD=0\r\nMODULE=morning\r\n"
                             "[TASK_4]\r\nTIME=12:00\r\nCMD=7\r\nMODULE=X\r\n")
                  .toUtf8());
    TScheDefForm form(repo(), models());
    form.LoadSchedule(u"old"_qs);
    ASSERT_EQ(rows(&form).size(), 3);
    EXPECT_EQ(rows(&form).at(0), u"07:30 播放 morning"_qs);
    EXPECT_EQ(rows(&form).at(1), u"12:00 7 X"_qs);
    EXPECT_EQ(rows(&form).at(2), u"22:00 关机 "_qs);
    // A freshly loaded schedule has nothing to apply.
    EXPECT_FALSE(child<QPushButton>(&form, "Button1")->isEnabled());

    // A change enables "应用"; the unknown command is written back as it was.
    child<QPushButton>(&form, "BitBtn3")->click();
    addTask(form, u"12:00"_qs, u"关机"_qs, {});
    // Loading again replaces the edited list with the file's tasks; the new name then makes apply
    // available.
    form.LoadSchedule(u"old"_qs);
    child<QLineEdit>(&form, "Edit1")->setText(u"copy"_qs);
    ASSERT_TRUE(child<QPushButton>(&form, "Button1")->isEnabled());
    child<QPushButton>(&form, "Button1")->click();
    // The second TASK section is the command-7 task, written back with its time, command and
    // template as read.
    EXPECT_EQ(fileTasks(repo() + u"copy.sch"_qs).at(1), u"12:00 7 X"_qs);
    // Renaming writes the new file and keeps the old one.
    EXPECT_TRUE(QFile::exists(repo() + u"old.sch"_qs));
    // Applying clears the pending change until the next edit.
    EXPECT_FALSE(child<QPushButton>(&form, "Button1")->isEnabled());
}

TEST_F(ScheduleEditor, FailedWriteKeepsDialogOpenAndOldFileWhole)
{
    // Kept to compare the file byte for byte after the failed write.
    const QByteArray old = "[TASK_1]\r\nTIME=09:00\r\nCMD=1\r\nMODULE=\r\n";
    writeFile(repo() + u"plan.sch"_qs, old);
    TScheDefForm form(repo(), models());
    form.LoadSchedule(u"plan"_qs);
    addTask(form, u"10:00"_qs, u"关机"_qs, {});

    // The file system refuses to grow any file past a few bytes while the
    // dialog writes: the write fails part-way, as on a full disk.
    struct rlimit saved {};
    // Saves the current limit so it can be restored right after the click.
    getrlimit(RLIMIT_FSIZE, &saved);
    // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process.
    // Ignoring the signal makes the write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Eight bytes is less than the new schedule's contents, so the write fails part-way.
    tiny.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &tiny);
    child<QPushButton>(&form, "ButtonOK")->click();
    // The click returns after the write failed and the captured error prompt was answered, so the
    // limit is restored at once.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(m_prompts.asked().size(), 1);
    EXPECT_EQ(m_prompts.asked().at(0).kind, prompts::Kind::Error);
    EXPECT_EQ(m_prompts.asked().at(0).title, u"播放计划编制"_qs);
    // The old file must be unchanged byte for byte, and it must be the only file left in the
    // folder.
    EXPECT_EQ(readFile(repo() + u"plan.sch"_qs), old);
    EXPECT_TRUE(child<QPushButton>(&form, "Button1")->isEnabled()) << "still to be applied";
    EXPECT_EQ(QDir(repo()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST_F(ScheduleEditor, ListShowsEverySchedule_DeletesOnYes_PicksInPickMode)
{
    // Two schedules whose extensions differ in case, a hidden one and a non-schedule file, plus a
    // folder below named like a schedule.
    for (const char* name : {"a.sch", ".hidden.sch", "B.SCH", "notes.txt"})
        writeFile(repo() + QString::fromLatin1(name), "[TASK_1]\r\nTIME=09:00\r\nCMD=1\r\n");
    QDir(repo()).mkdir(u"folder.sch"_qs);

    TSchedulListForm form(repo(), models());
    auto* list = child<QListWidget>(&form, "ScheList");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // Sorted because the test checks which names show, not their order. Names show without the
    // extension; the .txt file and the folder do not show.
    names.sort();
    EXPECT_EQ(names, (QStringList{u".hidden"_qs, u"B"_qs, u"a"_qs}));
    // Edit and delete wait for a selection. The pick button is hidden outside pick mode.
    EXPECT_FALSE(child<QPushButton>(&form, "Button3")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&form, "Button4")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&form, "Button5")->isHidden());

    const auto select = [&](const QString& name) {
        // value(0) gives null when nothing matches, which clears the selection.
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
    };
    select(u"a"_qs);
    EXPECT_TRUE(child<QPushButton>(&form, "Button4")->isEnabled());
    // Answers No to the next prompt: the file stays, after exactly one yes/no prompt with this
    // title and text.
    m_prompts.answer(prompts::Answer::No);
    child<QPushButton>(&form, "Button4")->click();
    EXPECT_TRUE(QFile::exists(repo() + u"a.sch"_qs));
    ASSERT_EQ(m_prompts.asked().size(), 1);
    EXPECT_EQ(m_prompts.asked().at(0).kind, prompts::Kind::YesNo);
    EXPECT_EQ(m_prompts.asked().at(0).title, u"播放计划"_qs);
    EXPECT_EQ(m_prompts.asked().at(0).text, u"将要删除播放计划\"a\"。请确认是否继续？"_qs);

    select(u"B"_qs);
    m_prompts.answer(prompts::Answer::Yes);
    child<QPushButton>(&form, "Button4")->click();
    // A Yes answer removes the upper-case file and drops it from the list.
    EXPECT_FALSE(QFile::exists(repo() + u"B.SCH"_qs));
    EXPECT_EQ(list->count(), 2);

    TSchedulListForm picker(repo(), models());
    // Pick mode hides the other buttons and shows Button5, which accepts with the selected name.
    picker.setPickMode(true);
    EXPECT_TRUE(child<QPushButton>(&picker, "Button1")->isHidden());
    EXPECT_TRUE(child<QPushButton>(&picker, "Button3")->isHidden());
    EXPECT_TRUE(child<QPushButton>(&picker, "Button4")->isHidden());
    EXPECT_FALSE(child<QPushButton>(&picker, "Button5")->isHidden());
    auto* pickList = child<QListWidget>(&picker, "ScheList");
    pickList->setCurrentItem(pickList->findItems(u"a"_qs, Qt::MatchExactly).value(0));
    child<QPushButton>(&picker, "Button5")->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.selectedName(), u"a"_qs);
}

TEST_F(ScheduleEditor, EditingAListedScheduleWritesItsOwnFile)
{
    writeFile(repo() + u"B.SCH"_qs, "[TASK_1]\r\nTIME=09:00\r\nCMD=1\r\n");
    TSchedulListForm form(repo(), models());
    auto* list = child<QListWidget>(&form, "ScheList");
    list->setCurrentItem(list->item(0));
    // Button3 opens TScheDefForm modally on the selected schedule. The nested addTask inside it
    // waits for a TEditTaskForm, so it passes over this dialog.
    onNextModal<TScheDefForm>([](TScheDefForm* dialog) {
        EXPECT_EQ(rows(dialog), QStringList{u"09:00 关机 "_qs});
        addTask(*dialog, u"10:00"_qs, u"关机"_qs, {});
        child<QPushButton>(dialog, "ButtonOK")->click();
    });
    child<QPushButton>(&form, "Button3")->click();
    // The edit is written back to B.SCH under its own name, and no second file appears.
    EXPECT_EQ(fileTasks(repo() + u"B.SCH"_qs), (QStringList{u"09:00 1 "_qs, u"10:00 1 "_qs}));
    EXPECT_EQ(QDir(repo()).entryList(QDir::Files).size(), 1);
}

// The second argument to taskDaysText is the year taken as current. Dates in it omit the year, and
// others show it in full. A lone first date reads "起", a lone last date reads "至 …", and weekdays
// other than every day follow the dates.
TEST(ScheduleDaysText, WeekdaysAndDatesReadAsTheColumnShowsThem)
{
    // Builds a TaskDays value whose dates are null unless given.
    const auto days = [](quint8 weekdays, QDate first = {}, QDate last = {}) {
        return TaskDays{weekdays, first, last};
    };
    struct Case {
        TaskDays days;
        const char* text;
    };
    const Case cases[] = {
        {days(0x7f), "每天"},
        {days(0x1f), "周一至周五"},
        {days(0x60), "周六日"},
        {days(0x15), "周一三五"},
        {days(0x00), "从不"},
        {days(0x7f, QDate(2024, 12, 24), QDate(2024, 12, 26)), "12-24 至 12-26"},
        {days(0x60, QDate(2024, 12, 24), QDate(2024, 12, 26)), "12-24 至 12-26 周六日"},
        {days(0x7f, QDate(2024, 12, 30), QDate(2025, 1, 2)), "12-30 至 2025-01-02"},
        {days(0x7f, QDate(2024, 7, 1)), "07-01 起"},
        {days(0x1f, {}, QDate(2023, 7, 1)), "至 2023-07-01 周一至周五"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskDaysText(c.days, 2024), QString::fromUtf8(c.text));
}

// Adds a task with its days through the task dialog: `weekdays` as the
// boxes to leave ticked ("12345"), dates when not null.
void addTaskOnDays(TScheDefForm& form, const QString& time, const QString& module,
                   const QString& weekdays, QDate first = {}, QDate last = {})
{
    // Ticks each Weekday box whose number appears in the string. For example, "12345" ticks
    // Weekday1 to Weekday5 and clears 6 and 7. A date box is on only for a valid date.
    onNextModal<TEditTaskForm>([=](TEditTaskForm* dialog) {
        child<QTimeEdit>(dialog, "DateTimePicker1")->setTime(QTime::fromString(time, u"HH:mm"_qs));
        child<QLineEdit>(dialog, "EditModule")->setText(module);
        for (int day = 1; day <= 7; ++day)
            child<QCheckBox>(dialog, qPrintable(u"Weekday%1"_qs.arg(day)))
                ->setChecked(weekdays.contains(QString::number(day)));
        child<QCheckBox>(dialog, "FromBox")->setChecked(first.isValid());
        if (first.isValid())
            child<QDateEdit>(dialog, "FromDate")->setDate(first);
        child<QCheckBox>(dialog, "UntilBox")->setChecked(last.isValid());
        if (last.isValid())
            child<QDateEdit>(dialog, "UntilDate")->setDate(last);
        child<QPushButton>(dialog, "ButtonOK")->click();
    });
    child<QPushButton>(&form, "BitBtn1")->click();
}

TEST_F(ScheduleEditor, TaskDialogDaysNeedAWeekdayAndDatesInOrder)
{
    TEditTaskForm dialog(models());
    child<QLineEdit>(&dialog, "EditModule")->setText(u"A"_qs);
    auto* ok = child<QPushButton>(&dialog, "ButtonOK");
    // A new task has all seven days ticked and no dates, which is the default days value.
    for (int day = 1; day <= 7; ++day)
        EXPECT_TRUE(child<QCheckBox>(&dialog, qPrintable(u"Weekday%1"_qs.arg(day)))->isChecked());
    EXPECT_FALSE(child<QDateEdit>(&dialog, "FromDate")->isEnabled()) << "no dates by default";
    EXPECT_TRUE(dialog.task().days.isDefault());
    EXPECT_TRUE(ok->isEnabled());

    for (int day = 1; day <= 7; ++day)
        child<QCheckBox>(&dialog, qPrintable(u"Weekday%1"_qs.arg(day)))->setChecked(false);
    // With no weekday ticked, OK is disabled and DaysProblem is shown.
    EXPECT_FALSE(ok->isEnabled()) << "a task on no day";
    EXPECT_FALSE(child<QLabel>(&dialog, "DaysProblem")->isHidden());
    child<QCheckBox>(&dialog, "Weekday7")->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());

    child<QCheckBox>(&dialog, "FromBox")->setChecked(true);
    child<QDateEdit>(&dialog, "FromDate")->setDate(QDate(2024, 12, 26));
    child<QCheckBox>(&dialog, "UntilBox")->setChecked(true);
    child<QDateEdit>(&dialog, "UntilDate")->setDate(QDate(2024, 12, 24));
    // A last day before the first disables OK; equal dates make a valid single day.
    EXPECT_FALSE(ok->isEnabled()) << "the last day before the first";
    child<QDateEdit>(&dialog, "UntilDate")->setDate(QDate(2024, 12, 26));
    EXPECT_TRUE(ok->isEnabled()) << "a single day";
    // Only Weekday7 is ticked, with the same first and last date.
    EXPECT_EQ(dialog.task().days, (TaskDays{0x40, QDate(2024, 12, 26), QDate(2024, 12, 26)}));
}

TEST_F(ScheduleEditor, DaysAndScreenTimesReachTheFileAndComeBack)
{
    TScheDefForm form(repo(), models());
    child<QLineEdit>(&form, "Edit1")->setText(u"菜单"_qs);
    addTaskOnDays(form, u"08:00"_qs, u"早餐"_qs, u"12345"_qs);
    addTaskOnDays(form, u"10:00"_qs, u"早午餐"_qs, u"7"_qs);
    addTaskOnDays(form, u"18:00"_qs, u"晚餐"_qs, u"1234567"_qs);
    addTaskOnDays(form, u"00:00"_qs, u"休息"_qs, u"1234567"_qs, QDate(2024, 12, 24),
                  QDate(2024, 12, 26));
    auto* list = child<QTreeWidget>(&form, "ListView1");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->headerItem()->text(3), u"日期"_qs);
    QStringList column;
    for (int i = 0; i < 4; ++i)
        column << list->topLevelItem(i)->text(2) + u' ' + list->topLevelItem(i)->text(3);
    // The column omits the year when the dates fall in the current year, so the expected text
    // depends on today's year.
    const QString year = QDate::currentDate().year() == 2024 ? QString() : u"2024-"_qs;
    // Rows are sorted by time, so the 00:00 task comes first.
    EXPECT_EQ(column, (QStringList{u"休息 "_qs + year + u"12-24 至 "_qs + year + u"12-26"_qs,
                                   u"早餐 周一至周五"_qs, u"早午餐 周日"_qs, u"晚餐 每天"_qs}))
        << "sorted by time";

    // Screen times: weekdays 07:30-22:00, Saturday to midnight, Sunday off.
    auto* screen = child<QGroupBox>(&form, "GroupBox2");
    EXPECT_FALSE(screen->isChecked()) << "no screen times by default";
    screen->setChecked(true);
    for (int day = 1; day <= 5; ++day) {
        child<QTimeEdit>(&form, qPrintable(u"ScreenOn%1"_qs.arg(day)))->setTime(QTime(7, 30));
        child<QTimeEdit>(&form, qPrintable(u"ScreenOff%1"_qs.arg(day)))->setTime(QTime(22, 0));
    }
    child<QTimeEdit>(&form, "ScreenOn6")->setTime(QTime(9, 0));
    // An off time of 00:00 means midnight and is written as 24:00 below.
    child<QTimeEdit>(&form, "ScreenOff6")->setTime(QTime(0, 0));
    // Unticking day 7 leaves Sunday without screen time, written as an empty SUN value.
    child<QCheckBox>(&form, "ScreenDay7")->setChecked(false);
    auto* apply = child<QPushButton>(&form, "Button1");
    // An off time before the on time on Monday disables apply and shows ScreenProblem; setting it
    // back enables apply again.
    child<QTimeEdit>(&form, "ScreenOff1")->setTime(QTime(7, 0));
    EXPECT_FALSE(apply->isEnabled()) << "off before on";
    EXPECT_FALSE(child<QLabel>(&form, "ScreenProblem")->isHidden());
    child<QTimeEdit>(&form, "ScreenOff1")->setTime(QTime(22, 0));
    ASSERT_TRUE(apply->isEnabled());
    apply->click();

    const QString path = repo() + u"菜单.sch"_qs;
    const ProfileFile ini(path);
    // A task with dates gets FROM and UNTIL after the three basic keys. An every-weekday task gets
    // no WEEKDAYS key.
    EXPECT_EQ(ini.keys(u"TASK_1"), (QStringList{u"TIME"_qs, u"CMD"_qs, u"MODULE"_qs, u"FROM"_qs, u"UNTIL"_qs}));
    EXPECT_EQ(ini.readString(u"TASK_1", u"FROM"), u"2024-12-24"_qs);
    EXPECT_EQ(ini.readString(u"TASK_1", u"UNTIL"), u"2024-12-26"_qs);
    EXPECT_EQ(ini.readString(u"TASK_2", u"WEEKDAYS"), u"12345"_qs);
    EXPECT_EQ(ini.readString(u"TASK_3", u"WEEKDAYS"), u"7"_qs);
    EXPECT_EQ(ini.keys(u"TASK_4"), (QStringList{u"TIME"_qs, u"CMD"_qs, u"MODULE"_qs}))
        << "an every-day task is written as before";
    EXPECT_EQ(ini.readString(u"SCREEN", u"MON"), u"07:30-22:00"_qs);
    EXPECT_EQ(ini.readString(u"SCREEN", u"SAT"), u"09:00-24:00"_qs);
    EXPECT_TRUE(ini.valueExists(u"SCREEN", u"SUN"));
    EXPECT_EQ(ini.readString(u"SCREEN", u"SUN"), QString());
    // A reader that knows only TIME, CMD and MODULE still finds every task.
    EXPECT_EQ(fileTasks(path), (QStringList{u"00:00 0 休息"_qs, u"08:00 0 早餐"_qs, u"10:00 0 早午餐"_qs,
                                            u"18:00 0 晚餐"_qs}));

    TScheDefForm again(repo(), models());
    again.LoadSchedule(u"菜单"_qs);
    // Loading the file again gives equal tasks and screen times, and the 24:00 midnight reads back
    // as 00:00.
    EXPECT_EQ(again.tasks(), form.tasks());
    EXPECT_EQ(again.screenTimes(), form.screenTimes());
    EXPECT_TRUE(child<QGroupBox>(&again, "GroupBox2")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&again, "ScreenDay7")->isChecked());
    EXPECT_EQ(child<QTimeEdit>(&again, "ScreenOff6")->time(), QTime(0, 0));

    // Screen times off again: the section goes.
    child<QGroupBox>(&again, "GroupBox2")->setChecked(false);
    child<QPushButton>(&again, "Button1")->click();
    EXPECT_FALSE(ProfileFile(path).sectionExists(u"SCREEN"));
}

TEST_F(ScheduleEditor, AgentAcceptsAndRunsAWrittenSchedule)
{
    TScheDefForm form(repo(), models());
    child<QLineEdit>(&form, "Edit1")->setText(u"全天"_qs);
    addTask(form, u"22:00"_qs, u"关机"_qs, {});
    addTask(form, u"08:00"_qs, u"播放"_qs, u"大厅"_qs);
    // OK writes the schedule as 全天.sch in the repository.
    child<QPushButton>(&form, "ButtonOK")->click();
    const QString path = repo() + u"全天.sch"_qs;
    ASSERT_TRUE(QFile::exists(path));

    test::LoopbackAgent agent;
    ASSERT_NE(agent.port(), 0);
    // The agent takes a schedule only when its templates are there.
    agent.writeRepoFile(u"大厅.mb"_qs, "[Common]\r\nWindows Number=0\r\n");
    ClientOptions options;
    options.port = agent.port();
    const CommandResult sent = CommandClient(options).SendScheduleFile(agent.address(), path);
    // SOK is the agent's reply for an accepted schedule.
    EXPECT_EQ(sent.reply, u"SOK"_qs);

    // The executor reads the schedule the agent stored in its repository.
    TSchExecutor runner(agent.repoPath());
    ASSERT_TRUE(runner.LoadPlaylist());
    const QList<SchTask> tasks = runner.tasks();
    ASSERT_EQ(tasks.size(), 3);
    // Tasks come back sorted by time, with 播放 as PLAY and 关机 as SHUT. The third entry is an
    // end-of-day entry beyond the two tasks written.
    EXPECT_EQ(tasks.at(0), (SchTask{u"08:00"_qs, u"PLAY"_qs, u"大厅"_qs}));
    EXPECT_EQ(tasks.at(1), (SchTask{u"22:00"_qs, u"SHUT"_qs, QString()}));
    EXPECT_TRUE(tasks.at(2).endOfDay);
}

} // namespace
