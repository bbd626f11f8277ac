#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVFormat.h"
#include "publish/PageStates.h"
#include "publish/RichTextHtml.h"
#include "publish/SiteGenerator.h"
#include "store/ReadCeilings.h"
#include "store/SingleFileSystem.h"
#include "tests/publish/SiteFixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <csignal>

#include <sys/resource.h>

namespace kavro {
namespace {

using test::SiteFixture;

const QByteArray kGoldenStyleSheet =
    "body {margin-left:0;margin-top:0;margin-right:0;background-color:#CCDDEE;}\n\n"
    "A:link {color:#1A66C5}\n"
    "A:visited {color:purple}\n"
    "A:active {color:#EC0000}\n"
    "h1,h2,h3 {\n"
    "font-family:verdana,sans-serif;\nline-height:1.4em;\n"
    "background-color:white;\n"
    "margin:0px 0px 11px 0px;\n"
    "padding:0px 0px 0px 0px;}\n\n"
    "h1 {\nfont-size:120%;\nfont-weight:600;\ncolor:#332211;}\n\n"
    "h2 {\nfont-size:115%;\nfont-weight:600;\ncolor:#000000;}\n\n"
    "h3 {\nfont-size:100%;\nfont-weight:600;\ncolor:#FFFFFF;}\n\n"
    "header.banner {\ndisplay:table;\nwidth:762px;\nmargin:0px auto;}\n\n"
    "DIV.body {\n"
    "box-sizing:border-box;\nwidth:762px;\nmargin:0px auto;\nbackground-color:#ffffff;\n"
    "border:1px solid #000080;}\n\n"
    "DIV.columns {\ndisplay:table;\nwidth:100%;\nborder-spacing:0px;}\n\n"
    "nav.cell {\ndisplay:flow-root;}\n\n"
    "DIV.columns > .cell {\ndisplay:table-cell;\nvertical-align:top;}\n\n"
    "nav.cell, DIV.columns > .cell {\n"
    "font-family:verdana,sans-serif;\n"
    "font-size:smaller;\n"
    "line-height:1.4em;\n"
    "background-color:white;\n"
    "border-width:0px;}\n\n"
    "DIV.nav {\n"
    "margin:5px 13px 8px 13px;\n"
    "padding:0px 0px 10px 0px;\n"
    "border-bottom:1px solid #000080;}\n\n"
    "DIV.main {\n"
    "width:510px;\n"
    "margin:5px 0px 5px 13px;}\n\n"
    "DIV.side {\n"
    "width:195px;\n"
    "margin:5px 13px 5px 25px;}\n\n"
    "DIV.text {\n"
    "margin:0px 0px 12px 0px;}\n\n"
    "DIV.powered {\n"
    "font-family:verdana,sans-serif;\nfont-size:70%;\n"
    "text-align:center;\npadding:15px;\ndisplay:block;}\n\n"
    "DIV.powered A:link {color:#185FB6}\n\n"
    "P {\nmargin:0px 0px 0px 0px;}\n\n"
    "P.p_left {\ntext-align:left;}\n\n"
    "P.p_right {\ntext-align:right;}\n\n"
    "P.p_center {\ntext-align:center;}\n\n"
    "P.p_justify {\ntext-align:justify;}\n\n"
    "IMG {\nmargin:0px 0px 12px 0px;\nvertical-align:bottom;}\n\n"
    "IMG.banner {\ndisplay:block;\nmargin:0px;\n"
    "width:762px;\nheight:150px;}\n\n"
    "@media (max-width:799px) {\n"
    "header.banner, DIV.body {\ndisplay:block;\nwidth:auto;}\n"
    "IMG.banner {\nwidth:100%;\nheight:auto;}\n"
    "DIV.columns, DIV.columns > .cell {\ndisplay:block;}\n"
    "nav.cell, DIV.columns > .cell {\nfont-size:100%;\noverflow-wrap:break-word;}\n"
    "DIV.main, DIV.side {\nwidth:auto;\nmargin:5px 13px 5px 13px;}\n"
    "IMG {\nmax-width:100%;\nheight:auto;}\n"
    "DIV.powered {\nfont-size:75%;}\n"
    "}\n";

TEST(SiteGeneratorTest, StyleSheetMatchesGoldenBytesAndFollowsTheContext)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({});
    TSiteGenerator generator(site.Context());
    ASSERT_TRUE(generator.RegenerateSite(false, false).Ok);
    EXPECT_EQ(site.Load(site.Html("candy.css")), kGoldenStyleSheet);
    EXPECT_EQ(site.Load(site.Html("Header.jpg")), "JFIF-banner");

    // Hidden made-with line; a theme without a banner element, and one whose
    // sizes are not numbers, give empty sizes.
    for (const QByteArray& banner : {QByteArray(), QByteArray("<Banner Width = \"1;}body{x:1\" Height = \"-5\"/>")}) {
        site.ThemeDocument("<?xml version = \"1.0\"?>\r\n<Theme Modified = \"n\">" + banner + "</Theme>", {});
        TGeneratorContext context = site.Context();
        context.HideKavroLink = true;
        ASSERT_TRUE(TSiteGenerator(context).RegenerateSite(false, false).Ok);
        const QByteArray css = site.Load(site.Html("candy.css"));
        EXPECT_TRUE(css.contains("display:none;}")) << css.constData();
        EXPECT_TRUE(css.contains("IMG.banner {\ndisplay:block;\nmargin:0px;\nwidth:px;\nheight:px;}\n\n")) << css.constData();
    }
}

// The home page of a two-column site: title with markup characters, the
// navigation bar with the page's own entry unlinked, a heading, a text
// block with a bold word, a picture aligned right, an empty side column.
TEST(SiteGeneratorTest, HomePageMatchesGoldenBytes)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({{"Home", "1"}, {"About", "5"}});
    site.Page("1", "Tom & Jerry's \"<Shop>\" \u00e9\u20ac", plsTwoColumn, false,
              {{100, "11"}, {101, "12"}, {102, "4711"}}, {}, "Welcome\r\n  to <the> shop\r\n");
    site.TextBlock("1", "11", [](TRichTextDocument& d) { d.AddNL("Welcome", 0, 0); }, true);
    site.TextBlock("1", "12", [](TRichTextDocument& d) {
        d.AddNL("Some ", 0, 0);
        d.Add("bold", 1);
        d.Add(" text", 0);
    });
    site.PictureBlock("1", "4711", 702, "JPEG");

