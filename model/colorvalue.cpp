/*
 * Converts template colour values to QColor and back. A non-negative value is unpacked as red,
 * green and blue from the lowest byte up. A negative value has its low 24 bits looked up as a
 * system colour in the palette current at the call. colorValueOf packs an RGB value back and never
 * produces the negative system form.
 */
#include "model/colorvalue.h"

#include <QGuiApplication>
#include <QPalette>

namespace quorvel {
namespace {

// Indexes of the system colours that the console's windows use.
enum SystemColor : std::uint32_t {
    SysWindow = 5,
    SysWindowFrame = 6,
    SysMenuText = 7,
    SysWindowText = 8,
    SysAppWorkSpace = 12,
    SysHighlight = 13,
    SysHighlightText = 14,
    SysBtnFace = 15,
    SysBtnShadow = 16,
    SysGrayText = 17,
    SysBtnText = 18,
    SysInfoText = 23,
    SysInfoBk = 24,
};

// The default QPalette is used when there is no GUI application, for example in a console-only
// tool.
QColor systemColor(std::uint32_t index)
{
    // Without a GUI application there is no desktop scheme to follow.
    const QPalette palette =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
    switch (index) {
    case SysWindow:
        return palette.color(QPalette::Base);
    case SysWindowFrame:
    case SysWindowText:
    case SysMenuText:
        return palette.color(QPalette::WindowText);
    case SysAppWorkSpace:
        return palette.color(QPalette::Dark);
    case SysHighlight:
        return palette.color(QPalette::Highlight);
    case SysHighlightText:
        return palette.color(QPalette::HighlightedText);
    case SysBtnFace:
        return palette.color(QPalette::Button);
    case SysBtnShadow:
        return palette.color(QPalette::Shadow);
    case SysGrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case SysBtnText:
        return palette.color(QPalette::ButtonText);
    case SysInfoText:
        return palette.color(QPalette::ToolTipText);
    case SysInfoBk:
        return palette.color(QPalette::ToolTipBase);
    default:
        // Any index not in the list resolves to black.
        return Qt::black;
    }
}

} // namespace

QColor colorFromValue(ColorValue value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    // For example, clWindowText (0x80000008) is negative, its low bits give index 8, and it
    // resolves to the palette's WindowText.
    if (value < 0)
        return systemColor(bits & 0x00FFFFFFu);
    // For example, clRed (0x0000FF) gives red 255, green 0 and blue 0.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

ColorValue colorValueOf(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Blue shifted by 16 stays below the sign bit, so the result is always non-negative; a system
    // colour read through colorFromValue comes back as its plain RGB.
    return static_cast<ColorValue>(std::uint32_t(rgb.red()) | (std::uint32_t(rgb.green()) << 8) |
                                   (std::uint32_t(rgb.blue()) << 16));
}

} // namespace quorvel
