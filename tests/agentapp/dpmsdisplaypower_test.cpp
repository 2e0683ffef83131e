// The dpms driver against the DPMS extension of an X server of the test's
// own (never the machine's display). Xvfb has no DPMS: there the test says
// so and is skipped, after checking that the driver reports the lack.

#include "platform/display/xcbdpmsdisplaypower.h"
#include "tests/agentapp/xvfbserver.h"

#include <gtest/gtest.h>

namespace {

TEST(XcbDpmsDisplayPower, PutsTheDisplayToSleepAndWakesIt)
{
    XvfbServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    quorvel::XcbDpmsDisplayPower dpms(server.display());
    const std::optional<bool> before = dpms.displayOn(&error);
    if (!before) {
        EXPECT_TRUE(error.contains("DPMS")) << error.toStdString();
        EXPECT_FALSE(dpms.setDisplayOn(false, &error)) << "a server without DPMS cannot sleep";
        GTEST_SKIP() << "the X server of this test has no DPMS extension (" << error.toStdString()
                     << "); the real DPMS state was not read back";
    }
    EXPECT_TRUE(*before);
    ASSERT_TRUE(dpms.setDisplayOn(false, &error)) << error.toStdString();
    EXPECT_EQ(dpms.displayOn(&error), false);
    ASSERT_TRUE(dpms.setDisplayOn(true, &error)) << error.toStdString();
    EXPECT_EQ(dpms.displayOn(&error), true);
}

TEST(XcbDpmsDisplayPower, ADisplayThatCannotBeReachedSaysSo)
{
    quorvel::XcbDpmsDisplayPower dpms(":4093");
    QString error;
    EXPECT_FALSE(dpms.setDisplayOn(false, &error));
    EXPECT_TRUE(error.contains(":4093")) << error.toStdString();
}

} // namespace
