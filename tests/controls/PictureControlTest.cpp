// The picture block: alignment and fit arithmetic, showing and hiding,
// copying, painting elsewhere, and its property document (byte layout,
// round trip, the sized picture it hands back, and what it refuses).
#include "controls/PictureControl.h"
#include "model/ValueText.h"
#include "platform/xml/XmlDocument.h"

#include "ControlFixtures.h"

#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace kavro::test;

QImage solid(int w, int h, const QColor& colour = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A control of the given width showing a w x h picture whose crop is w x h.
std::unique_ptr<TIPictureControl> showing(int width, int padding, int w, int h,
                                          TIPictureAlign align = palCenter)
{
    auto control = std::make_unique<TIPictureControl>();
    // The height given here does not last: once the picture is set, the tests see the height
    // recomputed from the picture and the padding.
    control->resize(width, 50);
    control->SetPadding(padding);
    TIPictureEffectInfo& info = control->EffectInfo();
    // The crop spans the whole picture, so its aspect ratio is the picture's own and scaling keeps
    // the picture's proportions.
    info.CropX2 = w;
    info.CropY2 = h;
    info.PictureAlign = align;
    // Data is set last so the layout uses the width, padding, crop and alignment set above.
    control->SetData(solid(w, h));
    return control;
}

TEST(PictureControlTest, AlignsThePictureInsideThePadding)
{
    struct Case {
        TIPictureAlign align;
        int left;
    };
    // With width 200, padding 3 and a 150 wide picture, right gives 200 - 3 - 150 = 47, left gives
    // the padding 3, and centre gives 3 + (194 - 150) / 2 = 25.
    for (const Case& c : {Case{palRight, 47}, Case{palLeft, 3}, Case{palCenter, 25}}) {
        SCOPED_TRACE(int(c.align));
        auto control = showing(200, 3, 150, 100);
        control->SetPictureAlign(c.align);
        // The picture fits the inner width of 194, so it keeps its 150 x 100 size and the block is
        // 100 + 2 * 3 = 106 high.
        EXPECT_EQ(control->ImageRect(), QRect(c.left, 3, 150, 100));
        EXPECT_EQ(control->height(), 106);
        EXPECT_EQ(control->EffectInfo().CurrentW, 150);
    }
}

TEST(PictureControlTest, NarrowerBlockShrinksThePictureAndKeepsItsHeight)
{
    auto control = showing(200, 3, 150, 100);
    control->SetWidth(100); // as the grid sets it, the control hidden
    EXPECT_EQ(control->height(), 106);
    // The inner width is 100 - 2 * 3 = 94, and the 150 x 100 crop scaled to that width is 94 * 100
    // / 150 = 62.67 high, which rounds to 63.
    EXPECT_EQ(control->ImageRect(), QRect(3, 3, 94, 63));
    EXPECT_EQ(control->EffectInfo().CurrentW, 94);
    EXPECT_EQ(control->EffectInfo().CurrentH, 63);
}

TEST(PictureControlTest, PictureAsHighAsAtFullWidthKeepsTheFullWidth)
{
    // 7 x 3 at an inner width of 101 is 43 high; 43 high gives back only
    // 100 wide, which the full-width height corrects.
    auto control = showing(107, 3, 101, 43, palLeft);
    // The crop is changed after the picture is set, giving a 7 x 3 aspect that differs from the
    // 101 x 43 picture, and SetData is called again so the layout uses the new crop.
    control->EffectInfo().CropX2 = 7;
    control->EffectInfo().CropY2 = 3;
    control->SetData(solid(101, 43));
    // The inner width 107 - 2 * 3 = 101 times 3 / 7 is 43.3, which rounds to 43.
    EXPECT_EQ(control->FullWidthHeight(), 43);
    control->SetPictureAlign(palRight);
    // At the full inner width the picture leaves no slack, so even right alignment starts at the
    // padding: 107 - 3 - 101 = 3.
    EXPECT_EQ(control->ImageRect(), QRect(3, 3, 101, 43));
}

TEST(PictureControlTest, RendersAnEncodedPictureAtTheInnerWidth)
{
    TIPictureControl control;
    control.resize(201, 40);
    control.SetPadding(3);
    // The fixture's stream is read with the ".png" extension as an encoded 400 x 200 picture.
    auto stream = pictureStream(400, 200);
    control.SetData(stream.get(), ".png");
    ASSERT_TRUE(control.HasPicture());
    // The picture is scaled to the inner width 201 - 6 = 195, and 195 * 200 / 400 = 97.5 rounds to
    // 98, so the block is 98 + 6 = 104 high.
    EXPECT_EQ(control.Picture().size(), QSize(195, 98));
    EXPECT_EQ(control.height(), 104);
    EXPECT_EQ(control.FullWidthHeight(), 98);
    // The original size is kept as decoded, not as rendered.
    EXPECT_EQ(control.GetOriginalWidth(), 400);
    EXPECT_EQ(control.GetOriginalHeight(), 200);

    TMemoryStream empty;
    // An empty stream clears the picture and leaves nothing visible.
    control.SetData(&empty, ".png");
    EXPECT_FALSE(control.HasPicture());
    EXPECT_FALSE(control.ImageVisible());
}

TEST(PictureControlTest, HidingThePictureWhitensTheBlockAndShowingRestoresItsColour)
{
    auto control = showing(200, 3, 150, 100);
    // Yellow is the colour that hiding must save and showing must bring back.
    control->SetColor(Qt::yellow);
    control->SetPictureVisible(false);
    EXPECT_FALSE(control->ImageVisible());
    EXPECT_EQ(control->Color(), QColor(Qt::white));
    control->SetPictureVisible(false); // no change: the saved colour stays
    control->SetPictureVisible(true);
    EXPECT_TRUE(control->ImageVisible());
    EXPECT_EQ(control->Color(), QColor(Qt::yellow));
}

TEST(PictureControlTest, AssignCopiesOnlyAnotherPictureBlock)
{
    // Padding 5 and right alignment differ from a fresh control, so each copied value shows up in
    // the checks.
    auto source = showing(200, 5, 150, 100, palRight);
    source->SetControlID("12");
    source->SetPicFormat(".png");
    source->SetOriginalPicFormat(".png");
    source->EffectInfo().BorderSize = 4;

    TIPictureControl copy;
    // The copy gets the source's width so its image rectangle can match the source's, which starts
    // 200 - 5 - 150 = 45 from the left.
    copy.resize(200, 10);
    copy.Assign(source.get());
    EXPECT_EQ(copy.ControlID(), "12");
    EXPECT_EQ(copy.Padding(), 5);
    EXPECT_EQ(copy.PicFormat(), ".png");
    EXPECT_EQ(copy.OriginalPicFormat(), ".png");
    EXPECT_EQ(copy.EffectInfo().BorderSize, 4);
    EXPECT_EQ(copy.Picture().size(), QSize(150, 100));
    EXPECT_EQ(copy.ImageRect(), source->ImageRect());

    TIPictureControl untouched;
    // Assign from the control built by makeStandIn must leave the target as new: its id stays
    // empty and it gains no picture.
    auto other = makeStandIn(20, Qt::green);
    other->SetControlID("99");
    untouched.Assign(other.get());
    EXPECT_EQ(untouched.ControlID(), "");
    EXPECT_FALSE(untouched.HasPicture());
}

TEST(PictureControlTest, PaintsItsPictureOntoAnotherCanvas)
{
    auto control = showing(200, 3, 150, 100, palRight);
    QImage canvas(300, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The picture sits at (47, 3) inside the block, so with the offset (10, 20) it covers canvas
    // columns 57 to 206 and rows 23 to 122.
    control->PaintToCanvas(&painter, 10, 20);
    // This call passes no painter; the test needs only that it returns, and the checks below read
    // the first call's pixels.
    control->PaintToCanvas(nullptr, 0, 0);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(10 + 47, 20 + 3), QColor(Qt::red));
    // Column 56 is just left of the picture and must stay white, which shows the picture starts
    // exactly at the offset.
    EXPECT_EQ(canvas.pixelColor(10 + 46, 20 + 3), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(10 + 47 + 149, 20 + 3 + 99), QColor(Qt::red));
}

// ---- property document -------------------------------------------------

const char kStoredDocument[] =
    "<?xml version = \"1.0\"?>\r\n"
    "<Control ControlType = \"102\" ControlID = \"77\" ContainerType = \"0\" PicFormat = \".png\""
    " OriginalPicFormat = \".jpg\" OriginalWidth = \"1000\" OriginalHeight = \"500\""
    " RotateDegree = \"90\" PictureAlign = \"702\">\r\n"
    "   <Effect EffectType = \"801\" CropX = \"10\" CropY = \"20\" CropX2 = \"610\" CropY2 = \"420\""
    " CurrentW = \"380\" CurrentH = \"253\" DropShadowStyle = \"901\" DropShadowWidth = \"2.5\""
    " DropShadowIntensity = \"20\" BorderColor = \"0x00123456\" BorderSize = \"3\"/>\r\n"
    "   <Data>\r\n"
    "      <PictureTwoColumn>C77_two.png</PictureTwoColumn>\r\n"
    "      <PictureOneColumn>C77_one.png</PictureOneColumn>\r\n"
    "      <PictureSideColumn>C77_side.png</PictureSideColumn>\r\n"
    "   </Data>\r\n"
    "   <LinkList/>\r\n"
    "</Control>";

std::unique_ptr<TXmlDocument> parse(const QByteArray& bytes)
{
    auto document = std::make_unique<TXmlDocument>();
    // EXPECT rather than ASSERT, so the document is still returned after a parse error, and the
    // message shows the parser's error text.
    EXPECT_TRUE(document->LoadFromBytes(bytes)) << document->ErrorText().toStdString();
    return document;
}

QByteArray written(TIPictureControl& control, TStream* stream = nullptr)
{
    // A fresh document each time, so the written bytes come only from the control; a null stream
    // asks for no picture bytes.
    TXmlDocument document;
    control.GetPropertyData(&document, stream);
    return document.SaveToBytes();
}

TEST(PictureControlTest, PropertyDocumentRoundTripsByteForByte)
{
    const QByteArray stored(kStoredDocument);
    TIPictureControl control;
    auto document = parse(stored);
    control.SetPropertyData(document.get(), nullptr);
    EXPECT_EQ(control.ControlID(), "77");
    // The hexadecimal colour and the fractional shadow width are read exactly, and loading alone
    // does not mark the block as changed.
    EXPECT_EQ(control.EffectInfo().BorderColor, 0x00123456u);
    EXPECT_EQ(control.EffectInfo().DropShadowWidth, 2.5f);
    EXPECT_FALSE(control.Changed());
    // CurrentW/H are written from the rendering, not read: this block shows
    // no picture, so they are the only values that may differ.
    control.EffectInfo().CurrentW = 380;
    control.EffectInfo().CurrentH = 253;
    // The comparison is of whole bytes, so attribute order, the spaces around each "=", the CRLF
    // line ends and the indents of the stored text must all be reproduced.
    EXPECT_EQ(written(control), stored);

    // A second pass over what was written changes nothing.
    TIPictureControl again;
    // Reads the written bytes rather than the stored ones, so writing and reading agree with each
    // other as well as with the stored text.
    auto second = parse(written(control));
    again.SetPropertyData(second.get(), nullptr);
    again.EffectInfo().CurrentW = 380;
    again.EffectInfo().CurrentH = 253;
    EXPECT_EQ(written(again), stored);
}

TEST(PictureControlTest, NewBlockWritesItsDefaults)
{
    TIPictureControl control;
    control.SetControlID("5");
    const QByteArray text = written(control);
    // A new block writes ".jpg" as its picture format and an empty original format.
    EXPECT_TRUE(text.contains("<Control ControlType = \"102\" ControlID = \"5\" ContainerType = \"0\""
                              " PicFormat = \".jpg\" OriginalPicFormat = \"\""));
    EXPECT_TRUE(text.contains("DropShadowWidth = \"0\""));
    EXPECT_TRUE(text.contains("BorderColor = \"clBlack\""));
    // The picture file name joins "C", the block id, "_one" and the picture format.
    EXPECT_TRUE(text.contains("<PictureOneColumn>C5_one.jpg</PictureOneColumn>"));
}

TEST(PictureControlTest, StreamReceivesTheShownPictureInTheBlockFormat)
{
    struct Case {
        const char* format;
        TPictureFormat expected;
    };
    for (const Case& c : {Case{".jpg", TPictureFormat::Jpeg}, Case{".png", TPictureFormat::Png}}) {
        SCOPED_TRACE(c.format);
        auto control = showing(200, 3, 150, 100);
        control->SetPicFormat(c.format);
        TMemoryStream stream;
        // Three bytes written first let the test see that the picture replaces them: the memory
        // must decode as a picture from its first byte.
        stream.WriteBuffer("old", 3);
        TXmlDocument document;
        ASSERT_TRUE(control->GetPropertyData(&document, &stream));
        const QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
        TPictureFormat detected = TPictureFormat::Unknown;
        const QImage decoded = LoadPicture(bytes, &detected);
        EXPECT_EQ(detected, c.expected);
        // The stream holds the picture at its shown size, encoded in the block's format.
        EXPECT_EQ(decoded.size(), QSize(150, 100));
    }

    // Without a picture the stream keeps what it had, and the caller is told.
    TIPictureControl empty;
    TMemoryStream stream;
    stream.WriteBuffer("old", 3);
    TXmlDocument document;
    EXPECT_FALSE(empty.GetPropertyData(&document, &stream));
    // The stream is left at its three bytes.
    EXPECT_EQ(stream.GetSize(), 3);
}

TEST(PictureControlTest, ReadingFallsBackOrRefusesWhatADocumentShouldNotHold)
{
    // Captures the default locale so the end of the test can check that reading numbers left it as
    // it was.
    const QLocale before;
    struct Case {
        const char* name;
        QByteArray from, to; // replaced in the stored document
        bool throws;
        std::function<void(const TIPictureControl&)> check;
    };
    // Each case edits the stored document with one replacement; cases that throw carry no check.
    const std::vector<Case> cases{
        {"no PicFormat", " PicFormat = \".png\"", "", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.PicFormat(), ".jpg"); }},
        {"empty OriginalPicFormat", "OriginalPicFormat = \".jpg\"", "OriginalPicFormat = \"\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.OriginalPicFormat(), ".jpg"); }},
        {"format that would leave the folder", "PicFormat = \".png\"",
         "PicFormat = \"/../../x\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.PicFormat(), ".jpg"); }},
        {"upper-case format", "PicFormat = \".png\"", "PicFormat = \".PNG\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.PicFormat(), ".png"); }},
        {"shadow width not a number", "DropShadowWidth = \"2.5\"", "DropShadowWidth = \"abc\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.EffectInfo().DropShadowWidth, 2.5f); }},
        {"shadow width 0", "DropShadowWidth = \"2.5\"", "DropShadowWidth = \"0\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.EffectInfo().DropShadowWidth, 0.0f); }},
        {"crafted border size", "BorderSize = \"3\"", "BorderSize = \"2147483647\"", false,
         [](const TIPictureControl& c) {
             // A border size of 2147483647 is clamped, so doubling it in the decoration size stays
             // within int: int(2 * (2.5 + 3)) is 11, plus twice the clamped border.
             EXPECT_EQ(c.EffectInfo().BorderSize, kMaxBorderSize);
             EXPECT_EQ(GetDecorationSize(c.EffectInfo()), int(2 * (2.5f + 3)) + 2 * kMaxBorderSize);
         }},
        {"crafted shadow width", "DropShadowWidth = \"2.5\"", "DropShadowWidth = \"1e30\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.EffectInfo().DropShadowWidth, kMaxDropShadowWidth); }},
        {"negative border size", "BorderSize = \"3\"", "BorderSize = \"-7\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.EffectInfo().BorderSize, 0); }},
        {"named colour", "\"0x00123456\"", "\"clWhite\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.EffectInfo().BorderColor, 0xFFFFFFu); }},
        {"empty crop keeps the current value", "CropX = \"10\"", "CropX = \"\"", false,
         [](const TIPictureControl& c) { EXPECT_EQ(c.EffectInfo().CropX, 0); }},
        {"hexadecimal number", "CropX = \"10\"", "CropX = \"$A\"", true, nullptr},
        {"number with blanks", "BorderSize = \"3\"", "BorderSize = \" 3\"", true, nullptr},
        {"block number with a path", "ControlID = \"77\"", "ControlID = \"..\\\\77\"", true, nullptr},
        {"colour that is no colour", "\"0x00123456\"", "\"reddish\"", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text(kStoredDocument);
        // Guards each case against a search text that is not in the document, which would
        // otherwise test the stored document unchanged.
        ASSERT_TRUE(text.contains(c.from));
        text.replace(c.from, c.to);
        auto document = parse(text);
        TIPictureControl control;
        if (c.throws) {
            // Cases marked to throw must fail with EConvertError: a "$A" number, a number with a
            // leading blank, a block id holding a path, and a colour name that is not known.
            EXPECT_THROW(control.SetPropertyData(document.get(), nullptr), EConvertError);
            continue;
        }
        // For the cases that load, a missing or path-like format falls back to ".jpg", an
        // upper-case one is lowered, an empty original format becomes ".jpg", a shadow width that
        // is no number reads as 2.5, a negative border reads as 0 and "clWhite" reads as 0xFFFFFF.
        control.SetPropertyData(document.get(), nullptr);
        c.check(control);
    }
    // Reading must not leave the default locale with another decimal point.
    EXPECT_EQ(QLocale().decimalPoint(), before.decimalPoint());
}

TEST(PictureControlTest, LoaderKeepsItsBlockNumberAndOtherRootsAreIgnored)
{
    auto document = parse(kStoredDocument);
    TIPictureControl loaded;
    // The id set before loading wins over the document's 77, and the written file names follow it.
    loaded.SetControlID("31");
    loaded.SetPropertyData(document.get(), nullptr);
    EXPECT_EQ(loaded.ControlID(), "31");
    EXPECT_TRUE(written(loaded).contains("<PictureOneColumn>C31_one.png</PictureOneColumn>"));

    // Neither a root named Block nor a Control root with no children is read: the id stays empty
    // and the block counts as changed.
    for (const QByteArray& other :
         {QByteArray("<?xml version = \"1.0\"?>\r\n<Block ControlID = \"5\">\r\n   <Data/>\r\n</Block>"),
          QByteArray("<?xml version = \"1.0\"?>\r\n<Control ControlID = \"5\"/>")}) {
        auto foreign = parse(other);
        TIPictureControl control;
        control.SetPropertyData(foreign.get(), nullptr);
        EXPECT_EQ(control.ControlID(), "");
        EXPECT_TRUE(control.Changed());
    }
    TIPictureControl none;
    // A null document also leaves the block changed.
    none.SetPropertyData(nullptr, nullptr);
    EXPECT_TRUE(none.Changed());
}

TEST(PictureControlTest, PictureFileNamesFromADocumentArePlainNames)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // Only a plain name is kept; parent steps, either slash, a drive prefix and an empty name all
    // give an empty string.
    for (const Case& c : {Case{"C77_one.png", "C77_one.png"}, Case{"../C77_one.png", ""},
                          Case{"..", ""}, Case{"sub/C77.png", ""}, Case{"sub\\C77.png", ""},
                          Case{"C:C77.png", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.name);
        QByteArray text(kStoredDocument);
        // The closing "<" is part of the search text so only the one-column element's text is
        // replaced.
        text.replace("<PictureOneColumn>C77_one.png<", QByteArray("<PictureOneColumn>") + c.name + "<");
        auto document = parse(text);
        EXPECT_EQ(PictureDataFileName(document.get(), picturedoc::kPictureOneColumn), QString(c.expected));
    }
}

} // namespace
} // namespace kavro
