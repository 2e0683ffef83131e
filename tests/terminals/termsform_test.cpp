// The terminal list window against real agents on loopback addresses, with
// its settings file in a temporary folder.

#include "client/neighbourtable.h"
#include "console/terminals/taddtermform.h"
#include "console/terminals/termicons.h"
#include "console/terminals/troundform.h"
#include "console/terminals/tupgradeform.h"
#include "console/terminals/ttermsform.h"
#include "core/profilefile.h"
#include "core/textcodec.h"
#include "tests/terminals/fakeagent.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/nextmodal.h"
#include "tests/terminals/promptscript.h"
#include "tests/terminals/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QValidator>
#include <functional>
#include <set>

namespace quorvel::test {
namespace {


// Runs the event loop in slices of at most 20 ms while done is false, so signals queued by the
// status thread reach the window. Returns false once timeoutMs, 10 s by default, has passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Puts a Term_<index> section line before body. For example, section(2, body) gives "[Term_2]\r\n"
// followed by body unchanged.
QString section(int index, const QString& body)
{
    return QStringLiteral("[Term_%1]\r\n%2").arg(index).arg(body);
}

// Each arg call fills the lowest placeholders left, so the chain fills %1 to %6 in order. An
// omitted position or note still writes its key, with an empty value.
QString entry(const QString& id, const QString& ip, const QString& mac, int group,
              const QString& position = {}, const QString& note = {})
{
    return QStringLiteral("ID=%1\r\nIP=%2\r\nMAC=%3\r\nGROUP=%4\r\nPOSITION=%5\r\nNOTE=%6\r\n")
        .arg(id, ip, mac)
        .arg(group)
        .arg(position, note);
}

// Fixture with two loopback agents, one answering as stopped and one as playing, a UDP socket that
// receives wake packets, and a temporary folder holding the settings file.
class TermsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Port 0 lets the first agent take a free port. Every terminal is reached on that one
        // port, because the settings file names a single Port.
        m_stopped = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.2"), 0, &error);
        ASSERT_NE(m_stopped->port(), 0) << error.toStdString();
        m_playing = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.3"), m_stopped->port(), &error);
        ASSERT_NE(m_playing->port(), 0) << error.toStdString();
        // WKG makes this agent show as 播放 in the list, while the first agent, left as it starts,
        // shows as 停止.
        m_playing->host().setStatus("WKG");
        // Bound to a free port that writeIni writes as WakePort, so wake packets the console sends
        // arrive here and tests can count them.
        ASSERT_TRUE(m_wake.bind(QHostAddress::AnyIPv4, 0));
    }

    QString iniPath() const { return m_dir.path() + QStringLiteral("/quorvel.ini"); }
    // The settings file: the console's own sections, then `terminals`.
    void writeIni(const QString& terminals)
    {
        // The file is written in GB 18030 and names the first agent's port and m_wake's port, so
        // tests that call this reach the fixture's agents and wake socket.
        writeFile(iniPath(),
                  toGb18030(QStringLiteral("[Repositories]\r\npath=%1/repo\r\n[Network]\r\nPort=%2\r\n"
                                           "ReplyTimeout=3\r\nWakePort=%3\r\n")
                                .arg(m_dir.path())
                                .arg(m_stopped->port())
                                .arg(m_wake.localPort()) +
                            terminals));
    }
    // Three terminals: stopped, playing, offline.
    void writeThree()
    {
        writeIni(section(0, entry("S1", "127.0.0.2", "00E04C000001", 1, "大厅")) +
                 section(1, entry("P1", "127.0.0.3", "00E04C000002", 2, "门口")) +
                 section(2, entry("X1", "127.0.0.9", "00E04C000003", 2, "仓库")));
    }
    std::unique_ptr<TTermsForm> makeForm()
    {
        // Loads the settings anew on each call, so a form built after a write, or after an earlier
        // form saved, sees the file as it stands.
        m_settings = ConsoleSettings::load(m_dir.path());
        // The form shares m_powerTasks, which the power task tests read after the monitor runs.
        return std::make_unique<TTermsForm>(m_settings, m_powerTasks);
    }
    static QStringList column(const TTermsForm& form, int column)
    {
        QStringList texts;
        for (int row = 0; row < form.listView()->topLevelItemCount(); ++row)
            texts << form.listView()->topLevelItem(row)->text(column);
        return texts;
    }
    static void select(TTermsForm& form, std::initializer_list<int> rows)
    {
        // Clears first, so the selection is exactly rows, in whatever order they are given.
        form.listView()->clearSelection();
        for (int row : rows)
            form.listView()->topLevelItem(row)->setSelected(true);
    }
    static std::set<int> enabledActions(const TTermsForm& form)
    {
        std::set<int> enabled;
        // Numbers 1 to 17 are probed. A number with no action, such as 3, is skipped rather than
        // counted.
        for (int number = 1; number <= 17; ++number)
            if (QAction* action = form.action(number); action && action->isEnabled())
                enabled.insert(number);
        return enabled;
    }
    // Reads the file afresh, so it shows whatever the form has written up to now.
    ProfileFile savedIni() const { return ProfileFile(iniPath()); }

    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackAgent> m_stopped;
    std::unique_ptr<LoopbackAgent> m_playing;
    QUdpSocket m_wake;
    ConsoleSettings m_settings;
    PowerTaskList m_powerTasks;
};

TEST_F(TermsFormTest, LoadsUpToTheFirstMissingSectionAndShowsStatuses)
{
    // Term_2 is absent, so loading stops after Term_1 and the LOST entry in Term_3 is never
    // listed.
    writeIni(section(0, entry("S1", "127.0.0.2", "00e04c6812ab", 7, "大厅东侧")) +
             section(1, entry("P1", "127.0.0.3", "001122334455", -3)) +
             section(3, entry("LOST", "127.0.0.2", "000000000000", 0)));
    const auto form = makeForm();

    EXPECT_EQ(form->windowTitle(), QStringLiteral("终端列表"));
    ASSERT_EQ(form->listView()->topLevelItemCount(), 2);
    EXPECT_EQ(column(*form, 0), (QStringList{"S1", "P1"}));
    EXPECT_EQ(column(*form, 1), (QStringList{"127.0.0.2", "127.0.0.3"}));
    // A MAC written in lower case is shown in upper case as dashed pairs; for example,
    // 00e04c6812ab becomes 00-E0-4C-68-12-AB.
    EXPECT_EQ(column(*form, 2), (QStringList{"00-E0-4C-68-12-AB", "00-11-22-33-44-55"}));
    // A negative group, -3, is kept as written.
    EXPECT_EQ(column(*form, 3), (QStringList{"7", "-3"}));
    // Statuses come from the agents: S1's agent is stopped, and P1's agent is set to WKG in SetUp.
    EXPECT_EQ(column(*form, 4), (QStringList{"停止", "播放"}));
    EXPECT_EQ(column(*form, 5), (QStringList{"大厅东侧", ""}));
    const QTreeWidgetItem* header = form->listView()->headerItem();
    QStringList headers;
    for (int c = 0; c < header->columnCount(); ++c)
        headers << header->text(c);
    EXPECT_EQ(headers, (QStringList{"终端ID", "IP地址", "物理地址", "组号", "状态", "安装位置",
                                    "屏幕", "运行状况"}));
    // Icons are compared by cache key, so the row must carry the online icon itself, not one that
    // merely looks alike.
    EXPECT_EQ(form->listView()->topLevelItem(0)->icon(0).cacheKey(), TermIcons::online().cacheKey());
}

