// The contrast of text on its background, against figures known from the
// accessibility guidelines' own examples, and the shade that reads.
#include "model/Contrast.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(ContrastTest, RatiosAndReadableShades)
{
    struct Case {
        TColor Text, Background;
        double Ratio;
    };
    // Colours as stored: 0x00BBGGRR.
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 21.0},
        {0xFFFFFF, 0xFFFFFF, 1.0},
        {0x767676, 0xFFFFFF, 4.54},  // the lightest grey that reads on white
        {0x777777, 0xFFFFFF, 4.48},
        {0x0000FF, 0xFFFFFF, 4.0},   // red
        {0xC5661A, 0xB2CCD8, 3.52},  // #1A66C5 on #D8CCB2
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ContrastRatio(c.Text, c.Background), c.Ratio, 0.01) << std::hex << c.Text << " on " << c.Background;
        EXPECT_DOUBLE_EQ(ContrastRatio(c.Text, c.Background), ContrastRatio(c.Background, c.Text));
    }
    // A colour that reads stays; one that does not is darkened on a light
    // background and lightened on a dark one, no further than it must.
    EXPECT_EQ(ReadableOn(0x767676, 0xFFFFFF), 0x767676u);
    const TColor red = ReadableOn(0x0000FF, 0xFFFFFF);
    EXPECT_GE(ContrastRatio(red, 0xFFFFFF), kMinTextContrast);
    EXPECT_EQ(red & 0xFFFF00, 0u) << "still red";
    EXPECT_GT(red, 0xE0u);
    const TColor onNavy = ReadableOn(0x800000, 0x800000);
    EXPECT_GE(ContrastRatio(onNavy, 0x800000), kMinTextContrast);
    EXPECT_GT(RelativeLuminance(onNavy), RelativeLuminance(0x800000));
}

} // namespace
} // namespace kavro
