// A small website exported to disk and checked by outside tools: the HTML
// validators and a headless browser. Each check is skipped when its tool is
// not installed.
#include "tests/publish/SiteTools.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace kavro {
namespace {

using test::ThreePageSite;

TEST(GeneratedSiteToolsTest, PagesAreValidHtml5)
{
    const test::HtmlValidators validators;
    if (!validators.Any())
        GTEST_SKIP() << "tidy is not installed";
    ThreePageSite site;
    const QStringList pages = site.Pages();
    ASSERT_EQ(pages.size(), 3);
    for (const QString& page : pages)
        validators.ExpectValid(page);
}

// What a browser, a screen reader and a search engine read of every page
// before anything is shown: the language, the viewport, the character set,
// a description, and pictures that say what they show and keep their place
// while they load.
TEST(GeneratedSiteToolsTest, EveryPageSaysItsLanguageSizeAndWhatItsPicturesShow)
{
    ThreePageSite site;
    const QStringList pages = site.Pages();
    ASSERT_EQ(pages.size(), 3);
    const QRegularExpression img("<img\\b[^>]*>", QRegularExpression::CaseInsensitiveOption);
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.startsWith("<!DOCTYPE html>\n<html lang=\"en\">"));
        EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));
        EXPECT_TRUE(html.contains("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
        EXPECT_TRUE(html.contains(QRegularExpression("<meta name=\"description\" content=\"[^\"]+\">")));
        // The title is UTF-8 now, not entities of another character set.
        if (page.endsWith("/33/index.html")) {
            EXPECT_TRUE(html.contains(QString::fromUtf8("<title>Contact \u00e9\u20ac</title>")));
        }
        int pictures = 0;
        for (auto it = img.globalMatch(html); it.hasNext(); ++pictures) {
            const QString tag = it.next().captured();
            EXPECT_TRUE(tag.contains(QRegularExpression("\\bwidth=\"[1-9][0-9]*\" height=\"[1-9][0-9]*\""))) << tag.toStdString();
            EXPECT_TRUE(tag.contains(QRegularExpression("\\balt=\"[^\"]+\""))) << tag.toStdString();
        }
        EXPECT_EQ(pictures, 2) << "the banner and the picture block";
    }
}

// At a phone's width the page follows the screen: nothing to scroll
// sideways, the reader's own text size, the side column under the main
// one, the banner and the pictures within the screen. From 800 pixels on it
// is laid out as the pages of before were, to the pixel: the banner and
// the body 762 wide in the middle, the nav bar across the body, the main
// column 510 and the side column 195 wide beside it, the 4 pixels the
// columns leave shared out between them in proportion, as a table does.
TEST(GeneratedSiteToolsTest, PhonesGetOneColumnAndWideScreensThePageOfBefore)
{
    if (test::Chromium().isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    ThreePageSite site;
    const QString home = site.Folder + "/index.html";
    for (const int width : {320, 375, 799}) {
        SCOPED_TRACE(width);
        QByteArray output;
        const QJsonObject m = test::BrowserMeasure(home, width, output);
        ASSERT_FALSE(m.isEmpty()) << output.constData();
        const double viewport = m["viewport"].toDouble();
        EXPECT_EQ(viewport, width);
        EXPECT_LE(m["scrollWidth"].toDouble(), viewport);
        EXPECT_GE(m["textSize"].toDouble(), 16.0);
        const QJsonArray banner = m["banner"].toArray(), main = m["main"].toArray(), side = m["side"].toArray();
        EXPECT_NEAR(banner[2].toDouble(), viewport, 0.5);
        EXPECT_NEAR(banner[3].toDouble(), viewport * 120 / 762, 1.0) << "scaled, not squeezed";
        EXPECT_GE(side[1].toDouble(), main[1].toDouble() + main[3].toDouble());
        for (const QJsonValue& picture : m["pictures"].toArray())
            EXPECT_LE(picture.toArray()[2].toDouble(), viewport);
    }
    for (const int width : {800, 1280}) {
        SCOPED_TRACE(width);
        QByteArray output;
        const QJsonObject m = test::BrowserMeasure(home, width, output);
        ASSERT_FALSE(m.isEmpty()) << output.constData();
        const double left = (m["viewport"].toDouble() - 762) / 2;
        auto expectBox = [](const QJsonValue& box, double x, double y, double w, const char* what) {
            const QJsonArray b = box.toArray();
            ASSERT_EQ(b.size(), 4) << what;
            EXPECT_NEAR(b[0].toDouble(), x, 0.02) << what;
            if (y >= 0) {
                EXPECT_NEAR(b[1].toDouble(), y, 0.02) << what;
            }
            EXPECT_NEAR(b[2].toDouble(), w, 0.02) << what;
        };
        expectBox(m["banner"], left, 0, 762, "banner");
        EXPECT_EQ(m["banner"].toArray()[3].toDouble(), 120);
        expectBox(m["body"], left, 120, 762, "body");
        expectBox(m["nav"], left + 14, 126, 734, "nav bar");
        const double mainTop = m["main"].toArray()[1].toDouble();
        expectBox(m["main"], left + 14, -1, 510, "main column");
        expectBox(m["side"], left + 1 + 523 + 4.0 * 523 / 756 + 25, mainTop, 195, "side column");
        EXPECT_LT(m["textSize"].toDouble(), 14.0) << "the smaller text of before";
    }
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