TEST_F(TermsFormTest, SectionWithOnlyAnAddressTakesTheDefaults)
{
    QString sections;
    for (int n = 0; n < 7; ++n)
        sections += section(n, entry(QStringLiteral("T%1").arg(n), "127.0.0.9", "000000000001", n));
    // The eighth section carries only the IP key, after seven complete sections numbered 0 to 6.
    sections += section(7, QStringLiteral("IP=127.0.0.9\r\n"));
    writeIni(sections);
    const auto form = makeForm();

    ASSERT_EQ(form->termList().size(), 8);
    const TermItem item = *form->termList().itemAt(7);
    // With no ID key, section 7 yields "007"; with no MAC key, it yields the empty MacAddress,
    // which is shown as all zeros.
    EXPECT_EQ(item.ID, QStringLiteral("007"));
    EXPECT_EQ(item.IP, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(item.MAC, MacAddress());
    EXPECT_EQ(item.Group, 0);
    EXPECT_TRUE(item.Position.isEmpty());
    EXPECT_TRUE(item.Note.isEmpty());
    EXPECT_FALSE(item.Online);
    const QTreeWidgetItem* row = form->listView()->topLevelItem(7);
    EXPECT_EQ(row->text(2), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(row->text(4), QStringLiteral("--"));
    EXPECT_EQ(row->icon(0).cacheKey(), TermIcons::offline().cacheKey());
}

TEST_F(TermsFormTest, NoSettingsFileGivesAnEmptyList)
{
    // writeIni is not called here, so the folder holds no settings file at all.
    const auto form = makeForm();
    EXPECT_EQ(form->listView()->topLevelItemCount(), 0);
}

TEST_F(TermsFormTest, ActionsFollowTheSelection)
{
    writeThree();
    const auto form = makeForm();
    // Rows: 0 stopped, 1 playing, 2 offline.
    struct Case {
        const char* name;
        std::initializer_list<int> rows;
        std::set<int> enabled;
    };
    // Adding, selecting, properties and refresh are enabled whatever is selected, even when
    // nothing is.
    const std::set<int> always{1, 2, 12, 13};
    // Joins more with always; for example, with({8, 9}) gives {1, 2, 8, 9, 12, 13}.
    auto with = [&](std::initializer_list<int> more) {
        std::set<int> all = always;
        all.insert(more);
        return all;
    };
    // One stopped row alone enables 4, 5, 6, 11 and 14, and one playing row enables 7. With two or
    // more rows, only 10 and 15 to 17 of these remain, and an offline row among them adds 8 and 9.
    const Case cases[] = {
        {"nothing", {}, always},
        {"one stopped", {0}, with({4, 5, 6, 11, 14, 10, 15, 16, 17})},
        {"one playing", {1}, with({7, 10, 15, 16, 17})},
        {"one offline", {2}, with({8, 9})},
        {"stopped and playing", {0, 1}, with({10, 15, 16, 17})},
        // A round gives the terminal off line its row.
        {"two stopped rows are not here; stopped and offline", {0, 2},
         with({8, 9, 10, 15, 16, 17})},
        {"playing and offline", {1, 2}, with({8, 9, 10, 15, 16, 17})},
    };
    // Each case reselects from scratch and then calls UpdateActions, so nothing carries over from
    // the previous case.
    for (const Case& c : cases) {
        select(*form, c.rows);
        form->UpdateActions();
        EXPECT_EQ(enabledActions(*form), c.enabled) << c.name;
    }

    // "播放记录" asks the online terminals among the selected ones.
    const std::pair<std::vector<int>, bool> playLogCases[] = {
        {{}, false}, {{2}, false}, {{1}, true}, {{0, 2}, true}};
    // The last pair mixes stopped row 0 with offline row 2 and still enables PlayLog, because one
    // of the two is online.
    for (const auto& [rows, enabled] : playLogCases) {
        form->listView()->clearSelection();
        for (int row : rows)
            form->listView()->topLevelItem(row)->setSelected(true);
        form->UpdateActions();
        // The row count is printed to tell the failing case apart.
        EXPECT_EQ(form->playLogAction()->isEnabled(), enabled) << rows.size();
    }
}

TEST_F(TermsFormTest, TwoStoppedTerminalsMayBeUploadedToButNotManagedTogether)
{
    writeIni(section(0, entry("A", "127.0.0.2", "000000000001", 0)) +
             section(1, entry("B", "127.0.0.2", "000000000002", 0)));
    const auto form = makeForm();
    select(*form, {0, 1});
    form->UpdateActions();
    // Compared with one stopped row, two stopped rows drop 4 and 11 but keep 5, 6 and 14. So
    // uploading a template, starting the plan and correcting the clock work on several terminals
    // at once.
    EXPECT_EQ(enabledActions(*form), (std::set<int>{1, 2, 5, 6, 10, 12, 13, 14, 15, 16, 17}));
}

TEST_F(TermsFormTest, ActionsMenusAndPopup)
{
    const auto form = makeForm();
    struct Expected {
        int number;
        const char* category;
        const char* caption;
        const char* hint;
    };
    const Expected expected[] = {
        {1, "终端", "添加终端", "加入一个受控的终端并输入终端信息"},
        {2, "终端", "选择", "按一定的条件选定下面要操控的终端"},
        {4, "控制", "终端文件管理", "直接编辑删除选定终端的文件存储"},
        {5, "控制", "上传模板", "上传播放模板到选定的终端控制器"},
        {6, "控制", "执行播放计划", "命令终端控制器开始执行播放计划"},
        {7, "控制", "停止播放", "命令终端控制器停止播放和执行播放计划"},
        {8, "终端", "移除终端", "将选定的终端从受控列表里删除"},
        {9, "控制", "开机...", "控制选定的终端开机启动"},
        {10, "控制", "关机...", "控制选定的终端关机"},
        {11, "控制", "指定播放计划", "为选定的终端指定播放计划"},
        {12, "终端", "属性", "编辑修改选定终端的属性"},
        {13, "终端", "刷新", "手动刷新终端状态显示"},
        {14, "控制", "校正时钟", ""},
        {15, "控制", "按模板播放", "命令终端控制器按指定的模板播放"},
        {16, "控制", "播放通知", "播放紧急通知"},
        {17, "控制", "滚动字幕", "发送滚动字幕"},
    };
    // No action carries number 3; the numbers run 1, 2 and then 4 to 17.
    EXPECT_EQ(form->action(3), nullptr);
    for (const Expected& e : expected) {
        const QAction* action = form->action(e.number);
        ASSERT_NE(action, nullptr) << e.number;
        // Object names are Action<number>, which the menu rendering below turns back into bare
        // numbers.
        EXPECT_EQ(action->objectName(), QStringLiteral("Action%1").arg(e.number));
        EXPECT_EQ(action->text(), QString::fromUtf8(e.caption)) << e.number;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(e.hint)) << e.number;
        // The category is a dynamic property on the action, either 终端 or 控制 here.
        EXPECT_EQ(action->property("category").toString(), QString::fromUtf8(e.category)) << e.number;
    }

    auto items = [](const QMenu* menu) {
        QStringList names;
        for (const QAction* action : menu->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName().mid(6));
        return names.join(u' ');
    };
    const QList<MenuGroup> menus = form->mergedMenus();
    // Three menus come back, each with a group number from 1 to 3, checked here by index.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0].group, 1);
    EXPECT_EQ(menus[0].menu->title(), QStringLiteral("终端"));
    // "告警" (Alerts) and "升级终端程序…" after the list's own commands.
    EXPECT_EQ(items(menus[0].menu), QStringLiteral("1 8 2 - 13 - Alerts Upgrade"));
    EXPECT_EQ(menus[2].group, 3);
    EXPECT_EQ(menus[2].menu->title(), QStringLiteral("设置"));
    EXPECT_EQ(menus[1].group, 2);
    EXPECT_EQ(menus[1].menu->title(), QStringLiteral("控制"));
    // "查看屏幕" (ActionScreens) and "播放记录" (PlayLog) beside the file
    // manager, "打开屏幕" and "关闭屏幕" beside the power commands.
    EXPECT_EQ(items(menus[1].menu),
              QStringLiteral("5 4 Screens PlayLog 11 - 15 6 7 - ScreenOn ScreenOff 14 9 10 - 16 17"));
    EXPECT_EQ(menus[2].group, 3);
    EXPECT_EQ(menus[2].menu->title(), QStringLiteral("设置"));
    EXPECT_EQ(items(menus[2].menu), QStringLiteral("Broker Content AlertSettings"));
    // The popup lists the same commands in one run, but puts 12 after 1 and 8, and puts 15 6 7
    // after the power commands instead of before the screen ones.
    EXPECT_EQ(items(form->popupMenu()),
              QStringLiteral(
                  "1 8 12 - 2 - 5 4 Screens PlayLog 11 - ScreenOn ScreenOff 14 9 10 - 15 6 7 - 16 17"));
}

TEST_F(TermsFormTest, CheckInputRefusesWithItsThreeMessages)
{
    // Collects the messages the dialog raises, so each refusal's text can be checked.
    PromptScript prompts;
    TAddTermForm dialog;
    auto* id = dialog.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* ip = dialog.findChild<QLineEdit*>(QStringLiteral("meIP"));
    auto* mac = dialog.findChild<QLineEdit*>(QStringLiteral("meMac"));
    ASSERT_TRUE(id && ip && mac);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("添加终端"));
    // Spaces are stripped before comparing, so only the digits and dots of the initial text
    // matter.
    EXPECT_EQ(QString(ip->text()).remove(u' '), QStringLiteral("0.0.0.0"));

    struct Case {
        QString id, ip, mac;
        QString message; // empty: accepted
    };
    const QString BadBrokerId = QStringLiteral("终端编号无效：mqtt: 后面应是代理服务器上的终端编号（字母、数字、“.”、“_”、“-”）！");
    // A blank ID counts as empty. A MAC must be twelve hex digits, so ten digits, the non-hex XY
    // and four dashed pairs are refused, while an empty MAC passes.
    const Case cases[] = {
        {"  ", "10.0.0.5", "00E04C6812AB", "ID号不能为空！"},
        {"A1", "", "00E04C6812AB", "IP地址不能为空！"},
        {"A1", "10.0.0.5", "00E04C6812", "无效的物理地址！"},
        {"A1", "10.0.0.5", "00E04C6812XY", "无效的物理地址！"},
        {"A1", "10.0.0.5", "00-E0-4C-68", "无效的物理地址！"},
        {" A1 ", "10.0.0.5", "00e04c6812ab", ""},
        // Not known yet: kept empty.
        {"A1", "10.0.0.5", "", ""},
        // A terminal behind the broker, by its id there.
        {"A1", "mqtt:", "", BadBrokerId},
        {"A1", "mqtt:a/b", "", BadBrokerId},
        {"A1", "mqtt:hall+", "", BadBrokerId},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each refusal is checked against its own single message.
        prompts.forget();
        id->setText(c.id);
        ip->setText(c.ip);
        mac->setText(c.mac);
        const bool accepted = dialog.CheckInput();
        EXPECT_EQ(accepted, c.message.isEmpty()) << c.message.toStdString();
        // Accepted input raises nothing. Values gives the trimmed ID, the IP and the MAC without
        // dashes, in the case it was typed; for example, 00e04c6812ab stays lower case.
        if (accepted) {
            EXPECT_TRUE(prompts.asked().isEmpty());
            const QString digits = QString(c.mac).remove(u'-');
            EXPECT_EQ(dialog.Values(), (QStringList{"A1", "10.0.0.5", digits}));
        } else {
            EXPECT_EQ(prompts.texts(), QStringList{c.message});
            EXPECT_TRUE(dialog.Values().isEmpty());
        }
    }
    // A broker address is kept as "mqtt:<id>", however the scheme was
    // typed; what is typed can only become an address or a broker address.
    prompts.forget();
    id->setText(QStringLiteral("A1"));
    // The scheme typed as MQTT comes back in Values as lower-case mqtt:, with the id after it
    // unchanged.
    ip->setText(QStringLiteral("MQTT:hall-2.b_c"));
    mac->setText(QString());
    ASSERT_TRUE(dialog.CheckInput()) << prompts.texts().join(u' ').toStdString();
    EXPECT_EQ(dialog.Values(), (QStringList{"A1", "mqtt:hall-2.b_c", ""}));
    ASSERT_NE(ip->validator(), nullptr);
    struct Typed {
        QString text;
        QValidator::State state;
    };
    // "mq" is Intermediate because it can still grow into "mqtt:". A bare name, a slash after the
    // scheme, or a letter after an address can no longer become valid.
    for (const Typed& t : {Typed{"192.168.1.20", QValidator::Acceptable},
                           Typed{"mq", QValidator::Intermediate},
                           Typed{"mqtt:hall", QValidator::Acceptable},
                           Typed{"hall", QValidator::Invalid},
                           Typed{"mqtt:hall/x", QValidator::Invalid},
                           Typed{"10.0.0.5x", QValidator::Invalid}}) {
        QString text = t.text;
        // The cursor is placed at the end, as if the text had just been typed.
        int position = int(text.size());
        EXPECT_EQ(ip->validator()->validate(text, position), t.state) << t.text.toStdString();
    }

    // Refused: the dialog stays open.
    mac->setText(QStringLiteral("00E0"));
    // With the four-digit MAC 00E0, accept() is refused and the dialog stays visible; reject()
    // closes it regardless.
    dialog.open();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TermsFormTest, AddedTerminalIsQueriedShownAndSaved)
{
    writeThree();
    const auto form = makeForm();
    onNextModal([](QDialog* dialog) {
        // The blanks around the ID are trimmed before the row shows it.
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral(" 新终端 "));
        dialog->findChild<QLineEdit*>(QStringLiteral("meIP"))->setText(QStringLiteral("127.0.0.3"));
        dialog->findChild<QLineEdit*>(QStringLiteral("meMac"))->setText(QStringLiteral("0a1b2c3d4e5f"));
        dialog->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(9);
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("二楼"));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("第一行\n第二行"));
        dialog->accept();
    });
    // onNextModal is set before Action1Execute, which opens the add dialog modally; the handler
    // fills in the dialog and accepts it.
    form->Action1Execute();

    ASSERT_EQ(form->listView()->topLevelItemCount(), 4);
    const QTreeWidgetItem* row = form->listView()->topLevelItem(3);
    EXPECT_EQ(row->text(0), QStringLiteral("新终端"));
    EXPECT_EQ(row->text(1), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(row->text(2), QStringLiteral("0A-1B-2C-3D-4E-5F"));
    EXPECT_EQ(row->text(3), QStringLiteral("9"));
    EXPECT_EQ(row->text(4), QStringLiteral("播放"));
    EXPECT_EQ(row->text(5), QStringLiteral("二楼"));
    // Already in the file, before the window goes.
    const ProfileFile ini = savedIni();
    // Three terminals existed, so the new one is saved as Term_3 right away.
    EXPECT_EQ(ini.readString(u"Term_3", u"ID"), QStringLiteral("新终端"));
    // Saved as twelve upper-case digits without dashes, though it was typed in lower case.
    EXPECT_EQ(ini.readString(u"Term_3", u"MAC"), QStringLiteral("0A1B2C3D4E5F"));
    EXPECT_EQ(ini.readString(u"Term_3", u"NOTE"), QStringLiteral("第一行\n第二行"));
    // All six keys are written, in the same order as entry() writes them.
    EXPECT_EQ(ini.keys(u"Term_3"), (QStringList{"ID", "IP", "MAC", "GROUP", "POSITION", "NOTE"}));

    // Cancelled: nothing changes.
    onNextModal([](QDialog* dialog) { dialog->reject(); });
    form->Action1Execute();
    EXPECT_EQ(form->listView()->topLevelItemCount(), 4);
}

