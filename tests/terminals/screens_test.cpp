// The screen window ("查看屏幕") against real agent servers on loopback
// addresses and a peer that says nothing, and its place in the terminal
// list's menus.

#include "console/terminals/screentile.h"
#include "console/terminals/tscreensform.h"
#include "console/terminals/ttermsform.h"
#include "core/textcodec.h"
#include "core/wirecapture.h"
#include "core/wirescreen.h"
#include "tests/terminals/loopbackagent.h"
#include "tests/terminals/streamingpeer.h"
#include "tests/terminals/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace quorvel::test
{
namespace
{

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QByteArray jpegOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           40;
}

TermItem term(const QString& id, const QString& ip, const QString& position)
{
    TermItem item;
    item.ID = id;
    item.IP = ip;
    item.Position = position;
    item.Online = true;
    item.Status = TermStatus::Stopped;
    return item;
}

// Two agents on 127.0.0.2 and 127.0.0.3 and a peer on 127.0.0.4 that takes
// the connection and answers nothing, all on one port, as a console sees
// terminals.
class ScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_hall = std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.2"), 0, &error);
        ASSERT_NE(m_hall->port(), 0) << error.toStdString();
        m_door =
            std::make_unique<LoopbackAgent>(QStringLiteral("127.0.0.3"), m_hall->port(), &error);
        ASSERT_NE(m_door->port(), 0) << error.toStdString();
        ASSERT_TRUE(m_silent.listen(QHostAddress(QStringLiteral("127.0.0.4")), m_hall->port()));
        m_hall->host().setScreen(m_hallPicture);
        m_door->host().setScreen(jpegOf({480, 270}, Qt::blue));
        m_options.port = m_hall->port();
        m_options.replyTimeoutMs = 1000;
    }

    const QByteArray m_hallPicture = jpegOf({640, 360}, Qt::red);
    std::unique_ptr<LoopbackAgent> m_hall;
    std::unique_ptr<LoopbackAgent> m_door;
    QTcpServer m_silent;
    ClientOptions m_options;
};

TEST_F(ScreensTest, OneTilePerTerminalWithItsPictureOrWhyNot)
{
    TScreensForm form(m_options, {term("S1", "127.0.0.2", "大厅"), term("S2", "127.0.0.3", "门口"),
                                  term("S3", "127.0.0.4", "仓库")});
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("查看屏幕"));
    EXPECT_FALSE(form.isModal());
    ASSERT_TRUE(waitUntil([&] { return form.fetching() == 0; }));

    const auto& tiles = form.tiles();
    ASSERT_EQ(tiles.size(), 3u);
    // Side by side at first, none cut off.
    EXPECT_EQ(tiles[1]->y(), tiles[0]->y());
    EXPECT_EQ(tiles[2]->y(), tiles[0]->y());
    EXPECT_LE(tiles[2]->geometry().right(), tiles[2]->parentWidget()->width());
    ASSERT_TRUE(tiles[0]->hasPicture()) << tiles[0]->failure().toStdString();
    EXPECT_EQ(tiles[0]->fullSize(), QSize(640, 360));
    EXPECT_EQ(tiles[0]->jpeg(), m_hallPicture);
    // The tile holds a copy at its own size, not the whole screen decoded.
    const QImage thumbnail = tiles[0]->thumbnail();
    EXPECT_LE(thumbnail.width(), ScreenTile::thumbnailSize().width());
    EXPECT_TRUE(near(thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2), Qt::red));
    EXPECT_TRUE(tiles[0]->taken().isValid());
    ASSERT_TRUE(tiles[1]->hasPicture()) << tiles[1]->failure().toStdString();
    EXPECT_TRUE(near(tiles[1]->thumbnail().pixelColor(100, 50), Qt::blue));
    EXPECT_FALSE(tiles[2]->hasPicture());
    EXPECT_EQ(tiles[2]->failure(), QStringLiteral("该终端不支持屏幕截图"));
    // Full size: the picture as it came, not the tile's copy.
    EXPECT_EQ(form.showFullSize(2), nullptr);
    QWidget* full = form.showFullSize(0);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isWindow());
    EXPECT_EQ(full->findChild<QLabel*>()->pixmap().size(), QSize(640, 360));
    // Full-size asks for the screen's own width: no width went out.
    EXPECT_EQ(m_hall->host().captureWidths(), QList<int>({0}));
}

