/*
 * Checks AlignLayout, which places children by PanelAlign. Top and Bottom children are placed
 * first, each taking a full-width strip off what is left in the order added. Left and Right
 * children then take strips from the space between those, Client gets the remainder, and None
 * keeps its own geometry. Geometry is read right after each call without showing any widget, so
 * placement must happen at once.
 */
#include "console/designer/alignlayout.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Only the child's extent along its side is used: height for Top and Bottom, width for Left and
// Right.
QWidget* child(QWidget* parent, int width, int height)
{
    auto* widget = new QWidget(parent);
    widget->resize(width, height);
    return widget;
}

TEST(AlignLayout, PlacesEachAlignmentInTurnInTheOrderAdded)
{
    QWidget container; // never shown: the geometry is there at once
    container.resize(300, 200);
    auto* layout = new AlignLayout(&container);
    QWidget* left = child(&container, 30, 1);
    QWidget* top = child(&container, 1, 20);
    QWidget* client = child(&container, 1, 1);
    QWidget* bottom = child(&container, 1, 10);
    QWidget* right = child(&container, 40, 1);
    QWidget* secondTop = child(&container, 1, 15);
    QWidget* free = child(&container, 1, 1);
    layout->addAligned(left, PanelAlign::Left);
    layout->addAligned(top, PanelAlign::Top);
    layout->addAligned(client, PanelAlign::Client);
    layout->addAligned(bottom, PanelAlign::Bottom);
    layout->addAligned(right, PanelAlign::Right);
    layout->addAligned(secondTop, PanelAlign::Top);
    free->setGeometry(5, 5, 7, 7);
    layout->addAligned(free, PanelAlign::None);

    // Tops and bottoms take the whole width, whenever they were added.
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(secondTop->geometry(), QRect(0, 20, 300, 15));
    EXPECT_EQ(bottom->geometry(), QRect(0, 190, 300, 10));
    // Left and right sit below the two tops (20 + 15 = 35) and above the bottom (200 - 10 = 190),
    // so they are 155 tall.
    EXPECT_EQ(left->geometry(), QRect(0, 35, 30, 155));
    EXPECT_EQ(right->geometry(), QRect(260, 35, 40, 155));
    // The client is 300 - 30 - 40 = 230 wide, starting at x 30.
    EXPECT_EQ(client->geometry(), QRect(30, 35, 230, 155));
    EXPECT_EQ(free->geometry(), QRect(5, 5, 7, 7));
    // freeExtent gives what is left for the client along each axis: 155 tall and 230 wide.
    EXPECT_EQ(layout->freeExtent(PanelAlign::Top), 155);
    EXPECT_EQ(layout->freeExtent(PanelAlign::Left), 230);
    // nearSideOf returns the previous widget on the same side, or nullptr for the one nearest the
    // edge.
    EXPECT_EQ(layout->nearSideOf(secondTop), top);
    EXPECT_EQ(layout->nearSideOf(top), nullptr);

    // Inserted first, nearest the edge; extents and resizes re-place at once.
    QWidget* first = child(&container, 1, 5);
    layout->insertAligned(0, first, PanelAlign::Top);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 5));
    EXPECT_EQ(top->geometry(), QRect(0, 5, 300, 20));
    layout->setExtent(left, 50);
    // The tops now take 5 + 20 + 15 = 40, so the client is 190 - 40 = 150 tall and 300 - 50 - 40 =
    // 210 wide from x 50.
    EXPECT_EQ(client->geometry(), QRect(50, 40, 210, 150));
    container.resize(400, 300);
    layout->realign();
    // At 400 × 300, right starts at 400 - 40 = 360 and is 290 - 40 = 250 tall.
    EXPECT_EQ(right->geometry(), QRect(360, 40, 40, 250));

    // A widget that goes leaves the layout.
    delete secondTop;
    // Eight widgets were added and one deleted, leaving 7.
    EXPECT_EQ(layout->count(), 7);
    layout->realign();
    // Without secondTop the tops take 5 + 20 = 25 and the bottom starts at 290, so left is 265
    // tall.
    EXPECT_EQ(left->geometry(), QRect(0, 25, 50, 265));

    // More than fits is cut to what is left, never below zero.
    layout->setExtent(bottom, 1000);
    // The bottom asks for 1000 but gets only the 300 - 25 = 275 below the tops, and the client
    // shrinks to 0 high.
    EXPECT_EQ(bottom->geometry(), QRect(0, 25, 400, 275));
    EXPECT_EQ(client->geometry().height(), 0);
}

TEST(AlignLayout, NestedContainersArePlacedAtOnceEvenHidden)
{
    QWidget screen;
    screen.resize(100, 80);
    auto* outer = new AlignLayout(&screen);
    QWidget* holder = child(&screen, 1, 1);
    auto* inner = new AlignLayout(holder);
    QWidget* leaf = child(holder, 1, 10);
    inner->addAligned(leaf, PanelAlign::Top);
    outer->addAligned(holder, PanelAlign::Client);
    // The client fills the whole 100 × 80 screen, and the inner layout has already placed leaf at
    // the new width.
    EXPECT_EQ(holder->geometry(), QRect(0, 0, 100, 80));
    EXPECT_EQ(leaf->geometry(), QRect(0, 0, 100, 10));
    screen.resize(60, 80);
    outer->realign();
    EXPECT_EQ(leaf->geometry(), QRect(0, 0, 60, 10));
    // A kept rectangle has no effect on a Client child, which stays the full area.
    outer->setKeptGeometry(holder, QRect(0, 0, 0, 0)); // client: nothing kept
    EXPECT_EQ(holder->geometry(), QRect(0, 0, 60, 80));
}

} // namespace
} // namespace quorvel