// Settings files edited on other systems may start with a byte-order mark
// and be in UTF-8.
// A terminal whose card nobody knows is listed without one, cannot be woken,
// and gets its card from the neighbour table once it answers.
TEST_F(TermsFormTest, EmptyPhysicalAddressIsKeptRefusedForWakeAndLearnt)
{
    // Both terminals are written with an empty MAC= value.
    writeIni(section(0, entry("S1", "127.0.0.2", "", 0)) +
             section(1, entry("X1", "127.0.0.9", "", 0)));
    const QString table = m_dir.path() + QStringLiteral("/arp");
    writeFile(table, "IP address       HW type     Flags       HW address            Mask     Device\n"
                     "127.0.0.2        0x1         0x2         00:e0:4c:00:00:07     *        eth0\n"
                     "127.0.0.9        0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                     "127.0.0.3        0x1         0x2         00:e0:4c:00:00:08     *        eth0\n");
    const auto form = makeForm();
    // An empty MAC= value is shown blank, unlike a missing MAC key, which shows all zeros in
    // SectionWithOnlyAnAddressTakesTheDefaults.
    EXPECT_EQ(column(*form, 2), (QStringList{QString(), QString()}));

    PromptScript prompts;
    select(*form, {0, 1});
    onNextModal([](QDialog* dialog) { dialog->accept(); }); // "立即开机"
    // With two rows selected, the command runs as a round, so no message box is raised.
    form->Action9Execute();
    // Several terminals are one round: each row says why it was not woken.
    TRoundForm* round = form->lastRound();
    ASSERT_NE(round, nullptr);
    // Waits up to 10 s for every row of the round to have its result.
    ASSERT_TRUE(round->round().waitForFinished(10000));
    for (const CommandRound::Row& row : round->round().rows())
        EXPECT_EQ(row.text, u"未设置物理地址"_qs) << row.id.toStdString();
    EXPECT_TRUE(prompts.texts().isEmpty());
    select(*form, {0});
    onNextModal([](QDialog* dialog) { dialog->accept(); });
    // One selected terminal takes the single-terminal path, which refuses with a message box
    // instead of a round row.
    form->Action9Execute();
    EXPECT_EQ(prompts.texts(), QStringList{u"终端127.0.0.2未设置物理地址，无法开机！"_qs});
    // No wake packet reaches m_wake within 300 ms.
    EXPECT_FALSE(m_wake.waitForReadyRead(300)) << "nothing is sent";
    // No power task is queued for later either.
    EXPECT_EQ(m_powerTasks.size(), 0);
    // CommandClient gives the same error text when called directly with MacAddress::none().
    EXPECT_EQ(CommandClient().WakeTerm(QStringLiteral("127.0.0.2"), MacAddress::none()).error,
              u"未设置物理地址"_qs);

    // The terminal that answers takes its card from the table and keeps it;
    // the silent one, whose entry is incomplete anyway, stays without.
    form->StatusThread().setNeighbourTable(NeighbourTable(table, false));
    // From here on, the monitor looks up cards in the table file written above, and the refresh
    // makes both terminals answer or time out.
    form->Action13Execute();
    EXPECT_EQ(column(*form, 2), (QStringList{u"00-E0-4C-00-00-07"_qs, QString()}));
    ProfileFile ini = savedIni();
    // The learnt card is saved at once, as twelve upper-case digits.
    EXPECT_EQ(ini.readString(u"Term_0", u"MAC"), QStringLiteral("00E04C000007"));
    // Term_1 keeps its MAC key, and reading it with the default x returns empty, so the key holds
    // an empty value rather than being gone.
    EXPECT_TRUE(ini.valueExists(u"Term_1", u"MAC"));
    EXPECT_EQ(ini.readString(u"Term_1", u"MAC", QStringLiteral("x")), QString());

    // Added without a card: looked up after its first answer.
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("P1"));
        dialog->findChild<QLineEdit*>(QStringLiteral("meIP"))->setText(QStringLiteral("127.0.0.3"));
        dialog->accept();
    });
    // The added terminal becomes the third row, index 2, and is saved as Term_2.
    form->Action1Execute();
    EXPECT_EQ(column(*form, 2).value(2), u"00-E0-4C-00-00-08"_qs);
    EXPECT_EQ(savedIni().readString(u"Term_2", u"MAC"), QStringLiteral("00E04C000008"));
}

