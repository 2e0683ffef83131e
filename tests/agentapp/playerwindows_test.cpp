/*
 * Checks PlayerWindows on a fake desktop whose clock is the fixture's `now`, read through the
 * lambda on each call. Status reads "WKG" only while a window whose number fits the template's
 * window count is open. A window that refuses to close is asked again on each askToClose until the
 * time-out given to the constructor has passed since it was first asked; after that it is not
 * asked again and no longer counts.
 */
#include "agent/app/playerwindows.h"
#include "platform/windows/fakewindowsystem.h"

#include <gtest/gtest.h>

namespace {

using quorvel::FakeWindowSystem;
using quorvel::PlayerWindows;

class PlayerWindowsTest : public testing::Test {
protected:
    FakeWindowSystem desktop;
    qint64 now = 0;
    // 1000 is the time-out that the second test crosses between 999 and 1000.
    PlayerWindows players{desktop, 1000, [this] { return now; }};
};

TEST_F(PlayerWindowsTest, StatusCountsTheTemplatesWindowsOnly)
{
    desktop.addWindow("Server", "TsgAgentForm");
    desktop.addWindow("SGPLAYER2");
    players.setWindowCount(1);
    EXPECT_EQ(players.status(), "STB") << "window 2 is not one of a one-window template";
    EXPECT_EQ(players.windowCount(), 1) << "a status only reads";

    players.setWindowCount(2);
    EXPECT_EQ(players.status(), "WKG") << "titles match whatever their case";
    EXPECT_EQ(players.openNumbers(), std::set<int>{2});
}

TEST_F(PlayerWindowsTest, AStubbornPlayerIsAskedUntilTheTimeOutThenGivenUp)
{
    desktop.addWindow("sgPlayer1");
    const auto stubborn = desktop.addWindow("sgPlayer2");
    // A handler that returns false leaves the window open, so each request is only counted.
    desktop.setCloseHandler(stubborn, [](quorvel::WindowId) { return false; });
    players.setWindowCount(2);

    // The result is the number of windows asked on this call: 2 here, then 1 once the willing
    // window has gone.
    EXPECT_EQ(players.askToClose(), 2);
    EXPECT_FALSE(desktop.findByTitle("sgPlayer1")) << "the willing one closed";
    EXPECT_EQ(players.status(), "WKG");
    now = 999;
    EXPECT_EQ(players.askToClose(), 1);
    EXPECT_EQ(desktop.closeRequests(stubborn), 2);
    EXPECT_EQ(players.status(), "WKG");

    // This is 1000 after the first request, so the window is given up while it is still on the
    // desktop.
    now = 1000;
    EXPECT_EQ(players.askToClose(), 0);
    EXPECT_EQ(desktop.closeRequests(stubborn), 2) << "not asked again once given up";
    EXPECT_EQ(players.status(), "STB");

    // The next template's player of the same number is a new window.
    players.setWindowCount(2);
    desktop.addWindow("sgPlayer2");
    EXPECT_EQ(players.status(), "WKG");
    // 5000 is well past the old window's time-out, yet the new window is asked, so giving up does
    // not carry over to a window with the same title.
    now = 5000;
    EXPECT_EQ(players.askToClose(), 1) << "a fresh window is asked before it is given up";
}

} // namespace
