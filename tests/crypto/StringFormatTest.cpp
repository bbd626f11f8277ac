/*
 * Tests the text forms of byte strings chosen by format number: upper and lower hex, MIME Base64,
 * and UU and XX lines. FormatToStr turns text into bytes, StrToFormat turns bytes into text, and
 * ConvertFormat goes from one form to another. Refused input throws EStringFormat with a message
 * naming the format. An unknown default falls back to Base64. The last two tests cover line-break
 * and block helpers, bit rotation and bit scans, and the library's table check.
 */
#include "crypto/CryptoUtil.h"
#include "crypto/StringFormat.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(StringFormat, HexadecimalDecodingSkipsPrefixesAndSeparators)
{
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"0x1F", "\x1F"},
        {"$1f", "\x1F"},
        {"1 F", "\x1F"},
        {"1F3", "\x1F"},         // a single digit left at the end is dropped
        {"$1F,$20", "\x1F\x20"},  // only the first prefix restarts
        {"{ 41, 42 }", "AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatToStr(c.text, fmtHEX), c.bytes) << c.text;
    // Encoding writes upper-case digits for fmtHEX and lower case for fmtHEXL.
    EXPECT_EQ(StrToFormat(std::string("\x1F\xA0", 2), fmtHEX), "1FA0");
    EXPECT_EQ(StrToFormat(std::string("\x1F\xA0", 2), fmtHEXL), "1fa0");
}

TEST(StringFormat, Base64MatchesRfc4648)
{
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"ab", "YWI="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToFormat(c.bytes, fmtMIME64), c.text);
        EXPECT_EQ(FormatToStr(c.text, fmtMIME64), c.bytes);
    }
    EXPECT_EQ(StrToFormat("", fmtMIME64), "");
    // Missing padding and line breaks are tolerated.
    EXPECT_EQ(FormatToStr("YWI", fmtMIME64), "ab");
    EXPECT_EQ(FormatToStr("Zm9v\r\nYmFy", fmtMIME64), "foobar");
}

TEST(StringFormat, UUAndXXLinesRoundTrip)
{
    std::string bytes;
    // With 46 bytes, the text needs one full 45-byte line and one line of a single byte.
    for (int i = 0; i < 46; ++i)
        bytes += char(i * 37);
    for (int format : {fmtUU, fmtXX}) {
        std::string text = StrToFormat(bytes, format);
        // A full line of 45 bytes (length character, 60 digits), then a line of 1.
        ASSERT_EQ(text.size(), 1u + 60 + 1 + 4) << format;
        // The UU length character is the count plus 32, so 45 gives 'M' and 1 gives '!'. XX takes
        // it from its own alphabet instead.
        EXPECT_EQ(text[0], format == fmtUU ? 'M' : 'h');
        EXPECT_EQ(text[61], format == fmtUU ? '!' : '-');
        EXPECT_EQ(FormatToStr(text, format), bytes) << format;
        EXPECT_TRUE(IsValidFormat(text.data(), int(text.size()), format));
    }
    // Three bytes give the length character '#' and four digits.
    EXPECT_EQ(StrToFormat("Cat", fmtUU), "#0V%T");
}

