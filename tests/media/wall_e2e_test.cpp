// Two screens of a 2 x 1 video wall, each a real agent and its real player on
// an X server of its own (both on this machine, so they share one clock),
// started by one play round of the console at one instant. The clip is the
// benchmark's: every frame's number as a bar code on both halves, over a
// field whose colour tells the halves apart.

#include "bench/wall/barcodeclip.h"
#include "client/commandclient.h"
#include "client/commandround.h"
#include "client/syncplay.h"
#include "core/textcodec.h"
#include "tests/agentapp/terminalfolder.h"
#include "tests/agentapp/waituntil.h"
#include "tests/agentapp/xvfbserver.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace
{

using namespace quorvel;

struct Screen {
    XvfbServer server;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    ~Screen()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    bool start(QString* error)
    {
        if (!server.start(error, QStringLiteral("640x480x24")))
            return false;
        connection = xcb_connect(server.display().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            *error = QStringLiteral("cannot connect to ") + QString::fromLatin1(server.display());
            return false;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        return true;
    }
    wallclip::Reading read() const
    {
        return wallclip::readTile(connection, root, [] { return qint64(0); });
    }
};

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The wall's template for the screen in `column`: one video window of one
// tile's size at the top left, in the sync group "hall".
QByteArray wallTemplate(int column, const QString& clip)
{
    return toGb18030(
        QStringLiteral("[Common]\r\nWidth=640\r\nHeight=480\r\nWindows Number=1\r\n"
                       "Panels Number=0\r\nSync Group=hall\r\n"
                       "[Window1]\r\nMode=2\r\nRectangle=0,0,%1,%2\r\nLoop=1\r\n"
                       "Wall Columns=2\r\nWall Rows=1\r\nWall Column=%3\r\nWall Row=1\r\n"
                       "Source_0=[F]%4\r\n")
            .arg(wallclip::TileWidth)
            .arg(wallclip::TileHeight)
            .arg(column)
            .arg(clip));
}

const char* halfName(wallclip::Half half)
{
    switch (half) {
    case wallclip::Half::Left:
        return "left";
    case wallclip::Half::Right:
        return "right";
    case wallclip::Half::Unknown:
        break;
    }
    return "neither";
}

// The left screen shows the clip's left half and the right screen its right
// half, and both show the same frame: within 2 frames (80 ms) at several
// instants.
TEST(VideoWallInStep, TwoTerminalsShowTheirHalvesOfTheSameFrame)
{
    if (qEnvironmentVariable("QUORVEL_MPV_VO").startsWith(u"null"))
        GTEST_SKIP() << "no picture with QUORVEL_MPV_VO=null";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString console = dir.path() + "/console/";
    QDir().mkpath(console);
    QString error;
    ASSERT_TRUE(wallclip::makeClip(console + "frames.avi", &error)) << error.toStdString();
    write(console + "left/wall.mb", wallTemplate(1, console + "frames.avi"));
    write(console + "right/wall.mb", wallTemplate(2, console + "frames.avi"));
    // A lead long enough for both players to open the clip on a busy machine.
    write(console + "quorvel.ini", "[Wall]\r\nSyncLeadMs=5000\r\n");

    struct Side {
        const char* name;
        wallclip::Half half;
        Screen screen;
        std::unique_ptr<test::TerminalFolder> terminal;
    };
    Side sides[2] = {{"left", wallclip::Half::Left, {}, {}},
                     {"right", wallclip::Half::Right, {}, {}}};
    std::map<QString, quint16> ports;
    for (Side& side : sides) {
        ASSERT_TRUE(side.screen.start(&error)) << error.toStdString();
        side.terminal = std::make_unique<test::TerminalFolder>(dir.path() + "/" + side.name + "/");
        ASSERT_TRUE(
            side.terminal->install(QUORVEL_AGENT_PROGRAM, QUORVEL_PLAYER_PROGRAM, {}, &error))
            << error.toStdString();
        QProcessEnvironment environment = side.screen.server.environment();
        environment.insert(QStringLiteral("QUORVEL_MPV_AO"), QStringLiteral("null"));
        ASSERT_TRUE(side.terminal->startAgent(environment)) << side.name;
        ports[side.name] = side.terminal->port();

        ClientOptions options;
        options.port = side.terminal->port();
        QString uploadText;
        ASSERT_TRUE(CommandClient(options)
                        .UploadTemplate("127.0.0.1", console + side.name + "/wall.mb", nullptr,
                                        true, 100, &uploadText)
                        .succeeded())
            << side.name << ": " << uploadText.toStdString();
    }

    // The round as the console plays a template of a sync group: one instant
    // for every terminal, now and the lead of its settings. Both agents are on
    // this machine, each on a port of its own.
    ASSERT_EQ(syncplay::groupOf(console + "left/wall.mb"), QStringLiteral("hall"));
    const qint64 startMs =
        QDateTime::currentMSecsSinceEpoch() + syncplay::leadMsOf(console + "quorvel.ini");
    CommandRound round(
        ClientOptions{}, 2,
        [&](const CommandClient&, const CommandRound::Row& row, CommandRound::Task&) {
            ClientOptions options;
            options.port = ports.at(row.id);
            return CommandClient(options).PlayTermTemplateAt(row.address, QStringLiteral("wall"),
                                                             startMs);
        });
    for (const Side& side : sides)
        round.addTerminal(side.name, QStringLiteral("127.0.0.1"));
    round.start();
    ASSERT_TRUE(round.waitForFinished(60000));
    for (const CommandRound::Row& row : round.rows())
        ASSERT_TRUE(row.result.succeeded())
            << row.id.toStdString() << ": " << CommandRound::resultText(row.result).toStdString();

    // Each screen comes to show its half.
    for (Side& side : sides) {
        wallclip::Reading reading;
        EXPECT_TRUE(waitUntil(
            [&] {
                reading = side.screen.read();
                return reading.half == side.half;
            },
            60000))
            << side.name << " screen shows the " << halfName(reading.half) << " half";
    }
    if (HasFailure())
        return;
    // Until the instant both show their first frame, and agree trivially.
    while (QDateTime::currentMSecsSinceEpoch() < startMs + 1000)
        QThread::msleep(50);

    // Then the frame numbers at several instants, the two screens read right
    // after each other, the order alternating. A 2-core machine busy with
    // builds can starve a player for a moment and the grab itself can fall
    // between two frames, so most samples must agree, not all: 7 of 10.
    constexpr int Samples = 10;
    int agreeing = 0;
    std::ostringstream seen;
    int firstLeft = -1, lastLeft = -1;
    for (int i = 0; i < Samples; ++i) {
        wallclip::Reading left, right;
        if (i % 2 == 0) {
            left = sides[0].screen.read();
            right = sides[1].screen.read();
        } else {
            right = sides[1].screen.read();
            left = sides[0].screen.read();
        }
        if (firstLeft < 0)
            firstLeft = left.frame;
        lastLeft = left.frame;
        const bool halves =
            left.half == wallclip::Half::Left && right.half == wallclip::Half::Right;
        const int offset = wallclip::offsetOf(left.frame, right.frame);
        agreeing += halves && left.frame >= 0 && right.frame >= 0 && std::abs(offset) <= 2;
        seen << " " << left.frame << halfName(left.half)[0] << "/" << right.frame
             << halfName(right.half)[0];
        QThread::msleep(450);
    }
    EXPECT_GE(agreeing, 7) << "frames left/right (l, r: the half shown):" << seen.str();
    // Over 4 s the clip moves on by about 100 frames: two stills would agree.
    EXPECT_GE(std::abs(wallclip::offsetOf(lastLeft, firstLeft)), 25) << seen.str();
}

} // namespace