    TGeneratorContext context = site.Context();
    context.Language = "de-CH";
    context.WebsiteName = "The \"Shop\"";
    ASSERT_TRUE(TSiteGenerator(context).RegenerateSite(false, false).Ok);
    const QByteArray expected =
        "<!DOCTYPE html>\n<html lang=\"de-CH\">\n<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Tom &amp; Jerry&apos;s &quot;&lt;Shop&gt;&quot; \xc3\xa9\xe2\x82\xac</title>\n"
        "<meta name=\"description\" content=\"Welcome to &lt;the&gt; shop\">\n"
        "<link rel=\"icon\" href=\"data:,\">\n"
        "<link rel=\"stylesheet\" href=\"candy.css\">\n</head>\n"
        "<body>\n\n"
        "<header class=\"banner\"><img class=\"banner\" src=\"Header.jpg\" alt=\"The &quot;Shop&quot;\" "
        "width=\"762\" height=\"150\"></header>\n"
        "\n<!-- body fixed container -->\n"
        "<div class=\"body\">\n\n"
        "<nav class=\"cell\">\n<div class=\"nav\">\n"
        "<p>Home&nbsp; <A href=\"5/\">About</A>&nbsp; </p>\r\n"
        "</div>\n</nav>\n"
        "<div class=\"columns\">\n"
        "\n<!-- main column -->\n<main class=\"cell\">\n<div class=\"main\">\n"
        "<h1>Welcome<br>\r\n</h1>\n"
        "<div class=\"text\">\n<p>Some <b>bold</b> text</p>\r\n</div>\n"
        "<p class=\"p_right\"><img src=\"4711.jpg\" alt=\"Picture: Tom &amp; Jerry&apos;s &quot;&lt;Shop&gt;&quot; "
        "\xc3\xa9\xe2\x82\xac\"></p>\n"
        "</div>\n</main>\n<!-- end main column -->\n\n"
        "\n<!-- side column -->\n<aside class=\"cell\">\n<div class=\"side\">\n"
        "</div>\n</aside>\n<!-- end side column -->\n"
        "</div>\n</div>\n<!-- end body fixed container -->\n\n"
        "<footer><div class=\"powered\"><a href=\"http://www.kavro.net/\">Made with Kavro</a></div></footer>\n\n"
        "<div style=\"height:100px;\"> &nbsp;</div>\n</body>\n</html>";
    EXPECT_EQ(site.Load(site.Html("index.html")), expected);
    EXPECT_EQ(site.Load(site.Html("4711.jpg")), "JPEG_two");
}

TEST(SiteGeneratorTest, OtherPagesLiveInTheirFolderAndReachUp)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({{"Home", "1"}, {"Seven", "7"}});
    // One-column page: the picture comes from its one-column file.
    site.Page("7", "Seven", plsOneColumn, false, {{102, "4711"}, {101, "5"}});
    site.PictureBlock("7", "4711", 701, "JPEG");
    site.TextBlock("7", "5", [](TRichTextDocument& d) { d.AddNL("", 0, 0); });

    ASSERT_TRUE(TSiteGenerator(site.Context()).RegenerateSite(false, false).Ok);
    const QByteArray page = site.Load(site.Html("7\\index.html"));
    EXPECT_TRUE(page.contains("href=\"../candy.css\"")) << page.constData();
    EXPECT_TRUE(page.contains("src=\"../Header.jpg\""));
    EXPECT_TRUE(page.contains("<p><A href=\"../\">Home</A>&nbsp; Seven&nbsp; </p>\r\n"));
    EXPECT_TRUE(page.contains("<p class=\"p_left\"><img src=\"4711.jpg\" alt=\"Picture: Seven\"></p>\n"));
    EXPECT_TRUE(page.contains("<div class=\"text\">\n<p>&nbsp;</p>\r\n</div>\n"));
    EXPECT_EQ(site.Load(site.Html("7\\4711.jpg")), "JPEG_one");
}

// Every picture says what it shows, and how large it is so that the page
// keeps its place while it loads: a block's own words (stored as ASCII),
// else its file's name, else the page it is on; a picture in a text goes
// out as a file beside the page, with its words.
TEST(SiteGeneratorTest, PicturesSayWhatTheyShowAndHowLargeTheyAre)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({});
    site.Page("6", "Our <beach>", plsTwoColumn, false, {{102, "1"}, {102, "2"}, {102, "3"}, {101, "4"}});
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray jpeg = SaveJpeg(image, 80);
    site.PictureBlock("6", "1", 700, jpeg, " AltText = \"K%C3%B6ln &amp; the %22Rhine%22\" FileName = \"x.jpg\"");
    site.PictureBlock("6", "2", 700, jpeg, " FileName = \"sunset_over-the_bay.jpg\"");
    site.PictureBlock("6", "3", 700, jpeg);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray png = SavePng(small, 6);
    QImage bmpImage(20, 10, QImage::Format_RGB32);
    bmpImage.fill(Qt::blue);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    bmpImage.save(&buffer, "BMP");
    site.TextBlock("6", "4", [&](TRichTextDocument& d) {
        d.AddNL("A map ", 0, 0);
        for (const auto& [bytes, alt, file] : {std::tuple{png, "The bay", ""}, std::tuple{bmp, "", "old_map.bmp"},
                                               std::tuple{QByteArray("not a picture"), "x", ""}}) {
            TRVItem picture;
            picture.StyleNo = rvsPicture;
            picture.Options = rvioSameAsPrev;
            picture.ClassName = "TJPEGImage";
            picture.Data = bytes;
            picture.Extra.Alt = QString::fromLatin1(alt);
            picture.Extra.FileName = QString::fromLatin1(file);
            d.Items.append(picture);
        }
    });
    ASSERT_TRUE(TSiteGenerator(site.Context()).RegenerateSite(false, false).Ok);
    const QByteArray page = site.Load(site.Html("6\\index.html"));
    for (const QByteArray& img :
         {QByteArray("<img src=\"1.jpg\" alt=\"K\xc3\xb6ln &amp; the &quot;Rhine&quot;\" width=\"300\" height=\"120\">"),
          QByteArray("<img src=\"2.jpg\" alt=\"sunset over the bay\" width=\"300\" height=\"120\">"),
          QByteArray("<img src=\"3.jpg\" alt=\"Picture: Our &lt;beach&gt;\" width=\"300\" height=\"120\">"),
          QByteArray("<p>A map <img src=\"4_1.png\" alt=\"The bay\" width=\"40\" height=\"30\">"
                     "<img src=\"4_2.png\" alt=\"old map\" width=\"20\" height=\"10\"></p>")})
        EXPECT_TRUE(page.contains(img)) << img.constData() << "\n" << page.constData();
    EXPECT_EQ(site.Load(site.Html("6\\4_1.png")), png);
    EXPECT_EQ(LoadPicture(site.Load(site.Html("6\\4_2.png"))).size(), QSize(20, 10)) << "another format goes out as PNG";
    EXPECT_FALSE(page.contains("4_3")) << "what is no picture is left out";
}

TEST(SiteGeneratorTest, LinkTargets)
{
    struct Case {
        const char* Tag;
        const char* Page;
        bool Index;
        const char* Target;
        const char* Extras;
    };
    const Case cases[] = {
        {"LOC:5", "1", false, "5/", ""},
        {"LOC:5", "3", false, "../5/", ""},
        {"LOC:1", "3", false, "../", ""},
        {"LOC:1", "1", false, "index.html", ""},
        {"LOC:5", "1", true, "5/index.html", ""},
        {"LOC:5", "3", true, "../5/index.html", ""},
        {"LOC:1", "3", true, "../index.html", ""},
        {"EXT:www.example.com/a?b=1&c=\"2\"", "1", false, "http://www.example.com/a?b=1&amp;c=&quot;2&quot;", ""},
        {"EXT:example.com:8080/x", "1", false, "http://example.com:8080/x", ""},
        {"EXT:https://example.com/\xc3\xa9 x", "1", false, "https://example.com/%C3%A9%20x", ""},
        {"EXT:ftp://files.example.com/", "1", false, "ftp://files.example.com/", ""},
        {"EML:me@example.com", "1", false, "mailto:me@example.com", ""},
        // Hostile or foreign targets are written as plain text.
        {"EXT:javascript:alert(1)", "1", false, "", ""},
        {"EXT:JavaScript://%0aalert(1)", "1", false, "", ""},
        {"EXT:data:text/html,<script>", "1", false, "", ""},
        {"EML:javascript://x", "1", false, "", ""},
        {"LOC:1/../../x", "1", false, "", ""},
        {"LOC:", "1", false, "", ""},
        {"XYZ:5", "1", false, "", ""},
    };
    for (const Case& c : cases) {
        QByteArray target, extras;
        WriteHyperlinkTarget(QString::fromUtf8(c.Tag), {QString::fromLatin1(c.Page), c.Index}, target, extras);
        EXPECT_EQ(target, c.Target) << c.Tag << " on " << c.Page;
        EXPECT_EQ(extras, c.Extras) << c.Tag << " on " << c.Page;
    }
}

