/*
 * Tests reading RVF into a TRichTextDocument. Documents are saved under several option sets and
 * read back unchanged, and hand-made byte files probe header parsing, truncation and the item
 * ceiling. Further tests cover unknown pictures, controls and styles, optional background and
 * layout, style collection encoding, and loading from disk. Items are compared as one-line dumps
 * so a mismatch reads plainly, and hand-made files are assembled from the U and B helpers.
 */
#include "platform/richtext/RichTextDocument.h"

#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Builds little-endian UTF-16 from the text one QChar at a time, so a character outside the BMP
// gives two units. The result ends with the two bytes of U+2029, which is how a Unicode text line
// ends; no CR LF follows it.
QByteArray U(const QString& text)
{
    QByteArray b;
    for (QChar c : text) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b + QByteArray("\x29\x20", 2);
}

// A literal with NUL bytes in it.
template <size_t N> QByteArray B(const char (&s)[N])
{
    // N - 1 drops the literal's terminating NUL while keeping the embedded ones, which a plain
    // const char* constructor would stop at.
    return QByteArray(s, N - 1);
}

TMemoryStream StreamOf(const QByteArray& bytes)
{
    return TMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

QByteArray Save(TRichTextDocument& doc)
{
    TMemoryStream stream;
    EXPECT_TRUE(doc.SaveRVFToStream(stream, false));
    // Passing false saves the whole document rather than a selection; the stream's memory is
    // copied for its full size.
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

bool Load(TRichTextDocument& doc, const QByteArray& bytes)
{
    // The stream is built from the bytes, and LoadRVFFromStream reports the load result directly.
    TMemoryStream stream = StreamOf(bytes);
    return doc.LoadRVFFromStream(stream);
}

// Items as one line each, for readable comparisons.
std::string Dump(const TRichTextDocument& doc)
{
    // Each item is written as StyleNo/ParaNo/Options, then tag[...] when a tag is set, then the
    // text for text items. For example, "0/2/9 y;" is a continuation run of style 0 in paragraph
    // 2.
    std::string out;
    for (const TRVItem& item : doc.Items) {
        out += std::to_string(item.StyleNo) + "/" + std::to_string(item.ParaNo) + "/" + std::to_string(item.Options);
        // Tag is optional, so "tag[0]" shows a tag holding "0", which is distinct from no tag.
        if (item.Tag)
            out += " tag[" + item.Tag->toStdString() + "]";
        if (item.IsText())
            out += " " + item.Text.toStdString();
        out += ";";
    }
    return out;
}

QByteArray PngBytes()
{
    // A real encoded PNG is used so the picture item's data can pass decoding when read back.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class RVFRoundTrip : public ::testing::Test {
protected:
    // Documents keep a pointer to this sheet, so it lives in the fixture for the whole test.
    TRVStyle text = MakeRVStyleText();
};

// Each case is built in a fresh document, saved, then loaded into another document and compared
// both by dump and by operator==. Every case runs under three option sets: the text block set, the
// same set writing hexadecimal lines instead of binary, and the default set with style names and
// paragraph styles.
TEST_F(RVFRoundTrip, ReadsBackEveryCaseUnchanged)
{
    using Build = void (*)(TRichTextDocument&);
    struct Case {
        const char* what;
        Build build;
    };
    const Case cases[] = {
        {"bold, italic and link runs",
         [](TRichTextDocument& d) {
             // AddNL takes text, style, paragraph and optional tag, and opens a paragraph (Options
             // 8); Add takes text, style and tag, and continues the paragraph (Options 9).
             d.AddNL("Plain ", 0, 0);
             d.Add("bold", 1);
             d.Add(" italic", 2);
             d.Add("both", 3);
             d.Add("link", 5, QStringLiteral("EXT:example.org"));
             d.Add("mail", 4, QStringLiteral("EML:a@b.c"));
         }},
        {"centred and right paragraphs",
         [](TRichTextDocument& d) {
             d.AddNL("c1", 0, 1);
             d.AddNL("c2", 0, 1);
             d.Add("x", 1);
             d.AddNL("r", 0, 2);
         }},
        {"tag holding double quotes", [](TRichTextDocument& d) { d.AddNL("q", 4, 0, QStringLiteral("EXT:a\"b\"\"c")); }},
        {"the quoted tag 0", [](TRichTextDocument& d) { d.AddNL("z", 4, 0, QStringLiteral("0")); }},
        {"empty paragraphs",
         [](TRichTextDocument& d) {
             // Empty paragraphs carry no characters, yet each must still come back as its own item
             // with its own paragraph.
             d.AddNL("", 0, 0);
             d.AddNL("", 0, 1);
             d.AddNL("after", 0, 0);
         }},
        {"characters outside the BMP and Windows-1252 tags",
         [](TRichTextDocument& d) {
             // The smiley takes two UTF-16 units, and the tag's é and euro sign both have
             // Windows-1252 forms.
             d.AddNL(QString::fromUtf16(u"smile \U0001F600 \u00E9\u20AC"), 0, 0,
                     QString::fromUtf16(u"EXT:caf\u00E9.example/\u20AC"));
         }},
        {"line breaks and a page break",
         [](TRichTextDocument& d) {
             d.AddNL("first", 0, 1);
             // AddBR adds a line break inside the paragraph, which the writer tests show as
             // Options 12.
             d.AddBR("second", 0);
             d.AddBR("third", 1);
             // AddNL returns the new item, so the page break flag is set on the paragraph just
             // added.
             d.AddNL("page", 0, 0).SetPageBreakBefore(true);
         }},
        {"blanks and a carriage return kept in text",
         [](TRichTextDocument& d) { d.AddNL(QString::fromUtf16(u"  two\r\n  \t"), 0, 0); }},
        {"hint and checkpoint",
         [](TRichTextDocument& d) {
             // The quotes in the hint must be doubled on writing and undone on reading.
             d.AddNL("a", 0, 0).Hint = "say \"hi\"";
             d.AddNL("b", 0, 0).Checkpoint = TRVCheckpoint{"mark", QStringLiteral("LOC:2"), true, true};
         }},
    };
    // The middle option set clears rvfoSaveBinary, so every line is written as hexadecimal text.
    for (TRVFOptions options : {kTextBlockRVFOptions, TRVFOptions(kTextBlockRVFOptions & ~rvfoSaveBinary),
                                TRVFOptions(kDefaultRVFOptions | rvfoUseStyleNames | rvfoSaveParaStyles)}) {
        for (const Case& c : cases) {
            TRichTextDocument doc(&text);
            doc.RVFOptions = options;
            c.build(doc);
            QByteArray bytes = Save(doc);
            TRichTextDocument back(&text);
            ASSERT_TRUE(Load(back, bytes)) << c.what << " options " << options;
            EXPECT_EQ(Dump(back), Dump(doc)) << c.what << " options " << options;
            // operator== also compares fields the dump leaves out, such as hints, checkpoints and
            // page breaks.
            EXPECT_TRUE(back.Items == doc.Items) << c.what << " options " << options;
            // A clean round trip raises no warnings.
            EXPECT_EQ(back.RVFWarnings, 0) << c.what;
        }
    }
}

TEST_F(RVFRoundTrip, NonTextItemsDocumentPropertiesAndData)
{
    TRichTextDocument doc(&text);
    // The CR LF inside a property exercises the line-break escaping of the properties record.
    doc.DocProperties << "Author=me" << "two\r\nlines";
    doc.AddNL("before", 0, 0);
    TRVItem line;
    line.StyleNo = rvsBreak;
    line.Options = 0;
    // These three fields describe the break line and must all survive the round trip.
    line.BreakColor = 0xFF;
    line.BreakStyle = rvbs3d;
    line.BreakWidth = 3;
    doc.Items.append(line);
    TRVItem picture;
    // A hot picture carries a tag, a name, the PNG class, a real PNG body, a hint and extra
    // properties, all of which must come back equal.
    picture.StyleNo = rvsHotPicture;
    picture.Options = 0;
    picture.Tag = "LOC:3";
    picture.Name = "p1";
    picture.ClassName = "TPNGObject";
    picture.Data = PngBytes();
    picture.Hint = "hint";
    picture.Extra.VShift = -3;
    picture.Extra.Transparent = true;
    picture.Extra.TransparentMode = 1;
    picture.Extra.TransparentColor = 0xFFFFFF;
    picture.Extra.FileName = "a.png";
    doc.Items.append(picture);
    TRVItem table;
    table.StyleNo = rvsTable;
    table.Options = 0;
    // A table is carried as its header tail and raw lines, the last of which holds control bytes
    // and CR LF.
    table.HeaderTail = "2 2";
    table.Lines = {"cell", QByteArray("\x00\x01\r\n", 4)};
    table.LastLineBinary = true;
    doc.Items.append(table);
    doc.AddNL("after", 0, 0);

    for (TRVFOptions options : {kDefaultRVFOptions, TRVFOptions(kDefaultRVFOptions & ~rvfoSaveBinary)}) {
        doc.RVFOptions = options;
        TRichTextDocument back(&text);
        ASSERT_TRUE(Load(back, Save(doc))) << options;
        if (!(options & rvfoSaveBinary))
            back.Items[3].LastLineBinary = true;  // a hexadecimal line reads back as text
        EXPECT_TRUE(back.Items == doc.Items) << Dump(back);
        EXPECT_EQ(back.DocProperties, doc.DocProperties);
    }

    TMemoryStream data;
    doc.RVFOptions = kDefaultRVFOptions;
    // This checks a third entry point: DataWriter saves to the stream, and the stream is rewound
    // so DataReader sees the bytes just written.
    doc.DataWriter(data);
    data.SetPosition(0);
    TRichTextDocument back(&text);
    ASSERT_TRUE(back.DataReader(data));
    EXPECT_TRUE(back.Items == doc.Items);
}

TEST_F(RVFRoundTrip, InsertAndAppendPlaceItemsByTheParagraphRule)
{
    TRichTextDocument source(&text);
    source.AddNL("x", 1, 2);
    source.Add("y", 0);
    QByteArray bytes = Save(source);

    TRichTextDocument doc(&text);
    doc.AddNL("a", 0, 0);
    doc.AddNL("b", 0, 1);
    doc.DocProperties << "kept";
    TMemoryStream s1 = StreamOf(bytes);
    // Inserting at index 1 places the file's items after "a", keeping the file's own paragraph 2
    // on both "x" and its continuation "y". The document's properties are not replaced by the
    // file's.
    ASSERT_TRUE(doc.InsertRVFFromStream(s1, 1, false));
    EXPECT_EQ(Dump(doc), "0/0/8 a;1/2/8 x;0/2/9 y;0/1/8 b;");
    EXPECT_EQ(doc.DocProperties, QStringList{"kept"});

    TMemoryStream s2 = StreamOf(bytes);
    // Appending with paragraph 0 puts the new items at the end, with "x" in paragraph 0 instead of
    // the file's 2 and "y" following it.
    ASSERT_TRUE(doc.AppendRVFFromStream(s2, 0));
    EXPECT_EQ(Dump(doc), "0/0/8 a;1/2/8 x;0/2/9 y;0/1/8 b;1/0/8 x;0/0/9 y;");
}

class RVFReader : public ::testing::Test {
protected:
    TRVStyle text = MakeRVStyleText();
    TRVStyle heading = MakeRVStyleHeading();
};

// Each case loads into a document already holding "old", and no expected dump contains it, so a
// load replaces the items even when it fails. A failed load keeps the items read before the
// failure, as the cases ending in "0/0/8 a;" show.
TEST_F(RVFReader, HandMadeFiles)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
        std::string items;
    };
    const Case cases[] = {
        {"zero bytes", "", true, ""},
        {"no version record: no options field, a quoted tag is a plain token",
         "0 1 0 0 \"LOC:1\"\r\nabc\r\n", true, "0/0/8 tag[\"LOC:1\"] abc;"},
        {"version 1.2: options, quoted tags still tokens",
         "-8 1 2\r\n0 1 0 8 0 \"a\r\n" + U("t"), true, "0/0/8 tag[\"a] t;"},
        {"an unquoted 0 is no tag, a quoted one is the tag 0",
         "-8 1 3\r\n0 1 0 8 0 0\r\n" + U("a") + "0 1 0 8 0 \"0\"\r\n" + U("b"), true, "0/0/8 a;0/0/8 tag[0] b;"},
        {"last line without a line end", "-8 1 3\r\n0 1 0 0 0 0\r\nabc", true, "0/0/8 abc;"},
        {"8-bit text in a Unicode style is converted from the sheet's code page",
         "-8 1 3\r\n1 1 1 0 0 0\r\nn\xC3\xA9\r\n", true, "1/1/8 n\xC3\xA9;"},
        {"style and paragraph given by name",
         "-8 1 3\r\n\"Normal text - italic\" 1 \"Right\" 8 0 0\r\n" + U("n") + "\"No such\" 1 \"None\" 8 0 0\r\n" + U("m"),
         true, "2/2/8 n;0/0/8 m;"},
        {"-1 continues the paragraph, but not after a break line",
         "-8 1 3\r\n0 1 2 8 0 0\r\n" + U("a") + "0 1 -1 9 0 0\r\n" + U("b") + "-1 0 0 0 2 0\r\n0 1 -1 9 0 0\r\n" + U("c"),
         true, "0/2/8 a;0/2/9 b;-1/0/0;0/0/8 c;"},
        {"unknown kinds are skipped, binary bodies too",
         B("-8 1 3\r\n-33 2 0 0 2 0 x y\r\nname\r\n\x03\0\0\0abc0 1 0 8 0 0\r\n") + U("z"), true, "0/0/8 z;"},
        {"background parsed and skipped",
         B("-8 1 3\r\n-7 2 0 0 2 0 1 255\r\nTBitmap\r\n\x02\0\0\0BM0 1 0 8 0 0\r\n") + U("z"), true, "0/0/8 z;"},
        {"checkpoint without flags",
         "-8 1 3\r\n-2 1 0 0 0 0\r\ncp\r\n0 1 0 8 0 0\r\n" + U("z"), true, "0/0/8 z;"},
        {"a header that does not parse", "-8 1 3\r\n0 x 0 8 0 0\r\n" + U("z"), false, ""},
        {"a negative count", "-8 1 3\r\n0 -1 0 8 0 0\r\n", false, ""},
        {"no CR LF after a header announcing UTF-16 lines", "-8 1 3\r\n0 1 0 8 0 0\n" + U("z"), false, ""},
        {"a binary body longer than the file",
         "-8 1 3\r\n0 1 0 8 0 0\r\n" + U("a") + B("-9 2 0 0 2 0 1\r\nRVStyleText\r\n\xFF\0\0\0\x0E"), false, "0/0/8 a;"},
        {"bytes ending inside a record", "-8 1 3\r\n0 2 0 8 0 0\r\n" + U("a"), false, "0/0/8 a;"},
        {"an unknown picture class", "-8 1 3\r\n0 1 0 8 0 0\r\n" + U("a") + B("-3 3 0 0 2 0 0\r\np\r\nTNoSuch\r\n\x01\0\0\0x"),
         false, "0/0/8 a;"},
        {"an embedded control", B("-8 1 3\r\n-5 3 0 0 2 0 0\r\nc\r\nTButton\r\n\x01\0\0\0x"), false, ""},
    };
    // Comparing against the dump as well as the result shows which items a failing read keeps.
    for (const Case& c : cases) {
        TRichTextDocument doc(&text);
        doc.AddNL("old", 0, 0);
        EXPECT_EQ(Load(doc, c.bytes), c.ok) << c.what;
        EXPECT_EQ(Dump(doc), c.items) << c.what;
    }
}