TEST(StringFormat, RefusedInputAndUnknownFormats)
{
    struct Case {
        const char* text;
        int format;
        const char* message;
    } cases[] = {
        {"zz", fmtHEX, "Input is not an valid Hexadecimal Format."},
        {"GG", fmtHEXL, "Input is not an valid Hexadecimal lowercase Format."},
        {"YW!j", fmtMIME64, "Input is not an valid MIME Base 64 Format."},
        {"Z000", fmtUU, "Input is not an valid UU Coding Format."},  // length character over 45
        {"ab", 77, "String Format \"77\" not exists."},
    };
    for (const auto& c : cases) {
        try {
            FormatToStr(c.text, c.format);
            ADD_FAILURE() << c.text;
        } catch (const EStringFormat& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(StrToFormat("ab", 77), EStringFormat);
    // An unknown format refuses data, but a null pointer of length zero passes.
    EXPECT_FALSE(IsValidFormat("ab", 2, 77));
    EXPECT_TRUE(IsValidFormat(nullptr, 0, 77));
    // No data, zero length or format 0 give nothing without complaint.
    EXPECT_EQ(StrToFormat("abc", fmtNONE), "");
    // A null pointer gives an empty result even with a length of 5.
    EXPECT_EQ(FormatToStr(nullptr, 5, fmtHEX), "");
    // A negative length stops at the first zero byte.
    EXPECT_EQ(StrToFormat("ab\0cd", -1, fmtHEX), "6162");
    // The hex digits decode to "ABC", which Base64 writes as "QUJD".
    EXPECT_EQ(ConvertFormat("414243", 6, fmtHEX, fmtMIME64), "QUJD");
}

TEST(StringFormat, DefaultFormatFallsBackToBase64)
{
    SetDefaultStringFormat(fmtHEX);
    EXPECT_EQ(DefaultStringFormat()->Format(), fmtHEX);
    EXPECT_EQ(StrToFormat("A", fmtDEFAULT), "41");
    // An unregistered number selects Base64, and fmtDEFAULT does the same even after hex was
    // chosen.
    SetDefaultStringFormat(12345);
    EXPECT_EQ(DefaultStringFormat()->Format(), fmtMIME64);
    SetDefaultStringFormat(fmtHEX);
    SetDefaultStringFormat(fmtDEFAULT);
    EXPECT_EQ(DefaultStringFormat()->Format(), fmtMIME64);
    EXPECT_EQ(GetStringFormats().size(), 6u);
}

TEST(ProtectionHelpers, TextAndBitHelpers)
{
    // A CRLF goes after every full group of n characters except at the very end, and a width of 0
    // inserts none.
    EXPECT_EQ(InsertCR("abcdefg", 3), "abc\r\ndef\r\ng");
    EXPECT_EQ(InsertCR("abcdef", 3), "abc\r\ndef");
    EXPECT_EQ(InsertCR("abc", 3), "abc");
    EXPECT_EQ(InsertCR("abc", 0), "abc");
    // Both CR and LF are removed.
    EXPECT_EQ(DeleteCR("ab\r\ncd\ne"), "abcde");
    EXPECT_EQ(InsertBlocks("abcde", "[", "]", 2), "[ab][cd][e]");
    EXPECT_EQ(RemoveBlocks("[ab][cd][e]", "[", "]"), "abcde");
    EXPECT_EQ(GetShortClassName("TCipher_Rijndael"), "Rijndael");

    EXPECT_EQ(ROL(0x80000001u, 1), 0x00000003u);
    // A rotation by 33 acts as a rotation by 1.
    EXPECT_EQ(ROR(0x00000003u, 33), 0x80000001u);
    EXPECT_EQ(SwapBits(0x00000001u), 0x80000000u);
    // 0x50 is binary 1010000, so the lowest set bit is 4 and the highest is 6.
    EXPECT_EQ(LSBit(0x50), 4);
    EXPECT_EQ(MSBit(0x50), 6);
    EXPECT_EQ(LSBit(0), 0);
    // OneBit gives the index only when exactly one bit is set, and 0 otherwise.
    EXPECT_EQ(OneBit(0x40), 6);
    EXPECT_EQ(OneBit(0x41), 0);
    // The result is the difference of the first pair of unequal bytes.
    EXPECT_EQ(MemCompare("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(MemCompare("abc", "abc", 3), 0);
}

TEST(ProtectionHelpers, ConstantTablesPassTheirCheck)
{
    EXPECT_TRUE(LibraryTablesValid());
    // The scrambling step is a pure function of seed and data.
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Equal seed and data must give equal results and leave both buffers equal.
    EXPECT_EQ(RndXORBuffer(42, a, 8), RndXORBuffer(42, b, 8));
    EXPECT_EQ(MemCompare(a, b, 8), 0);
}

} // namespace
} // namespace kavro