TEST_F(ScreensTest, RefreshTakesNewPicturesAndAutoRefreshIsOffUntilTicked)
{
    TScreensForm form(m_options, {term("S1", "127.0.0.2", "大厅")});
    ASSERT_TRUE(waitUntil([&] { return form.fetching() == 0; }));
    EXPECT_FALSE(form.autoRefreshBox()->isChecked());
    EXPECT_FALSE(form.autoRefreshTimer()->isActive());

    // The terminal goes on but its screen cannot be read: the tile says so
    // and keeps the older picture in view.
    m_hall->host().setScreen(std::nullopt);
    form.refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form.fetching() == 0; }));
    EXPECT_EQ(form.tiles()[0]->failure(), QStringLiteral("终端无法读取屏幕"));
    EXPECT_TRUE(form.tiles()[0]->hasPicture());

    m_hall->host().setScreen(jpegOf({320, 180}, Qt::green));
    form.autoRefreshBox()->setChecked(true);
    EXPECT_TRUE(form.autoRefreshTimer()->isActive());
    EXPECT_EQ(form.autoRefreshTimer()->interval(), 10000);
    ASSERT_TRUE(waitUntil([&] { return form.tiles()[0]->failure().isEmpty(); }, 30000));
    EXPECT_EQ(form.tiles()[0]->fullSize(), QSize(320, 180));
    form.autoRefreshBox()->setChecked(false);
    EXPECT_FALSE(form.autoRefreshTimer()->isActive());
}

// A terminal whose screen is off shows black: its tile says why instead,
// by plan or by hand, and no older picture stays in view below that.
TEST_F(ScreensTest, ATileOfADarkScreenSaysItIsOffRatherThanShowingIt)
{
    m_door->host().setScreenState(wire::ScreenState::OffByPlan);
    m_door->host().setScreen(jpegOf({480, 270}, Qt::black));
    m_hall->host().setScreenState(wire::ScreenState::OnByHand);
    TScreensForm form(m_options,
                      {term("S1", "127.0.0.2", "大厅"), term("S2", "127.0.0.3", "门口")});
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.fetching() == 0; }));
    ScreenTile* hall = form.tiles()[0];
    ScreenTile* door = form.tiles()[1];
    EXPECT_TRUE(hall->hasPicture()) << "a screen on by hand is shown as ever";
    EXPECT_TRUE(hall->screenOff().isEmpty());
    EXPECT_FALSE(door->hasPicture());
    EXPECT_EQ(door->screenOff(), QStringLiteral("屏幕已按计划关闭"));
    EXPECT_TRUE(door->failure().isEmpty()) << "a planned dark screen is no failure";
    EXPECT_EQ(door->findChild<QLabel*>(QStringLiteral("StateLabel"))->text(),
              QStringLiteral("屏幕已按计划关闭"));
    EXPECT_TRUE(door->taken().isValid());
    EXPECT_EQ(form.showFullSize(1), nullptr);

    // Switched off by hand after a picture: the picture goes.
    m_hall->host().setScreenState(wire::ScreenState::OffByHand);
    m_door->host().setScreenState(wire::ScreenState::OnByPlan);
    m_door->host().setScreen(jpegOf({480, 270}, Qt::blue));
    form.refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form.fetching() == 0; }));
    EXPECT_FALSE(hall->hasPicture());
    EXPECT_TRUE(hall->thumbnail().isNull());
    EXPECT_EQ(hall->screenOff(), QStringLiteral("屏幕已手动关闭"));
    ASSERT_TRUE(door->hasPicture()) << "on again: the picture is back";
    EXPECT_TRUE(door->screenOff().isEmpty());
    EXPECT_TRUE(near(door->thumbnail().pixelColor(100, 50), Qt::blue));
}