TEST_F(RVFReader, TruncatedFileKeepsTheItemsBeforeTheCut)
{
    TRichTextDocument doc(&text);
    doc.RVFOptions = kTextBlockRVFOptions;
    doc.AddNL("one", 0, 0);
    doc.AddNL("two", 1, 0);
    doc.AddNL("three", 2, 0);
    doc.AddNL("four", 2, 0);
    QByteArray bytes = Save(doc);
    // "three" and "four" share style and paragraph, so they form one record of two lines whose
    // header is these 13 bytes. Cutting 5 bytes in lands inside that header, cutting 13 bytes in
    // lands just after it, and cutting 13 + 6 bytes in leaves three UTF-16 units of text, read
    // back as "thr".
    qsizetype header = bytes.indexOf("2 2 0 8 0 0\r\n");
    ASSERT_GT(header, 0);
    struct Cut {
        qsizetype at;
        std::string items;
    };
    const Cut cuts[] = {
        {header + 5, "0/0/8 one;1/0/8 two;"},                // inside a header
        {header + 13, "0/0/8 one;1/0/8 two;"},               // after a header announcing lines
        {header + 13 + 6, "0/0/8 one;1/0/8 two;2/0/8 thr;"}, // inside a record's lines
    };
    for (const Cut& cut : cuts) {
        TRichTextDocument back(&text);
        EXPECT_FALSE(Load(back, bytes.left(cut.at))) << cut.at;
        EXPECT_EQ(Dump(back), cut.items) << cut.at;
    }
}

