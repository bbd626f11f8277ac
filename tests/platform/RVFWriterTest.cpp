/*
 * Checks RVF saving byte for byte. The checks cover the version record, the style section that a
 * text block sheet brings, and how neighbouring items join into records or split apart. They also
 * cover the quoting of tags and hints, hexadecimal text mode, document properties and background,
 * non-text items, saving only a selection, and failing output. Expected bytes are assembled with
 * U, Length and TextStyleSection.
 */
#include "platform/richtext/RichTextDocument.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// UTF-16 little-endian bytes of a text followed by the unit U+2029.
QByteArray U(const QString& text)
{
    QByteArray b;
    for (QChar c : text) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b + QByteArray("\x29\x20", 2);
}

// Writes a 4-byte little-endian length, the prefix of a binary body; for example, 4 gives 04 00 00
// 00.
QByteArray Length(qsizetype n)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((n >> (8 * i)) & 0xFF);
    return b;
}

QByteArray Save(TRichTextDocument& doc, bool selection = false)
{
    TMemoryStream stream;
    EXPECT_TRUE(doc.SaveRVFToStream(stream, selection));
    const auto& bytes = stream.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class RVFWriter : public ::testing::Test {
protected:
    TRVStyle text = MakeRVStyleText();
    TRVStyle heading = MakeRVStyleHeading();

    // Builds the style section record as the text block options write it: a header, the sheet's
    // name line, the length, then the encoded styles.
    QByteArray TextStyleSection() const
    {
        QByteArray body = EncodeTextStyles(text.TextStyles);
        return "-9 2 0 0 2 0 1\r\nRVStyleText\r\n" + Length(body.size()) + body;
    }
    TRichTextDocument TextBlock()
    {
        TRichTextDocument doc(&text);
        doc.RVFOptions = kTextBlockRVFOptions;
        return doc;
    }
};

TEST_F(RVFWriter, HeadingHello)
{
    TRichTextDocument doc(&heading);
    doc.AddNL("Hello", 0, 0);
    // A heading document writes the version record and one text record, with no style section.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n0 1 0 8 0 0\r\n" + U("Hello"));
}

TEST_F(RVFWriter, TextBlockWithALinkCarriesTheStyleSection)
{
    TRichTextDocument doc = TextBlock();
    doc.AddNL("See page ", 0, 0);
    doc.Add("7", 4, QStringLiteral("LOC:7"));
    // The link run continues the paragraph, so its record has paragraph -1 and Options 9, and its
    // tag is written in quotes.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n" + TextStyleSection() + "0 1 0 8 0 0\r\n" + U("See page ")
                             + "4 1 -1 9 0 \"LOC:7\"\r\n" + U("7"));
    EXPECT_EQ(uint8_t(EncodeTextStyles(text.TextStyles)[0]), kCollectionMarker);
}

TEST_F(RVFWriter, EmptyDocumentIsZeroBytesEvenWithTheStyleSectionDue)
{
    TRichTextDocument doc = TextBlock();
    doc.DocProperties << "ignored";
    // An empty document writes nothing at all, not even the version record or its properties.
    EXPECT_EQ(Save(doc), QByteArray());
}

TEST_F(RVFWriter, ParagraphsMergeIntoOneRecordUntilARunContinuesOne)
{
    TRichTextDocument doc(&text);
    doc.AddNL("One", 0, 1);
    doc.AddNL("Two ", 0, 1);
    doc.Add("bold", 1);
    doc.Add(" end", 0);
    // "One" and "Two " share style and paragraph and each opens a paragraph, so they form one
    // record counting 2 lines. "bold" continues a paragraph, so it gets its own record with -1 and
    // Options 9. " end" is also a continuation, so it starts a new record rather than joining the
    // first.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n0 2 1 8 0 0\r\n" + U("One") + U("Two ") + "1 1 -1 9 0 0\r\n" + U("bold")
                             + "0 1 -1 9 0 0\r\n" + U(" end"));
}

TEST_F(RVFWriter, RecordsSplitOnEveryDifferenceThatMatters)
{
    TRichTextDocument doc(&text);
    doc.AddNL("a", 0, 0);
    doc.AddNL("b", 0, 0, QStringLiteral("EXT:x"));       // another tag
    doc.AddNL("c", 0, 0, QStringLiteral("EXT:x"));       // joins b
    doc.AddBR("d", 0, QStringLiteral("EXT:x"));          // other options (line break)
    doc.AddNL("e", 0, 0).Hint = "h\"i";                  // a hint
    doc.AddNL("f", 0, 0).Checkpoint = TRVCheckpoint{"cp", QStringLiteral("t"), true, false};
    doc.AddNL("g", 0, 0, QString("\"0\""));              // a tag with quotes
    // A new tag splits the records, and the same tag joins them. A line break changes Options to
    // 12. A hint is appended as a quoted field with its quote doubled. A checkpoint comes out as a
    // separate -2 record before its item. Quotes inside a tag are doubled too.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n0 1 0 8 0 0\r\n" + U("a") + "0 2 0 8 0 \"EXT:x\"\r\n" + U("b") + U("c")
                             + "0 1 0 12 0 \"EXT:x\"\r\n" + U("d") + "0 1 0 8 0 0 \"h\"\"i\"\r\n" + U("e")
                             + "-2 1 0 0 0 \"t\" 1 0\r\ncp\r\n0 1 0 8 0 0\r\n" + U("f")
                             + "0 1 0 8 0 \"\"\"0\"\"\"\r\n" + U("g"));
}