TEST(SiteGeneratorTest, CleanRichTextHtml)
{
    struct Case {
        const char* Html;
        bool Div;
        bool Strip;
        const char* Clean;
    };
    const Case cases[] = {
        {"<DIV>a <B>b</B> <I>c</I></DIV>\r\n", false, false, "<p>a <b>b</b> <i>c</i></p>\r\n"},
        {"<DIV align=center>x</DIV>\r\n<DIV>y<BR>\r\nz</DIV>\r\n", false, false,
         "<p align=center>x</p>\r\n<p>y<BR>\r\nz</p>\r\n"},
        {"<DIV>Small</DIV>\r\n<DIV>two</DIV>\r\n", true, false, "Small<br>\r\ntwo<br>\r\n"},
        {"<DIV>&nbsp;</DIV>\r\n<DIV>x</DIV>\r\n", false, true, "<p></p>\r\n<p>x</p>\r\n"},
        {"<DIV>&nbsp;</DIV>\r\n", false, false, "<p>&nbsp;</p>\r\n"},
        {"a\rb\nc", false, false, "a\r\nb\r\nc\r\n"},
        {"", false, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanRichTextHtml(c.Html, c.Div, c.Strip), c.Clean) << c.Html;
}

TEST(SiteGeneratorTest, HostileDocumentsStayInsideTheOutputAndAreEscaped)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({{"<script>", "1"}});
    site.Page("1", "<script>alert('x')</script>", plsTwoColumn, false,
              {{101, "12"}, {102, "1/../../x"}, {101, "..\\..\\P2"}, {102, "13"}});
    // A picture document naming a file outside its block.
    site.Save(website::BlockDocumentPath(site.Website, "1", "13"),
              "<?xml version = \"1.0\"?>\r\n<Control>\r\n   <Data>\r\n"
              "      <PictureTwoColumn>..\\..\\P1.xml</PictureTwoColumn>\r\n   </Data>\r\n</Control>");
    site.TextBlock("1", "12", [](TRichTextDocument& d) {
        d.AddNL("<b>&", 0, 0);
        d.Add("click", 4, QStringLiteral("EXT:javascript:alert(1)"));
        d.Add("evil", 4, QStringLiteral("LOC:1/../../x"));
    });
    // A page folder whose name is no number is not a page of the site.
    site.Save(website::PageDocumentPath(site.Website, "1x"), site.Load(website::PageDocumentPath(site.Website, "1")));

    const TGenerateResult result = TSiteGenerator(site.Context()).RegenerateSite(true, false);
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(result.Files, QStringList({"Header.jpg", "candy.css", "index.html"}));
    const QByteArray page = site.Load(site.Html("index.html"));
    EXPECT_TRUE(page.contains("<title>&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt;</title>"));
    EXPECT_TRUE(page.contains("<p>&lt;b&gt;&amp;clickevil</p>")) << page.constData();
    EXPECT_FALSE(page.contains("<script")) << page.constData();
    EXPECT_FALSE(page.contains("javascript"));
    EXPECT_FALSE(site.Files.DirExists("\\x"));
    EXPECT_FALSE(site.Files.DirExists("\\Website42\\x"));
}

// A page whose document is damaged is made from what can be read of it, as
// the editor shows it, and named in what the run tells; a publish leaves
// its document as it is, unmarked, so the next run sends it again.
TEST(SiteGeneratorTest, APageWithADamagedDocumentIsMadeFromWhatCanBeRead)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({{"Home", "1"}, {"Four", "4"}});
    site.Page("1", "Home", plsTwoColumn, false, {});
    site.Page("4", "Our Four", plsTwoColumn, false, {{101, "41"}}, {{101, "42"}});
    site.TextBlock("4", "41", [](TRichTextDocument& d) { d.AddNL("Kept words", 0, 0); });
    site.TextBlock("4", "42", [](TRichTextDocument& d) { d.AddNL("Side words", 0, 0); });
    const QString path = website::PageDocumentPath(site.Website, "4");
    const QByteArray whole = site.Load(path);
    const QByteArray damaged = whole.left(whole.indexOf("<SideColumn") + 5);
    site.Save(path, damaged);

    const TGenerateResult result = TSiteGenerator(site.Context()).RegenerateSite(true, true);
    ASSERT_TRUE(result.Ok);
    EXPECT_TRUE(result.Files.contains("4\\index.html")) << result.Files.join('|').toStdString();
    const QByteArray page = site.Load(site.Html("4\\index.html"));
    EXPECT_TRUE(page.contains("<title>Our Four</title>")) << page.constData();
    EXPECT_TRUE(page.contains("Kept words")) << page.constData();
    EXPECT_EQ(result.LeftOut, QStringList("page 4: what could not be read of its damaged document (the page was made "
                                          "from the rest)"));
    EXPECT_EQ(site.Load(path), damaged);
}

