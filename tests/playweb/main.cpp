#include "playback/web/webengine.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing at build time needs no display
    // Ruffle as the setup script staged it; the tests that need it skip
    // when it is not there.
    if (qEnvironmentVariableIsEmpty("QUORVEL_RUFFLE_DIR"))
        qputenv("QUORVEL_RUFFLE_DIR", QUORVEL_TEST_RUFFLE_DIR);
    // Universal windows play their videos and pictures through libmpv: the
    // output it has on a terminal (or QUORVEL_MPV_VO's), no sound.
    qputenv("QUORVEL_MPV_AO", "null");
    quorvel::prepareWebEngine();
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Forms closed last are deleted later: before the web profile goes.
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