TEST_F(TermsFormTest, AByteOrderMarkLosesNoTerminal)
{
    const QString terminals = section(0, entry("S1", "127.0.0.2", "00E04C000001", 1, "大厅")) +
                              section(1, entry("P1", "127.0.0.3", "00E04C000002", 2, "门口")) +
                              section(2, entry("X1", "127.0.0.9", "00E04C000003", 2, "仓库"));
    // The UTF-8 byte-order mark is followed by the terminal sections and then Network, with no
    // Repositories or WakePort keys.
    writeFile(iniPath(), "\xEF\xBB\xBF" + terminals.toUtf8() +
                             QStringLiteral("[Network]\r\nPort=%1\r\nReplyTimeout=3\r\n")
                                 .arg(m_stopped->port())
                                 .toUtf8());
    const auto form = makeForm();
    // The mark does not hide the first section, so all three terminals load.
    EXPECT_EQ(column(*form, 0), (QStringList{"S1", "P1", "X1"}));
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("新"));
        dialog->findChild<QLineEdit*>(QStringLiteral("meIP"))->setText(QStringLiteral("127.0.0.2"));
        dialog->findChild<QLineEdit*>(QStringLiteral("meMac"))->setText(QStringLiteral("0a1b2c3d4e5f"));
        dialog->accept();
    });
    form->Action1Execute();

    const ProfileFile ini = savedIni();
    QStringList saved;
    for (const QString& name : ini.sections())
        saved << name + u'=' + ini.readString(name, u"ID") + u'/' + ini.readString(name, u"POSITION");
    // After the add, Network comes first and Term_3 holds the new terminal with no position. The
    // other three keep their Chinese positions, so the encoding was read correctly.
    EXPECT_EQ(saved, (QStringList{"Network=/", "Term_0=S1/大厅", "Term_1=P1/门口", "Term_2=X1/仓库",
                                  "Term_3=新/"}));
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The rewritten file keeps the UTF-8 mark and now starts with Network.
    EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF[Network]\r\n"));
}