// A page whose document reads whole but lists blocks whose files are gone
// or damaged: the page is made from the blocks that read, every block left
// out is named with why, in the order of the page, and the page is never
// marked published, by a publish or an export, on one thread or several. A
// block reserved and never stored is no block and says nothing.
TEST(SiteGeneratorTest, APageWhoseBlocksAreGoneOrDamagedIsMadeFromWhatCanBeRead)
{
    const QStringList expected = {
        "page 4: the text in block 2 of the main column is missing from the website file",
        "page 4: the text in block 3 of the main column is missing from the website file",
        "page 4: the text in block 4 of the main column could not be read: it is damaged",
        "page 4: the picture in block 5 of the main column could not be read: its settings are damaged",
        "page 4: the picture in block 6 of the main column is missing from the website file",
    };
    const QString damagedDocument =
        "page 5: what could not be read of its damaged document (the page was made from the rest)";
    // The settings of a text block as the editor stores them.
    const auto textSettings = [](const QByteArray& id) {
        return "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"101\" ControlID = \"" + id
            + "\">\r\n   <Data>C" + id + ".RVF</Data>\r\n</Control>";
    };
    for (const int threads : {1, 3})
        for (const bool exporting : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (exporting ? " export" : " publish"));
            SiteFixture site;
            site.DefaultTheme();
            site.NavBar({{"Home", "1"}, {"Four", "4"}});
            site.Page("1", "Home", plsTwoColumn, false, {});
            site.Page("4", "Our Four", plsTwoColumn, false,
                      {{100, "41"}, {101, "42"}, {101, "43"}, {101, "44"}, {102, "45"}, {102, "46"}, {101, "47"},
                       {101, "48"}},
                      {{102, "49"}});
            site.TextBlock("4", "41", [](TRichTextDocument& d) { d.AddNL("Kept heading", 0, 0); }, true);
            // 42: no folder at all; 43: its settings without its text.
            site.Save(website::BlockDocumentPath(site.Website, "4", "43"), textSettings("43"));
            site.TextBlock("4", "44", [](TRichTextDocument& d) { d.AddNL("Lost", 0, 0); });
            site.Save(website::BlockRichTextPath(site.Website, "4", "44"), "-8 not rich text at all");
            site.Save(website::BlockDocumentPath(site.Website, "4", "45"), "<Control");
            site.PictureBlock("4", "46", 700, "P");
            ASSERT_TRUE(site.Files
                            .DeleteFile(website::BlockPicturePath(site.Website, "4", "46", ppTwoColumn,
                                                                  QStringLiteral(".jpg")))
                            .Done());
            site.TextBlock("4", "47", [](TRichTextDocument& d) { d.AddNL("Kept words", 0, 0); });
            site.Save(website::BlockDocumentPath(site.Website, "4", "48"), "");
            site.PictureBlock("4", "49", 700, "S");
            // And a page whose document itself is damaged, read after it.
            site.Page("5", "Five", plsTwoColumn, false, {{101, "51"}});
            site.TextBlock("5", "51", [](TRichTextDocument& d) { d.AddNL("Five words", 0, 0); });
            site.Save(website::BlockDocumentPath(site.Website, "5", "51"), textSettings("51"));
            const QByteArray five = site.Load(website::PageDocumentPath(site.Website, "5"));
            site.Save(website::PageDocumentPath(site.Website, "5"), five.left(five.indexOf("<MainColumn")));
            const QByteArray four = site.Load(website::PageDocumentPath(site.Website, "4"));

            TPageStates states;
            TGeneratorContext context = site.Context();
            context.PageThreads = threads;
            context.PageStates = &states;
            const QString folder = QString::fromStdString(site.Dir.file("export"));
            const TGenerateResult result = exporting ? TSiteGenerator(context).ExportHtml(true, folder)
                                                     : TSiteGenerator(context).RegenerateSite(true, true);
            ASSERT_TRUE(result.Ok) << site.Messages.join('\n').toStdString();
            EXPECT_TRUE(site.Messages.isEmpty());
            // Each page's lines stand together, in the order the pages were
            // read.
            const QString told = result.LeftOut.join('\n');
            const QString lines = expected.join('\n');
            EXPECT_TRUE(told == lines + '\n' + damagedDocument || told == damagedDocument + '\n' + lines)
                << told.toStdString();

            QByteArray page;
            if (exporting) {
                QFile file(folder + "/4/index.html");
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                page = file.readAll();
                EXPECT_TRUE(QFile::exists(folder + "/4/49.jpg"));
            } else {
                page = site.Load(site.Html("4\\index.html"));
                EXPECT_TRUE(result.Files.contains("4\\49.jpg"));
            }
            EXPECT_TRUE(page.contains("Kept heading")) << page.constData();
            EXPECT_TRUE(page.contains("Kept words")) << page.constData();
            EXPECT_FALSE(page.contains("46.jpg")) << page.constData();
            EXPECT_EQ(site.Load(website::PageDocumentPath(site.Website, "4")), four);
            EXPECT_EQ(site.Load(website::PageDocumentPath(site.Website, "1")).contains("Published = \"y\""),
                      !exporting);
            // The pages made from less than they hold still wait, as their
            // documents say.
            EXPECT_TRUE(TSiteGenerator(context).Unpublished({}).Pages);
        }
}

// The set of pages a run writes, and the marks it sets.
TEST(SiteGeneratorTest, IncrementalRunsWriteOnlyWhatChanged)
{
    SiteFixture site;
    site.DefaultTheme(true);
    site.NavBar({{"Home", "1"}, {"Five", "5"}}, true);
    site.Page("1", "Home", plsTwoColumn, true, {});
    site.Page("5", "Five", plsTwoColumn, true, {{102, "9"}});
    site.PictureBlock("5", "9", 700, "P");
    site.Page("6", "Six", plsTwoColumn, false, {});

    auto rest = [](QStringList files) {
        files.removeAll("candy.css");
        files.removeAll("Header.jpg");
        files.sort();
        return files;
    };
    auto navBarModified = [&] {
        return site.Load(website::NavBarDocumentPath(site.Website)).contains("Modified = \"y\"");
    };

    // A changed navigation bar rewrites every page, published or not.
    TGenerateResult r = Generate(site.Context(), false);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(rest(r.Files), QStringList({"5\\9.jpg", "5\\index.html", "6\\index.html", "index.html"}));
    EXPECT_EQ(r.Files.mid(0, 2), QStringList({"Header.jpg", "candy.css"}));
    QStringList folders = r.Folders;
    folders.sort();
    EXPECT_EQ(folders, QStringList({"5", "6"}));
    EXPECT_FALSE(navBarModified());
    EXPECT_TRUE(site.Load(ThemeDocumentPath(site.Website, site.Theme)).contains("Modified = \"n\""));
    EXPECT_TRUE(site.Load(website::PageDocumentPath(site.Website, "6")).contains("Published = \"y\""));

    // Nothing changed: the style sheet and the banner only.
    r = Generate(site.Context(), false);
    EXPECT_EQ(rest(r.Files), QStringList());

    // The editor saved page 5: only page 5 is written again.
    site.Page("5", "Five again", plsTwoColumn, false, {});
    r = Generate(site.Context(), false);
    EXPECT_EQ(rest(r.Files), QStringList({"5\\index.html"}));

    // All pages on request.
    r = Generate(site.Context(), true);
    EXPECT_EQ(rest(r.Files), QStringList({"5\\index.html", "6\\index.html", "index.html"}));

    // A run that is not publishing marks nothing.
    site.Page("6", "Six", plsTwoColumn, false, {});
    site.NavBar({{"Home", "1"}}, true);
    EXPECT_TRUE(TSiteGenerator(site.Context()).RegenerateSite(false, false).Ok);
    EXPECT_TRUE(navBarModified());
    EXPECT_TRUE(site.Load(website::PageDocumentPath(site.Website, "6")).contains("Published = \"n\""));
}

TEST(SiteGeneratorTest, FailuresStopTheRunAndKeepTheMarks)
{
    // No theme document, or no theme at all: nothing is made, and the user
    // reads why.
    for (const QString& theme : {QStringLiteral("7"), QString()}) {
        SCOPED_TRACE(theme.toStdString());
        SiteFixture site;
        site.Theme = theme;
        site.NavBar({}, true);
        site.Page("1", "Home", plsTwoColumn, false, {});
        EXPECT_FALSE(Generate(site.Context(), true).Ok);
        ASSERT_EQ(site.Messages.size(), 1);
        EXPECT_TRUE(site.Messages[0].startsWith("The site was not made: the website's theme could not be found"))
            << site.Messages[0].toStdString();
        EXPECT_FALSE(site.Files.DirExists(TSiteGenerator::HtmlFolder(site.Website)));
    }
    {   // A theme document that cannot be read.
        SiteFixture site;
        site.ThemeDocument("<Theme", {});
        site.NavBar({}, true);
        EXPECT_FALSE(Generate(site.Context(), true).Ok);
        EXPECT_EQ(site.Messages, QStringList({"Failed to load Theme 7."}));
    }
    {   // No navigation bar document: the page marks stay as they were.
        SiteFixture site;
        site.DefaultTheme(true);
        site.Page("1", "Home", plsTwoColumn, false, {});
        EXPECT_FALSE(Generate(site.Context(), true).Ok);
        EXPECT_EQ(site.Messages, QStringList({"Cannot find the file. \\Website42\\NavBar.xml"}));
        EXPECT_TRUE(site.Load(website::PageDocumentPath(site.Website, "1")).contains("Published = \"n\""));
        EXPECT_TRUE(site.Load(ThemeDocumentPath(site.Website, site.Theme)).contains("Modified = \"y\""));
    }
    {   // A navigation bar that cannot be parsed keeps its file and stops.
        SiteFixture site;
        site.DefaultTheme();
        site.Save(website::NavBarDocumentPath(site.Website), "<Control");
        EXPECT_FALSE(Generate(site.Context(), true).Ok);
        EXPECT_EQ(site.Messages, QStringList({"Failed to load NavBar."}));
    }
    {   // A banner past what a banner may hold: Header.jpg can't be made
        // from it, and the message says why rather than only which file.
        SiteFixture site;
        site.DefaultTheme();
        site.NavBar({}, true);
        site.Save(ThemeBannerPath(site.Website, site.Theme), QByteArray(readceiling::kBanner.Bytes + 1, 'x'));
        EXPECT_FALSE(Generate(site.Context(), true).Ok);
        ASSERT_EQ(site.Messages.size(), 1);
        EXPECT_TRUE(site.Messages[0].startsWith("Failed to write the file. \\Website42\\HTML\\Header.jpg: "))
            << site.Messages[0].toStdString();
        EXPECT_TRUE(site.Messages[0].contains("banner image")) << site.Messages[0].toStdString();
    }
    {   // A website file made read-only: the file that could not be
        // written is named, and why.
        SiteFixture site;
        site.DefaultTheme();
        site.NavBar({}, true);
        site.Page("1", "Home", plsTwoColumn, false, {});
        const QString file = site.Files.GetWorkingSFS();
        const QFile::Permissions writable = QFile::permissions(file);
        ASSERT_TRUE(QFile::setPermissions(file, writable & ~(QFile::WriteOwner | QFile::WriteUser)));
        EXPECT_FALSE(Generate(site.Context(), true).Ok);
        ASSERT_TRUE(QFile::setPermissions(file, writable));
        EXPECT_EQ(site.Messages, QStringList({"Failed to write the file. \\Website42\\HTML\\Header.jpg: the file \"site.qrz\" is read-only."}));
    }
}