// A read under a ceiling stops, failing, one item past it, whatever the
// file holds after; at the ceiling it reads as any other.
TEST_F(RVFReader, ReadingStopsOneItemPastTheCeiling)
{
    TRichTextDocument doc(&text);
    doc.RVFOptions = kTextBlockRVFOptions;
    for (int i = 0; i < 1000; ++i)
        doc.AddNL(QString::number(i), 0, 0);
    const QByteArray bytes = Save(doc);
    // The 1000 paragraphs share style and paragraph, so they form one record, and the ceiling
    // still counts items within it. A ceiling of 3 keeps items 0 to 3 and fails. A ceiling of 999
    // keeps all 1000 and still fails, since the thousandth item is one past it. Only 1000
    // succeeds.
    for (const int ceiling : {3, 999, 1000}) {
        TRichTextDocument back(&text);
        back.ItemCeiling = ceiling;
        EXPECT_EQ(Load(back, bytes), ceiling == 1000) << ceiling;
        EXPECT_EQ(back.ItemCount(), std::min(ceiling + 1, 1000)) << ceiling;
        EXPECT_EQ(back.Items.last().Text, QString::number(back.ItemCount() - 1)) << ceiling;
    }
}

TEST_F(RVFReader, UnknownPicturesAndControlsAreDroppedWhenAllowed)
{
    TRichTextDocument doc(&text);
    doc.RVFOptions = kDefaultRVFOptions | rvfoIgnoreUnknownPicFmt | rvfoIgnoreUnknownCtrls;
    // A picture of an unknown class and an embedded control are both dropped, and the text after
    // them is read. Each leaves its own warning bit, and the two are combined in RVFWarnings.
    EXPECT_TRUE(Load(doc, B("-8 1 3\r\n-3 3 0 0 2 0 0\r\np\r\nTNoSuch\r\n\x01\0\0\0x-5 3 0 0 0 0 0\r\nc\r\nTButton\r\n00\r\n"
                            "0 1 0 8 0 0\r\n") + U("z")));
    EXPECT_EQ(Dump(doc), "0/0/8 z;");
    EXPECT_EQ(doc.RVFWarnings, rvfwUnknownPicFmt | rvfwUnknownCtrls);
}

