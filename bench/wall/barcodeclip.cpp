#include "bench/wall/barcodeclip.h"

#include <QProcess>
#include <QStringList>

namespace quorvel::wallclip
{
namespace
{

constexpr int BarRow = 30; // the row read for the bits, in the bar band
constexpr int BarBand = TileHeight / 4;
constexpr int FieldY = 180; // the row of the two field pixels
constexpr int FieldLeftX = 40, FieldRightX = TileWidth - 40;

} // namespace

bool makeClip(const QString& path, QString* error)
{
    // Per half: X within the half picks the bit; below the bars the field,
    // red (200, 40, 40) on the left half and blue (40, 40, 200) on the right.
    const QString bit =
        QStringLiteral("mod(floor(N/pow(2,floor(mod(X,%1)/(%1/%2)))),2)").arg(TileWidth).arg(Bits);
    const auto channel = [&](int left, int right) {
        return QStringLiteral("if(lt(Y,%1),255*%2,if(lt(X,%3),%4,%5))")
            .arg(BarBand)
            .arg(bit)
            .arg(TileWidth)
            .arg(left)
            .arg(right);
    };
    const QString filter = QStringLiteral("format=rgb24,geq=r='%1':g='%2':b='%3',format=yuv420p")
                               .arg(channel(200, 40), channel(40, 40), channel(40, 200));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                            QStringLiteral("color=c=gray:s=%1x%2:r=%3:d=%4")
                                                .arg(2 * TileWidth)
                                                .arg(TileHeight)
                                                .arg(FramesPerSecond)
                                                .arg(Frames / FramesPerSecond),
                                            "-vf", filter, "-c:v", "mpeg4", "-q:v", "2", path});
    const bool made = ffmpeg.waitForFinished(120000) &&
                      ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    if (!made && error)
        *error = QString::fromLocal8Bit(ffmpeg.readAll()) + ffmpeg.errorString();
    return made;
}

int offsetOf(int a, int b)
{
    int offset = (a - b) % Frames;
    if (offset >= Frames / 2)
        offset -= Frames;
    if (offset < -Frames / 2)
        offset += Frames;
    return offset;
}

namespace detail
{

namespace
{
// The half a field pixel (BGRX) belongs to, by its colour.
Half halfOf(const uint8_t* pixel)
{
    const int blue = pixel[0], green = pixel[1], red = pixel[2];
    if (red > 140 && blue < 100 && green < 100)
        return Half::Left;
    if (blue > 140 && red < 100 && green < 100)
        return Half::Right;
    return Half::Unknown;
}
} // namespace

Reading decode(const uint8_t* barRow, const uint8_t* fieldLeft, const uint8_t* fieldRight)
{
    Reading reading;
    int frame = 0;
    for (int bit = 0; bit < Bits; ++bit) {
        const int x = (2 * bit + 1) * TileWidth / (2 * Bits);
        if (barRow[x * 4 + 1] > 128) // green of BGRX
            frame |= 1 << bit;
    }
    reading.frame = frame;
    const auto dark = [](const uint8_t* pixel) {
        return pixel[0] < 40 && pixel[1] < 40 && pixel[2] < 40;
    };
    reading.black = dark(fieldLeft) || dark(fieldRight);
    // Both field pixels must agree: a window showing the whole clip, squeezed,
    // has red at the left of its field and blue at the right.
    const Half left = halfOf(fieldLeft);
    reading.half = left == halfOf(fieldRight) ? left : Half::Unknown;
    return reading;
}

xcb_get_image_cookie_t requestBar(xcb_connection_t* connection, xcb_window_t root)
{
    return xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, BarRow, TileWidth, 1, ~0u);
}

xcb_get_image_cookie_t requestField(xcb_connection_t* connection, xcb_window_t root, bool right)
{
    return xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                         int16_t(right ? FieldRightX : FieldLeftX), FieldY, 1, 1, ~0u);
}

} // namespace detail
} // namespace quorvel::wallclip
