// Numbers and colours as the stored documents write and read them.
#include "model/ValueText.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Leading zeros are accepted, so "007" reads as 7, and 2147483647 is the largest value that reads,
// the int maximum.
TEST(ValueTextTest, IntegersAreStrictDecimal)
{
    for (const auto& [text, value] : {std::pair{"0", 0}, {"523", 523}, {"-1", -1},
                                      {"2147483647", 2147483647}, {"007", 7}})
        EXPECT_EQ(StrToInt(text), value) << text;
    // Only an optional minus followed by decimal digits reads. These each throw EConvertError:
    // blanks on either side, a plus sign, either hexadecimal prefix, an exponent, a decimal point,
    // a full-width digit, and 2147483648, one past the int maximum.
    for (const char* bad : {"", "-", " 1", "1 ", "+1", "$1A", "0x1A", "1e3", "2147483648", "1.0", "１"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    // A block number is digits alone, so a sign, a letter, dots, a slash or empty text each make
    // it no block number.
    EXPECT_TRUE(IsBlockNumber("523"));
    for (const char* bad : {"", "-5", "5a", "..", "5/6"})
        EXPECT_FALSE(IsBlockNumber(bad)) << bad;
}

TEST(ValueTextTest, FloatsInTheirShortestForm)
{
    // Whole values print with no fraction ("6"), very large and very small magnitudes switch to an
    // upper-case E exponent, and 2.3f widened to double prints to fifteen significant digits, so
    // its binary rounding shows.
    for (const auto& [value, text] :
         {std::pair{0.0, "0"}, {2.5, "2.5"}, {6.0, "6"}, {-0.25, "-0.25"}, {1e20, "1E20"},
          {1.5e-7, "1.5E-7"}, {double(2.3f), "2.29999995231628"}})
        EXPECT_EQ(FloatToStr(value), QString(text)) << text;
    // The default is returned only on failure, so a valid "0" gives 0 even though the default is
    // 1.
    EXPECT_EQ(StrToFloatDef("2.5", 0), 2.5f);
    EXPECT_EQ(StrToFloatDef("0", 1), 0.0f);
    // A comma as decimal separator, empty text, and the words nan and inf all count as unreadable
    // and give the default back.
    for (const char* bad : {"abc", "2,5", "", "nan", "inf"})
        EXPECT_EQ(StrToFloatDef(bad, 2.5f), 2.5f) << bad;
}

TEST(ValueTextTest, ColoursByNameOrNumber)
{
    // Each pair is checked both ways. Named colours print as their names, any other value prints
    // as 0x plus eight upper-case hex digits, and every text reads back to the same value.
    for (const auto& [colour, text] :
         {std::pair{TColor(0x000000), "clBlack"}, {TColor(0xFFFFFF), "clWhite"},
          {TColor(0x808080), "clGray"}, {TColor(0xFF00000F), "clBtnFace"},
          {TColor(0x00123456), "0x00123456"}, {TColor(0x00ABCDEF), "0x00ABCDEF"}}) {
        EXPECT_EQ(ColorToString(colour), QString(text));
        EXPECT_EQ(StringToColor(text), colour) << text;
    }
    // Names match regardless of case, "$" starts a hexadecimal number, and bare digits read as
    // decimal, so "255" gives 255.
    EXPECT_EQ(StringToColor("clwhite"), 0xFFFFFFu);
    EXPECT_EQ(StringToColor("$00FF0000"), 0xFF0000u);
    EXPECT_EQ(StringToColor("255"), 255u);
    // A word that is no colour name, bad hex digits, empty text and a lone "$" all throw.
    for (const char* bad : {"", "white", "0xZZ", "$"})
        EXPECT_THROW(StringToColor(bad), EConvertError) << bad;
}

// User text in a US-ASCII document comes back exactly, whatever it holds;
// what is printable ASCII stays readable in the file.
TEST(ValueTextTest, UserTextInAsciiDocuments)
{
    // "%" becomes "%25", so the literal "%41" cannot come back as an escape. Quotes and angle
    // brackets stay as they are, while control characters and each byte of a non-ASCII character's
    // UTF-8 form become "%" plus two upper-case hex digits.
    const std::pair<const char*, const char*> cases[] = {
        {"Sunset over the bay", "Sunset over the bay"},
        {"100% \"real\" <b>", "100%25 \"real\" <b>"},
        {"K\xc3\xb6ln \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8c\x85", "K%C3%B6ln %E6%9D%B1%E4%BA%AC %F0%9F%8C%85"},
        {"two\nlines\t", "two%0Alines%09"},
        {"%41", "%2541"},
    };
    for (const auto& [text, value] : cases) {
        const QString t = QString::fromUtf8(text);
        // The expected values are pure ASCII, so reading them as Latin-1 gives the same text.
        EXPECT_EQ(TextToAsciiValue(t), QString::fromLatin1(value)) << text;
        EXPECT_EQ(AsciiValueToText(TextToAsciiValue(t)), t) << text;
    }
}

TEST(ValueTextTest, PictureNamesAsWords)
{
    // Folders on either kind of separator and the last extension are dropped, and underscores,
    // hyphens and any remaining dots become blanks. A name made only of separators gives empty
    // text.
    const std::pair<const char*, const char*> cases[] = {
        {"sunset_over-the_bay.jpg", "sunset over the bay"},
        {"/home/u/Pictures/Beach at dusk.JPEG", "Beach at dusk"},
        {"C:\\Photos\\IMG_0042.jpg", "IMG 0042"},
        {"my.holiday.photo.png", "my holiday photo"},
        {"__.jpg", ""},
        {"", ""},
    };
    for (const auto& [name, words] : cases)
        EXPECT_EQ(PictureNameAsText(QString::fromUtf8(name)), QString::fromUtf8(words)) << name;
}

} // namespace
} // namespace kavro
