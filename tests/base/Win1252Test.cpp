/*
 * Tests the Windows-1252 helpers. Each of the 256 bytes decodes to UTF-16 and encodes back
 * unchanged. Text with any character lacking a byte is refused as a whole. Case mapping is fixed,
 * including the 0x80–0x9F range, and comparison ignores case.
 */
#include "base/Win1252.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(Win1252, EveryByteRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));
    auto wide = FromWin1252(all);
    ASSERT_EQ(wide.size(), 256u);
    // Bytes 0x80–0x9F decode to the characters checked here rather than to U+0080–U+009F.
    EXPECT_EQ(wide[0x80], u'\u20AC');
    EXPECT_EQ(wide[0x9F], u'\u0178');
    EXPECT_EQ(wide[0xE9], u'\u00E9');
    auto back = ToWin1252(wide);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(Win1252, RefusesTextWithoutAnEightBitForm)
{
    // A CJK character, U+0080 itself and a lone high surrogate have no byte, and any one of them
    // makes the whole conversion return nullopt.
    for (std::u16string bad : {std::u16string(u"caf\u00E9 \u4E2D"), std::u16string(u"\u0080"),
                               std::u16string(1, char16_t(0xD83D))})
        EXPECT_FALSE(ToWin1252(bad).has_value());
    EXPECT_EQ(ToWin1252(u"\u20AC \u0161").value(), std::string("\x80 \x9A"));
}

TEST(Win1252, CaseFoldingIsFixedAndSymmetric)
{
    struct Case { uint8_t lower, upper; };
    // Several pairs cross into the 0x80–0x9F range, for example 0xFF upper-cases to 0x9F, so the
    // mapping is not confined to each half of the table.
    for (Case c : {Case{'a', 'A'}, Case{'z', 'Z'}, Case{0xE9, 0xC9}, Case{0x9A, 0x8A},
                   Case{0x9C, 0x8C}, Case{0x9E, 0x8E}, Case{0xFF, 0x9F}, Case{0xFE, 0xDE}}) {
        EXPECT_EQ(AnsiUpperChar(c.lower), c.upper) << int(c.lower);
        EXPECT_EQ(AnsiLowerChar(c.upper), c.lower) << int(c.upper);
    }
    // Characters without a case partner stay as they are.
    for (uint8_t same : {uint8_t(0xF7), uint8_t(0xD7), uint8_t(0xDF), uint8_t(0xB5), uint8_t('1'), uint8_t('_')}) {
        // These bytes, a digit and an underscore map to themselves in both directions.
        EXPECT_EQ(AnsiUpperChar(same), same);
        EXPECT_EQ(AnsiLowerChar(same), same);
    }
}

TEST(Win1252, CompareTextIgnoresCase)
{
    EXPECT_EQ(AnsiCompareText("Website12\\P3.XML", "website12\\p3.xml"), 0);
    EXPECT_TRUE(AnsiSameText("\xC9t\xE9", "\xE9T\xC9"));
    EXPECT_LT(AnsiCompareText("abc", "abd"), 0);
    // A proper prefix sorts first.
    EXPECT_LT(AnsiCompareText("ab", "abc"), 0);
    // Ordering also ignores case: 'b' against 'A' compares as 'b' against 'a'.
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
}

} // namespace
} // namespace kavro
