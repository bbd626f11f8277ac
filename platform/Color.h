// Colours as stored files and window layouts give them: the class library's
// 32-bit value with red in the low byte, then green, then blue
// (0x00BBGGRR). A layout that gives a colour as a plain number, like the
// menu panel's 485118, means this value read in decimal (0x0766FE, an
// orange), never a hexadecimal red-green-blue triple. Every such number
// reaches the screen through TColorToQColor.
#pragma once

#include <QColor>

#include <cstdint>

namespace kavro {

using TColor = uint32_t;

// The low three bytes as red, green and blue; the high byte is ignored.
inline QColor TColorToQColor(TColor colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace kavro
