#include "core/wirescreen.h"
#include "platform/display/commanddisplaypower.h"
#include "tests/agent/agentfixture.h"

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
                                  "DFA", "TOK", "DOL", "SOK", "SFA", "LOK", "LFA", "IOK", "IFA"};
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
