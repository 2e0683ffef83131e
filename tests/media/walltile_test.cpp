#include "playback/media/mpvplayer.h"
#include "tests/agentapp/waituntil.h"
#include "tests/media/mediafiles.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::playback;

namespace {

// A clip of 4 × 4 cells of distinct colours, 160 × 120 (4:3), lossless and
// without chroma subsampling, so that a cell keeps its colour up to its edge.
constexpr int Cells = 4;
constexpr int ClipWidth = 160;
constexpr int ClipHeight = 120;

QColor cellColour(int column, int row)
{
    // 16 of the colours whose channels are 0, 128 or 255: any two differ by
    // at least 128 in a channel. Neither black nor the bars' magenta.
    static const QRgb colours[Cells * Cells] = {
        0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xffffff, 0x808080, 0x800000,
        0x008000, 0x000080, 0x808000, 0x008080, 0x800080, 0xff8000, 0x0080ff, 0x80ff00};
    return QColor::fromRgb(colours[row * Cells + column]);
}

const QColor Bars = QColor::fromRgb(0xff00ff);

const QString& gridClip()
{
    static const QString path = [] {
        QStringList inputs;
        QStringList rows;
        for (int row = 0; row < Cells; ++row) {
            QString labels;
            for (int column = 0; column < Cells; ++column) {
                const QString label = QStringLiteral("c%1%2").arg(column).arg(row);
                inputs << QStringLiteral("color=c=0x%1:s=%2x%3:r=25:d=2[%4]")
                              .arg(cellColour(column, row).name().mid(1))
                              .arg(ClipWidth / Cells)
                              .arg(ClipHeight / Cells)
                              .arg(label);
                labels += QStringLiteral("[%1]").arg(label);
            }
            inputs << QStringLiteral("%1hstack=inputs=%2[r%3]").arg(labels).arg(Cells).arg(row);
            rows << QStringLiteral("[r%1]").arg(row);
        }
        inputs << rows.join(QString()) + QStringLiteral("vstack=inputs=%1,format=yuv444p").arg(Cells);
        const QString file = MediaFiles::instance().path(QStringLiteral("grid.mkv"));
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-filter_complex", inputs.join(u';'), "-c:v", "ffv1",
                      file});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
            ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAll().toStdString();
            return QString();
        }
        return file;
    }();
    return path;
}

struct Case {
    WallTile wall;
    QSize window;
    bool keepAspect;
};

// Where the wall's picture lies on the wall, in the wall's pixels.
QRectF clipOnWall(const Case& c)
{
    const QSizeF wall(c.wall.Columns * c.window.width() + (c.wall.Columns - 1) * c.wall.Bezel,
                      c.wall.Rows * c.window.height() + (c.wall.Rows - 1) * c.wall.Bezel);
    if (!c.keepAspect)
        return {QPointF(0, 0), wall};
    const QSizeF fitted = QSizeF(ClipWidth, ClipHeight).scaled(wall, Qt::KeepAspectRatio);
    return {QPointF((wall.width() - fitted.width()) / 2, (wall.height() - fitted.height()) / 2),
            fitted};
}

// What the window should show at `point`, or nothing where the point lies
// too near an edge between cells (or the clip's edge) to say.
std::optional<QColor> expectedAt(const Case& c, QPoint point)
{
    const QPointF onWall((c.wall.Column - 1) * (c.window.width() + c.wall.Bezel) + point.x() + 0.5,
                         (c.wall.Row - 1) * (c.window.height() + c.wall.Bezel) + point.y() + 0.5);
    const QRectF clip = clipOnWall(c);
    const double cellWidth = clip.width() / Cells;
    const double cellHeight = clip.height() / Cells;
    const double x = (onWall.x() - clip.left()) / cellWidth;
    const double y = (onWall.y() - clip.top()) / cellHeight;
    const double margin = 5; // pixels, for scaling's soft edges and rounding
    auto nearEdge = [&](double cells, double cellSize) {
        const double toEdge = std::abs(cells - std::round(cells)) * cellSize;
        return toEdge < margin && cells > -0.5 && cells < Cells + 0.5;
    };
    if (nearEdge(x, cellWidth) || nearEdge(y, cellHeight))
        return std::nullopt;
    if (x < 0 || y < 0 || x >= Cells || y >= Cells)
        return Bars;
    return cellColour(int(x), int(y));
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48 &&
           std::abs(a.blue() - b.blue()) < 48;
}