TEST_F(TermsFormTest, TerminalsThatCannotBeReadAreNotSavedOver)
{
    // Written as UTF-16 by some editor: the terminal sections are there, but
    // none reads as a terminal.
    QByteArray utf16;
    // Each character is written as two bytes, low byte first, to follow the FF FE mark of
    // little-endian UTF-16.
    for (QChar c : QStringLiteral("[Term_0]\r\nID=S1\r\nIP=127.0.0.2\r\n")) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    writeFile(iniPath(), "\xFF\xFE" + utf16);
    const auto form = makeForm();
    // No section reads as a terminal, so the list is empty.
    EXPECT_EQ(form->listView()->topLevelItemCount(), 0);
    PromptScript prompts;
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("新"));
        dialog->findChild<QLineEdit*>(QStringLiteral("meIP"))->setText(QStringLiteral("127.0.0.2"));
        dialog->findChild<QLineEdit*>(QStringLiteral("meMac"))->setText(QStringLiteral("0a1b2c3d4e5f"));
        dialog->accept();
    });
    form->Action1Execute();
    // Saving over a file whose terminals could not be read is refused with one message.
    EXPECT_EQ(prompts.asked().size(), 1); // the failed save, shown
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is unchanged byte for byte.
    EXPECT_EQ(file.readAll(), "\xFF\xFE" + utf16);
}

TEST_F(TermsFormTest, RemovingAsksForEachSelectedTerminal)
{
    writeIni(section(0, entry("A", "127.0.0.9", "000000000001", 0)) +
             section(1, entry("B", "127.0.0.2", "000000000002", 0)) +
             section(2, entry("C", "127.0.0.9", "000000000003", 0)) +
             section(3, entry("D", "127.0.0.9", "000000000004", 0)));
    const auto form = makeForm();
    PromptScript prompts;
    prompts.answer(prompts::Answer::Yes);
    prompts.answer(prompts::Answer::Yes);
    // Selected as 3 then 0, yet A is asked about before D, in list order.
    select(*form, {3, 0});
    form->Action8Execute();

    // One question per selected terminal, each titled with the window title.
    EXPECT_EQ(prompts.texts(), (QStringList{"是否确定移除ID为A的终端？", "是否确定移除ID为D的终端？"}));
    EXPECT_EQ(prompts.asked().value(0).title, QStringLiteral("终端列表"));
    EXPECT_EQ(column(*form, 0), (QStringList{"B", "C"}));
    // B is on the stopped agent and C is on the silent address.
    EXPECT_EQ(column(*form, 4), (QStringList{"停止", "--"}));
    const ProfileFile ini = savedIni();
    EXPECT_EQ(ini.readString(u"Term_0", u"ID"), QStringLiteral("B"));
    EXPECT_EQ(ini.readString(u"Term_1", u"ID"), QStringLiteral("C"));
    // Only two Term_ sections remain, renumbered from 0.
    EXPECT_FALSE(ini.sectionExists(u"Term_2"));

    prompts.forget();
    // No for B, then Yes for C.
    prompts.answer(prompts::Answer::No);
    prompts.answer(prompts::Answer::Yes);
    select(*form, {0, 1});
    form->Action8Execute();
    EXPECT_EQ(column(*form, 0), QStringList{"B"});
    // The terminal kept stays selected; the removed one takes its row along.
    ASSERT_EQ(form->listView()->selectedItems().size(), 1);
    EXPECT_EQ(form->listView()->selectedItems().value(0)->text(0), QStringLiteral("B"));
}

