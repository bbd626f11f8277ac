/*
 * Checks TXmlDocument in both directions. A tree is built through TXmlElement
 * (CreateDocumentElement, then AddChild, attributes and text), and SaveToBytes must match exact
 * bytes, including the spaced declaration, CRLF line ends, three-space indents and escaping. The
 * reader side loads, through LoadFromBytes, what the writer wrote and what other writers produce,
 * and it must refuse broken input by leaving no root and an error text. LoadReadSoFar keeps the
 * elements read before a break, and a later LoadFromBytes on the same document drops them again.
 * The last test goes through a memory stream from its current position.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavro {
namespace {

// Wraps SaveToBytes so each expectation reads as the bytes one document saves to.
QByteArray Saved(const TXmlDocument& doc)
{
    return doc.SaveToBytes();
}

TEST(XmlWriter, PageShapedDocumentIsWrittenByteForByte)
{
    TXmlDocument doc;
    // The document element is the single root; children hang from it through AddChild, which
    // returns the new element so that calls can chain.
    TXmlElement* page = doc.CreateDocumentElement("Page");
    page->SetAttribute("PageID", "7");
    page->SetIntAttribute("PageLayoutStyle", 501);
    // A false flag is written as "n".
    page->SetFlag("Published", false);
    page->AddChild("Title")->SetText(QString::fromUtf8("Caf\xC3\xA9 & more"));
    page->AddChild("Summary");
    TXmlElement* block = page->AddChild("MainColumn")->AddChild("Block");
    TXmlElement* file = block->AddChild("ControlFile");
    file->SetAttribute("ControlType", "100");
    file->SetAttribute("ControlID", "523");
    page->AddChild("SideColumn");

    // Spaces go around every "=", each line but the last end tag ends in CRLF, and each depth
    // indents three spaces. An element with neither text nor children is self-closed, attributes
    // keep the order they were set in, and é is written as its UTF-8 bytes.
    QByteArray expected = "<?xml version = \"1.0\"?>\r\n"
                          "<Page PageID = \"7\" PageLayoutStyle = \"501\" Published = \"n\">\r\n"
                          "   <Title>Caf\xC3\xA9 &amp; more</Title>\r\n"
                          "   <Summary/>\r\n"
                          "   <MainColumn>\r\n"
                          "      <Block>\r\n"
                          "         <ControlFile ControlType = \"100\" ControlID = \"523\"/>\r\n"
                          "      </Block>\r\n"
                          "   </MainColumn>\r\n"
                          "   <SideColumn/>\r\n"
                          "</Page>";
    EXPECT_EQ(Saved(doc), expected);
}

TEST(XmlWriter, ClearedDocumentIsUsAsciiWithUnderscores)
{
    TXmlDocument doc;
    // After Clear the document writes US-ASCII, so text of the same kind as in the test above
    // comes out with "_" where a fresh document wrote UTF-8.
    doc.Clear();
    TXmlElement* root = doc.CreateDocumentElement("Control");
    root->SetAttribute("ControlType", "106");
    // An empty value is still written, as "".
    root->SetAttribute("ControlID", "");
    // e acute, the euro sign and a character outside the BMP are one "_" each;
    // DEL (127) is above 126 too.
    root->AddChild("Data")->SetText(QString::fromUtf8("N\xC3\xA9v\xE2\x82\xAC\xF0\x9F\x98\x80\x7F.rvf"));
    root->AddChild("LinkList");
    EXPECT_EQ(Saved(doc), QByteArray("<?xml version = \"1.0\"?>\r\n"
                                     "<Control ControlType = \"106\" ControlID = \"\">\r\n"
                                     "   <Data>N_v___.rvf</Data>\r\n"
                                     "   <LinkList/>\r\n"
                                     "</Control>"));
}

TEST(XmlWriter, EscapesAlwaysAndDropsCharactersXmlForbids)
{
    struct Case {
        const char* what;
        QString text;
        QByteArray asText;
        QByteArray asAttribute;
    };
    // & is always escaped, so a reference in the input is not kept as one. Text escapes < and >
    // but leaves both quotes, while the double-quoted attribute also escapes ". Line breaks and
    // tabs become character references in attributes, where an XML reader would turn them into
    // spaces; in text only \r does, so a CR is not folded into the \n after it. Characters XML
    // cannot hold (U+0001, U+000B, U+FFFE, U+FFFF, lone surrogates) are dropped.
    const Case cases[] = {
        {"ampersand, even before a reference", "a&amp;b&#65;", "a&amp;amp;b&amp;#65;", "a&amp;amp;b&amp;#65;"},
        {"markup characters", "<b> \"q\" 'a'", "&lt;b&gt; \"q\" 'a'", "&lt;b&gt; &quot;q&quot; 'a'"},
        {"line ends and tabs", "a\r\nb\tc", "a&#13;\nb\tc", "a&#13;&#10;b&#9;c"},
        {"controls and non-characters", QString::fromUtf16(u"a\u0001b\u000Bc\uFFFEd\uFFFF"), "abcd", "abcd"},
        {"unpaired surrogates", QString::fromUtf16(u"x\xD800y\xDC00z"), "xyz", "xyz"},
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        TXmlElement* root = doc.CreateDocumentElement("R");
        root->SetAttribute("a", c.text);
        root->SetText(c.text);
        // With text and no children nothing is indented or broken: the text sits directly between
        // the tags.
        EXPECT_EQ(Saved(doc), "<?xml version = \"1.0\"?>\r\n<R a = \"" + c.asAttribute + "\">" + c.asText + "</R>")
            << c.what;
    }
}

TEST(XmlWriter, DocumentWithoutRootIsTheDeclarationOnly)
{
    TXmlDocument doc;
    // Without a root only the declaration and its CRLF are written.
    EXPECT_EQ(Saved(doc), QByteArray("<?xml version = \"1.0\"?>\r\n"));
}

TEST(XmlWriter, TextBeforeChildrenAndEndTagOnItsOwnLine)
{
    TXmlDocument doc;
    TXmlElement* root = doc.CreateDocumentElement("R");
    root->SetText("t");
    root->AddChild("C")->SetText("u");
    // The text follows the start tag directly; the child then goes on its own indented line, and
    // the end tag returns to column zero.
    EXPECT_EQ(Saved(doc), QByteArray("<?xml version = \"1.0\"?>\r\n<R>t\r\n   <C>u</C>\r\n</R>"));
}

TEST(XmlElement, AttributesKeepTheOrderOfFirstSetting)
{
    TXmlElement e("E");
    e.SetAttribute("b", "1");
    e.SetAttribute("a", "2");
    // Setting a name again changes the value in place, so b stays first with 3 and the count stays
    // 2.
    e.SetAttribute("b", "3");
    ASSERT_EQ(e.Attributes().size(), 2);
    EXPECT_EQ(e.Attributes()[0].Name, "b");
    EXPECT_EQ(e.Attributes()[0].Value, "3");
    EXPECT_EQ(e.GetAttribute("missing", "dflt"), "dflt");

    e.SetAttribute("n", " 42 ");
    e.SetAttribute("x", "4x");
    // Blanks around the number are allowed (" 42 " gives 42), but a trailing non-digit ("4x") or a
    // missing attribute gives nullopt.
    EXPECT_EQ(e.GetIntAttribute("n"), 42);
    EXPECT_EQ(e.GetIntAttribute("x"), std::nullopt);
    EXPECT_EQ(e.GetIntAttribute("none"), std::nullopt);

    e.SetFlag("f", true);
    e.SetAttribute("g", "Y");
    EXPECT_TRUE(e.GetFlag("f"));
    // GetFlag reads "Y" as false; its second argument is the answer only when the attribute is
    // missing.
    EXPECT_FALSE(e.GetFlag("g"));
    EXPECT_TRUE(e.GetFlag("none", true));
}

TEST(XmlElement, FindsChildrenByName)
{
    TXmlElement root("R");
    root.AddChild("A")->SetText("1");
    root.AddChild("B");
    root.AddChild("A")->SetText("2");
    // FindChild gives the first match in child order and compares names case-sensitively;
    // FindChildren returns every match.
    EXPECT_EQ(root.FindChild("A")->Text(), "1");
    EXPECT_EQ(root.FindChildren("A").size(), 2);
    EXPECT_EQ(root.FindChild("a"), nullptr);
    EXPECT_EQ(root.FindChild("B")->Parent(), &root);
    // RemoveChild takes an index, so B moves to index 0; Child returns nullptr for an index beyond
    // the end.
    root.RemoveChild(0);
    EXPECT_EQ(root.FirstChild()->Name(), "B");
    EXPECT_EQ(root.Child(5), nullptr);
}

TEST(XmlReader, ReadsBackWhatTheWriterWrites)
{
    TXmlDocument doc;
    TXmlElement* root = doc.CreateDocumentElement("Profile");
    TXmlElement* state = root->AddChild("State");
    // Holds characters the writer must escape or turn into references, plus é and a character
    // outside the BMP, so the round trip shows each comes back unchanged in both an attribute and
    // text.
    QString awkward = QString::fromUtf16(u"C:\\My \"Sites\" & <more>\r\n\t\u00E9\U0001F600");
    state->SetAttribute("PicMyComputerDir", awkward);
    state->SetFlag("WebsiteModified", true);
    // The literal "&amp;" must come back as those five characters, not as &.
    root->AddChild("Summary")->SetText(awkward + "&amp;");
    root->AddChild("Empty");

    TXmlDocument back;
    ASSERT_TRUE(back.LoadFromBytes(doc.SaveToBytes())) << back.ErrorText().toStdString();
    TXmlElement* r = back.DocumentElement();
    EXPECT_EQ(r->Name(), "Profile");
    EXPECT_EQ(r->FindChild("State")->GetAttribute("PicMyComputerDir"), awkward);
    EXPECT_TRUE(r->FindChild("State")->GetFlag("WebsiteModified"));
    EXPECT_EQ(r->FindChild("Summary")->Text(), awkward + "&amp;");
    EXPECT_FALSE(r->FindChild("Empty")->HasText());
    // The newlines and indents the writer put between children must not become text of the root.
    EXPECT_FALSE(r->HasText()) << "indentation is not character data";
    EXPECT_EQ(back.Encoding(), xeUTF8);
    // Saving what was read gives the same bytes again.
    EXPECT_EQ(back.SaveToBytes(), doc.SaveToBytes());
}

TEST(XmlReader, AcceptsWhatOtherWritersProduce)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QString data;  // text of the root's child "D"
        QString attr;  // its attribute "a"
    };
    // Each case must load and give the root a child D with this text and attribute a. Undeclared
    // 8-bit bytes are expected to read as in the windows-1252 case (\x80 gives the euro). CDATA is
    // kept literally and joined to the text after it, while the comment inside is dropped. The
    // UTF-16 bytes get an explicit length because they hold NULs. Stray & and unknown entities
    // stay as written, which strict XML would reject.
    const Case cases[] = {
        {"plain, no declaration", "<R><D a=\"1\">x</D></R>", "x", "1"},
        {"byte-order mark, single quotes, blanks around =", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n<R>\n <D a = '1'>x</D>\n</R>\n",
         "x", "1"},
        {"comments, processing instruction, doctype, CDATA",
         "<?xml version=\"1.0\"?><!DOCTYPE R [<!ELEMENT R ANY>]><!-- c --><?pi x?><R><D a=\"&#x41;\"><![CDATA[<x>&]]>y<!-- z --></D></R>",
         "<x>&y", "A"},
        {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><R><D a=\"\x80\">\xE9</D></R>",
         QString::fromUtf16(u"\u00E9"), QString::fromUtf16(u"\u20AC")},
        {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><D a=\"\xE9\">x</D></R>", "x",
         QString::fromUtf16(u"\u00E9")},
        {"8-bit bytes without a declared encoding", "<?xml version=\"1.0\"?><R><D a=\"1\">\x80</D></R>",
         QString::fromUtf16(u"\u20AC"), "1"},
        {"US-ASCII declared", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><R><D a=\"1\">x</D></R>", "x", "1"},
        {"UTF-16 with byte-order mark", QByteArray("\xFF\xFE<\0R\0>\0<\0D\0 \0a\0=\0\"\0\x31\0\"\0>\0x\0<\0/\0D\0>\0<\0/\0R\0>\0", 44),
         "x", "1"},
        {"stray ampersands and unknown entities stay literal", "<R><D a=\"a&b\">Tom & Jerry &nbsp; &#xZZ;</D></R>",
         "Tom & Jerry &nbsp; &#xZZ;", "a&b"},
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(c.bytes)) << c.what << ": " << doc.ErrorText().toStdString();
        TXmlElement* d = doc.DocumentElement()->FindChild("D");
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(d->Text(), c.data) << c.what;
        EXPECT_EQ(d->GetAttribute("a"), c.attr) << c.what;
    }
}

TEST(XmlReader, RefusesDocumentsThatAreNotWellFormed)
{
    // Each must fail: empty input, a declaration with no root, a mismatched or missing end tag, an
    // unquoted attribute, a second root, text before the root, an open comment, an unknown
    // encoding, and 5000 lone "<".
    const QByteArray cases[] = {
        "",
        "<?xml version = \"1.0\"?>\r\n",
        "<R><D></R>",
        "<R><D>x</D>",
        "<R a=1/>",
        "<R/><S/>",
        "text<R/>",
        "<R><!-- open</R>",
        "<?xml version=\"1.0\" encoding=\"EBCDIC-X\"?><R/>",
        QByteArray(5000, '<'),
    };
    for (const QByteArray& bytes : cases) {
        TXmlDocument doc;
        EXPECT_FALSE(doc.LoadFromBytes(bytes)) << bytes.left(60).toStdString();
        // A failed load leaves no root behind and always sets an error text.
        EXPECT_EQ(doc.DocumentElement(), nullptr);
        EXPECT_FALSE(doc.ErrorText().isEmpty());
    }
}

TEST(XmlReader, BrokenDocumentKeepsWhatWasReadBeforeTheBreak)
{
    // Each case: the bytes, and the elements kept (name, attribute a, text)
    // in document order, "" when nothing is kept.
    const struct {
        QByteArray bytes;
        const char* kept;
    } cases[] = {
        {"<R><A a=\"1\"/><B a=\"2\">text</B><C a=\"3", "R() A(1) B(2)text"},
        {"<R><A a=\"1\"/><B a=\"2\">cut off", "R() A(1) B(2)"},
        {"<R><A a=\"1\"><D a=\"4\"/></A><B a=\"2\"></X>", "R() A(1) D(4) B(2)"},
        {"<R a=\"0\"/><S/>", "R(0)"},
        {"<R a=\"0", ""},
        {"garbage", ""},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        // LoadReadSoFar still reports the break as a failure, yet keeps every element whose start
        // tag was complete, with its attributes. Text is kept when an end tag follows it ("text"
        // in B) but not when the input stops inside it ("cut off"). Once the root is closed,
        // anything after it, such as a second root, is dropped.
        EXPECT_FALSE(doc.LoadReadSoFar(c.bytes)) << c.bytes.toStdString();
        EXPECT_FALSE(doc.ErrorText().isEmpty());
        QStringList kept;
        // Walks the tree in pre-order, writing name(a)text for each element, which gives the
        // document order the expected string uses.
        std::function<void(const TXmlElement*)> walk = [&](const TXmlElement* e) {
            kept << e->Name() + "(" + e->GetAttribute("a") + ")" + e->Text();
            for (int i = 0; i < e->ChildCount(); ++i)
                walk(e->Child(i));
        };
        if (doc.DocumentElement())
            walk(doc.DocumentElement());
        EXPECT_EQ(kept.join(' '), QString(c.kept)) << c.bytes.toStdString();
        // The plain load keeps nothing of it.
        EXPECT_FALSE(doc.LoadFromBytes(c.bytes));
        // The plain load also clears the tree that LoadReadSoFar left in this same document.
        EXPECT_EQ(doc.DocumentElement(), nullptr);
    }
}

TEST(XmlReader, DeepNestingFailsInsteadOfCrashing)
{
    // 100000 open tags with no end tags; the load must end by returning false rather than by
    // running out of stack.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    TXmlDocument doc;
    EXPECT_FALSE(doc.LoadFromBytes(deep));
}

TEST(XmlDocument, LoadsAndSavesThroughStreams)
{
    TXmlDocument doc;
    doc.CreateDocumentElement("ApplicationData")->AddChild("LastAccessedWebsite")->SetText("/home/a/site.qrz");
    TMemoryStream stream;
    // Four bytes go before the XML, so saving appends after them at the stream's position, and
    // loading must start from position 4; this shows both calls work from the current position.
    stream.WriteBuffer("junk", 4);
    doc.SaveToStream(stream);
    stream.SetPosition(4);
    TXmlDocument back;
    ASSERT_TRUE(back.LoadFromStream(stream));
    EXPECT_EQ(back.DocumentElement()->FindChild("LastAccessedWebsite")->Text(), "/home/a/site.qrz");
}

} // namespace
} // namespace kavro