// Values the generator does not know, from a website made elsewhere: each
// takes its default, a block that cannot be read is left out and named, and
// the page around them is complete, but not marked published.
TEST(SiteGeneratorTest, UnknownValuesTakeTheDefaultAndThePageIsComplete)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({});
    site.Page("1", "Home", plsTwoColumn, false,
              {{102, "4711"}, {101, "20"}, {101, "21"}, {101, "22"}, {102, "23"}, {101, "24"}}, {{101, "30"}});
    QByteArray doc = site.Load(website::PageDocumentPath(site.Website, "1"));
    doc.replace("PageLayoutStyle = \"501\"", "PageLayoutStyle = \"wide\"");
    doc.replace("ControlType = \"101\" ControlID = \"20\"", "ControlType = \"abc\" ControlID = \"20\"");
    doc.replace("ControlType = \"101\" ControlID = \"21\"", "ControlType = \"99999999999\" ControlID = \"21\"");
    site.Save(website::PageDocumentPath(site.Website, "1"), doc);
    site.PictureBlock("1", "4711", 0, "JPEG");
    QByteArray picture = site.Load(website::BlockDocumentPath(site.Website, "1", "4711"));
    picture.replace("PictureAlign = \"0\"", "PictureAlign = \"abc\"");
    site.Save(website::BlockDocumentPath(site.Website, "1", "4711"), picture);
    site.TextBlock("1", "22", [](TRichTextDocument& d) { d.AddNL("lost", 0, 0); });
    site.Save(website::BlockRichTextPath(site.Website, "1", "22"), "-8 not rich text at all");
    site.Save(website::BlockDocumentPath(site.Website, "1", "23"), "<Control");
    site.TextBlock("1", "24", [](TRichTextDocument& d) { d.AddNL("After", 0, 0); });
    site.TextBlock("1", "30", [](TRichTextDocument& d) { d.AddNL("Side", 0, 0); });

    const TGenerateResult result = Generate(site.Context(), false);
    ASSERT_TRUE(result.Ok);
    EXPECT_TRUE(site.Messages.isEmpty());
    EXPECT_EQ(result.LeftOut,
              QStringList({"page 1: the text in block 4 of the main column could not be read: it is damaged",
                           "page 1: the picture in block 5 of the main column could not be read: its settings are "
                           "damaged"}));
    const QByteArray page = site.Load(site.Html("index.html"));
    const QByteArray columns =
        "<div class=\"columns\">\n"
        "\n<!-- main column -->\n<main class=\"cell\">\n<div class=\"main\">\n"
        "<p class=\"p_center\"><img src=\"4711.jpg\" alt=\"Picture: Home\"></p>\n"
        "\n\n\n\n"
        "<div class=\"text\">\n<p>After</p>\r\n</div>\n"
        "</div>\n</main>\n<!-- end main column -->\n\n"
        "\n<!-- side column -->\n<aside class=\"cell\">\n<div class=\"side\">\n"
        "<div class=\"text\">\n<p>Side</p>\r\n</div>\n"
        "</div>\n</aside>\n<!-- end side column -->\n"
        "</div>\n</div>\n<!-- end body fixed container -->\n\n";
    EXPECT_TRUE(page.contains(columns)) << page.constData();
    EXPECT_TRUE(page.endsWith("</body>\n</html>"));
    // A layout it does not know is two columns: the picture is the
    // two-column one.
    EXPECT_EQ(site.Load(site.Html("4711.jpg")), "JPEG_two");
    EXPECT_TRUE(site.Load(website::PageDocumentPath(site.Website, "1")).contains("Published = \"n\""));
}

// Every file under a disk folder by its path relative to it, with its bytes.
QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        files.insert(QDir(folder).relativeFilePath(f.fileName()), f.readAll());
    }
    return files;
}

// A website with a page of every kind the generator knows and enough pages
// to keep several threads busy.
void ManyKindsOfPages(SiteFixture& site)
{
    site.DefaultTheme();
    site.NavBar({{"Home", "1"}, {"Five", "5"}, {"Seven", "7"}});
    site.Page("1", "Home & \"more\"", plsTwoColumn, true, {{100, "11"}, {101, "12"}, {102, "13"}}, {{102, "14"}});
    site.TextBlock("1", "11", [](TRichTextDocument& d) { d.AddNL("Welcome", 1, 0); }, true);
    site.TextBlock("1", "12", [](TRichTextDocument& d) {
        d.AddNL("See ", 0, 0);
        d.Add("page five", 4, "LOC:5");
        d.Add(" or ", 0);
        d.Add("us", 4, "EML:club@example.org");
    });
    site.PictureBlock("1", "13", 702, "RIGHT");
    site.PictureBlock("1", "14", 701, "SIDE");
    site.Page("5", "Five", plsOneColumn, false, {{102, "21"}, {101, "22"}, {101, "23"}, {77, "24"}});
    site.PictureBlock("5", "21", 700, QByteArray(5000, 'p'));
    site.TextBlock("5", "22", [](TRichTextDocument& d) { d.AddNL("One column \u00e9", 2, 0); });
    site.Save(website::BlockRichTextPath(site.Website, "5", "23"), "not rich text");
    site.Page("7", "Seven", plsTwoColumn, false, {{101, "31"}}, {{102, "32"}, {101, "33"}});
    site.TextBlock("7", "31", [](TRichTextDocument& d) { d.AddNL("", 0, 0); });
    site.Save(website::BlockDocumentPath(site.Website, "7", "32"), "<Control");
    site.TextBlock("7", "33", [](TRichTextDocument& d) { d.AddNL("Side", 0, 0); });
    for (int n = 40; n < 60; ++n) {
        const QString page = QString::number(n);
        site.Page(page, "Page " + page, plsTwoColumn, n % 3 == 0, {{100, "1"}, {102, "2"}});
        site.TextBlock(page, "1", [&](TRichTextDocument& d) { d.AddNL("Page " + page, 0, 0); }, true);
        site.PictureBlock(page, "2", 700 + n % 3, "PIC" + page.toLatin1());
    }
    // A page folder without a page document, and a folder that names no page.
    site.TextBlock("60", "1", [](TRichTextDocument& d) { d.AddNL("orphan", 0, 0); });
    site.Save(website::Folder(site.Website) + "\\Pictures\\x.jpg", "x");
}