TEST_F(TermsFormTest, SavingAShrunkListKeepsTheOtherSections)
{
    QString sections;
    for (int n = 0; n < 5; ++n)
        sections += section(n, entry(QString::number(n), "127.0.0.9", "000000000000", 0));
    writeIni(sections + QStringLiteral("[Later]\r\nkey=value\r\n"));
    auto form = makeForm();
    PromptScript prompts;
    // One Yes for each of the two removals.
    for (int n = 0; n < 2; ++n)
        prompts.answer(prompts::Answer::Yes);
    select(*form, {1, 3});
    form->Action8Execute();
    // The form is destroyed before the file is read, so the file reflects everything it wrote.
    form.reset();

    const ProfileFile ini = savedIni();
    QStringList terminals;
    for (const QString& name : ini.sections())
        if (name.startsWith(QStringLiteral("Term_")))
            terminals << name + u'=' + ini.readString(name, u"ID");
    // Rows 1 and 3 are gone, and the remaining 0, 2 and 4 are renumbered Term_0 to Term_2.
    EXPECT_EQ(terminals, (QStringList{"Term_0=0", "Term_1=2", "Term_2=4"}));
    // Repositories, Network and the unrelated Later section come through the save unchanged.
    EXPECT_EQ(ini.readString(u"Repositories", u"path"), m_dir.path() + QStringLiteral("/repo"));
    EXPECT_EQ(ini.readInteger(u"Network", u"Port", 0), m_stopped->port());
    EXPECT_EQ(ini.readString(u"Later", u"key"), QStringLiteral("value"));
}

TEST_F(TermsFormTest, NotesSurviveSaveAndLoad)
{
    // Notes with CRLF and LF line ends, an empty line, backslashes, quotes, blanks at the ends and
    // a literal backslash-n must all read back exactly.
    const QStringList notes{QStringLiteral("第一行\r\n第二行\n\n第四行"), QStringLiteral("C:\\new\\table"),
                            QStringLiteral("\"引号\""), QStringLiteral("  blanks at the ends  "),
                            QStringLiteral("a\\nb\nc\\")};
    writeIni({});
    {
        auto form = makeForm();
        for (const QString& note : notes) {
            TermItem item;
            item.ID = QStringLiteral("N");
            item.IP = QStringLiteral("127.0.0.9");
            item.Note = note;
            // Appended straight to the list, without the add dialog.
            form->termList().append(item);
        }
    }
    const auto form = makeForm();
    ASSERT_EQ(form->termList().size(), notes.size());
    for (int i = 0; i < notes.size(); ++i)
        EXPECT_EQ(form->termList().itemAt(i)->Note, notes[i]) << i;
}

TEST_F(TermsFormTest, PropertiesEditTheFirstSelectedTerminal)
{
    writeThree();
    const auto form = makeForm();
    const TermItem before = *form->termList().itemAt(1);
    // Rows 2 and 1 are selected, and the dialog shows P1, so "first" means first in list order.
    select(*form, {2, 1});

    // Confirmed as it was: nothing changes, the group included.
    onNextModal([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("终端属性"));
        auto* id = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        // The ID cannot be edited in the properties dialog.
        EXPECT_FALSE(id->isEnabled());
        EXPECT_EQ(id->text(), QStringLiteral("P1"));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("meMac"))->text(),
                  QStringLiteral("00-E0-4C-00-00-02"));
        EXPECT_EQ(dialog->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->value(), 2);
        dialog->accept();
    });
    // Accepting unchanged fields must leave every field, the group included, as it was.
    form->Action12Execute();
    const TermItem same = *form->termList().itemAt(1);
    EXPECT_EQ(same.ID, before.ID);
    EXPECT_EQ(same.IP, before.IP);
    EXPECT_EQ(same.MAC, before.MAC);
    EXPECT_EQ(same.Group, before.Group);
    EXPECT_EQ(same.Position, before.Position);
    EXPECT_EQ(same.Note, before.Note);

    // Changed: the row shows it, the status is not asked again.
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("meIP"))->setText(QStringLiteral("127.0.0.9"));
        dialog->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(5);
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("后台"));
        dialog->accept();
    });
    form->Action12Execute();
    const QTreeWidgetItem* row = form->listView()->topLevelItem(1);
    EXPECT_EQ(row->text(1), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(row->text(3), QStringLiteral("5"));
    EXPECT_EQ(row->text(4), QStringLiteral("播放"));
    EXPECT_EQ(row->text(5), QStringLiteral("后台"));
    EXPECT_EQ(savedIni().readString(u"Term_1", u"IP"), QStringLiteral("127.0.0.9"));
    // The new IP and group are saved at once.
    EXPECT_EQ(savedIni().readInteger(u"Term_1", u"GROUP", 0), 5);
}