TEST_F(ScreensTest, ClosingWhileAFetchRunsLeavesTheConsoleWorking)
{
    QPointer<TScreensForm> form = new TScreensForm(m_options, {term("S3", "127.0.0.4", "仓库")});
    form->show();
    ASSERT_EQ(form->fetching(), 1);
    form->close(); // deletes itself; the fetch is still waiting on the silent peer
    ASSERT_TRUE(waitUntil([&] { return form.isNull(); }));
    // The fetch ends by itself after the reply time-out and finds no window
    // to tell; events are served meanwhile, as the console would.
    QDeadlineTimer later(m_options.replyTimeoutMs + 1500);
    while (!later.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST_F(ScreensTest, ClosingCancelsAPictureThatTrickles)
{
    // The largest picture, a kilobyte every 100 ms: the fetch would go on
    // for minutes, and the console's exit would wait for it.
    StreamingPeer peer(
        "IOK," + QByteArray::number(wire::MaxCaptureBytes) + "\r\n",
        [](qint64) { return QByteArray(1024, 'p'); }, 100, 30000);
    ClientOptions options = m_options;
    options.port = peer.port();
    QPointer<TScreensForm> form = new TScreensForm(options, {term("S9", "127.0.0.1", "")});
    form->show();
    ASSERT_TRUE(waitUntil([&] { return peer.clientConnected(); }));
    form->close();
    ASSERT_TRUE(waitUntil([&] { return form.isNull(); }));
    ASSERT_TRUE(peer.waitForEnded(1, 20000));
    EXPECT_TRUE(peer.clientLeftFirst()) << "the fetch ended with its window, not with the peer";
}

TEST_F(ScreensTest, TheTerminalListOffersItForOnlineTerminals)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/quorvel.ini"),
              toGb18030(QStringLiteral("[Repositories]\r\npath=%1/repo\r\n[Network]\r\nPort=%2\r\n"
                                       "ReplyTimeout=1\r\n"
                                       "[Term_0]\r\nID=S1\r\nIP=127.0.0.2\r\nPOSITION=大厅\r\n"
                                       "[Term_1]\r\nID=S2\r\nIP=127.0.0.3\r\nPOSITION=门口\r\n"
                                       "[Term_2]\r\nID=X1\r\nIP=127.0.0.9\r\n")
                            .arg(dir.path())
                            .arg(m_hall->port())));
    const ConsoleSettings settings = ConsoleSettings::load(dir.path());
    PowerTaskList powerTasks;
    TTermsForm form(settings, powerTasks);
    QAction* action = form.screensAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("查看屏幕"));
    for (QMenu* menu : {form.mergedMenus().value(1).menu, form.popupMenu()})
        EXPECT_TRUE(menu->actions().contains(action));

    struct Case {
        std::initializer_list<int> rows;
        bool enabled;
    };
    for (const Case& c : {Case{{}, false}, Case{{0}, true}, Case{{0, 1}, true}, Case{{2}, false},
                          Case{{0, 2}, false}}) {
        form.listView()->clearSelection();
        for (int row : c.rows)
            form.listView()->topLevelItem(row)->setSelected(true);
        form.UpdateActions();
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.rows.size();
    }

    form.listView()->clearSelection();
    form.listView()->topLevelItem(0)->setSelected(true);
    form.listView()->topLevelItem(1)->setSelected(true);
    action->trigger();
    auto* screens = form.findChild<TScreensForm*>();
    ASSERT_NE(screens, nullptr);
    EXPECT_TRUE(screens->isVisible());
    ASSERT_EQ(screens->tiles().size(), 2u);
    EXPECT_EQ(screens->tiles()[1]->id(), QStringLiteral("S2"));
    ASSERT_TRUE(waitUntil([&] { return screens->fetching() == 0; }));
    EXPECT_TRUE(screens->tiles()[0]->hasPicture());
    EXPECT_TRUE(screens->tiles()[1]->hasPicture());
}

} // namespace
} // namespace quorvel::test