// An export makes and writes its pages on several threads, straight into
// the folder: every file is byte for byte what the one-thread road writes
// into the website and copies out of it.
TEST(SiteGeneratorTest, ExportOnSeveralThreadsWritesWhatTheOneThreadRoadWrites)
{
    SiteFixture site;
    ManyKindsOfPages(site);
    for (const bool indexFiles : {false, true}) {
        TGeneratorContext context = site.Context();
        context.LinkToIndexFiles = indexFiles;
        ASSERT_TRUE(TSiteGenerator(context).RegenerateSite(true, false).Ok);
        const QString reference = QString::fromStdString(site.Dir.file(indexFiles ? "one-index" : "one"));
        ASSERT_EQ(site.Files.ExportFolder(TSiteGenerator::HtmlFolder(site.Website), reference).Status, fmsDone);
        ASSERT_TRUE(site.Files.DeleteDir(TSiteGenerator::HtmlFolder(site.Website), true).Done());

        context.PageThreads = 3;
        const QString exported = QString::fromStdString(site.Dir.file(indexFiles ? "many-index" : "many"));
        const TGenerateResult r = TSiteGenerator(context).ExportHtml(true, exported);
        ASSERT_TRUE(r.Ok) << site.Messages.join("\n").toStdString();
        const QMap<QString, QByteArray> expected = FilesUnder(reference + "/HTML");
        EXPECT_EQ(expected.size(), 2 + 3 + 20 + 3 + 20);  // css, banner, pages, their pictures
        EXPECT_EQ(FilesUnder(exported), expected);
        EXPECT_EQ(r.Files.size(), expected.size());
    }
    EXPECT_TRUE(site.Messages.isEmpty());
    EXPECT_FALSE(site.Files.DirExists(TSiteGenerator::HtmlFolder(site.Website)));
}