TEST_F(RVFWriter, TextNeverHoldsALineEndOrNul)
{
    TRichTextDocument doc(&text);
    // The length 5 is given so the QString keeps the embedded NUL.
    doc.AddNL(QString::fromUtf16(u"a\u2029b\0c", 5), 2, 1);
    doc.Add(QString::fromUtf16(u"\u2029"), 1);
    // The separator is a paragraph break: each piece after it opens a
    // paragraph in the same styles; NUL is dropped.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n2 2 1 8 0 0\r\n" + U("a") + U("bc")
                             + "1 1 -1 9 0 0\r\n" + U("") + "1 1 1 8 0 0\r\n" + U(""));
}

TEST_F(RVFWriter, TextModeWritesHexadecimalLines)
{
    TRichTextDocument doc = TextBlock();
    doc.RVFOptions = TRVFOptions(kTextBlockRVFOptions & ~rvfoSaveBinary);
    doc.AddNL("Hi", 0, 0);
    QByteArray body = EncodeTextStyles(text.TextStyles);
    // In text mode the style section is one line of uppercase hexadecimal, and "Hi" becomes the
    // hexadecimal of its UTF-16 bytes, 48006900, with the fifth header field now 3.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n-9 2 0 0 0 0 1\r\nRVStyleText\r\n" + body.toHex().toUpper()
                             + "\r\n0 1 0 8 3 0\r\n48006900\r\n");
}

TEST_F(RVFWriter, StyleNamesDocumentPropertiesAndBackground)
{
    TRichTextDocument doc(&text);
    doc.RVFOptions = kDefaultRVFOptions | rvfoUseStyleNames | rvfoSaveBack;
    doc.Color = 0xFFFFFF;
    doc.DocProperties << "a\r\nb";
    doc.AddNL("x", 1, 1);
    // Style names replace style numbers in quotes. The background record carries the colour
    // 0xFFFFFF as 16777215. The properties record holds one line with CR LF escaped.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n-7 0 0 0 0 0 0 16777215\r\n-9 1 0 0 0 0 5\r\na\x01\x02"
                         "b\r\n\"Normal text - bold\" 1 \"Centered\" 8 0 0\r\n"
                             + U("x"));
}

TEST_F(RVFWriter, NonTextItems)
{
    TRichTextDocument doc(&text);
    TRVItem line;
    line.StyleNo = rvsBreak;
    line.Options = 0;
    doc.Items.append(line);
    TRVItem picture;
    picture.StyleNo = rvsPicture;
    picture.Options = 0;
    picture.Name = "pic";
    picture.ClassName = "TBitmap";
    picture.Data = "BM..";
    picture.Extra.Width = 20;
    picture.Extra.Spacing = 0;
    picture.Extra.Alt = "alt";
    picture.VAlign = rvvaMiddle;
    doc.Items.append(picture);
    // The picture record counts 6 lines: the name, the class, three property lines and the body,
    // which is preceded by its 4-byte length.
    EXPECT_EQ(Save(doc), "-8 1 3\r\n-1 0 0 0 2 0 536870911 0 1\r\n-3 6 0 0 2 0 1\r\npic\r\nTBitmap\r\n"
                         "width=20\r\nspacing=0\r\nalt=alt\r\n" + Length(4) + "BM..");

    // Without rvfoSavePicturesBody the class line and the body are left out, so the count drops to
    // 4 and the fifth field becomes 1.
    doc.RVFOptions = TRVFOptions(kDefaultRVFOptions & ~rvfoSavePicturesBody);
    EXPECT_EQ(Save(doc), "-8 1 3\r\n-1 0 0 0 2 0 536870911 0 1\r\n-3 4 0 0 1 0 1\r\npic\r\n"
                         "width=20\r\nspacing=0\r\nalt=alt\r\n");
}

TEST_F(RVFWriter, SelectionWritesOnlyTheSelectedCharacters)
{
    TRichTextDocument doc = TextBlock();
    doc.AddNL("See page ", 0, 0);
    doc.Add("7", 4, QStringLiteral("LOC:7"));
    doc.AddNL("Next", 0, 0);
    doc.AddNL("Last", 0, 0);
    // The selection runs from offset 4 in item 0 to offset 2 in item 3. "page " starts
    // mid-paragraph, so it is written as a continuation, and only "La" of "Last" is written.
    doc.Selection = {0, 4, 3, 2};
    EXPECT_EQ(Save(doc, true), "-8 1 3\r\n" + TextStyleSection() + "0 1 -1 9 0 0\r\n" + U("page ")
                                   + "4 1 -1 9 0 \"LOC:7\"\r\n" + U("7") + "0 1 0 8 0 0\r\n" + U("Next")
                                   + "0 1 0 8 0 0\r\n" + U("La"));
    // A selection that starts and ends at the same place writes zero bytes.
    doc.Selection = {1, 0, 1, 0};
    EXPECT_EQ(Save(doc, true), QByteArray());
}

TEST_F(RVFWriter, WritingToAFailingStreamReportsFalse)
{
    struct Full : TMemoryStream {
        // A Write that accepts nothing makes the stream behave as full.
        int64_t Write(const void*, int64_t) override { return 0; }
    } full;
    TRichTextDocument doc(&heading);
    doc.AddNL("Hello", 0, 0);
    EXPECT_FALSE(doc.SaveRVFToStream(full, false));
    // A path inside a directory that does not exist cannot be opened, so saving reports false.
    EXPECT_FALSE(doc.SaveRVF("/nonexistent-dir/x.rvf", false));
}

} // namespace
} // namespace kavro
