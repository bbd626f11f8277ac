// The RTF reader for help topics: what it makes of the formatting, links and
// pictures the topics use, and that damaged input never brings it down.
#include "platform/richtext/RtfReader.h"
#include "tests/fuzz/HelpTopicRead.h"
#include "tests/support/KeptInputs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

namespace kavro {
namespace {

// One fragment of a laid-out document: a copy of its text and its character format, so checks can
// look up formatting by the words it covers.
struct TextRun {
    QString text;
    QTextCharFormat format;
};

// Walks every block in order and every fragment within it, so the result follows document order;
// block breaks give no run of their own, and an image is a fragment whose format is an image
// format.
std::vector<TextRun> runs(const QTextDocument& document)
{
    std::vector<TextRun> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out.push_back({it.fragment().text(), it.fragment().charFormat()});
    return out;
}

// Returns the first run whose text contains the given words, or nullptr; the pointer points into
// the vector, so it is good only while that vector lives.
const TextRun* findRun(const std::vector<TextRun>& all, const QString& text)
{
    for (const TextRun& r : all)
        if (r.text.contains(text))
            return &r;
    return nullptr;
}

// Encodes a solid red w-by-h image as PNG bytes through a QBuffer over the returned array, giving
// real picture data of a known size.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(RtfReaderTest, FormattingComesFromTheFontAndColourTables)
{
    // \fs counts half-points (24 gives 12 pt, 20 gives 10 pt), \cf1 picks the first colour after
    // the empty entry that opens the colour table, and \cf0 goes back to the default; the font,
    // colour, style sheet and info groups are tables, not text.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Verdana;}{\\f1\\froman{\\*\\panose 0000}Times New Roman;}}"
        "{\\colortbl;\\red255\\green128\\blue0;\\red0\\green0\\blue255;}"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Hidden}}"
        "\\pard\\qc\\f1\\fs24\\b\\cf1 Title\\b0\\cf0\\par"
        "\\pard\\li720\\f0\\fs20 plain {\\i slanted} caf\\'e9 \\u8364? euro\\line next\\par"
        "}";
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, document));
    // The style name and the title appear only inside those groups, so finding them in the text
    // would mean a table leaked into it.
    EXPECT_FALSE(document.toPlainText().contains("Hidden"));
    EXPECT_FALSE(document.toPlainText().contains("Normal"));

    const QTextBlock title = document.begin();
    EXPECT_EQ(title.text(), "Title");
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextBlock body = title.next();
    EXPECT_EQ(body.text(), QString::fromUtf8("plain slanted caf\u00e9 \u20ac euro\u2028next"));
    // The expected sizes here and in the picture test equal twips divided by 15: 720 / 15 = 48.
    EXPECT_DOUBLE_EQ(body.blockFormat().leftMargin(), 48.0);  // 720 twips

    const auto all = runs(document);
    struct Case {
        const char* text;
        const char* family;
        double size;
        bool bold, italic;
        QColor color;
    } cases[] = {
        {"Title", "Times New Roman", 12, true, false, QColor(255, 128, 0)},
        {"plain", "Verdana", 10, false, false, QColor()},
        {"slanted", "Verdana", 10, false, true, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextRun* run = findRun(all, c.text);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->format.fontFamilies().toStringList().value(0), c.family);
        EXPECT_DOUBLE_EQ(run->format.fontPointSize(), c.size);
        EXPECT_EQ(run->format.fontWeight() == QFont::Bold, c.bold);
        EXPECT_EQ(run->format.fontItalic(), c.italic);
        // After \cf0 the run has no foreground property at all rather than some explicit colour,
        // so an invalid QColor in a case means the property must be absent.
        if (c.color.isValid())
            EXPECT_EQ(run->format.foreground().color(), c.color);
        else
            EXPECT_FALSE(run->format.hasProperty(QTextFormat::ForegroundBrush));
    }
}