// The points of a 16 × 16 grid over the window that show the wrong colour;
// `ofClip` counts the points checked that should show the clip, not bars.
QStringList mismatches(const Case& c, const QImage& shot, int* ofClip)
{
    QStringList wrong;
    *ofClip = 0;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const QPoint point(c.window.width() * (2 * i + 1) / 32,
                               c.window.height() * (2 * j + 1) / 32);
            const auto expected = expectedAt(c, point);
            if (!expected)
                continue;
            if (*expected != Bars)
                ++*ofClip;
            const QColor seen = shot.pixelColor(point);
            // libmpv's plain X11 output draws its bars black, whatever the
            // background colour; that the bars are where they belong is what
            // counts here.
            const bool bars = *expected == Bars && near(seen, Qt::black);
            if (!near(seen, *expected) && !bars)
                wrong << QStringLiteral("(%1,%2) %3 not %4")
                             .arg(point.x())
                             .arg(point.y())
                             .arg(seen.name(), expected->name());
        }
    }
    return wrong;
}

} // namespace

// Each screen of a wall shows its own rectangle of the clip spread over the
// whole wall: stretched to the wall, with what lies behind the bezels left
// out, or in the clip's proportions with bars on the outer screens.
TEST(WallTile, EachScreenShowsItsRectangleOfTheClip)
{
    if (MediaOutputs::fromEnvironment().videoOutput.startsWith(u"null"))
        GTEST_SKIP() << "no picture with QUORVEL_MPV_VO=null";
    ASSERT_FALSE(gridClip().isEmpty());

    const Case cases[] = {
        // The clip's own proportions: each screen a quarter.
        {{2, 2, 1, 1, 0}, {200, 150}, false},
        {{2, 2, 2, 1, 0}, {200, 150}, false},
        {{2, 2, 1, 2, 0}, {200, 150}, false},
        {{2, 2, 2, 2, 0}, {200, 150}, false},
        // Bezels of 60 pixels, on a wall of other proportions than the clip.
        {{2, 2, 2, 1, 60}, {160, 100}, false},
        {{3, 2, 3, 2, 40}, {120, 120}, false},
        // A wide wall (8:3) keeping the clip's 4:3: bars left and right.
        {{2, 2, 1, 2, 0}, {200, 75}, true},
        {{2, 2, 2, 1, 0}, {200, 75}, true},
        // A very wide wall: the clip is a small part of it, farther from the
        // window's edge than libmpv pans, and straddles the two screens.
        {{2, 1, 1, 1, 0}, {600, 100}, true},
        {{2, 1, 2, 1, 0}, {600, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 tile %3,%4 bezel %5 window %6x%7%8")
                         .arg(c.wall.Columns)
                         .arg(c.wall.Rows)
                         .arg(c.wall.Column)
                         .arg(c.wall.Row)
                         .arg(c.wall.Bezel)
                         .arg(c.window.width())
                         .arg(c.window.height())
                         .arg(c.keepAspect ? " keeping aspect" : "")
                         .toStdString());
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setGeometry(QRect(QPoint(40, 40), c.window));
        auto* player = new MpvPlayer(&window);
        player->setGeometry(QRect(QPoint(0, 0), c.window));
        player->setKeepAspect(c.keepAspect, Bars);
        player->setWallTile(c.wall);
        window.show();
        ASSERT_TRUE(player->isReady()) << player->initError().toStdString();
        bool shown = false;
        QObject::connect(player, &MpvPlayer::firstFrame, [&] { shown = true; });
        player->play(gridClip());
        ASSERT_TRUE(waitUntil([&] { return shown; }));

        // The picture settles within a few frames; a wrong one stays wrong.
        QStringList wrong;
        int ofClip = 0;
        waitUntil(
            [&] {
                const QImage shot = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, 40, 40, c.window.width(),
                                                     c.window.height())
                                        .toImage();
                wrong = mismatches(c, shot, &ofClip);
                return wrong.isEmpty();
            },
            5000);
        // A window all in bars would pass before libmpv drew anything.
        EXPECT_GE(ofClip, 8);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u"; ").toStdString();
    }
}
