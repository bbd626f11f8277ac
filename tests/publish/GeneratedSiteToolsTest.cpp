// A small website exported to disk and checked by outside tools: the HTML
// validators and a headless browser. Each check is skipped when its tool is
// not installed.
#include "tests/publish/SiteTools.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::ThreePageSite;

TEST(GeneratedSiteToolsTest, PagesAreValidHtml401Transitional)
{
    const test::HtmlValidators validators;
    if (!validators.Any())
        GTEST_SKIP() << "neither tidy nor onsgmls with the W3C catalogue is installed";
    ThreePageSite site;
    const QStringList pages = site.Pages();
    ASSERT_EQ(pages.size(), 3);
    for (const QString& page : pages)
        validators.ExpectValid(page);
}

TEST(GeneratedSiteToolsTest, HeadingsKeepTheLevelOfTheirSizeInEveryLook)
{
    ThreePageSite site;
    const std::pair<const char*, QByteArray> expected[] = {
        {"/index.html", "<h1>Home of the club<i> now</i><SPAN style=\"font-weight:normal\"> plain</SPAN><br>"},
        {"/20/index.html", "<h2>Services &amp; prices<i> now</i><SPAN style=\"font-weight:normal\"> plain</SPAN><br>"},
        {"/33/index.html", "<h3><SPAN style=\"font-weight:normal\"><i>Contact"},
    };
    for (const auto& [page, heading] : expected) {
        QFile f(site.Folder + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
        const QByteArray html = f.readAll();
        EXPECT_TRUE(html.contains(heading)) << page << "\n" << html.constData();
    }
}

TEST(GeneratedSiteToolsTest, HomePageRendersInAHeadlessBrowser)
{
    if (test::Chromium().isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    ThreePageSite site;
    QByteArray output;
    const QImage image =
        test::BrowserScreenshot(site.Folder + "/index.html", QSize(800, 700), "generated-home-page", output);
    ASSERT_FALSE(image.isNull()) << output.constData();

    // The banner's blue across the top, the picture's red in the main
    // column, and the navigation bar's line in the theme's separator colour.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    auto count = [&](QColor colour) {
        int n = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                n += near(image.pixelColor(x, y), colour);
        return n;
    };
    EXPECT_GT(count(QColor(30, 90, 160)), 5000) << "banner";
    EXPECT_GT(count(QColor(200, 60, 40)), 1000) << "picture";
    EXPECT_GT(count(QColor(0x1A, 0x66, 0xC5)), 10) << "links";
}

} // namespace
} // namespace kavro
