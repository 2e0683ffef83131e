#include "tests/media/mediafiles.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

Shade shadeAt(int x, int y)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage();
    if (image.isNull())
        return Shade::Other;
    const QColor c = image.pixelColor(0, 0);
    auto high = [](int v) { return v > 150; };
    auto low = [](int v) { return v < 90; };
    if (low(c.red()) && low(c.green()) && low(c.blue()) && c.red() < 30 && c.green() < 30 &&
        c.blue() < 30)
        return Shade::Black;
    if (high(c.red()) && low(c.green()) && low(c.blue()))
        return Shade::Red;
    if (low(c.red()) && c.green() > 90 && low(c.blue()))
        return Shade::Green;
    if (low(c.red()) && low(c.green()) && high(c.blue()))
        return Shade::Blue;
    return Shade::Other;
}

const char* shadeName(Shade shade)
{
    switch (shade) {
    case Shade::Black:
        return "black";
    case Shade::Red:
        return "red";
    case Shade::Green:
        return "green";
    case Shade::Blue:
        return "blue";
    case Shade::Other:
        return "other";
    }
    return "";
}

void saveScreenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name));
}

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no screen and no media.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Real windows on the tests' X server; libmpv draws with the output it
    // has on a terminal (or QUORVEL_MPV_VO's) and plays sound nowhere.
    // Viewers started by the tests inherit the same.
    qputenv("QUORVEL_MPV_AO", "null");
    QApplication application(argc, argv);
    if (!MediaFiles::instance().ok()) {
        fprintf(stderr, "test media could not be made: %s\n",
                qPrintable(MediaFiles::instance().error()));
        return 1;
    }
    return RUN_ALL_TESTS();
}