TEST_F(TermsFormTest, SelectByGroupAddsToTheSelection)
{
    writeThree();
    writeIni(section(0, entry("S1", "127.0.0.2", "00E04C000001", 1)) +
             section(1, entry("P1", "127.0.0.3", "00E04C000002", 2)) +
             section(2, entry("X1", "127.0.0.9", "00E04C000003", 3)) +
             section(3, entry("X2", "127.0.0.9", "00E04C000004", 3)));
    const auto form = makeForm();
    auto selectedRows = [&] {
        QList<int> rows;
        for (int row = 0; row < form->listView()->topLevelItemCount(); ++row)
            if (form->listView()->topLevelItem(row)->isSelected())
                rows << row;
        return rows;
    };
    PromptScript prompts;
    select(*form, {0});
    // Ok with 3 adds rows 2 and 3, the group-3 terminals, to row 0, which is already selected.
    prompts.answer(prompts::Answer::Ok, QStringLiteral("3"));
    form->Action2Execute();
    EXPECT_EQ(selectedRows(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(prompts.asked().value(0).kind, prompts::Kind::Input);
    EXPECT_EQ(prompts.asked().value(0).title, QStringLiteral("终端列表"));
    EXPECT_EQ(prompts.asked().value(0).text, QStringLiteral("请输入组号："));

    prompts.forget();
    // A non-numeric answer raises an error after the input prompt and leaves the selection as it
    // was.
    prompts.answer(prompts::Answer::Ok, QStringLiteral("二"));
    form->Action2Execute();
    EXPECT_EQ(selectedRows(), (QList<int>{0, 2, 3}));
    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked()[1].kind, prompts::Kind::Error);

    prompts.forget();
    // Cancel ignores the text 2 that came with it.
    prompts.answer(prompts::Answer::Cancel, QStringLiteral("2"));
    form->Action2Execute();
    EXPECT_EQ(selectedRows(), (QList<int>{0, 2, 3}));
}

TEST_F(TermsFormTest, RefreshAndTheMonitorShowChangedStatuses)
{
    writeThree();
    const auto form = makeForm();
    // A pass every 50 ms, so the waits below end quickly.
    form->StatusThread().setPassInterval(50);

    // Both agents now report WKG, and the manual refresh shows both as 播放 before the window is
    // shown.
    m_stopped->host().setStatus("WKG");
    form->Action13Execute();
    EXPECT_EQ(column(*form, 4), (QStringList{"播放", "播放", "--"}));
    EXPECT_FALSE(form->StatusThread().Paused());

    // Showing the window starts the monitor thread.
    form->show();
    ASSERT_TRUE(form->StatusThread().isRunning());
    // The commands follow the selected row's status as the monitor shows
    // it, without a click: "停止播放" (7) while it plays, "上传模板" (4)
    // once it has stopped.
    select(*form, {1});
    form->UpdateActions();
    EXPECT_TRUE(form->action(7)->isEnabled());
    // Switching to STB on the agent side is enough; the row and the actions follow within a pass.
    m_playing->host().setStatus("STB");
    EXPECT_TRUE(waitUntil([&] { return column(*form, 4).value(1) == QStringLiteral("停止"); }));
    EXPECT_EQ(form->listView()->topLevelItem(1)->icon(0).cacheKey(), TermIcons::online().cacheKey());
    EXPECT_TRUE(form->action(4)->isEnabled());
    EXPECT_FALSE(form->action(7)->isEnabled());

    // A terminal that goes away is shown offline with its picture.
    m_playing.reset();
    // Destroying the agent closes its port, and a later pass marks row 1 offline.
    EXPECT_TRUE(waitUntil([&] { return column(*form, 4).value(1) == QStringLiteral("--"); }));
    EXPECT_EQ(form->listView()->topLevelItem(1)->icon(0).cacheKey(), TermIcons::offline().cacheKey());
}

// A command to one terminal shows its effect in the row at once, not at
// the monitor's next pass (here an hour away).
TEST_F(TermsFormTest, ACommandToOneTerminalShowsItsEffectAtOnce)
{
    writeThree();
    const auto form = makeForm();
    // With an hour between passes, only the command itself can update the row in time.
    form->StatusThread().setPassInterval(3600 * 1000);
    form->show();
    // Waits for the first pass after show to fill in the playing status.
    ASSERT_TRUE(waitUntil([&] { return column(*form, 4).value(1) == QStringLiteral("播放"); }));

    select(*form, {1});
    m_playing->host().setStatus("STB"); // what the stop leaves behind
    form->Action7Execute();
    EXPECT_TRUE(waitUntil([&] { return column(*form, 4).value(1) == QStringLiteral("停止"); }))
        << column(*form, 4).value(1).toStdString();
}

TEST_F(TermsFormTest, ScreenColumnTellsAPlannedDarkScreenFromAnUnknownOne)
{
    constexpr int ScreenColumn = 6;
    m_stopped->host().setScreenState(wire::ScreenState::OnByPlan);
    m_playing->host().setScreenState(wire::ScreenState::OffByPlan);
    writeThree();
    const auto form = makeForm();
    // X1 is offline, so its screen cell is empty rather than showing a state.
    EXPECT_EQ(column(*form, ScreenColumn), (QStringList{"开", "关（计划）", ""}));
    EXPECT_EQ(column(*form, 4), (QStringList{"停止", "播放", "--"}));

    // An agent without screen power still shows its status; its screen is
    // not known. A screen switched by hand is told from one switched by the
    // plan, and the monitor shows it without a click.
    m_stopped->host().setScreenState(std::nullopt);
    // With std::nullopt, the agent reports no screen power at all.
    form->Action13Execute();
    EXPECT_EQ(column(*form, ScreenColumn), (QStringList{"未知", "关（计划）", ""}));
    EXPECT_EQ(column(*form, 4), (QStringList{"停止", "播放", "--"}));

    form->StatusThread().setPassInterval(50);
    form->show();
    m_playing->host().setScreenState(wire::ScreenState::OffByHand);
    EXPECT_TRUE(waitUntil(
        [&] { return column(*form, ScreenColumn).value(1) == QStringLiteral("关（手动）"); }));
    // The play status is unaffected by the screen change.
    EXPECT_EQ(column(*form, 4).value(1), QStringLiteral("播放"));
}

TEST_F(TermsFormTest, MonitorGoesOnAfterAnExchangeBreaks)
{
    // Answers nothing and drops the connection: the exchange breaks after
    // it stood.
    FakeAgent broken([](const FakeAgent::Exchange&) { return FakeAgent::Close; });
    writeIni({});
    // The fake listens on 127.0.0.1 on a port of its own; the settings file
    // names that port, so the real agents are out of reach here.
    writeFile(iniPath(), toGb18030(QStringLiteral("[Network]\r\nPort=%1\r\n").arg(broken.port()) +
                                   section(0, entry("B", "127.0.0.1", "000000000000", 0))));
    const auto form = makeForm();
    // The first status query breaks, and the row shows --.
    EXPECT_EQ(column(*form, 4), QStringList{"--"});
    form->StatusThread().setPassInterval(20);
    form->show();
    // Three more connections after the count taken here show that the monitor keeps passing after
    // broken exchanges.
    const int before = broken.connections().size();
    EXPECT_TRUE(broken.waitForConnections(before + 3));
    EXPECT_TRUE(form->StatusThread().isRunning());
}

TEST_F(TermsFormTest, PowerTasksFireOrAreDropped)
{
    writeThree();
    const auto form = makeForm();
    TCheckStatusThread& monitor = form->StatusThread();
    // One time a minute ago and one an hour ahead give due and not-yet-due tasks.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-60);
    const QDateTime future = QDateTime::currentDateTime().addSecs(3600);
    const auto offlineMac = *MacAddress::fromText(u"00E04C000003");

    monitor.AddPowerTask(QStringLiteral("127.0.0.2"), MacAddress(), true, past);  // answers: dropped
    monitor.AddPowerTask(QStringLiteral("127.0.0.9"), MacAddress(), false, past); // silent: dropped
    monitor.AddPowerTask(QStringLiteral("127.0.0.9"), offlineMac, true, past);    // wakes
    monitor.AddPowerTask(QStringLiteral("127.0.0.3"), MacAddress(), false, past); // shuts down
    monitor.AddPowerTask(QStringLiteral("127.0.0.2"), MacAddress(), false, future);
    // AddPowerTask writes to the list the form was given, so the fixture's m_powerTasks sees all
    // five tasks.
    ASSERT_EQ(m_powerTasks.size(), 5);

    // One pass over the tasks either runs or drops every due task.
    monitor.RunPowerTasks();

    const QList<TASK_REC> left = m_powerTasks.tasks();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].When, future);
    EXPECT_FALSE(left[0].Done);
    // Waking a terminal that already answers sends it nothing.
    EXPECT_TRUE(m_stopped->host().posted().isEmpty());
    // The shutdown for the playing agent arrives as one posted AgentCmdShutdown.
    EXPECT_EQ(m_playing->host().posted(), QList<int>{AgentCmdShutdown});
    ASSERT_TRUE(m_wake.waitForReadyRead(3000));
    QByteArray datagram(int(m_wake.pendingDatagramSize()), Qt::Uninitialized);
    m_wake.readDatagram(datagram.data(), datagram.size());
    // The datagram matches wakePacket for the offline terminal's card, sent to the WakePort from
    // the settings.
    EXPECT_EQ(datagram, CommandClient::wakePacket(offlineMac));
    EXPECT_FALSE(m_wake.waitForReadyRead(300)) << "one wake packet only";
}