TEST_F(RVFReader, UndecodablePictureIsKeptAndMarkedInvalid)
{
    TRichTextDocument doc(&text);
    // The JPEG body here is two bytes in a hexadecimal line, which cannot decode as a picture, yet
    // the load still succeeds.
    EXPECT_TRUE(Load(doc, "-8 1 3\r\n-3 3 0 0 0 0 0\r\np\r\nTJPEGImage\r\n0102\r\n"));
    ASSERT_EQ(doc.ItemCount(), 1);
    EXPECT_TRUE(doc.Items[0].InvalidPicture);
    // The undecodable bytes are kept exactly as read, so saving again writes them back unchanged.
    EXPECT_EQ(doc.Items[0].Data, QByteArray("\x01\x02"));
    EXPECT_EQ(doc.RVFWarnings, rvfwInvalidPicture);
}

TEST_F(RVFReader, BackgroundAndLayoutAreAppliedOnlyWhenAsked)
{
    TRichTextDocument doc(&text);
    doc.RVFOptions = kDefaultRVFOptions | rvfoSaveBack | rvfoSaveLayout;
    doc.Color = 0x123456;
    doc.BackgroundStyle = 2;
    doc.Layout = {1, 2, 3, 4, 5, 6};
    doc.AddNL("x", 0, 0);
    QByteArray bytes = Save(doc);

    TRichTextDocument plain(&text);
    ASSERT_TRUE(Load(plain, bytes));
    // Without rvfoLoadBack and rvfoLoadLayout, the saved colour, background style and layout are
    // read past but not applied, so the defaults remain.
    EXPECT_EQ(plain.Color, clNone);
    EXPECT_EQ(plain.Layout, TRVLayoutInfo());

    TRichTextDocument applying(&text);
    applying.RVFOptions = kDefaultRVFOptions | rvfoLoadBack | rvfoLoadLayout;
    ASSERT_TRUE(Load(applying, bytes));
    EXPECT_EQ(applying.Color, 0x123456u);
    EXPECT_EQ(applying.BackgroundStyle, 2);
    EXPECT_EQ(applying.Layout, doc.Layout);
    EXPECT_EQ(Dump(applying), "0/0/8 x;");
}