// A publishing run into the website makes its pages on several threads and
// writes them from one, a group of pages at a time: the website ends byte
// for byte as a run on one thread leaves it, generated files and published
// marks alike, and the run names its files in the same order, across the
// groups' ends too.
TEST(SiteGeneratorTest, GenerationOnSeveralThreadsWritesWhatOneThreadWrites)
{
    QMap<QString, QByteArray> websites[2];
    QStringList written[2], leftOut[2];
    constexpr int kMorePages = 300;
    for (const int threads : {1, 3}) {
        SiteFixture site;
        ManyKindsOfPages(site);
        for (int n = 100; n < 100 + kMorePages; ++n) {
            const QString page = QString::number(n);
            site.Page(page, "Page " + page, plsOneColumn, false, {{101, "1"}});
            site.TextBlock(page, "1", [&](TRichTextDocument& d) { d.AddNL("Text of " + page, 0, 0); });
        }
        TGeneratorContext context = site.Context();
        context.PageThreads = threads;
        const TGenerateResult r = TSiteGenerator(context).RegenerateSite(true, true);
        ASSERT_TRUE(r.Ok) << site.Messages.join("\n").toStdString();
        const QString disk = QString::fromStdString(site.Dir.file("website"));
        ASSERT_EQ(site.Files.ExportFolder(website::Folder(site.Website), disk).Status, fmsDone);
        websites[threads > 1] = FilesUnder(disk);
        written[threads > 1] = r.Files;
        leftOut[threads > 1] = r.LeftOut;
    }
    EXPECT_EQ(written[0].size(), 2 + 3 + 20 + 3 + 20 + kMorePages);
    EXPECT_EQ(written[1], written[0]);
    EXPECT_EQ(websites[1].keys(), websites[0].keys());
    for (auto it = websites[0].cbegin(); it != websites[0].cend(); ++it)
        EXPECT_EQ(websites[1].value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(leftOut[1], leftOut[0]);
    EXPECT_EQ(leftOut[0].size(), 3) << leftOut[0].join('|').toStdString();
    EXPECT_TRUE(websites[0].value("Website42/P40/P40.xml").contains("Published = \"y\""));
    // Pages 5 and 7 each left a damaged block out.
    EXPECT_TRUE(websites[0].value("Website42/P5/P5.xml").contains("Published = \"n\""));
}

// A file the disk refuses while pages are written on other threads: the
// export says which, and leaves no folder behind.
TEST(SiteGeneratorTest, AnExportTheDiskRefusesSaysSoAndLeavesNothing)
{
    SiteFixture site;
    ManyKindsOfPages(site);
    site.PictureBlock("52", "2", 700, QByteArray(64 * 1024, 'x'));
    const QString parent = QString::fromStdString(site.Dir.file("out"));
    ASSERT_TRUE(QDir().mkpath(parent));

    // Files may grow to 32 KiB only, for the length of the export.
    struct FileSizeLimit {
        rlimit before {};
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        FileSizeLimit()
        {
            getrlimit(RLIMIT_FSIZE, &before);
            rlimit small = before;
            small.rlim_cur = 32 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, handler);
        }
    };
    TGeneratorContext context = site.Context();
    context.PageThreads = 3;
    TGenerateResult r;
    {
        FileSizeLimit limit;
        r = TSiteGenerator(context).ExportHtml(true, parent + "/site");
    }
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(site.Messages, QStringList({"Failed to write the file. " + QDir::toNativeSeparators(parent + "/site/52/2.jpg")
                                          + ": the file is larger than the disk allows."}));
    EXPECT_TRUE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// What a run keeps of the pages between runs narrows a later run to the
// pages that changed: after every kind of change it writes exactly what a
// run that reads every page writes.
TEST(SiteGeneratorTest, KeptPageStatesNameEveryPageAFullReadingWrites)
{
    SiteFixture site;
    ManyKindsOfPages(site);
    TPageStates states;
    TGeneratorContext kept = site.Context();
    kept.PageStates = &states;
    auto pagesOf = [](QStringList files) {
        files = files.filter("index.html");
        files.sort();
        return files.join(' ').toStdString();
    };
    const QString disk = QString::fromStdString(site.Dir.file("import"));
    struct Step {
        const char* What;
        std::function<void()> Change;
    };
    // Pages made from less than they hold are never marked published: they
    // wait until the editor writes them anew. Pages 5 and 7 each hold a
    // damaged block.
    std::string waiting = "5\\index.html 7\\index.html";
    const Step steps[] = {
        {"nothing", [] {}},
        {"the editor saves a page", [&] {
             site.Page("5", "Five again", plsOneColumn, false, {});
             waiting = "7\\index.html";
         }},
        {"a block of a published page", [&] { site.TextBlock("41", "1", [](TRichTextDocument& d) { d.AddNL("x", 0, 0); }); }},
        {"a new page", [&] { site.Page("61", "New", plsTwoColumn, false, {}); }},
        {"a page deleted", [&] {
             (void)site.Files.DeleteDir(website::PageFolder(site.Website, "7"), true);
             waiting.clear();
         }},
        {"a page folder renamed", [&] { EXPECT_EQ(site.Files.Rename(website::PageFolder(site.Website, "40"), website::PageFolder(site.Website, "62")).Status, fmsDone); }},
        {"a page document damaged", [&] {
             site.Save(website::PageDocumentPath(site.Website, "43"), "<Page");
             waiting = "43\\index.html";
         }},
        {"a page folder imported into the website's folder", [&] {
             QDir().mkpath(disk + "/P63");
             QFile doc(disk + "/P63/P63.xml");
             doc.open(QIODevice::WriteOnly);
             doc.write(site.Load(website::PageDocumentPath(site.Website, "5")));
             doc.close();
             EXPECT_EQ(site.Files.ImportFolder(disk + "/P63", website::Folder(site.Website)).Status, fmsDone);
         }},
        {"the website file opened again", [&] {
             EXPECT_EQ(site.Files.SetWorkingSFS(QString::fromStdString(site.Dir.file("site.qrz"))).Status, fmsDone);
             site.Page("44", "Reopened", plsTwoColumn, false, {});
         }},
        {"more changes than are kept", [&] {
             for (uint64_t i = 0; i <= TChangeJournal::Kept; ++i)
                 (void)site.Files.DeleteFile("\\none");
             site.Page("45", "Later", plsTwoColumn, false, {});
         }},
    };
    for (const Step& step : steps) {
        step.Change();
        const TGenerateResult everyPage = TSiteGenerator(site.Context()).RegenerateSite(false, false);
        const TGenerateResult narrowed = TSiteGenerator(kept).RegenerateSite(false, false);
        ASSERT_TRUE(everyPage.Ok && narrowed.Ok) << step.What;
        EXPECT_EQ(pagesOf(narrowed.Files), pagesOf(everyPage.Files)) << step.What;
        // Publishing settles the pages, so that the next step starts from a
        // site with nothing waiting.
        ASSERT_TRUE(TSiteGenerator(kept).RegenerateSite(false, true).Ok) << step.What;
        EXPECT_EQ(pagesOf(TSiteGenerator(site.Context()).RegenerateSite(false, false).Files), waiting) << step.What;
    }
}

// Write times are kept to two seconds: tests of what the generator keeps
// give documents dates of their own (the first of January of the year), so
// that what they check does not hang on the clock.
void DateDocument(SiteFixture& site, const QString& path, int year)
{
    TSingleFileSystem& container = *site.Files.Container();
    const std::string name = path.toStdString();
    const int handle = container.FileOpen(name, fmOpenRead, "", "", "");
    ASSERT_GE(handle, 0) << name;
    EXPECT_EQ(container.FileSetDate(handle, int32_t(((uint32_t(year - 1980) << 9) | (1u << 5) | 1u) << 16)), 0);
    container.FileClose(handle);
}

// What the generator keeps in the website lets the first run after the
// website is opened again read only the pages written since, and the pages
// waiting; the run writes what a run that reads every page writes. A kept
// document that cannot be trusted makes the run read every page.
TEST(SiteGeneratorTest, KeptPageStatesNameAfterOpeningOnlyWhatWasWrittenSince)
{
    SiteFixture site;
    ManyKindsOfPages(site);
    const QString file = QString::fromStdString(site.Dir.file("site.qrz"));
    auto date = [&](const QString& path, int year) { DateDocument(site, path, year); };
    auto keep = [&] {
        TPageStates states;
        TGeneratorContext keeping = site.Context();
        keeping.PageStates = &states;
        ASSERT_TRUE(TSiteGenerator(keeping).RegenerateSite(true, false).Ok);
    };
    // Every page published and dated long ago, and the states kept.
    auto settle = [&] {
        ASSERT_TRUE(TSiteGenerator(site.Context()).RegenerateSite(false, true).Ok);
        QStringList folders;
        site.Files.FindFolders(website::PagePrefix(site.Website) + "*", "", folders);
        for (const QString& folder : folders)
            if (site.Files.FileExists(website::PageDocumentPath(site.Website, folder.mid(1))))
                date(website::PageDocumentPath(site.Website, folder.mid(1)), 2001);
        keep();
    };
    auto pagesOf = [](QStringList files) {
        files = files.filter("index.html");
        files.sort();
        return files.join(' ').toStdString();
    };
    const QString kept = TPageStates::KeptPath(site.Website);
    struct Step {
        const char* What;
        std::function<void()> Change;
        // The pages the first run looks at, or "every page". Page 60 has a
        // folder and no document: with no print to compare, it is looked at
        // every time. Pages 5 and 7 each hold a damaged block: never marked
        // published, they wait until the editor writes them anew.
        const char* Named;
    };
    const Step steps[] = {
        {"nothing", [] {}, "5 7 60"},
        {"the editor saves a page", [&] { site.Page("5", "Five again", plsOneColumn, false, {}); }, "5 7 60"},
        {"a page written in the seconds the states were kept in", [&] {
             date(website::PageDocumentPath(site.Website, "44"), 2005);
             keep();
             date(kept, 2005);
         }, "7 44 60"},
        {"a new page", [&] { site.Page("61", "New", plsTwoColumn, false, {}); }, "7 60 61"},
        {"a page deleted", [&] { (void)site.Files.DeleteDir(website::PageFolder(site.Website, "7"), true); }, "60"},
        {"a page document damaged", [&] { site.Save(website::PageDocumentPath(site.Website, "43"), "<Page"); }, "43 60"},
        {"the kept document damaged", [&] { site.Save(kept, "Kavro page states 1\n2\n5 10 3 4 0\n"); }, "every page"},
        {"the kept document gone", [&] { (void)site.Files.DeleteFile(kept); }, "every page"},
    };
    for (const Step& step : steps) {
        settle();
        step.Change();
        ASSERT_EQ(site.Files.SetWorkingSFS(file).Status, fmsDone);
        TPageStates opened;
        QStringList named;
        const std::string candidates =
            opened.Candidates(site.Files, site.Website, named) ? named.join(' ').toStdString() : "every page";
        EXPECT_EQ(candidates, step.Named) << step.What;

        ASSERT_EQ(site.Files.SetWorkingSFS(file).Status, fmsDone);
        TPageStates first;
        TGeneratorContext narrowing = site.Context();
        narrowing.PageStates = &first;
        const TGenerateResult narrowed = TSiteGenerator(narrowing).RegenerateSite(false, false);
        const TGenerateResult everyPage = TSiteGenerator(site.Context()).RegenerateSite(false, false);
        ASSERT_TRUE(narrowed.Ok && everyPage.Ok) << step.What;
        EXPECT_EQ(pagesOf(narrowed.Files), pagesOf(everyPage.Files)) << step.What;
    }
}

// Pages written in the seconds the states were kept in are read after the
// next opening; when there are many, the states are kept again, and the
// opening after that reads none of them.
TEST(SiteGeneratorTest, KeptPageStatesVouchAgainForPagesWrittenAsTheyWereKept)
{
    SiteFixture site;
    site.DefaultTheme();
    site.NavBar({{"Home", "1"}});
    const int many = TPageStates::kLagAllowed + 6;
    for (int n = 1; n <= many; ++n)
        site.Page(QString::number(n), "Page", plsTwoColumn, true, {});
    const QString file = QString::fromStdString(site.Dir.file("site.qrz"));
    TPageStates keeping;
    TGeneratorContext context = site.Context();
    context.PageStates = &keeping;
    ASSERT_TRUE(TSiteGenerator(context).RegenerateSite(true, false).Ok);
    for (int n = 1; n <= many; ++n)
        DateDocument(site, website::PageDocumentPath(site.Website, QString::number(n)), 2005);
    DateDocument(site, TPageStates::KeptPath(site.Website), 2005);

    QList<qsizetype> named;
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_EQ(site.Files.SetWorkingSFS(file).Status, fmsDone);
        TPageStates opened;
        QStringList pages;
        ASSERT_TRUE(opened.Candidates(site.Files, site.Website, pages));
        named << pages.size();
        TGeneratorContext first = site.Context();
        first.PageStates = &opened;
        ASSERT_TRUE(TSiteGenerator(first).RegenerateSite(false, false).Ok);
    }
    EXPECT_EQ(named, QList<qsizetype>({many, 0}));
}

