// Every built-in theme of the data container the build makes generates a
// clean site: valid HTML5 pages, a banner lighter than the theme's own, a
// style sheet in the theme's colours, and a home page that shows its banner
// in a browser (the screenshots are kept as test artifacts:
// "built-in-themes.png" and "built-in-theme-TH<n>.png").
#include "model/ThemeLook.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"
#include "tests/publish/SiteTools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace kavro {
namespace {

struct BuiltInTheme {
    QString Number;
    QByteArray Document, Banner;
    TThemeLook Look;
};

std::vector<BuiltInTheme> builtInThemes()
{
    test::TempDir dir;
    // A copy: opening a container may write to it.
    const QString copy = QString::fromStdString(dir.file("Kavro.qrm"));
    QFile::copy(KAVRO_BUILT_DATA_CONTAINER, copy);
    TIFileManager data;
    std::vector<BuiltInTheme> themes;
    if (data.SetWorkingSFS(copy).Status != fmsDone)
        return themes;
    QStringList folders;
    data.FindFolders("\\ClipartThemes\\TH*", "", folders);
    for (const QString& folder : folders) {
        BuiltInTheme t;
        t.Number = folder.mid(2);
        const QString th = "\\ClipartThemes\\" + folder + "\\" + folder;
        t.Document = test::LoadBytes(data, th + ".xml");
        t.Banner = test::LoadBytes(data, th + ".jpg");
        ReadThemeLook(t.Document, t.Look);
        themes.push_back(std::move(t));
    }
    (void)data.SetWorkingSFS(QString());
    return themes;
}

QString html(TColor c)
{
    return QColor(TColorToQColor(c)).name(QColor::HexRgb).toUpper();
}

// The mean colour of a rectangle.
QColor mean(const QImage& image, const QRect& area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The home pages side by side in one browser run (a browser start costs
// seconds): each in a frame of its own, cut out of the screenshot again.
QImage galleryScreenshot(const QStringList& homes, QSize frame, int columns, QByteArray& output)
{
    QString html = "<html><body style=\"margin:0\">";
    for (int i = 0; i < homes.size(); ++i)
        html += QString("<iframe src=\"file://%1\" style=\"position:absolute;left:%2px;top:%3px;border:0\" "
                        "width=\"%4\" height=\"%5\" scrolling=\"no\"></iframe>")
                    .arg(homes[i])
                    .arg(i % columns * frame.width())
                    .arg(i / columns * frame.height())
                    .arg(frame.width())
                    .arg(frame.height());
    html += "</body></html>";
    QTemporaryDir dir;
    QFile page(dir.filePath("gallery.html"));
    if (!page.open(QIODevice::WriteOnly) || page.write(html.toUtf8()) < 0)
        return {};
    page.close();
    const int rows = int((homes.size() + columns - 1) / columns);
    return test::BrowserScreenshot(page.fileName(), QSize(columns * frame.width(), rows * frame.height()),
                                   "built-in-themes", output);
}

TEST(BuiltInThemeSitesTest, EachBuiltInThemeGeneratesACleanSite)
{
    const std::vector<BuiltInTheme> themes = builtInThemes();
    ASSERT_GE(themes.size(), 8u);
    const test::HtmlValidators validators;
    std::vector<std::unique_ptr<test::ThreePageSite>> sites;
    QStringList homes;
    qint64 bannerBytes = 0, sentBytes = 0;
    for (const BuiltInTheme& theme : themes) {
        SCOPED_TRACE("built-in theme " + theme.Number.toStdString());
        auto& site = *sites.emplace_back(
            std::make_unique<test::ThreePageSite>(theme.Document, theme.Banner, theme.Look.HeadingSeparatorColor));
        const QStringList pages = site.Pages();
        ASSERT_EQ(pages.size(), 3);
        for (const QString& page : pages)
            validators.ExpectValid(page);
        homes << site.Folder + "/index.html";

        // The style sheet wears the theme's colours.
        QFile css(site.Folder + "/candy.css");
        ASSERT_TRUE(css.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromLatin1(css.readAll());
        EXPECT_TRUE(sheet.contains("background-color:" + html(theme.Look.PageAreaColor) + ";}"));
        EXPECT_TRUE(sheet.contains("border:1px solid " + html(theme.Look.InnerBorderColor) + ";}"));
        EXPECT_TRUE(sheet.contains("border-bottom:1px solid " + html(theme.Look.HeadingSeparatorColor) + ";}"));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(sheet.contains("color:" + html(theme.Look.HeadingColors[i]) + ";}")) << i;

        // The banner goes out lighter than the theme keeps it, at its size.
        QFile header(site.Folder + "/Header.jpg");
        ASSERT_TRUE(header.open(QIODevice::ReadOnly));
        const QByteArray sent = header.readAll();
        EXPECT_LT(sent.size(), theme.Banner.size() * 2 / 3);
        EXPECT_EQ(LoadPicture(sent).size(), LoadPicture(theme.Banner).size());
        bannerBytes += theme.Banner.size();
        sentBytes += sent.size();
    }
    RecordProperty("banner bytes kept by the themes", std::to_string(bannerBytes));
    RecordProperty("banner bytes sent", std::to_string(sentBytes));
    if (!validators.Any())
        GTEST_SKIP() << "style sheets checked; neither tidy nor onsgmls with the W3C catalogue is installed";
    if (test::Chromium().isEmpty())
        GTEST_SKIP() << "pages checked; chromium is not installed, so no screenshots";

    const QSize frame(800, 560);
    const int columns = 2;
    QByteArray output;
    const QImage gallery = galleryScreenshot(homes, frame, columns, output);
    ASSERT_FALSE(gallery.isNull()) << output.constData();
    for (size_t i = 0; i < themes.size(); ++i) {
        const BuiltInTheme& theme = themes[i];
        SCOPED_TRACE("built-in theme " + theme.Number.toStdString());
        const QImage shot = gallery.copy(QRect(QPoint(int(i) % columns * frame.width(), int(i) / columns * frame.height()), frame));
        shot.save(QString(KAVRO_ARTIFACTS_DIR) + "/built-in-theme-TH" + theme.Number + ".png");
        // The page area's colour beside the page, and the banner across the
        // top: its middle looks as the middle of the banner picture does.
        const QImage banner = LoadPicture(theme.Banner);
        EXPECT_TRUE(near(shot.pixelColor(4, 400), TColorToQColor(theme.Look.PageAreaColor), 3));
        EXPECT_TRUE(near(mean(shot, QRect(200, 0, 400, banner.height() - 2)),
                         mean(banner, QRect(181, 0, 400, banner.height() - 2)), 12));
    }
}

} // namespace
} // namespace kavro