TEST_F(TermsFormTest, InAnMdiAreaTheWindowFillsItAndGoesOnClose)
{
    writeThree();
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    // release hands the form to the MDI area, and QPointer then tells when the form has been
    // deleted.
    auto* form = makeForm().release();
    QPointer<TTermsForm> alive(form);
    QMdiSubWindow* window = area.addSubWindow(form);
    window->show();
    area.setActiveSubWindow(window);
    // The sub-window fills the viewport minus 4 pixels of width and 24 of height.
    EXPECT_EQ(window->size(), area.viewport()->size() - QSize(4, 24));
    EXPECT_TRUE(form->StatusThread().isRunning());

    // Closing it releases it and writes the list as it stands.
    TermItem renamed = *form->termList().itemAt(2);
    renamed.ID = QStringLiteral("X9");
    // The rename goes through updateFields with row 2's key, without any save call.
    form->termList().updateFields(*form->termList().keyAt(2), renamed);
    window->close();
    // Closing the sub-window deletes the form.
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    // The rename is in the file once the form is gone.
    EXPECT_EQ(savedIni().readString(u"Term_2", u"ID"), QStringLiteral("X9"));
}

TEST_F(TermsFormTest, TaskKeepsTheAddressItWasMadeFor)
{
    writeThree();
    const auto form = makeForm();
    // Due a second ago, for the playing agent's address.
    form->StatusThread().AddPowerTask(QStringLiteral("127.0.0.3"), MacAddress(), false,
                                      QDateTime::currentDateTime().addSecs(-1));
    select(*form, {1});
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("meIP"))->setText(QStringLiteral("127.0.0.9"));
        dialog->accept();
    });
    form->Action12Execute();
    form->StatusThread().RunPowerTasks();
    // The task still shuts down the agent at 127.0.0.3.
    EXPECT_EQ(m_playing->host().posted(), QList<int>{AgentCmdShutdown});
}

} // namespace
} // namespace quorvel::test

namespace quorvel::test {
namespace {

// An upgrade round the console left in the middle opens, at the next start,
// in its window, saying where it stopped; "升级终端程序…" asks for a round of
// the selected terminals.
TEST_F(TermsFormTest, AnUpgradeRoundLeftByTheLastRunOpensAsInterrupted)
{
    writeThree();
    // Loaded here, before the form, so the round is made in the data folder the form will read.
    m_settings = ConsoleSettings::load(m_dir.path());
    {
        ClientOptions options;
        options.port = m_stopped->port();
        QString error;
        const auto round = UpgradeRound::create(
            UpgradeRound::folderIn(m_settings.dataFolder()), options,
            {UpgradeRound::Target{u"S1"_qs, u"127.0.0.2"_qs, u"2.1.0-1"_qs}}, UpgradeRound::Options{},
            &error);
        ASSERT_TRUE(round) << error.toStdString();
        // The console that ran it ends here.
    }
    const auto form = makeForm();
    form->show();
    // The round's window is found as a child of the form once the event loop has run after show.
    ASSERT_TRUE(waitUntil([&] { return form->findChild<TUpgradeForm*>() != nullptr; }));
    TUpgradeForm* window = form->findChild<TUpgradeForm*>();
    EXPECT_TRUE(window->summaryText().contains(u"中断"_qs)) << window->summaryText().toStdString();
    EXPECT_TRUE(window->summaryText().contains(u"S1"_qs));
    // Resume is offered for the interrupted round.
    EXPECT_TRUE(window->resumeButton()->isEnabled());
    EXPECT_EQ(form->upgradeRounds().size(), 1u);
    window->close();
    ASSERT_TRUE(waitUntil([&] { return form->findChild<TUpgradeForm*>() == nullptr; }));
    EXPECT_EQ(form->upgradeRounds().size(), 1u); // kept, though its window closed

    // P1 and X1 are selected, and the new upgrade window lists both, with P1 first.
    select(*form, {1, 2});
    form->UpdateActions();
    ASSERT_TRUE(form->upgradeAction()->isEnabled());
    TUpgradeForm* fresh = form->showUpgrade();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->rowsView()->topLevelItemCount(), 2);
    EXPECT_EQ(fresh->rowsView()->topLevelItem(0)->text(0), u"P1"_qs);
}

} // namespace
} // namespace quorvel::test
