#include "agent/displayswitcher.h"
#include "core/wirescreen.h"
#include "platform/display/commanddisplaypower.h"
#include "tests/agent/agentfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// The command lines the cec and ddc drivers run, and what they make of a
// program that fails or cannot be started. Never run against the machine's
// own display: the runner only records.
TEST(CommandDisplayPower, DriversRunTheirCommandLinesAndSayWhyTheyFailed)
{
    QStringList ran;
    CommandDisplayPower::Outcome outcome{true, 0, {}};
    const CommandDisplayPower::Runner record = [&](const QString& program, const QStringList& args) {
        ran << program + u' ' + args.join(u' ');
        return outcome;
    };
    struct Case {
        std::unique_ptr<CommandDisplayPower> driver;
        const char* name;
        const char* off;
        const char* on;
    };
    Case cases[] = {
        {CommandDisplayPower::cec({}, record), "cec",
         "cec-ctl --device /dev/cec0 --playback --to 0 --standby",
         "cec-ctl --device /dev/cec0 --playback --to 0 --image-view-on"},
        {CommandDisplayPower::cec("/dev/cec1", record), "cec",
         "cec-ctl --device /dev/cec1 --playback --to 0 --standby",
         "cec-ctl --device /dev/cec1 --playback --to 0 --image-view-on"},
        {CommandDisplayPower::ddc({}, record), "ddc", "ddcutil setvcp d6 4", "ddcutil setvcp d6 1"},
        {CommandDisplayPower::ddc("2", record), "ddc", "ddcutil --display 2 setvcp d6 4",
         "ddcutil --display 2 setvcp d6 1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.off);
        ran.clear();
        outcome = {true, 0, {}};
        EXPECT_EQ(c.driver->name(), c.name);
        QString error;
        EXPECT_TRUE(c.driver->setDisplayOn(false, &error));
        EXPECT_TRUE(c.driver->setDisplayOn(true, &error));
        EXPECT_EQ(ran, (QStringList{c.off, c.on}));

        outcome = {true, 1, QStringLiteral("No CEC adapter\n")};
        EXPECT_FALSE(c.driver->setDisplayOn(false, &error));
        EXPECT_TRUE(error.contains("ended with 1")) << error.toStdString();
        EXPECT_TRUE(error.contains("No CEC adapter"));
        outcome = {false, -1, QStringLiteral("No such file or directory")};
        EXPECT_FALSE(c.driver->setDisplayOn(true, &error));
        EXPECT_TRUE(error.contains("could not be run")) << error.toStdString();
    }
}

TEST(CommandDisplayPower, AProgramThatIsNotThereFails)
{
    const CommandDisplayPower::Outcome missing =
        CommandDisplayPower::runProgram(QStringLiteral("/nonexistent/cec-ctl"), {});
    EXPECT_FALSE(missing.started);
    const CommandDisplayPower::Outcome failing =
        CommandDisplayPower::runProgram(QStringLiteral("sh"), {"-c", "echo no adapter; exit 3"});
    EXPECT_TRUE(failing.started);
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_EQ(failing.output.trimmed(), "no adapter");
}

// A stand-in for ddcutil that writes down its command lines and answers
// "off" (VCP value 4) and "on" (value 1) from a list of outcomes each, one
// per call, the last one for ever: an exit code, or "hang".
class StandInDdc {
public:
    StandInDdc(const QString& off, const QString& on)
    {
        write(QStringLiteral("off"), off.toUtf8());
        write(QStringLiteral("on"), on.toUtf8());
        write(QStringLiteral("ddcutil"),
              "#!/bin/sh\n"
              "cd '" + QFile::encodeName(m_dir.path()) + "'\n"
              "echo \"$*\" >> log\n"
              "case \"$3\" in 4) list=off ;; *) list=on ;; esac\n"
              "set -- $(cat $list)\n"
              "result=$1\n"
              "if [ $# -gt 1 ]; then shift; echo \"$*\" > $list; fi\n"
              "[ \"$result\" = hang ] && exec sleep 30\n"
              "[ \"$result\" = 0 ] || echo \"Display not found\"\n"
              "exit $result\n");
        QFile(m_dir.filePath(QStringLiteral("ddcutil")))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The real program run, with a short time-out for the "hang" outcome.
    std::unique_ptr<CommandDisplayPower> driver() const
    {
        const QString program = m_dir.filePath(QStringLiteral("ddcutil"));
        return CommandDisplayPower::ddc({}, [program](const QString&, const QStringList& args) {
            return CommandDisplayPower::runProgram(program, args, 1000);
        });
    }
    // "off" and "on", one a call.
    QStringList calls() const
    {
        QFile log(m_dir.filePath(QStringLiteral("log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList calls;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.isEmpty())
                calls << (line == "setvcp d6 4" ? QStringLiteral("off") : QStringLiteral("on"));
        return calls;
    }

private:
    void write(const QString& name, const QByteArray& text)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir m_dir;
};

template <typename Condition> bool waitFor(Condition condition, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Off, then on, whatever became of the off: an "off" that failed (a monitor
// that went to sleep and left the bus) or gave no answer never keeps the
// "on" from being sent, and an "on" that fails is tried until it works.
TEST(DisplaySwitcher, OnIsSentAndTriedAgainWhateverBecameOfTheOff)
{
    struct Case {
        const char* off;
        const char* on;
        QStringList calls;           // while on is wanted, once settled
        DisplaySwitcher::State last; // the driver's state then
    };
    using State = DisplaySwitcher::State;
    const Case cases[] = {
        {"0", "0", {"off", "on"}, State::On},
        {"1", "0", {"off", "off", "off", "on"}, State::On},
        {"1 0", "0", {"off", "off", "on"}, State::On},
        {"hang 0", "0", {"off", "off", "on"}, State::On},
        {"0", "1 1 0", {"off", "on", "on", "on"}, State::On},
        {"1", "hang 1 0", {"off", "off", "off", "on", "on", "on"}, State::On},
    };
    DisplaySwitcher::Retries retries;
    retries.firstMs = 50;
    retries.mostMs = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("off ") + c.off + ", on " + c.on);
        StandInDdc ddc(QString::fromLatin1(c.off), QString::fromLatin1(c.on));
        QStringList reports;
        std::mutex reportsMutex;
        DisplaySwitcher switcher(ddc.driver(), retries, [&](bool on, const QString& error) {
            const std::lock_guard lock(reportsMutex);
            reports << QStringLiteral("%1 %2").arg(on ? "on" : "off", error.isEmpty() ? "ok" : "fails");
        });
        EXPECT_EQ(switcher.driverName(), "ddc");
        EXPECT_EQ(switcher.status().state, State::Unknown);
        switcher.setDisplayOn(false);
        // The off settled: done, or given up after its tries.
        ASSERT_TRUE(waitFor([&] {
            const DisplaySwitcher::Status status = switcher.status();
            return status.state == State::Off ||
                   (ddc.calls().size() >= 3 && status.state != State::Switching);
        })) << ddc.calls().join(u' ').toStdString();
        if (QByteArray(c.off) == "1")
            EXPECT_TRUE(switcher.status().error.contains("Display not found"));
        switcher.setDisplayOn(true);
        ASSERT_TRUE(waitFor([&] { return switcher.status().state == c.last; }))
            << ddc.calls().join(u' ').toStdString();
        EXPECT_EQ(ddc.calls(), c.calls);
        EXPECT_TRUE(switcher.status().error.isEmpty());
        EXPECT_TRUE(switcher.status().wantOn);
        const std::lock_guard lock(reportsMutex);
        // One line for a row of failures, one when it worked after all.
        QStringList expected;
        if (QByteArray(c.off) != "0")
            expected << "off fails";
        if (QByteArray(c.off) == "1 0" || QByteArray(c.off) == "hang 0")
            expected << "off ok";
        if (QByteArray(c.on) != "0")
            expected << "on fails" << "on ok";
        EXPECT_EQ(reports, expected);
    }
}

// An "on" that never works goes on being tried, its reason told, and the
// driver that gave no answer is told apart from one that said no.
TEST(DisplaySwitcher, AFailingOnIsToldAndTriedWithoutEnd)
{
    DisplaySwitcher::Retries retries;
    retries.firstMs = 20;
    retries.mostMs = 80;
    for (const char* on : {"1", "hang"}) {
        SCOPED_TRACE(on);
        StandInDdc ddc(QStringLiteral("0"), QString::fromLatin1(on));
        DisplaySwitcher switcher(ddc.driver(), retries);
        switcher.setDisplayOn(true);
        ASSERT_TRUE(waitFor([&] { return ddc.calls().size() >= 4; }));
        const DisplaySwitcher::Status status = switcher.status();
        EXPECT_EQ(ddc.calls(), QStringList(ddc.calls().size(), QStringLiteral("on")));
        if (QByteArray(on) == "1") {
            EXPECT_TRUE(status.state == DisplaySwitcher::State::Failed ||
                        status.state == DisplaySwitcher::State::Switching);
            EXPECT_TRUE(status.error.contains("Display not found")) << status.error.toStdString();
        } else {
            EXPECT_TRUE(status.state == DisplaySwitcher::State::Unanswered ||
                        status.state == DisplaySwitcher::State::Switching);
            EXPECT_TRUE(status.error.contains("no answer")) << status.error.toStdString();
        }
        // Off now: the failing "on" is no obstacle.
        switcher.setDisplayOn(false);
        ASSERT_TRUE(waitFor([&] { return switcher.status().state == DisplaySwitcher::State::Off; }));
        EXPECT_EQ(ddc.calls().last(), "off");
    }
}

// "SOF", "SON" and "SCR" through the real server: answered with the state
// the host gives, in one of four words no other request or reply uses.
class ScreenRequests : public ServerFixture {};

TEST_F(ScreenRequests, AreAnsweredWithTheScreensStateOrNotAtAll)
{
    m_host.setScreenState(wire::ScreenState::OffByPlan);
    EXPECT_EQ(exchangeLine("SCR"), "OFP");
    EXPECT_EQ(exchangeLine("SON"), "ONH");
    EXPECT_EQ(exchangeLine("SCR"), "ONH");
    EXPECT_EQ(exchangeLine("SOF"), "OFH");
    EXPECT_EQ(m_host.screenRequests(),
              (QList<wire::ScreenRequest>{wire::ScreenRequest::Status, wire::ScreenRequest::On,
                                          wire::ScreenRequest::Status, wire::ScreenRequest::Off}));
    // Whole lines only, case and all.
    for (const QByteArray line : {"scr", "SCR ", "SOFT", "SON,1"})
        EXPECT_TRUE(noReplyTo(line)) << line.constData();
    // A host without screen power leaves them unanswered, as an older agent.
    m_host.setScreenState(std::nullopt);
    EXPECT_TRUE(noReplyTo("SCR"));
}

TEST(ScreenWords, RepliesAreNewWords)
{
    const QList<QByteArray> taken{"HLO", "BEG", "STP", "SHD", "REB", "DAT", "SCH", "DIR", "SPA",
                                  "PLY", "FEX", "FIL", "DEL", "TIM", "LOG", "CAP", "STB", "WKG",
                                  "COK", "BFA", "POK", "PFA", "FEY", "FEN", "FOK", "FFA", "DOK",
                                  "DFA", "TOK", "DOL", "SOK", "SFA", "LOK", "LFA", "IOK", "IFA",
                                  "PLA", "PTR"};
    for (const wire::ScreenState state :
         {wire::ScreenState::OnByPlan, wire::ScreenState::OnByHand, wire::ScreenState::OffByPlan,
          wire::ScreenState::OffByHand}) {
        const QByteArray word = wire::screenStateReply(state);
        EXPECT_FALSE(taken.contains(word)) << word.constData();
        EXPECT_EQ(wire::parseScreenStateReply(word), state);
    }
}

} // namespace
} // namespace quorvel::test
