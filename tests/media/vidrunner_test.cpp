/*
 * Runs the vidrunner viewer from a ViewerFolder as a separate process and checks its exit codes
 * and where its window appears. geometry passes the window rectangle through
 * QUORVEL_WINDOW_GEOMETRY and keeps the rest of the inherited environment.
 */
#include "tests/agentapp/waituntil.h"
#include "tests/media/mediafiles.h"
#include "tests/media/viewerfolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment geometry(const QString& value)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_WINDOW_GEOMETRY"), value);
    return environment;
}

} // namespace

TEST(Vidrunner, ShowsOneFileAndExitsByItself)
{
    ViewerFolder folder;
    ASSERT_TRUE(folder.ok());
    const struct {
        QStringList arguments;
        // 0 after showing a file, 1 when the file cannot play or is missing, 2 with no argument.
        int status;
    } cases[] = {
        // The path in quotes, as the Windows command line has it, and bare.
        {{u'"' + MediaFiles::instance().path(QStringLiteral("red.avi")) + u'"'}, 0},
        {{MediaFiles::instance().path(QStringLiteral("green.jpg"))}, 0},
        {{MediaFiles::instance().path(QStringLiteral("corrupt.avi"))}, 1},
        {{MediaFiles::instance().path(QStringLiteral("missing.avi"))}, 1},
        {{}, 2},
    };
    for (const auto& c : cases) {
        QProcess viewer;
        viewer.setProcessEnvironment(geometry(QStringLiteral("0,0,160,120")));
        viewer.start(folder.vidrunner(), c.arguments);
        // A viewer that does not exit by itself within 30 s fails here.
        ASSERT_TRUE(viewer.waitForFinished(30000)) << c.arguments.value(0).toStdString();
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), c.status) << c.arguments.value(0).toStdString();
    }
}

TEST(Vidrunner, ItsWindowLiesAtTheGivenRectangle)
{
    ViewerFolder folder;
    ASSERT_TRUE(folder.ok());
    QProcess viewer;
    // Left, top, width, height: the window covers x 600 to 799 and y 500 to 599, which the inside
    // and outside probes below check.
    viewer.setProcessEnvironment(geometry(QStringLiteral("600,500,200,100")));
    // A long clip keeps the window up until terminate().
    viewer.start(folder.vidrunner(), {MediaFiles::instance().path(QStringLiteral("long.avi"))});
    ASSERT_TRUE(waitUntil([] { return shadeAt(700, 550) == Shade::Red; }));
    EXPECT_EQ(shadeAt(603, 503), Shade::Red);
    EXPECT_EQ(shadeAt(797, 597), Shade::Red);
    EXPECT_NE(shadeAt(595, 550), Shade::Red);
    EXPECT_NE(shadeAt(700, 605), Shade::Red);
    viewer.terminate();
    EXPECT_TRUE(viewer.waitForFinished(10000));
}
