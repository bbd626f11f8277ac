// Stored colours on the screen: numbers are 0x00BBGGRR values, whether a
// layout writes them in decimal or in hexadecimal.
#include "platform/Color.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(ColorTest, StoredValuesReadRedFromTheLowByte)
{
    const struct {
        TColor stored;
        QColor shown;
    } cases[] = {
        {485118, QColor(0xFE, 0x66, 0x07)},      // the menu panel's orange
        {15658734, QColor(0xEE, 0xEE, 0xEE)},    // the context menus' groups
        {0x00C5661A, QColor(0x1A, 0x66, 0xC5)},  // the link blue
        {33023, QColor(0xFF, 0x80, 0x00)},       // an orange, as the help's headings
        {0x008080, QColor(0x80, 0x80, 0x00)},    // olive
        {0x0000FF, QColor(Qt::red)},
        {0xFF0766FE, QColor(0xFE, 0x66, 0x07)},  // the high byte names no colour
    };
    for (const auto& c : cases)
        EXPECT_EQ(TColorToQColor(c.stored), c.shown) << c.stored;
}

} // namespace
} // namespace kavro
