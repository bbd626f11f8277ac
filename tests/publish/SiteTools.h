// A small website exported to disk, and the outside tools that check it:
// the HTML 4.01 validators and a headless browser. Each tool is looked up on
// PATH; a test skips what is not installed.
#pragma once

#include "publish/SiteGenerator.h"
#include "tests/publish/SiteFixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kavro::test {

inline QByteArray Jpeg(int w, int h, QColor fill, const QString& label)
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

inline const QByteArray kClubTheme = "<?xml version = \"1.0\"?>\r\n<Theme Modified = \"n\">\r\n"
                                     "   <Banner Width = \"762\" Height = \"120\"/>\r\n"
                                     "   <BorderColor Outer = \"0x00D8C8B0\" Inner = \"clNavy\"/>\r\n"
                                     "   <HeadingColor Regular = \"clNavy\" Small = \"clNavy\" ESmall = \"clNavy\"/>\r\n"
                                     "</Theme>";

// Three pages under the given theme: a heading, formatted text, a picture,
// and page, web and e-mail links; exported with links to index files.
struct ThreePageSite : SiteFixture {
    QString Folder;
    // The heading style of a size in a look.
    int HeadingLook(int size, TFontStyles look) const
    {
        for (int i = 0; i < HeadingSheet.TextStyles.size(); ++i)
            if (HeadingSizeOf(i) == size && HeadingSheet.TextStyles[i].Style == look)
                return i;
        ADD_FAILURE() << "no heading look " << size << "/" << int(look);
        return size;
    }
    explicit ThreePageSite(const QByteArray& themeDocument = kClubTheme, QByteArray banner = {},
                           TColor headingSeparator = clNavy)
    {
        if (banner.isEmpty())
            banner = Jpeg(762, 120, QColor(30, 90, 160), QStringLiteral("Club banner"));
        ThemeDocument(themeDocument, banner);
        NavBar({{"Home", "1"}, {"Services", "20"}, {"Contact \u00e9", "33"}});
        const QString titles[] = {"Home of the club", "Services & prices", "Contact \u00e9\u20ac"};
        const QString ids[] = {"1", "20", "33"};
        for (int i = 0; i < 3; ++i) {
            Page(ids[i], titles[i], i == 2 ? plsOneColumn : plsTwoColumn, false,
                 {{100, "100"}, {101, "101"}, {102, "102"}}, i == 2 ? QList<TPageBlockRef>() : QList<TPageBlockRef>{{101, "103"}});
            // Headings of the three sizes with words in the looks the bold,
            // italic and plain commands give; the last one starts in italics.
            TextBlock(ids[i], "100", [&](TRichTextDocument& d) {
                d.AddNL(titles[i], i == 2 ? HeadingLook(i, fsItalic) : i, 0);
                d.Add(" now", HeadingLook(i, fsBold | fsItalic));
                d.Add(" plain", HeadingLook(i, 0));
            }, true);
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
        context.HeadingSeparatorColor = headingSeparator;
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

inline ToolRun RunTool(const QString& program, const QStringList& arguments, const QStringList& env = {})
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

// tidy (no errors; warnings allowed) and onsgmls against the HTML 4.01
// DTDs, whichever is installed.
class HtmlValidators {
public:
    HtmlValidators()
        : tidy_(QStandardPaths::findExecutable("tidy")), onsgmls_(QStandardPaths::findExecutable("onsgmls"))
    {
        if (!QFileInfo::exists(kCatalog))
            onsgmls_.clear();
    }
    bool Any() const { return !tidy_.isEmpty() || !onsgmls_.isEmpty(); }
    void ExpectValid(const QString& page) const
    {
        if (!tidy_.isEmpty()) {
            const ToolRun r = RunTool(tidy_, {"-errors", "-q", page});
            EXPECT_LT(r.Exit, 2) << page.toStdString() << "\n" << r.Output.constData();
        }
        if (!onsgmls_.isEmpty()) {
            const ToolRun r = RunTool(onsgmls_, {"-s", "-c", kCatalog, page}, {"SP_CHARSET_FIXED=YES", "SP_ENCODING=utf-8"});
            EXPECT_EQ(r.Exit, 0) << page.toStdString() << "\n" << r.Output.constData();
        }
    }

private:
    static constexpr const char* kCatalog = "/usr/share/xml/w3c-sgml-lib/schema/dtd/sgml.soc";
    QString tidy_, onsgmls_;
};

// A headless Chromium's screenshot of a page, kept as `artifact`.png in the
// test artifacts; a null image (with the browser's output in `output`) when
// no picture was made. Chromium must be installed (check Chromium()).
inline QString Chromium()
{
    return QStandardPaths::findExecutable("chromium");
}

inline QImage BrowserScreenshot(const QString& page, QSize window, const QString& artifact, QByteArray& output)
{
    QTemporaryDir work;
    const QString shot = work.filePath("shot.png");
    const ToolRun r = RunTool(Chromium(), {"--headless", "--no-sandbox", "--disable-gpu", "--log-level=3",
                                           "--user-data-dir=" + work.filePath("profile"),
                                           QString("--window-size=%1,%2").arg(window.width()).arg(window.height()),
                                           "--screenshot=" + shot, "file://" + page});
    output = r.Output;
    // A page that is missing still exits 0: only the picture tells.
    if (!QFileInfo::exists(shot))
        return {};
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    const QString kept = QString(KAVRO_ARTIFACTS_DIR) + "/" + artifact + ".png";
    QFile::remove(kept);
    QFile::copy(shot, kept);
    return QImage(shot);
}

} // namespace kavro::test
