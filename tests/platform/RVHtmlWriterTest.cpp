// HTML of rich text: paragraphs and line breaks, markup of styles relative
// to style 0, the text encoding, and links asked of the handler.
#include "platform/richtext/RVHtmlWriter.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

QByteArray html(const TRichTextDocument& doc, const TRVWriteHyperlinkEvent& onLink = {})
{
    TMemoryStream out;
    SaveHTMLToStream(doc, out, onLink);
    return QByteArray(reinterpret_cast<const char*>(out.Memory()), qsizetype(out.GetSize()));
}

TEST(RVHtmlWriterTest, ParagraphsStylesAndText)
{
    const TRVStyle text = MakeRVStyleText();
    const TRVStyle heading = MakeRVStyleHeading();
    // The heading sheet's bold italic, plain and italic "Regular".
    const auto look = [&](TFontStyles style) {
        for (int i = kHeadingSizeCount; i < heading.TextStyles.size(); ++i)
            if (HeadingSizeOf(i) == 0 && heading.TextStyles[i].Style == style)
                return i;
        return -1;
    };
    struct Case {
        const char* name;
        const TRVStyle* sheet;
        std::function<void(TRichTextDocument&)> build;
        QByteArray expected;
    };
    const Case cases[] = {
        {"empty document", &text, [](TRichTextDocument&) {}, ""},
        {"one left paragraph", &text, [](TRichTextDocument& d) { d.AddNL("Hello", 0, 0); }, "<DIV>Hello</DIV>\r\n"},
        {"bold word", &text,
         [](TRichTextDocument& d) {
             d.AddNL("a ", 0, 0);
             d.Add("bold", 1);
             d.Add(" b", 0);
         },
         "<DIV>a <B>bold</B> b</DIV>\r\n"},
        {"centred, right and an empty paragraph", &text,
         [](TRichTextDocument& d) {
             d.AddNL("c", 0, 1);
             d.AddNL("r", 0, 2);
             d.AddNL("", 0, 0);
         },
         "<DIV align=center>c</DIV>\r\n<DIV align=right>r</DIV>\r\n<DIV>&nbsp;</DIV>\r\n"},
        {"line break inside a paragraph", &text,
         [](TRichTextDocument& d) {
             d.AddNL("one", 0, 0);
             d.AddBR("two", 2);
         },
         "<DIV>one<BR>\r\n<I>two</I></DIV>\r\n"},
        {"blanks, entities and characters above 127", &text,
         [](TRichTextDocument& d) { d.AddNL(QString::fromUtf8("a  b    c <&> \xC3\xA9\xF0\x9F\x98\x80"), 0, 0); },
         "<DIV>a&nbsp; b&nbsp; &nbsp; c &lt;&amp;&gt; &#233;&#55357;&#56832;</DIV>\r\n"},
        {"heading styles relative to style 0", &heading,
         [](TRichTextDocument& d) {
             d.AddNL("Big", 0, 0);
             d.AddNL("Small", 1, 0);
             d.AddNL("Tiny", 2, 0);
         },
         "<DIV>Big</DIV>\r\n<DIV><FONT size=3>Small</FONT></DIV>\r\n<DIV><FONT size=2>Tiny</FONT></DIV>\r\n"},
        // What a heading's looks take away of its bold stands in a span, so
        // that every tag written is one that was opened.
        {"italic and plain words in a bold heading", &heading,
         [&](TRichTextDocument& d) {
             d.AddNL("Big ", 0, 0);
             d.Add("slanted", look(fsBold | fsItalic));
             d.Add(" plain", look(0));
             d.Add(" light", look(fsItalic));
         },
         "<DIV>Big <I>slanted</I><SPAN style=\"font-weight:normal\"> plain</SPAN>"
         "<SPAN style=\"font-weight:normal\"><I> light</I></SPAN></DIV>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRichTextDocument doc(c.sheet);
        c.build(doc);
        EXPECT_EQ(html(doc), c.expected);
    }
}

TEST(RVHtmlWriterTest, LinksTakeTheirTargetsFromTheHandler)
{
    const TRVStyle sheet = MakeRVStyleText();
    TRichTextDocument doc(&sheet);
    doc.AddNL("See ", 0, 0);
    doc.Add("page", 4, QString("LOC:5"));
    doc.Add(" or ", 0);
    doc.Add("home", 4, QString("LOC:1"));
    doc.Add(" and ", 0);
    doc.Add("other", 4, QString("XYZ:1"));

    std::vector<int> asked;
    auto onLink = [&](int itemNo, QByteArray& target, QByteArray& extras) {
        asked.push_back(itemNo);
        const QString tag = *doc.Items[itemNo].Tag;
        if (tag == "LOC:5")
            target = "../5/";
        else if (tag == "LOC:1") {
            target = "../";
            extras = "rel=\"Start\"";
        }
    };
    // Links differ from normal text by colour and underline: both are
    // markup inside the link tag. A link left without a target is text.
    EXPECT_EQ(html(doc, onLink),
              "<DIV>See <A href=\"../5/\"><FONT color=\"#1A66C5\"><U>page</U></FONT></A> or "
              "<A href=\"../\" rel=\"Start\"><FONT color=\"#1A66C5\"><U>home</U></FONT></A> and "
              "<FONT color=\"#1A66C5\"><U>other</U></FONT></DIV>\r\n");
    EXPECT_EQ(asked, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(RVColorToHtml(clNavy), "#000080");
}

// The markup of today's HTML: the same text, alignments as classes and a
// style's size, colour and font as a span's style, the font name only when
// it can stand there as it is; pictures as the handler writes them.
TEST(RVHtmlWriterTest, Html5MarkupAndPictures)
{
    TRVStyle sheet = MakeRVStyleText();
    TFontInfo big = sheet.TextStyles[0];
    big.Size = 14;
    big.Color = clNavy;
    big.FontName = "DejaVu Serif";
    sheet.TextStyles.append(big);
    TFontInfo hostile = sheet.TextStyles[0];
    hostile.FontName = "x\";}body{color:red";
    sheet.TextStyles.append(hostile);
    TRichTextDocument doc(&sheet);
    doc.AddNL("c", 0, 1);
    doc.AddNL("r", 0, 2);
    doc.AddNL("big", int(sheet.TextStyles.size()) - 2, 0);
    doc.Add(" odd", int(sheet.TextStyles.size()) - 1);
    TRVItem picture;
    picture.StyleNo = rvsPicture;
    picture.Options = rvioSameAsPrev;
    doc.Items.append(picture);

    TRVHtmlOptions options;
    options.Html5 = true;
    options.OnWritePicture = [](int itemNo) { return "<img src=\"" + QByteArray::number(itemNo) + ".jpg\" alt=\"x\">"; };
    TMemoryStream out;
    SaveHTMLToStream(doc, out, options);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.Memory()), qsizetype(out.GetSize())),
              "<DIV class=\"p_center\">c</DIV>\r\n<DIV class=\"p_right\">r</DIV>\r\n"
              "<DIV><SPAN style=\"font-size:large;color:#000080;font-family:'DejaVu Serif'\">big</SPAN>"
              "<SPAN style=\"\"> odd</SPAN><img src=\"4.jpg\" alt=\"x\"></DIV>\r\n");
    // Without a handler a picture is left out, as before.
    EXPECT_FALSE(html(doc).contains("img"));
}

} // namespace
} // namespace kavro
