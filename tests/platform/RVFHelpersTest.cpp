/*
 * Checks the RVF text helpers: hexadecimal byte and UTF-16 decoding that stops at bad input,
 * Windows-1252 conversion with its fallbacks, and line-break escaping.
 */
#include "platform/richtext/RVFHelpers.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// RVDecodeString keeps the bytes before a bad pair and gives nothing for an odd length;
// RVFTextString2Stream instead reports false in either case.
TEST(RVFHelpers, HexadecimalDecodingKeepsWhatCameBeforeABadPair)
{
    struct Case {
        QByteArray hex;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"00FFa0", QByteArray("\x00\xFF\xA0", 3)},
        {"414", ""},        // odd length
        {"41G142", "A"},    // stops at the first pair that is not hexadecimal
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RVDecodeString(c.hex), c.bytes) << c.hex.toStdString();
    EXPECT_EQ(RVEncodeString(QByteArray("\x00\xAB", 2)), "00AB");

    QByteArray out;
    EXPECT_TRUE(RVFTextString2Stream("0aFF", out));
    EXPECT_EQ(out, QByteArray("\x0A\xFF"));
    EXPECT_FALSE(RVFTextString2Stream("0aF", out));
    EXPECT_FALSE(RVFTextString2Stream("0aFX", out));
}

TEST(RVFHelpers, WideHexadecimalIsMostSignificantDigitFirst)
{
    // Each UTF-16 unit takes four digits, so 'A' is 0041 and the euro sign is 20AC. A length that
    // is not a multiple of four gives an empty string.
    EXPECT_EQ(RVEncodeWideString(QString::fromUtf16(u"A\u20AC")), "004120AC");
    EXPECT_EQ(RVDecodeWideString("004120ac"), QString::fromUtf16(u"A\u20AC"));
    EXPECT_EQ(RVDecodeWideString("00412"), QString());
    EXPECT_EQ(RVDecodeWideString("0041zz00"), "A");
}

TEST(RVFHelpers, EightBitTextIsWindows1252)
{
    EXPECT_EQ(RVFTagTo8Bit(QString::fromUtf16(u"EXT:\u00E9\u20AC")), "EXT:\xE9\x80");
    EXPECT_EQ(RVF8BitToText("EXT:\xE9\x80"), QString::fromUtf16(u"EXT:\u00E9\u20AC"));
    // No Windows-1252 form: an address keeps its meaning in %XX form.
    EXPECT_EQ(RVFTagTo8Bit(QString::fromUtf16(u"EXT:x.cn/\u4E2D")), "EXT:x.cn/%E4%B8%AD");
    // Each character without a Windows-1252 form becomes one '?', even U+1F600, which is two
    // UTF-16 units.
    EXPECT_EQ(RVFTextTo8Bit(QString::fromUtf16(u"a\u4E2D\U0001F600b")), "a??b");
    EXPECT_EQ(RVFEncodeLineBreaks("a\r\nb"), "a\x01\x02" "b");
    EXPECT_EQ(RVFDecodeLineBreaks("a\x01\x02" "b"), "a\r\nb");
}

} // namespace
} // namespace kavro