// A style number the reading sheet lacks no longer fails the read: it is
// mapped through the file's own style section, else to style 0, and the
// items after it are kept.
TEST_F(RVFReader, StylesOutsideTheSheetAreMapped)
{
    // The extended sheet adds text style 8, a red copy of link style 4, text style 9, a copy of
    // style 1, and paragraph style 3, "Extra".
    TRVStyle extended = MakeRVStyleText();
    TFontInfo redLink = extended.TextStyles[4];
    redLink.Color = clRed;  // what the link command appends
    redLink.Standard = false;
    extended.TextStyles << redLink << extended.TextStyles[1];
    extended.TextStyles.last().Standard = false;
    extended.ParaStyles << TParaInfo{"Extra", rvaCenter, 100, false};

    TRichTextDocument doc(&extended);
    doc.RVFOptions = kTextBlockRVFOptions | rvfoSaveParaStyles;
    doc.AddNL("red link", 8, 0, QStringLiteral("LOC:2"));
    doc.AddNL("bold copy", 9, 3);
    doc.AddNL("after", 0, 0);
    QByteArray bytes = Save(doc);

    TRichTextDocument back(&text);
    EXPECT_TRUE(Load(back, bytes));
    // Read with the plain text sheet, style 8 comes back as 4 and style 9 as 1, paragraph 3 comes
    // back as 1, and the item after them is untouched; the mapping is reported by
    // rvfwConvUnknownStyles.
    EXPECT_EQ(Dump(back), "4/0/8 tag[LOC:2] red link;1/1/8 bold copy;0/0/8 after;");
    EXPECT_EQ(back.RVFWarnings, rvfwConvUnknownStyles);

    // A heading file carries no style section: a style beyond the heading
    // sheet becomes its style 0.
    TRVStyle longer = heading;
    longer.TextStyles << text.TextStyles[0];
    TRichTextDocument headingFile(&longer);
    // This style number is the heading sheet's size, one past its last style, so it is read as 0,
    // while style 2 is within range and stays.
    headingFile.AddNL("a", int(heading.TextStyles.size()), 0);
    headingFile.AddNL("b", 2, 0);
    TRichTextDocument asHeading(&heading);
    EXPECT_TRUE(Load(asHeading, Save(headingFile)));
    EXPECT_EQ(Dump(asHeading), "0/0/8 a;2/0/8 b;");
}

