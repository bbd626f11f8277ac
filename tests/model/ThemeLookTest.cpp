// The colours the page editor takes from a theme document, and the mark
// that tells the site generator the theme changed.
#include "model/ThemeLook.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(ThemeLookTest, ReadsEveryColourElement)
{
    TThemeLook look;
    ASSERT_TRUE(ReadThemeLook("<?xml version = \"1.0\"?>\r\n<Theme Modified = \"n\">\r\n"
                              "   <Name>Sea</Name>\r\n"
                              "   <Banner Width = \"762\" Height = \"100\"/>\r\n"
                              "   <BorderColor Outer = \"clWhite\" Inner = \"0x00336699\"/>\r\n"
                              "   <SeparatorColor Heading = \"0x000000FF\" Column = \"clSilver\"/>\r\n"
                              "   <HeadingColor Regular = \"clNavy\" Small = \"0x00112233\" ESmall = \"$00445566\"/>\r\n"
                              "</Theme>",
                              look));
    EXPECT_EQ(look.PageAreaColor, 0x00FFFFFFu);
    EXPECT_EQ(look.InnerBorderColor, 0x00336699u);
    EXPECT_EQ(look.HeadingSeparatorColor, 0x000000FFu);
    EXPECT_EQ(look.ColumnSeparatorColor, 0x00C0C0C0u);
    EXPECT_EQ(look.HeadingColors[0], 0x00800000u);
    EXPECT_EQ(look.HeadingColors[1], 0x00112233u);
    EXPECT_EQ(look.HeadingColors[2], 0x00445566u);
}

TEST(ThemeLookTest, MissingEmptyOrUnreadableColoursKeepTheirField)
{
    TThemeLook look;
    look.HeadingColors[1] = 0x00ABCDEF;
    look.InnerBorderColor = 0x00010203;
    look.ColumnSeparatorColor = 0x00040506;
    ASSERT_TRUE(ReadThemeLook("<Theme><HeadingColor Regular=\"0x00000001\" ESmall=\"0x00000003\"/>"
                              "<BorderColor Outer=\"0x00000004\" Inner=\"\"/>"
                              "<SeparatorColor Heading=\"0x00000005\" Column=\"not a colour\"/></Theme>",
                              look));
    EXPECT_EQ(look.HeadingColors[0], 0x00000001u);
    EXPECT_EQ(look.HeadingColors[1], 0x00ABCDEFu);  // no Small: the previous colour
    EXPECT_EQ(look.HeadingColors[2], 0x00000003u);
    EXPECT_EQ(look.PageAreaColor, 0x00000004u);
    EXPECT_EQ(look.InnerBorderColor, 0x00010203u);
    EXPECT_EQ(look.HeadingSeparatorColor, 0x00000005u);
    EXPECT_EQ(look.ColumnSeparatorColor, 0x00040506u);

    // A document that cannot be parsed keeps the colours read before the
    // break; an element cut off in its start tag is not read.
    const TThemeLook before = look;
    EXPECT_FALSE(ReadThemeLook("<Theme><BorderColor Outer=\"clRed\"", look));
    EXPECT_EQ(look.PageAreaColor, before.PageAreaColor);
    EXPECT_FALSE(ReadThemeLook("<Theme><BorderColor Outer=\"clRed\" Inner=\"clBlue\"/><HeadingColor Regular=\"clLime\"",
                               look));
    EXPECT_EQ(look.PageAreaColor, 0x000000FFu);
    EXPECT_EQ(look.InnerBorderColor, 0x00FF0000u);
    EXPECT_EQ(look.HeadingColors[0], before.HeadingColors[0]);
}

TEST(ThemeLookTest, MarkModified)
{
    const auto marked = MarkThemeDocumentModified("<?xml version = \"1.0\"?>\r\n<Theme Modified = \"n\">\r\n"
                                                  "   <Name>Sea</Name>\r\n</Theme>");
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(*marked, QByteArray("<?xml version = \"1.0\"?>\r\n<Theme Modified = \"y\">\r\n"
                                  "   <Name>Sea</Name>\r\n</Theme>"));
    // Without the attribute it is added; an empty or childless document is
    // left alone, as is one that cannot be parsed.
    EXPECT_TRUE(MarkThemeDocumentModified("<Theme><Name/></Theme>")->contains("<Theme Modified = \"y\">"));
    EXPECT_FALSE(MarkThemeDocumentModified("").has_value());
    EXPECT_FALSE(MarkThemeDocumentModified("<Theme Modified=\"n\"/>").has_value());
    EXPECT_FALSE(MarkThemeDocumentModified("<Theme><Name>").has_value());
}

TEST(ThemeLookTest, ThemePaths)
{
    EXPECT_EQ(ThemeDocumentPath("1", "42"), "\\Website1\\Themes\\TH42\\TH42.xml");
    EXPECT_EQ(ThemeBannerPath("1", "42"), "\\Website1\\Themes\\TH42\\TH42.jpg");
}

} // namespace
} // namespace kavro