TEST(RtfReaderTest, HyperlinkFieldsBecomeLinksWithTheirTarget)
{
    // The first field's instruction sits in an inner group and quotes a target that holds a space;
    // the second gives a bare word. Only the results are shown text, never the instructions.
    const QByteArray rtf =
        "{\\rtf1 See {\\field{\\*\\fldinst {HYPERLINK \"https://example.org/a b\"}}{\\fldrslt {\\ul the site}}}"
        " and {\\field{\\*\\fldinst HYPERLINK example.com}{\\fldrslt bare}} then after.}";
    QStringList seen;
    TRtfReadOptions options;
    // The callback gets each target once, in document order, and what it returns becomes the
    // anchor; returning it unchanged lets the href be checked against the input.
    options.ReadHyperlink = [&](const QString& target) {
        seen << target;
        return target;
    };
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, document, options));
    EXPECT_EQ(document.toPlainText(), "See the site and bare then after.");
    EXPECT_EQ(seen, QStringList({"https://example.org/a b", "example.com"}));

    const auto all = runs(document);
    const TextRun* link = findRun(all, "the site");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->format.isAnchor());
    EXPECT_EQ(link->format.anchorHref(), "https://example.org/a b");
    // Links get blue and underline even though this input has no colour table.
    EXPECT_EQ(link->format.foreground().color(), QColor(Qt::blue));
    EXPECT_TRUE(link->format.fontUnderline());
    EXPECT_EQ(findRun(all, "bare")->format.anchorHref(), "example.com");
    // The text after the field must fall outside the anchor, so the link formatting has to end
    // with the field's result group.
    EXPECT_FALSE(findRun(all, " then after")->format.isAnchor());
}

TEST(RtfReaderTest, PicturesComeFromTheCallerOrFromTheDocument)
{
    // Backslashes are doubled twice: the C++ literal gives four, RTF turns those into two in the
    // field instruction, and the quoted argument turns them into the one in C:\pics\Shot.png;
    // likewise \\\\* reaches the instruction as the \* MERGEFORMAT switch.
    QByteArray rtf = "{\\rtf1 A{\\field{\\*\\fldinst INCLUDEPICTURE \"C:\\\\\\\\pics\\\\\\\\Shot.png\" "
                     "\\\\* MERGEFORMAT}{\\fldrslt cached copy}}B"
                     "{\\field{\\*\\fldinst INCLUDEPICTURE \"missing.png\"}{\\fldrslt }}C"
                     "{\\*\\shppict{\\pict\\pngblip\\picwgoal600\\pichgoal300 ";
    // The embedded picture is the hex text of a real 3 by 2 PNG, but its shown size comes from
    // \picwgoal and \pichgoal, not from its pixels.
    rtf += png(3, 2).toHex();
    rtf += "}}{\\nonshppict{\\pict\\wmetafile8 0102}}D}";
    QStringList asked;
    TRtfReadOptions options;
    // Answers only the path ending in Shot.png, with a 7 by 5 image; missing.png gets a null
    // image, which the checks below expect to insert nothing.
    options.ImportPicture = [&](const QString& location) {
        asked << location;
        return location.endsWith("Shot.png") ? QImage::fromData(png(7, 5)) : QImage();
    };
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, document, options));
    EXPECT_EQ(asked, QStringList({"C:\\pics\\Shot.png", "missing.png"}));

    std::vector<QTextImageFormat> images;
    for (const TextRun& r : runs(document))
        if (r.format.isImageFormat())
            images.push_back(r.format.toImageFormat());
    // Two images: the imported 7-pixel-wide one for the first field and the embedded one; the null
    // import and the \nonshppict metafile add none.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width(), 7);
    // 600 / 15 = 40 and 300 / 15 = 20, the same twips rule as the margin above.
    EXPECT_EQ(images[1].width(), 40);  // 600 twips
    EXPECT_EQ(images[1].height(), 20);
    // Each image format names a resource that the reader must have added to the document, or the
    // picture could not be drawn.
    for (const auto& image : images)
        EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl(image.name())).isNull());
    // The field's cached result and the metafile stand-in are not shown.
    EXPECT_EQ(document.toPlainText().remove(QChar::ObjectReplacementCharacter), "ABCD");
}