TEST_F(RVFReader, StyleSectionsAreSkippedNotApplied)
{
    TRichTextDocument doc(&text);
    doc.RVFOptions = kTextBlockRVFOptions | rvfoSaveParaStyles;
    doc.AddNL("x", 5, 2);
    TRVStyle shortHeading = heading;
    // Cutting the sheet to kHeadingSizeCount styles leaves no style that the file's link style 5
    // can map to.
    shortHeading.TextStyles.resize(kHeadingSizeCount);
    TRichTextDocument back(&shortHeading);
    TRVStyle before = back.Style();
    ASSERT_TRUE(Load(back, Save(doc)));
    // The file's style section does not change the reading document's sheet.
    EXPECT_EQ(back.Style().TextStyles, before.TextStyles);
    EXPECT_EQ(Dump(back), "0/0/8 x;");  // mapped: the three sizes have no link styles
}

TEST_F(RVFReader, StyleCollectionsDecodeWhatTheyEncode)
{
    QList<TFontInfo> fonts;
    ASSERT_TRUE(DecodeTextStyles(EncodeTextStyles(text.TextStyles), fonts));
    EXPECT_EQ(fonts, text.TextStyles);
    QList<TParaInfo> paras;
    ASSERT_TRUE(DecodeParaStyles(EncodeParaStyles(text.ParaStyles), paras));
    EXPECT_EQ(paras, text.ParaStyles);
    QByteArray body = EncodeTextStyles(text.TextStyles);
    // A body cut to 0 bytes, 1 byte, half its size or one byte short must all be rejected.
    for (qsizetype n : {qsizetype(0), qsizetype(1), body.size() / 2, body.size() - 1})
        EXPECT_FALSE(DecodeTextStyles(body.left(n), fonts)) << n;
}

TEST_F(RVFReader, LoadsFromFilesAndFailsOnMissingOnes)
{
    test::TempDir dir;
    TRichTextDocument doc(&heading);
    doc.AddNL("Hello", 1, 0);
    ASSERT_TRUE(doc.SaveRVF(dir.file("h.rvf"), false));
    TRichTextDocument back(&heading);
    EXPECT_TRUE(back.LoadRVF(dir.file("h.rvf")));
    EXPECT_EQ(Dump(back), "1/0/8 Hello;");
    // Loading a file that does not exist reports false.
    EXPECT_FALSE(back.LoadRVF(dir.file("missing.rvf")));
}

} // namespace
} // namespace kavro
