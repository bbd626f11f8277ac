// The styles that bold, italic, plain and the link commands give to text:
// an equal style of the sheet when there is one, else one appended once.
#include "model/StyleConversion.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// The text sheet as edit mode colours it: links red.
TRVStyle editModeSheet()
{
    TRVStyle sheet = MakeRVStyleText();
    for (int i = 4; i <= 7; ++i)
        sheet.TextStyles[i].Color = clRed;
    return sheet;
}

TEST(StyleConversionTest, FindsTheStandardStyleOfEachLook)
{
    const struct {
        int from;
        int code;
        int to;
    } cases[] = {
        {0, sccBold, 1},   {0, sccItalic, 2}, {1, sccItalic, 3}, {3, sccPlain, 0},
        {2, sccBold, 3},   {1, sccBold, 1},   {0, sccPlain, 0},  {0, sccLinkOn, 4},
        {1, sccLinkOn, 5}, {7, sccLinkOff, 3}, {4, sccLinkOff, 0}, {5, sccPlain, 4},
    };
    for (const auto& c : cases) {
        TRVStyle sheet = editModeSheet();
        EXPECT_EQ(TextStyleConversion(sheet, c.from, c.code), c.to) << c.from << " code " << c.code;
        EXPECT_EQ(sheet.TextStyles.size(), 8) << c.from << " code " << c.code;
    }
}

TEST(StyleConversionTest, AppendsANewLookOnceAndReusesIt)
{
    // In links mode the link styles are blue: a link made then is a look
    // of its own.
    TRVStyle sheet = MakeRVStyleText();
    const int link = TextStyleConversion(sheet, 0, sccLinkOn);
    ASSERT_EQ(link, 8);
    EXPECT_FALSE(sheet.TextStyles[8].Standard);
    EXPECT_TRUE(sheet.TextStyles[8].Jump);
    EXPECT_EQ(sheet.TextStyles[8].Color, clRed);
    EXPECT_TRUE(sheet.TextStyles[8].Style & fsUnderline);
    EXPECT_EQ(TextStyleConversion(sheet, 0, sccLinkOn), 8);
    EXPECT_EQ(TextStyleConversion(sheet, 8, sccLinkOn), 8);
    // Bold twice: the bold link found the first time is used again.
    const int boldLink = TextStyleConversion(sheet, 8, sccBold);
    EXPECT_EQ(boldLink, 9);
    EXPECT_EQ(TextStyleConversion(sheet, 8, sccBold), 9);
    EXPECT_EQ(sheet.TextStyles.size(), 10);
}

TEST(StyleConversionTest, UnknownStylesAndCodesKeepTheItemsStyle)
{
    TRVStyle sheet = MakeRVStyleText();
    EXPECT_EQ(TextStyleConversion(sheet, 42, sccBold), 42);
    EXPECT_EQ(TextStyleConversion(sheet, -1, sccBold), -1);
    EXPECT_EQ(TextStyleConversion(sheet, 1, 17), 1);
    EXPECT_EQ(sheet.TextStyles.size(), 8);
}

} // namespace
} // namespace kavro
