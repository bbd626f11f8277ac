// A small website exported to disk, and the outside tools that check it:
// tidy and a headless browser. Each tool is looked up on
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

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

// tidy's HTML5 check: no errors (warnings allowed). Skipped when tidy is
// not installed (check Any()).
class HtmlValidators {
public:
    HtmlValidators() : tidy_(QStandardPaths::findExecutable("tidy")) {}
    bool Any() const { return !tidy_.isEmpty(); }
    void ExpectValid(const QString& page) const
    {
        if (tidy_.isEmpty())
            return;
        const ToolRun r = RunTool(tidy_, {"-errors", "-q", page});
        EXPECT_LT(r.Exit, 2) << page.toStdString() << "\n" << r.Output.constData();
    }

private:
    QString tidy_;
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

// What a headless Chromium measures of a page laid out `width` pixels wide
// (a browser window is at least 500 wide: the page is shown in a frame of
// that width): a copy of the page beside it, with a script at its end that
// sends the measures to the window around the frame, which the browser
// prints. Empty (with the browser's output in `output`) when nothing came.
inline QJsonObject BrowserMeasure(const QString& page, int width, QByteArray& output)
{
    QFile source(page);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray html = source.readAll();
    const QByteArray script = R"(<script>
(function () {
  function box(selector) {
    var e = document.querySelector(selector);
    if (!e) return null;
    var b = e.getBoundingClientRect();
    return [b.left, b.top, b.width, b.height];
  }
  var text = document.querySelector('div.text p');
  var pictures = [];
  document.querySelectorAll('div.main img, div.side img').forEach(function (i) {
    var b = i.getBoundingClientRect();
    pictures.push([b.left, b.width, b.right]);
  });
  parent.postMessage(JSON.stringify({
    viewport: document.documentElement.clientWidth,
    scrollWidth: document.documentElement.scrollWidth,
    textSize: text ? parseFloat(getComputedStyle(text).fontSize) : 0,
    banner: box('img.banner'), body: box('div.body'), nav: box('div.nav'),
    main: box('div.main'), side: box('div.side'), pictures: pictures
  }), '*');
})();
</script>)";
    html.replace("</body>", script + "</body>");
    const QString folder = QFileInfo(page).absolutePath();
    const QString measured = folder + "/kavro-measure.html", frame = folder + "/kavro-frame.html";
    const QByteArray around = "<!DOCTYPE html><html><body style=\"margin:0\"><pre id=\"kavro-measure\"></pre>"
                              "<script>window.addEventListener('message', function (e) {"
                              " document.getElementById('kavro-measure').textContent = e.data; });</script>"
                              "<iframe src=\"kavro-measure.html\" style=\"border:0;display:block\" width=\""
        + QByteArray::number(width) + "\" height=\"900\"></iframe></body></html>";
    QFile copy(measured), outer(frame);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(html) != html.size() || !outer.open(QIODevice::WriteOnly)
        || outer.write(around) != around.size())
        return {};
    copy.close();
    outer.close();
    QTemporaryDir work;
    const ToolRun r = RunTool(Chromium(), {"--headless", "--no-sandbox", "--disable-gpu", "--log-level=3",
                                           "--hide-scrollbars", "--allow-file-access-from-files",
                                           "--virtual-time-budget=5000", "--user-data-dir=" + work.filePath("profile"),
                                           QString("--window-size=%1,1000").arg(std::max(width, 500) + 100),
                                           "--dump-dom", "file://" + frame});
    QFile::remove(measured);
    QFile::remove(frame);
    output = r.Output;
    const QByteArray start = "<pre id=\"kavro-measure\">";
    const qsizetype at = r.Output.indexOf(start);
    const qsizetype end = r.Output.indexOf("</pre>", at);
    if (at < 0 || end < 0)
        return {};
    QByteArray json = r.Output.mid(at + start.size(), end - at - start.size());
    json.replace("&quot;", "\"").replace("&amp;", "&");
    return QJsonDocument::fromJson(json).object();
}

} // namespace kavro::test