// Damaged and hostile documents: each gives a document (maybe partial),
// never a crash or a hang.
TEST(RtfReaderTest, DamagedInputNeverBringsTheReaderDown)
{
    struct Case {
        const char* name;
        QByteArray data;
        const char* keeps;  // text that must survive, or nullptr
    } cases[] = {
        {"unterminated", "{\\rtf1 kept {\\b bold", "kept bold"},
        {"closed too often", "{\\rtf1 kept}}}} not", "kept"},
        {"deep nesting", "{\\rtf1 a" + QByteArray(100000, '{') + "b" + QByteArray(100000, '}') + "c}", "a"},
        {"huge numbers", "{\\rtf1\\fs99999999999999\\f-99999999999\\cf77777777\\li-2147483648 big}", "big"},
        {"binary beyond the end", "{\\rtf1 x\\bin999999999 ", "x"},
        {"lone surrogates", "{\\rtf1 s\\u-10240?\\u56320?t}", nullptr},
        {"unicode skip runs over a brace", "{\\rtf1\\uc9\\u233 ab}c}", nullptr},
        {"field without parts", "{\\rtf1{\\field}{\\field{\\fldrslt r}}{\\*\\fldinst HYPERLINK x}end}", "end"},
        {"picture with garbage", "{\\rtf1{\\pict\\pngblip zz89504e47}after}", "after"},
        {"escapes at the end", "{\\rtf1 e\\'4", "e"},
        {"lone backslash", "{\\rtf1 b\\", "b"},
        {"tables out of order", "{\\rtf1{\\colortbl\\red300\\green-4;;;}{\\fonttbl\\f99999 Big}\\cf3\\f99999 t}", "t"},
        {"nul bytes", QByteArray("{\\rtf1 n\0u\0l}", 13), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        TRtfReadOptions options;
        // A null image from every import keeps these cases off the file system.
        options.ImportPicture = [](const QString&) { return QImage(); };
        EXPECT_TRUE(ReadRtf(c.data, document, options));
        if (c.keeps) {
            // On failure the whole text that was read is printed, to show what did survive.
            EXPECT_TRUE(document.toPlainText().contains(QString::fromLatin1(c.keeps)))
                << document.toPlainText().toStdString();
        }
    }

    // Input without the RTF header is refused, and the document is left empty.
    QTextDocument notRtf;
    EXPECT_FALSE(ReadRtf("<html>not rtf</html>", notRtf));
    EXPECT_TRUE(notRtf.isEmpty());
}

// Help topics the fuzz target once found slow or wrong (or made by hand
// after a fault), read and laid out as the target does: each gives what
// outcomes.txt beside them says, "reads: P pictures, C characters" or "not
// RTF".
TEST(RtfReaderTest, EveryOnceFailingTopicGivesItsOutcome)
{
    // Each kept input carries its file name, its bytes and its expected outcome line from
    // outcomes.txt.
    for (const test::KeptInput& input :
         test::ReadKeptInputs(KAVRO_SOURCE_DIR "/tests/platform/data/rtf-regressions")) {
        SCOPED_TRACE(input.Name);
        QTextDocument document;
        // ReadHelpTopic is the fuzz target's own read and layout, so each input takes the same
        // path as there; the bytes are copied into a QByteArray with an explicit size because they
        // may hold NUL.
        if (!test::ReadHelpTopic(QByteArray(reinterpret_cast<const char*>(input.Bytes.data()), qsizetype(input.Bytes.size())),
                                 document)) {
            EXPECT_EQ("not RTF", input.Outcome);
            continue;
        }
        // Pictures are counted as image fragments, and each one's object replacement character
        // stays in toPlainText, as the picture test's removal of it shows, so it counts as a
        // character too.
        int pictures = 0;
        for (const TextRun& r : runs(document))
            pictures += r.format.isImageFormat();
        // The outcome must match exactly, e.g. "reads: 1 pictures, 40 characters", with "pictures"
        // plural even for one.
        EXPECT_EQ("reads: " + std::to_string(pictures) + " pictures, " +
                      std::to_string(document.toPlainText().size()) + " characters",
                  input.Outcome);
    }
}

} // namespace
} // namespace kavro
