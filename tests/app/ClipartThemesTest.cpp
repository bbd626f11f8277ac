// Every text colour of every built-in theme reads on what it is drawn on,
// at the size it is drawn: the drawn themes straight from their table, the
// first theme from its document. A theme added to the table is held to the
// same.
#include "app/tools/ClipartThemes.h"
#include "model/Contrast.h"
#include "publish/SiteColours.h"
#include "themes/ThemeManager.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kavro {
namespace {

TEST(ClipartThemesTest, EveryTextColourOfEveryBuiltInThemeReads)
{
    std::vector<tools::TClipartThemeLook> themes = tools::ClipartThemeLooks();
    QFile first(QStringLiteral(KAVRO_SOURCE_DIR "/assets/qrm/ClipartThemes/TH1/TH1.xml"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    tools::TClipartThemeLook one;
    one.Number = 1;
    ASSERT_TRUE(ReadThemeLook(first.readAll(), one.Look));
    themes.insert(themes.begin(), one);
    ASSERT_GE(themes.size(), 10u);
    for (const tools::TClipartThemeLook& theme : themes) {
        const TSiteColours colours = SiteColours(theme.Look);
        for (const TTextOnBackground& t : SiteTextOnBackgrounds(colours))
            EXPECT_GE(ContrastRatio(t.Text, t.Background), kMinTextContrast)
                << "TH" << theme.Number << ": " << t.What.toStdString() << " #" << std::hex << t.Text << " on #"
                << t.Background;
        // The theme editor says nothing against a built-in theme.
        EXPECT_EQ(HeadingContrastWarning(theme.Look.HeadingColors[0], theme.Look.HeadingColors[1],
                                         theme.Look.HeadingColors[2]),
                  QString())
            << "TH" << theme.Number;
    }
}

TEST(ClipartThemesTest, TheThemeEditorNamesTheHeadingsHardToRead)
{
    // #0088C2 and #4F8A6C on white: 3.96 and 4.05.
    EXPECT_EQ(HeadingContrastWarning(0x000000, 0xC28800, 0x000000),
              "Hard to read: the color of the Small heading has a contrast of only 3.9:1 with the white page, and "
              "visitors need 4.5:1 to read headings of this size. Choose a darker color.");
    EXPECT_TRUE(HeadingContrastWarning(0xC28800, 0xC28800, 0x6C8A4F)
                    .startsWith("Hard to read: the color of the Regular, Small and Extra Small headings has a contrast of "
                                "only 3.9:1"));
}

} // namespace
} // namespace kavro
