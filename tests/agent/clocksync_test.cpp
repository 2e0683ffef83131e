// How the agent tells what keeps its clock in step ("HLT" clock items), and
// why it will not step a clock that chronyd keeps ("TIM"). chronyc is a
// stand-in script that prints what a real one printed.

#include "agent/clocksyncwatch.h"
#include "core/faultrecord.h"
#include "core/wirehealth.h"
#include "platform/system/chronyclocksync.h"
#include "platform/system/clocksync.h"
#include "tests/agent/agentfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <sys/timex.h>

namespace quorvel::test
{
namespace
{

// `chronyc -c -n tracking` of a terminal synchronised to a site server,
// its clock 0.000012345 s slow, and of one whose chronyd has no source yet.
constexpr char Synchronised[] =
    "C0A80001,192.168.0.1,3,1797155000.123456789,0.000012345,-0.000003210,0.000045678,"
    "-12.345,0.001,0.045,0.000523456,0.000234567,64.2,Normal";
constexpr char NotSynchronised[] =
    "00000000,,0,0.000000000,0.000000000,0.000000000,0.000000000,0.000,0.000,0.000,"
    "1.000000000,1.000000000,0.0,Not synchronised";

TEST(ChronyTracking, LinesOfEveryShape)
{
    struct Case {
        const char* name;
        QByteArray line;
        std::optional<bool> synchronised;
        std::optional<double> offset;
    };
    const Case cases[] = {
        {"synchronised, slow", Synchronised, true, -0.000012345},
        {"synchronised, fast",
         "C0A80001,192.168.0.1,3,1797155000.1,-0.012000000,0,0,0,0,0,0,0,64.0,Normal", true, 0.012},
        {"a leap second ahead is still in step",
         "C0A80001,192.168.0.1,2,1797155000.1,0.000001000,0,0,0,0,0,0,0,64.0,Insert second", true,
         -0.000001},
        {"no source yet", NotSynchronised, false, std::nullopt},
        {"stratum 16 is nobody's time", "7F7F0101,,16,0,0.000000000,0,0,0,0,0,0,0,0.0,Normal",
         false, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"a message, not a report", "506 Cannot talk to daemon", std::nullopt, std::nullopt},
        {"a field short", "C0A80001,192.168.0.1,3,1797155000.1,0.00001,0,0,0,0,0,0,0,Normal",
         std::nullopt, std::nullopt},
        {"offset not a number",
         "C0A80001,192.168.0.1,3,1797155000.1,fast,0,0,0,0,0,0,0,64.0,Normal", std::nullopt,
         std::nullopt},
        {"offset not finite", "C0A80001,192.168.0.1,3,1797155000.1,nan,0,0,0,0,0,0,0,64.0,Normal",
         std::nullopt, std::nullopt},
        {"leap status unknown",
         "C0A80001,192.168.0.1,3,1797155000.1,0.00001,0,0,0,0,0,0,0,64.0,Fine", std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const ClockSyncState state = parseChronyTracking(c.line);
        EXPECT_EQ(state.source, ClockSyncState::Source::Chrony) << c.name;
        EXPECT_EQ(state.synchronised, c.synchronised) << c.name;
        ASSERT_EQ(state.offsetSeconds.has_value(), c.offset.has_value()) << c.name;
        if (c.offset) {
            EXPECT_NEAR(*state.offsetSeconds, *c.offset, 1e-12) << c.name;
        }
    }
}

TEST(KernelClock, AdjtimexStates)
{
    struct Case {
        const char* name;
        int clockState;
        int status;
        long offset;
        long maxError;
        std::optional<bool> synchronised;
        std::optional<double> offsetSeconds;
    };
    const Case cases[] = {
        {"in step, microseconds", TIME_OK, STA_PLL, 1500, 20000, true, -0.0015},
        {"in step, nanoseconds", TIME_OK, STA_PLL | STA_NANO, -7000000, 20000, true, 0.007},
        {"TIME_ERROR", TIME_ERROR, STA_PLL, 100, 20000, false, std::nullopt},
        {"STA_UNSYNC", TIME_OK, STA_UNSYNC, 100, 20000, false, std::nullopt},
        {"maximum error past 16 s", TIME_OK, STA_PLL, 100, 16000000, false, std::nullopt},
        {"adjtimex failed", -1, 0, 0, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ClockSyncState state = kernelClockSync(c.clockState, c.status, c.offset, c.maxError);
        EXPECT_EQ(state.source, ClockSyncState::Source::Kernel) << c.name;
        EXPECT_EQ(state.synchronised, c.synchronised) << c.name;
        ASSERT_EQ(state.offsetSeconds.has_value(), c.offsetSeconds.has_value()) << c.name;
        if (c.offsetSeconds) {
            EXPECT_NEAR(*state.offsetSeconds, *c.offsetSeconds, 1e-12) << c.name;
        }
    }
}

// A real agent on loopback whose chronyc is a script in the test's folder.
class ClockServer : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_chronyc = m_repoDir.path() + QStringLiteral("/chronyc");
        m_runs = m_repoDir.path() + QStringLiteral("/chronyc-runs");
    }

    // chronyc that writes `out` and ends with `status`, counting its runs.
    void standIn(const QByteArray& out, int status = 0)
    {
        writeFile(m_chronyc, "#!/bin/sh\necho run >> '" + QFile::encodeName(m_runs) +
                                 "'\nprintf '%s\\n' '" + out + "'\nexit " +
                                 QByteArray::number(status) + "\n");
        ASSERT_TRUE(QFile::setPermissions(m_chronyc,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        useProgram(m_chronyc);
    }
    void useProgram(const QString& program, int timeoutMs = ChronyClockSync::DefaultTimeoutMs)
    {
        m_system.setClockSync(std::make_unique<ChronyClockSync>(program, timeoutMs));
    }
    int runs() const
    {
        QFile file(m_runs);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    QList<QPair<QString, QString>> clockItems()
    {
        QList<QPair<QString, QString>> items;
        for (const auto& item : wire::TerminalHealth::items(exchangeLine("HLT")))
            if (item.first.startsWith(u"clock") || item.first == u"syncgroup")
                items << item;
        return items;
    }
    using Items = QList<QPair<QString, QString>>;

    QString m_chronyc;
    QString m_runs;
};

TEST_F(ClockServer, HealthTellsWhatKeepsTheClock)
{
    // Without a reader the reply is the one an older agent gives.
    EXPECT_TRUE(clockItems().isEmpty());

    m_host.setSyncGroup(QStringLiteral("大厅"));
    standIn(Synchronised);
    EXPECT_EQ(clockItems(), (Items{{"clocksync", "yes"},
                                   {"clockoffset", "-0.000012"},
                                   {"clocksource", "chrony"},
                                   {"syncgroup", QStringLiteral("大厅")}}));
    const std::optional<wire::TerminalHealth> health =
        wire::TerminalHealth::fromReply(exchangeLine("HLT"));
    ASSERT_TRUE(health);
    EXPECT_EQ(health->clockSynchronised, true);
    EXPECT_NEAR(health->clockOffsetSeconds.value_or(1), -0.000012, 1e-9);
    // Asked again at once: the answer kept, not chronyc run again.
    EXPECT_EQ(runs(), 1);

    m_host.setSyncGroup({});
    standIn(NotSynchronised);
    EXPECT_EQ(clockItems(), (Items{{"clocksync", "no"},
                                   {"clockoffset", ""},
                                   {"clocksource", "chrony"},
                                   {"syncgroup", ""}}));

    // chronyc answering with what is no report: chronyd runs, nothing more known.
    standIn("garbage,1,2");
    EXPECT_EQ(
        clockItems(),
        (Items{
            {"clocksync", ""}, {"clockoffset", ""}, {"clocksource", "chrony"}, {"syncgroup", ""}}));

    // No chronyd to talk to, or no chronyc at all: the kernel's own state.
    const ClockSyncState kernel = readKernelClockSync();
    const QString kernelSync = kernel.synchronised.value() ? "yes" : "no";
    standIn("506 Cannot talk to daemon", 1);
    EXPECT_EQ(clockItems().value(0), (QPair<QString, QString>("clocksync", kernelSync)));
    EXPECT_EQ(clockItems().value(2), (QPair<QString, QString>("clocksource", "kernel")));
    useProgram(m_repoDir.path() + QStringLiteral("/no-such-chronyc"));
    EXPECT_EQ(clockItems().value(2), (QPair<QString, QString>("clocksource", "kernel")));
}

TEST_F(ClockServer, AClockChronyKeepsIsNotStepped)
{
    struct Case {
        const char* name;
        QByteArray out;
        int status;
        bool stepped;
    };
    const Case cases[] = {
        {"chrony synchronised", Synchronised, 0, false},
        {"chrony running, no source yet", NotSynchronised, 0, false},
        {"chrony answers nonsense", "?", 0, false},
        {"no chronyd", "506 Cannot talk to daemon", 1, true},
    };
    int journaled = 0;
    int stepped = 0;
    for (const Case& c : cases) {
        standIn(c.out, c.status);
        if (c.stepped) {
            EXPECT_EQ(exchangeLine("TIM,2026/12/13 10:00:00"), "TOK") << c.name;
            ++stepped;
        } else {
            EXPECT_TRUE(noReplyTo("TIM,2026/12/13 10:00:00")) << c.name;
            const QStringList faults = m_host.faults();
            ASSERT_EQ(faults.size(), ++journaled) << c.name;
            const QStringList parts = faults.last().split(u'|');
            EXPECT_EQ(parts[0], FaultRecord::ClockKept) << c.name;
            EXPECT_EQ(parts[2], "2026-12-13 10:00:00") << c.name;
            EXPECT_TRUE(parts[3].startsWith("chrony keeps the clock")) << c.name;
        }
        EXPECT_EQ(m_clock.recorded().size(), stepped) << c.name;
        if (c.stepped)
            ++journaled; // the step itself is journaled
    }
    // An unreadable time is no refusal worth journaling.
    standIn(Synchronised);
    const qsizetype before = m_host.faults().size();
    EXPECT_TRUE(noReplyTo("TIM,never"));
    EXPECT_EQ(m_host.faults().size(), before);
}

TEST_F(ClockServer, AChronycThatHangsHoldsNoConnectionLong)
{
    writeFile(m_chronyc, "#!/bin/sh\nexec sleep 60\n");
    ASSERT_TRUE(
        QFile::setPermissions(m_chronyc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    useProgram(m_chronyc, 500);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(
        clockItems(),
        (Items{
            {"clocksync", ""}, {"clockoffset", ""}, {"clocksource", "chrony"}, {"syncgroup", ""}}));
    // Something answers chronyc's name: better not to step.
    EXPECT_TRUE(noReplyTo("TIM,2026/12/13 10:00:00"));
    EXPECT_TRUE(m_clock.recorded().isEmpty());
    EXPECT_LT(timer.elapsed(), 20000);
}

} // namespace
} // namespace quorvel::test