TEST(SiteGeneratorTest, ExportWritesAFreshFolderAndLeavesTheWebsiteAlone)
{
    SiteFixture site;
    site.DefaultTheme(true);
    site.NavBar({{"Home", "1"}, {"Five", "5"}}, true);
    site.Page("1", "Home", plsTwoColumn, false, {});
    site.Page("5", "Five", plsTwoColumn, true, {{102, "9"}});
    site.PictureBlock("5", "9", 700, "P");
    // A publish folder left over from a failed upload.
    site.Save(site.Html("old.html"), "left over");

    TGeneratorContext context = site.Context();
    context.LinkToIndexFiles = true;
    context.Clock = [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); };
    TSiteGenerator generator(context);
    const QString chosen = QString::fromStdString(site.Dir.file("out"));
    const QString folder = generator.ExportFolderFor(chosen + "/", "/home/u/Club.qrz");
    EXPECT_EQ(folder, chosen + "/Club.qrz-export-2007_03_07_14_05_09/");

    const QStringList before = [&] {
        QStringList docs;
        for (const QString& p : {website::PageDocumentPath("42", "1"), website::PageDocumentPath("42", "5"),
                                 website::NavBarDocumentPath("42"), ThemeDocumentPath("42", "7")})
            docs << QString::fromLatin1(site.Load(p));
        return docs;
    }();
    const TGenerateResult r = generator.ExportHtml(true, folder);
    ASSERT_TRUE(r.Ok) << site.Messages.join("\n").toStdString();
    const QDir out(folder);
    for (const char* f : {"candy.css", "Header.jpg", "index.html", "5/index.html", "5/9.jpg"})
        EXPECT_TRUE(out.exists(f)) << f;
    EXPECT_FALSE(out.exists("old.html"));
    QFile index(out.filePath("index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("<A href=\"5/index.html\">Five</A>"));

    // The website is as it was: marks, leftover folder, no scratch folder.
    QStringList after;
    for (const QString& p : {website::PageDocumentPath("42", "1"), website::PageDocumentPath("42", "5"),
                             website::NavBarDocumentPath("42"), ThemeDocumentPath("42", "7")})
        after << QString::fromLatin1(site.Load(p));
    EXPECT_EQ(after, before);
    EXPECT_EQ(site.Load(site.Html("old.html")), "left over");
    QStringList folders;
    site.Files.FindFolders("\\Website42\\*", "", folders);
    folders.sort();
    EXPECT_EQ(folders, QStringList({"HTML", "P1", "P5", "Themes"}));

    // A second export into the same folder is refused and changes nothing.
    EXPECT_FALSE(generator.ExportHtml(true, folder).Ok);
    EXPECT_EQ(site.Messages.size(), 1);
    EXPECT_TRUE(out.exists("index.html"));
    site.Files.FindFolders("\\Website42\\*", "", folders);
    EXPECT_EQ(folders.size(), 4);
}

// What the last publish left unsent is read from the website: each change
// mark the runs keep, with the kept page states and without them; a
// publishing run clears what it sent.
TEST(SiteGeneratorTest, WhatIsUnpublishedIsWhatThePublishingRunsRecorded)
{
    SiteFixture site;
    site.DefaultTheme(false);
    site.NavBar({{"Home", "1"}, {"Five", "5"}}, false);
    site.Page("1", "Home", plsTwoColumn, true, {});
    site.Page("5", "Five", plsTwoColumn, true, {});
    TPageStates states;
    TGeneratorContext kept = site.Context();
    kept.PageStates = &states;
    ASSERT_TRUE(TSiteGenerator(kept).RegenerateSite(false, true).Ok);
    const auto unpublished = [&](TGeneratorContext context, TUnpublished known = {}) {
        const TUnpublished u = TSiteGenerator(context).Unpublished(known);
        return QString("%1%2").arg(u.Pages).arg(u.Theme);
    };
    const struct {
        const char* What;
        std::function<void()> Change;
        const char* Found;
    } steps[] = {
        {"nothing since the publish", [] {}, "00"},
        {"the editor saved a page", [&] { site.Page("5", "Five again", plsTwoColumn, false, {}); }, "10"},
        {"the navigation bar changed", [&] { site.NavBar({{"Home", "1"}}, true); }, "10"},
        {"the theme changed", [&] { site.DefaultTheme(true); }, "01"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.What);
        step.Change();
        EXPECT_EQ(unpublished(kept), step.Found);
        EXPECT_EQ(unpublished(site.Context()), step.Found);
        // What is known already is not looked for, nor taken back.
        EXPECT_EQ(unpublished(site.Context(), {true, true}), "11");
        ASSERT_TRUE(TSiteGenerator(kept).RegenerateSite(false, true).Ok);
        EXPECT_EQ(unpublished(kept), "00");
    }
}

// Links planted where the export goes stop it, and the user reads why:
// a link of the export's own name, or a chosen folder that is a link to
// nowhere or round in a circle. Nothing is written anywhere.
TEST(SiteGeneratorTest, AnExportThatPlantedLinksStopSaysWhy)
{
    SiteFixture site;
    site.DefaultTheme(true);
    site.NavBar({{"Home", "1"}}, true);
    site.Page("1", "Home", plsTwoColumn, false, {});
    const QString root = QString::fromStdString(site.Dir.file("links"));
    ASSERT_TRUE(QDir().mkpath(root + "/out"));
    const QString name = "Club.qrz-export-2007_03_07_14_05_09";
    struct Case {
        const char* What;
        QString Chosen;        // the folder the user chose
        QString Link, LinksTo; // the link planted
        QString Message;
    };
    const QString native = QDir::toNativeSeparators(root);
    const Case cases[] = {
        {"a link that leads nowhere, of the export's name", root + "/out", root + "/out/" + name, root + "/gone",
         "The folder " + native + "/out/" + name + " already exists."},
        {"a chosen folder that is a link to nowhere", root + "/nowhere", root + "/nowhere", root + "/gone",
         "Failed to export the website to " + native + "/nowhere/" + name + ": the folder " + native
             + "/nowhere can't be made: a folder on the way is missing, or a link on the way leads nowhere."},
        {"a chosen folder that is a link to itself", root + "/circle", root + "/circle", root + "/circle",
         "Failed to export the website to " + native + "/circle/" + name + ": the folder " + native
             + "/circle can't be made: links on the way lead round in a circle."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(QFile::link(c.LinksTo, c.Link));
        site.Messages.clear();
        TGeneratorContext context = site.Context();
        context.Clock = [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); };
        TSiteGenerator generator(context);
        const TGenerateResult r = generator.ExportHtml(true, generator.ExportFolderFor(c.Chosen + "/", "/home/u/Club.qrz"));
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(site.Messages, QStringList{c.Message});
        EXPECT_TRUE(QFileInfo(c.Link).isSymLink());
    }
    EXPECT_EQ(QDir(root + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{name});
    EXPECT_FALSE(QFileInfo::exists(root + "/gone"));
}

} // namespace
} // namespace kavro
