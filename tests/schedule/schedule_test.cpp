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
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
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
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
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
    onNextModal<TEditTaskForm>([=](TEditTaskForm* dialog) {
        child<QTimeEdit>(dialog, "DateTimePicker1")->setTime(QTime::fromString(time, QStringLiteral("HH:mm")));
        child<QComboBox>(dialog, "ComboBox1")->setCurrentText(task);
        child<QLineEdit>(dialog, "EditModule")->setText(module);
        child<QPushButton>(dialog, "ButtonOK")->click();
    });
    child<QPushButton>(&form, "BitBtn1")->click();
}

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
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ScheduleEditor : public ::testing::Test {
protected:
    QString repo() const { return m_dir.path() + QStringLiteral("/repo/"); }
    QString models() const { return m_dir.path() + QStringLiteral("/models/"); }
    void SetUp() override
    {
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
    EXPECT_FALSE(apply->isEnabled());

    name->setText(QStringLiteral("早班"));
    EXPECT_FALSE(apply->isEnabled()) << "no task yet";
    addTask(form, QStringLiteral("08:00"), QStringLiteral("关机"), {});
    EXPECT_TRUE(apply->isEnabled());

    auto* note = child<QLabel>(&form, "NameProblem");
    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral(".hidden"),
                               QStringLiteral("tab\there")}) {
        name->setText(bad);
        EXPECT_FALSE(apply->isEnabled()) << bad.toStdString();
        EXPECT_EQ(note->isHidden(), bad.isEmpty()) << bad.toStdString();
    }

    // "确定" with nothing to apply closes without writing.
    child<QPushButton>(&form, "ButtonOK")->click();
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
    EXPECT_EQ(child<QTimeEdit>(&dialog, "DateTimePicker1")->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(task->isEditable());

    task->setCurrentText(QStringLiteral("关机"));
    EXPECT_TRUE(ok->isEnabled());
    task->setCurrentText(QStringLiteral("播放"));
    EXPECT_FALSE(ok->isEnabled());
    module->setText(QStringLiteral("A"));
    EXPECT_TRUE(ok->isEnabled());
    module->clear();
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(ScheduleEditor, TemplateComesFromTheChooser)
{
    writeFile(models() + QStringLiteral("大厅.mb"), "[Common]\r\nWidth=800\r\nHeight=600\r\nWindows Number=1\r\n");
    TEditTaskForm dialog(models());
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
    addTask(form, QStringLiteral("20:00"), QStringLiteral("关机"), {});
    addTask(form, QStringLiteral("08:00"), QStringLiteral("播放"), QStringLiteral("A"));
    addTask(form, QStringLiteral("08:00"), QStringLiteral("播放"), QStringLiteral("B"));
    EXPECT_EQ(rows(&form), (QStringList{u"08:00 播放 A"_qs, u"08:00 播放 B"_qs, u"20:00 关机 "_qs}));

    // The edited task moves to its new time's place.
    auto* list = child<QTreeWidget>(&form, "ListView1");
    list->setCurrentItem(list->topLevelItem(0));
    onNextModal<TEditTaskForm>([](TEditTaskForm* dialog) {
        EXPECT_EQ(dialog->task(), (ScheduleTask{u"08:00"_qs, u"0"_qs, u"A"_qs}));
        child<QTimeEdit>(dialog, "DateTimePicker1")->setTime(QTime(21, 30));
        child<QPushButton>(dialog, "ButtonOK")->click();
    });
    child<QPushButton>(&form, "BitBtn4")->click();
    EXPECT_EQ(rows(&form), (QStringList{u"08:00 播放 B"_qs, u"20:00 关机 "_qs, u"21:30 播放 A"_qs}));

    child<QPushButton>(&form, "ButtonOK")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(fileTasks(repo() + u"day.sch"_qs),
              (QStringList{u"08:00 0 B"_qs, u"20:00 1 "_qs, u"21:30 0 A"_qs}));
}

TEST_F(ScheduleEditor, LoadShowsTasksInTimeOrderAndKeepsUnknownCommands)
{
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
    EXPECT_FALSE(child<QPushButton>(&form, "Button1")->isEnabled());

    // A change enables "应用"; the unknown command is written back as it was.
    child<QPushButton>(&form, "BitBtn3")->click();
    addTask(form, u"12:00"_qs, u"关机"_qs, {});
    form.LoadSchedule(u"old"_qs);
    child<QLineEdit>(&form, "Edit1")->setText(u"copy"_qs);
    ASSERT_TRUE(child<QPushButton>(&form, "Button1")->isEnabled());
    child<QPushButton>(&form, "Button1")->click();
    EXPECT_EQ(fileTasks(repo() + u"copy.sch"_qs).at(1), u"12:00 7 X"_qs);
    // Renaming writes the new file and keeps the old one.
    EXPECT_TRUE(QFile::exists(repo() + u"old.sch"_qs));
    EXPECT_FALSE(child<QPushButton>(&form, "Button1")->isEnabled());
}

TEST_F(ScheduleEditor, FailedWriteKeepsDialogOpenAndOldFileWhole)
{
    const QByteArray old = "[TASK_1]\r\nTIME=09:00\r\nCMD=1\r\nMODULE=\r\n";
    writeFile(repo() + u"plan.sch"_qs, old);
    TScheDefForm form(repo(), models());
    form.LoadSchedule(u"plan"_qs);
    addTask(form, u"10:00"_qs, u"关机"_qs, {});

    // The file system refuses to grow any file past a few bytes while the
    // dialog writes: the write fails part-way, as on a full disk.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &tiny);
    child<QPushButton>(&form, "ButtonOK")->click();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(m_prompts.asked().size(), 1);
    EXPECT_EQ(m_prompts.asked().at(0).kind, prompts::Kind::Error);
    EXPECT_EQ(m_prompts.asked().at(0).title, u"播放计划编制"_qs);
    EXPECT_EQ(readFile(repo() + u"plan.sch"_qs), old);
    EXPECT_TRUE(child<QPushButton>(&form, "Button1")->isEnabled()) << "still to be applied";
    EXPECT_EQ(QDir(repo()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST_F(ScheduleEditor, ListShowsEverySchedule_DeletesOnYes_PicksInPickMode)
{
    for (const char* name : {"a.sch", ".hidden.sch", "B.SCH", "notes.txt"})
        writeFile(repo() + QString::fromLatin1(name), "[TASK_1]\r\nTIME=09:00\r\nCMD=1\r\n");
    QDir(repo()).mkdir(u"folder.sch"_qs);

    TSchedulListForm form(repo(), models());
    auto* list = child<QListWidget>(&form, "ScheList");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    names.sort();
    EXPECT_EQ(names, (QStringList{u".hidden"_qs, u"B"_qs, u"a"_qs}));
    EXPECT_FALSE(child<QPushButton>(&form, "Button3")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&form, "Button4")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&form, "Button5")->isHidden());

    const auto select = [&](const QString& name) {
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
    };
    select(u"a"_qs);
    EXPECT_TRUE(child<QPushButton>(&form, "Button4")->isEnabled());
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
    EXPECT_FALSE(QFile::exists(repo() + u"B.SCH"_qs));
    EXPECT_EQ(list->count(), 2);

    TSchedulListForm picker(repo(), models());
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
    onNextModal<TScheDefForm>([](TScheDefForm* dialog) {
        EXPECT_EQ(rows(dialog), QStringList{u"09:00 关机 "_qs});
        addTask(*dialog, u"10:00"_qs, u"关机"_qs, {});
        child<QPushButton>(dialog, "ButtonOK")->click();
    });
    child<QPushButton>(&form, "Button3")->click();
    EXPECT_EQ(fileTasks(repo() + u"B.SCH"_qs), (QStringList{u"09:00 1 "_qs, u"10:00 1 "_qs}));
    EXPECT_EQ(QDir(repo()).entryList(QDir::Files).size(), 1);
}

TEST_F(ScheduleEditor, AgentAcceptsAndRunsAWrittenSchedule)
{
    TScheDefForm form(repo(), models());
    child<QLineEdit>(&form, "Edit1")->setText(u"全天"_qs);
    addTask(form, u"22:00"_qs, u"关机"_qs, {});
    addTask(form, u"08:00"_qs, u"播放"_qs, u"大厅"_qs);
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
    EXPECT_EQ(sent.reply, u"SOK"_qs);

    TSchExecutor runner(agent.repoPath());
    ASSERT_TRUE(runner.LoadPlaylist());
    const QList<SchTask> tasks = runner.tasks();
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks.at(0), (SchTask{u"08:00"_qs, u"PLAY"_qs, u"大厅"_qs}));
    EXPECT_EQ(tasks.at(1), (SchTask{u"22:00"_qs, u"SHUT"_qs, QString()}));
    EXPECT_TRUE(tasks.at(2).endOfDay);
}

} // namespace
