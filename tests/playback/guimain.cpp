// Player tests draw with real fonts on the offscreen platform: no windows
// appear, and nothing waits for real time (the players run on a clock of
// the test's own, and tests call their timer handlers).

#include "model/cjkfonts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quorvel::installCjkFontSubstitutions();
    return RUN_ALL_TESTS();
}
