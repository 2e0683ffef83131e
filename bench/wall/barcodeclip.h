#pragma once

// A clip for a 2 x 1 video wall whose every frame carries its number, and
// the reader of one screen of that wall. The clip is two tiles wide; each
// half shows the frame number as a bar code (Bits stripes across the top of
// the half, black 0 and white 1, the lowest bit at the left) above a field
// whose colour tells the halves apart: red on the left, blue on the right.
// Shown as a tile of the wall in a TileWidth x TileHeight window at the top
// left of an X screen, each screen's window holds one half at its own size.

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

namespace quorvel::wallclip
{

inline constexpr int Frames = 250; // 10 s at 25 fps
inline constexpr int FramesPerSecond = 25;
inline constexpr int Bits = 10;
inline constexpr int TileWidth = 320;
inline constexpr int TileHeight = 240;

// Makes the clip (mpeg4 in AVI) at `path` with ffmpeg. false, with ffmpeg's
// words in `error`, when it could not.
bool makeClip(const QString& path, QString* error = nullptr);

enum class Half { Unknown, Left, Right };

struct Reading {
    int frame = -1;            // -1: no bar code read
    bool black = false;        // the field dark, as a reopened clip shows
    Half half = Half::Unknown; // whose field colour the screen shows
    qint64 atUs = 0;           // when the grab was answered, on `clockUs`
};

// Reads the tile at the top left of the screen `root` of `connection`.
// `clockUs` is called when the bar code's pixels arrive.
template <typename Clock>
Reading readTile(xcb_connection_t* connection, xcb_window_t root, Clock clockUs);

// The offset between two frame numbers, the short way round the loop.
int offsetOf(int a, int b);

namespace detail
{
// The reading of a bar row (TileWidth pixels of BGRX) and two field pixels
// (BGRX), at the left and the right of the field.
Reading decode(const uint8_t* barRow, const uint8_t* fieldLeft, const uint8_t* fieldRight);
xcb_get_image_cookie_t requestBar(xcb_connection_t* connection, xcb_window_t root);
xcb_get_image_cookie_t requestField(xcb_connection_t* connection, xcb_window_t root, bool right);
} // namespace detail

template <typename Clock>
Reading readTile(xcb_connection_t* connection, xcb_window_t root, Clock clockUs)
{
    const xcb_get_image_cookie_t bar = detail::requestBar(connection, root);
    const xcb_get_image_cookie_t left = detail::requestField(connection, root, false);
    const xcb_get_image_cookie_t right = detail::requestField(connection, root, true);
    xcb_get_image_reply_t* barReply = xcb_get_image_reply(connection, bar, nullptr);
    const qint64 atUs = clockUs();
    xcb_get_image_reply_t* leftReply = xcb_get_image_reply(connection, left, nullptr);
    xcb_get_image_reply_t* rightReply = xcb_get_image_reply(connection, right, nullptr);
    Reading reading;
    if (barReply && leftReply && rightReply &&
        xcb_get_image_data_length(barReply) >= TileWidth * 4 &&
        xcb_get_image_data_length(leftReply) >= 4 && xcb_get_image_data_length(rightReply) >= 4)
        reading = detail::decode(xcb_get_image_data(barReply), xcb_get_image_data(leftReply),
                                 xcb_get_image_data(rightReply));
    reading.atUs = atUs;
    free(barReply);
    free(leftReply);
    free(rightReply);
    return reading;
}

} // namespace quorvel::wallclip
