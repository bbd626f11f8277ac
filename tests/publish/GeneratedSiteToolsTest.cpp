// A small website exported to disk and checked by outside tools: the HTML
// validators and a headless browser. Each check is skipped when its tool is
// not installed.
#include "publish/SiteGenerator.h"
#include "tests/publish/SiteFixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kavro {
namespace {

QByteArray Jpeg(int w, int h, QColor fill, const QString& label)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), h / 4));
    p.drawText(image.rect(), Qt::AlignCenter, label);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Three pages: a heading, formatted text, a picture, and page, web and
// e-mail links.
struct ThreePageSite : test::SiteFixture {
    QString Folder;
    ThreePageSite()
    {
        ThemeDocument("<?xml version = \"1.0\"?>\r\n<Theme Modified = \"n\">\r\n"
                      "   <Banner Width = \"762\" Height = \"120\"/>\r\n"
                      "   <BorderColor Outer = \"0x00D8C8B0\" Inner = \"clNavy\"/>\r\n"
                      "   <HeadingColor Regular = \"clNavy\" Small = \"clNavy\" ESmall = \"clNavy\"/>\r\n</Theme>",
                      Jpeg(762, 120, QColor(30, 90, 160), QStringLiteral("Club banner")));
        NavBar({{"Home", "1"}, {"Services", "20"}, {"Contact \u00e9", "33"}});
        const QString titles[] = {"Home of the club", "Services & prices", "Contact \u00e9\u20ac"};
        const QString ids[] = {"1", "20", "33"};
        for (int i = 0; i < 3; ++i) {
            Page(ids[i], titles[i], i == 2 ? plsOneColumn : plsTwoColumn, false,
                 {{100, "100"}, {101, "101"}, {102, "102"}}, i == 2 ? QList<TPageBlockRef>() : QList<TPageBlockRef>{{101, "103"}});
            TextBlock(ids[i], "100", [&](TRichTextDocument& d) { d.AddNL(titles[i], i, 0); }, true);
            TextBlock(ids[i], "101", [&](TRichTextDocument& d) {
                d.AddNL("Plain, ", 0, 0);
                d.Add("bold", 1);
                d.Add(", ", 0);
                d.Add("italic", 2);
                d.Add(" and a   gap <&>. See ", 0);
                d.Add("services", 4, QStringLiteral("LOC:20"));
                d.Add(", ", 0);
                d.Add("the web", 5, QStringLiteral("EXT:www.example.com"));
                d.Add(" or ", 0);
                d.Add("mail us", 6, QStringLiteral("EML:club@example.com"));
                d.AddNL("Centred line", 0, 1);
                d.AddNL("", 0, 0);
            });
            if (i != 2)
                TextBlock(ids[i], "103", [&](TRichTextDocument& d) { d.AddNL("Side note", 3, 2); });
            Save(website::BlockDocumentPath(Website, ids[i], "102"),
                 "<?xml version = \"1.0\"?>\r\n<Control PictureAlign = \"700\">\r\n   <Data>\r\n"
                 "      <PictureTwoColumn>C102_two.jpg</PictureTwoColumn>\r\n"
                 "      <PictureOneColumn>C102_one.jpg</PictureOneColumn>\r\n"
                 "      <PictureSideColumn>C102_side.jpg</PictureSideColumn>\r\n   </Data>\r\n</Control>");
            Save(website::BlockFolder(Website, ids[i], "102") + "\\C102_two.jpg", Jpeg(300, 120, QColor(200, 60, 40), "Picture"));
            Save(website::BlockFolder(Website, ids[i], "102") + "\\C102_one.jpg", Jpeg(480, 160, QColor(40, 140, 60), "Wide picture"));
        }
        TGeneratorContext context = Context();
        context.LinkToIndexFiles = true;
        Folder = QString::fromStdString(Dir.file("export"));
        const TGenerateResult r = TSiteGenerator(context).ExportHtml(true, Folder);
        EXPECT_TRUE(r.Ok) << Messages.join("\n").toStdString();
    }
    QStringList Pages() const
    {
        QStringList pages;
        QDirIterator it(Folder, {"index.html"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            pages << it.next();
        pages.sort();
        return pages;
    }
};

struct ToolRun {
    int Exit = -1;
    QByteArray Output;
};

ToolRun RunTool(const QString& program, const QStringList& arguments, const QStringList& env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

TEST(GeneratedSiteToolsTest, PagesAreValidHtml401Transitional)
{
    const QString tidy = QStandardPaths::findExecutable("tidy");
    const QString onsgmls = QStandardPaths::findExecutable("onsgmls");
    const QString catalog = "/usr/share/xml/w3c-sgml-lib/schema/dtd/sgml.soc";
    if (tidy.isEmpty() && (onsgmls.isEmpty() || !QFileInfo::exists(catalog)))
        GTEST_SKIP() << "neither tidy nor onsgmls with the W3C catalogue is installed";
    ThreePageSite site;
    const QStringList pages = site.Pages();
    ASSERT_EQ(pages.size(), 3);
    for (const QString& page : pages) {
        if (!tidy.isEmpty()) {
            const ToolRun r = RunTool(tidy, {"-errors", "-q", page});
            EXPECT_LT(r.Exit, 2) << page.toStdString() << "\n" << r.Output.constData();
        }
        if (!onsgmls.isEmpty() && QFileInfo::exists(catalog)) {
            const ToolRun r = RunTool(onsgmls, {"-s", "-c", catalog, page}, {"SP_CHARSET_FIXED=YES", "SP_ENCODING=utf-8"});
            EXPECT_EQ(r.Exit, 0) << page.toStdString() << "\n" << r.Output.constData();
        }
    }
}

TEST(GeneratedSiteToolsTest, HomePageRendersInAHeadlessBrowser)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    ThreePageSite site;
    QTemporaryDir profile;
    const QString shot = QString::fromStdString(site.Dir.file("home.png"));
    const ToolRun r = RunTool(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--log-level=3",
                                         "--user-data-dir=" + profile.path(), "--window-size=800,700",
                                         "--screenshot=" + shot, "file://" + site.Folder + "/index.html"});
    ASSERT_TRUE(QFileInfo::exists(shot)) << r.Output.constData();
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    const QString artifact = QString(KAVRO_ARTIFACTS_DIR) + "/generated-home-page.png";
    QFile::remove(artifact);
    QFile::copy(shot, artifact);

    // The banner's blue across the top, the picture's red in the main
    // column, and the navigation bar's line in the theme's separator colour.
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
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
