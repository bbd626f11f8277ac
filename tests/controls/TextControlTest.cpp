// The text block: its property document byte for byte and back, the checks
// on reading one, typing and undo seen through the rich-text model, the
// links mode through the grid, heights in a hidden page grid, HTML, and
// freeing a focused block.
#include "controls/TextControl.h"

#include "controls/GridLayer.h"
#include "model/ValueText.h"
#include "platform/xml/XmlDocument.h"

#include "ControlFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace kavro::test;

// Built once on first use and kept for the whole run, so the pointer passed to each control's
// SetStyle stays valid for as long as any control lives.
const TRVStyle& textSheet()
{
    static const TRVStyle sheet = MakeRVStyleText();
    return sheet;
}

// Three rounds let events posted while handling earlier ones run too.
void flush()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Copies the stream's whole buffer, whatever its current position.
QByteArray bytesOf(TMemoryStream& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.GetSize()));
}

// Each character is sent as a key press with key code 0 and the character as its text, which is
// how typed text arrives.
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// A press with no text, for keys such as Return and Backspace.
void pressKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// A text block holding "See page 7" with the 7 a link to page 7, a bold
// word in a centred second paragraph, and a line break.
void fillSample(TITextControl& c)
{
    // Six items in all: "See page " opens a paragraph in style 0, "7" uses style 4 with the tag
    // "LOC:7", "Some " opens a paragraph with paragraph style 1, "bold" uses style 1, " words"
    // style 0, and the last text follows a line break in style 2.
    TRichTextDocument doc(&textSheet());
    doc.AddNL("See page ", 0, 0);
    doc.Add("7", 4, QString("LOC:7"));
    doc.AddNL("Some ", 0, 1);
    doc.Add("bold", 1);
    doc.Add(" words", 0);
    doc.AddBR("and a second line", 2);
    c.LoadDocument(doc);
}

struct Saved {
    QByteArray xml;
    QByteArray rvf;
};

Saved save(const TITextControl& c)
{
    TXmlDocument doc;
    TMemoryStream rvf;
    // Both the property document and the rich-text stream are filled in one call.
    c.GetPropertyData(&doc, &rvf);
    return {doc.SaveToBytes(), bytesOf(rvf)};
}

TEST(TextControlTest, WritesItsPropertyDocumentAndRichText)
{
    TITextControl c;
    c.SetStyle(&textSheet());
    c.SetRVFOptions(kTextBlockRVFOptions);
    c.SetControlID("523");
    fillSample(c);
    const Saved s = save(c);
    // ControlType 101 is what a text block writes under its default type, and the data name is "C"
    // plus the number plus ".RVF". Lines end in CR LF, children are indented by three spaces, and
    // attributes have a space on each side of "=".
    EXPECT_EQ(s.xml, QByteArray("<?xml version = \"1.0\"?>\r\n"
                                "<Control ControlType = \"101\" ControlID = \"523\">\r\n"
                                "   <Data>C523.RVF</Data>\r\n"
                                "   <LinkList/>\r\n"
                                "</Control>"));
    // The version record, then the text style section of a text block.
    EXPECT_TRUE(s.rvf.startsWith("-8 1 3\r\n-9 2 0 0 2 0 1\r\nRVStyleText\r\n")) << s.rvf.left(40).toStdString();

    // A missing document or stream: nothing is written.
    TMemoryStream rvf;
    // With either argument missing nothing is written, not even to the one that was given.
    c.GetPropertyData(nullptr, &rvf);
    EXPECT_EQ(rvf.GetSize(), 0);
    TXmlDocument doc;
    c.GetPropertyData(&doc, nullptr);
    EXPECT_EQ(doc.DocumentElement(), nullptr);
}

TEST(TextControlTest, PropertyDocumentRoundTripsByteForByte)
{
    // Each of the three types must come back unchanged, type included.
    for (const TIControlType type : {ictText, ictHeading, ictNavBar}) {
        SCOPED_TRACE(int(type));
        TITextControl first;
        first.SetStyle(&textSheet());
        first.SetRVFOptions(kTextBlockRVFOptions);
        first.SetControlID("42");
        first.SetIControlType(type);
        fillSample(first);
        const Saved written = save(first);

        TXmlDocument parsed;
        ASSERT_TRUE(parsed.LoadFromBytes(written.xml));
        TMemoryStream rvf;
        rvf.WriteBuffer(written.rvf.constData(), written.rvf.size());
        // The stream is rewound because reading starts from its current position.
        rvf.SetPosition(0);
        TITextControl second;
        second.SetStyle(&textSheet());
        second.SetRVFOptions(kTextBlockRVFOptions);
        second.SetPropertyData(&parsed, &rvf);
        EXPECT_EQ(second.ControlID(), "42");
        EXPECT_EQ(second.IControlType(), type);
        // Loading counts as neither an edit nor an undo step.
        EXPECT_FALSE(second.Modified());
        EXPECT_FALSE(second.UndoAvailable());

        const Saved again = save(second);
        // Writing again after reading must give the same bytes for both parts.
        EXPECT_EQ(again.xml, written.xml);
        EXPECT_EQ(again.rvf, written.rvf);
    }
}

TEST(TextControlTest, ReadingAPropertyDocumentChecksBeforeItTakesAnything)
{
    struct Case {
        const char* xml;
        // Ignored leaves the control as it was without an error, Taken loads it, and Refused
        // throws EConvertError.
        enum { Ignored, Taken, Refused } outcome;
    };
    // Only a "Control" root with a Data child is read; any other root, or no Data, is passed over
    // quietly. A type that is not plain digits ("1O0" has the letter O, " 100" a leading space), a
    // missing type, an unknown type (102, 356) or a number holding a path separator is refused.
    const Case cases[] = {
        {"<Control ControlType=\"100\" ControlID=\"9\"><Data>C9.RVF</Data></Control>", Case::Taken},
        {"<Block ControlType=\"100\" ControlID=\"9\"><Data>C9.RVF</Data></Block>", Case::Ignored},
        {"<Control ControlType=\"100\" ControlID=\"9\"/>", Case::Ignored},
        {"<Control ControlType=\"1O0\" ControlID=\"9\"><Data/></Control>", Case::Refused},
        {"<Control ControlType=\" 100\" ControlID=\"9\"><Data/></Control>", Case::Refused},
        {"<Control ControlID=\"9\"><Data/></Control>", Case::Refused},
        {"<Control ControlType=\"102\" ControlID=\"9\"><Data/></Control>", Case::Refused},
        {"<Control ControlType=\"356\" ControlID=\"9\"><Data/></Control>", Case::Refused},
        {"<Control ControlType=\"100\" ControlID=\"..\\9\"><Data/></Control>", Case::Refused},
        {"<Control ControlType=\"100\" ControlID=\"9/x\"><Data/></Control>", Case::Refused},
    };
    TMemoryStream rvf;
    {
        TITextControl source;
        source.SetStyle(&textSheet());
        fillSample(source);
        // The rich text is written once here and each case rewinds it before reading.
        source.SaveRVFToStream(rvf, false);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(c.xml));
        TITextControl control;
        control.SetStyle(&textSheet());
        rvf.SetPosition(0);
        if (c.outcome == Case::Refused) {
            EXPECT_THROW(control.SetPropertyData(&doc, &rvf), EConvertError);
        } else {
            control.SetPropertyData(&doc, &rvf);
        }
        const bool taken = c.outcome == Case::Taken;
        // A refused document leaves every field at its default, so the checks run before anything
        // is set. Type 100 reads as a heading.
        EXPECT_EQ(control.IControlType(), taken ? ictHeading : ictText);
        EXPECT_EQ(control.ControlID(), taken ? "9" : "");
        // Six items, from the sample the stream was written from.
        EXPECT_EQ(control.ItemCount(), taken ? 6 : 0);
    }
    {
        // The navigation bar's document carries an empty number: no number.
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes("<Control ControlType=\"106\" ControlID=\"\"><Data>NavBar.rvf</Data></Control>"));
        TITextControl control;
        control.SetStyle(&textSheet());
        rvf.SetPosition(0);
        // An empty number is accepted rather than refused.
        control.SetPropertyData(&doc, &rvf);
        EXPECT_EQ(control.IControlType(), ictNavBar);
        EXPECT_EQ(control.ControlID(), "");
        EXPECT_EQ(control.ItemCount(), 6);
    }

    // The number the loader set, from the folder it read, stays.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes("<Control ControlType=\"101\" ControlID=\"523\"><Data>C523.RVF</Data></Control>"));
    TITextControl loaded;
    loaded.SetStyle(&textSheet());
    loaded.SetControlID("77");
    // With no stream, only the property document is read. The number 523 written in it does not
    // replace the 77 already set, and the data name is made again from 77 on save.
    loaded.SetPropertyData(&doc, nullptr);
    EXPECT_EQ(loaded.ControlID(), "77");
    EXPECT_EQ(save(loaded).xml.contains("<Data>C77.RVF</Data>"), true);
}

TEST(TextControlTest, EmptyOrMissingRichTextLeavesTheControlEmpty)
{
    TITextControl c;
    c.SetStyle(&textSheet());
    fillSample(c);
    typeText(&c, "x");
    TMemoryStream empty;
    // An empty stream clears the items and drops the pending change.
    c.SetData(&empty);
    EXPECT_EQ(c.ItemCount(), 0);
    EXPECT_FALSE(c.Modified());
    fillSample(c);
    // No stream at all clears the items too.
    c.SetData(nullptr);
    EXPECT_EQ(c.ItemCount(), 0);
}

TEST(TextControlTest, TypingAndUndoShowInTheRichTextModel)
{
    TITextControl c;
    c.SetStyle(&textSheet());
    fillSample(c);
    int changes = 0, caretMoves = 0;
    c.OnChange = [&](TITextControl* sender) {
        EXPECT_EQ(sender, &c);
        ++changes;
    };
    c.OnCaretMove = [&](TITextControl*) { ++caretMoves; };

    // Into the first paragraph, after "See ": the link keeps its tag.
    c.SetSelectionBounds(0, 4, 0, 4);
    typeText(&c, "the ");
    // Item 1 at offset 1 is just after the one-character link "7", so Backspace removes the whole
    // link item.
    c.SetSelectionBounds(1, 1, 1, 1);
    pressKey(&c, Qt::Key_Backspace);  // the link's text goes, with its tag
    EXPECT_GT(changes, 0);
    EXPECT_GT(caretMoves, 0);
    EXPECT_TRUE(c.Modified());

    TRichTextDocument doc = c.GetDocument();
    ASSERT_GE(doc.ItemCount(), 1);
    EXPECT_EQ(doc.Items[0].Text, "See the page ");
    // After the link is deleted the next item is the second paragraph's "Some ".
    EXPECT_EQ(doc.Items[1].Text, "Some ");  // the link is gone

    // A single undo takes back only the Backspace; "the " typed before it stays.
    c.undo();  // the deleted link comes back with its style and tag
    doc = c.GetDocument();
    EXPECT_EQ(doc.Items[0].Text, "See the page ");
    EXPECT_EQ(doc.Items[1].Text, "7");
    EXPECT_EQ(doc.Items[1].StyleNo, 4);
    EXPECT_EQ(doc.Items[1].Tag, QString("LOC:7"));

    // The bold word typed over and undone keeps its style.
    c.SetSelectionBounds(3, 0, 3, 4);
    typeText(&c, "plain");
    // The line break added by AddBR stays inside the same block as a Unicode line separator.
    EXPECT_EQ(c.document()->findBlockByNumber(1).text(), QString("Some plain words") + QChar::LineSeparator
                                                             + "and a second line");
    // One undo takes back all five typed letters together with the replaced selection.
    c.undo();
    doc = c.GetDocument();
    EXPECT_EQ(doc.Items[3].Text, "bold");
    EXPECT_EQ(doc.Items[3].StyleNo, 1);
}

TEST(TextControlTest, ReadOnlyShowsTheArrowAndFollowsTheGridsLinksMode)
{
    QWidget top;
    auto* grid = new TGridLayer(&top);
    grid->resize(800, 600);
    top.resize(820, 620);
    // makePage and InsertControl come from the shared fixtures; the text block goes into column 0.
    makePage(*grid, 2);
    auto* c = new TITextControl;
    c->SetStyle(&textSheet());
    fillSample(*c);
    ASSERT_TRUE(grid->InsertControl(c, 0, 1, -1, kTextMargin0, kBlockPadding, 0));
    top.show();
    flush();
    // While editable the block shows the text cursor.
    EXPECT_EQ(c->viewport()->cursor().shape(), Qt::IBeamCursor);

    std::vector<std::optional<QString>> jumps;
    c->OnJump = [&](TITextControl* sender, int itemNo) { jumps.push_back(sender->GetItemTag(itemNo)); };
    QTextCursor link(c->document());
    // Position 9 is just past "See page ", at the start of the "7"; the click lands two pixels
    // into it.
    link.setPosition(9);
    const QRect r = c->cursorRect(link);
    const QPoint at(r.x() + 2, r.center().y());
    // Press and release at the same point, with no move in between, make one click on the
    // viewport.
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, at, c->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, c->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c->viewport(), &release);
    };
    click();
    // In edit mode a click on the link only moves the caret and does not jump.
    EXPECT_TRUE(jumps.empty());

    // Read-only set on the grid reaches its block, which turns into links mode: the arrow cursor,
    // and a click on the link reports its item.
    grid->SetReadOnly(true);
    EXPECT_TRUE(c->ReadOnly());
    EXPECT_TRUE(c->isReadOnly());
    EXPECT_EQ(c->viewport()->cursor().shape(), Qt::ArrowCursor);
    click();
    ASSERT_EQ(jumps.size(), 1u);
    // The handler turns the reported item number into its tag, which shows the click landed on the
    // link item.
    EXPECT_EQ(jumps[0], QString("LOC:7"));
    // Typing in links mode changes nothing.
    typeText(c, "x");
    EXPECT_FALSE(c->Modified());

    grid->SetReadOnly(false);
    EXPECT_FALSE(c->ReadOnly());
    EXPECT_EQ(c->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST(TextControlTest, HeightsFollowTheColumnWidthInAHiddenGrid)
{
    TGridLayer grid;  // never shown: Qt holds every resize event back
    makePage(grid, 2);
    auto makeBlock = [] {
        auto* c = new TITextControl;
        c->SetStyle(&textSheet());
        TRichTextDocument doc(&textSheet());
        doc.AddNL(QString("A text block of a realistic length wraps over many lines. ").repeated(8), 0, 0);
        c->LoadDocument(doc);
        return c;
    };
    TITextControl* main = makeBlock();
    TITextControl* side = makeBlock();
    ASSERT_TRUE(grid.InsertControl(main, 0, 1, -1, kTextMargin0, kBlockPadding, 0));
    ASSERT_TRUE(grid.InsertControl(side, 1, 1, -1, kTextMargin1, kBlockPadding, 0));
    ASSERT_FALSE(main->isVisible());

    // A block's width is its column width less 26 in the main column and less 24 in the side
    // column; its height is the document height at that width plus 5.
    const int mainWidth = kMainColumn - 24 - 2, sideWidth = kSideColumn - 22 - 2;
    EXPECT_EQ(main->width(), mainWidth);
    EXPECT_EQ(side->width(), sideWidth);
    EXPECT_EQ(main->height(), main->DocumentHeightAt(mainWidth) + 5);
    EXPECT_EQ(side->height(), side->DocumentHeightAt(sideWidth) + 5);
    // The side column is narrower, so the same text wraps into more lines.
    EXPECT_GT(side->height(), main->height());

    // The owner's caret handler sets the height after typing: the grid
    // takes it at once, hidden as it is.
    main->OnCaretMove = [](TITextControl* c) { c->SetBlockSize(c->width(), c->DocumentHeight() + 5); };
    const int before = main->height();
    main->moveCursor(QTextCursor::End);
    pressKey(main, Qt::Key_Return);
    typeText(main, "More");
    // Return and "More" add a line, so the height grows while the width stays at the main
    // column's.
    EXPECT_GT(main->height(), before);
    EXPECT_EQ(main->height(), main->DocumentHeightAt(mainWidth) + 5);
}

TEST(TextControlTest, GetHTMLGivesTheMiddleOfADocument)
{
    TITextControl c;
    c.SetStyle(&textSheet());
    TRichTextDocument doc(&textSheet());
    doc.AddNL("See page ", 0, 0);
    doc.Add("7", 4, QString("LOC:7"));
    c.LoadDocument(doc);
    // The handler fills in the link target for one item; mid(4) drops the first four characters of
    // "LOC:7", leaving "7", to which "/" is added.
    c.OnWriteHyperlink = [&](int itemNo, QByteArray& target, QByteArray&) {
        target = c.GetItemTag(itemNo)->mid(4).toLatin1() + "/";
    };
    std::unique_ptr<TMemoryStream> html = c.GetHTML();
    // Only the paragraph's DIV is written, with no page around it; the link's style shows up as a
    // colour and underline inside the anchor, and the line ends in CR LF.
    EXPECT_EQ(bytesOf(*html), "<DIV>See page <A href=\"7/\"><FONT color=\"#1A66C5\"><U>7</U></FONT></A></DIV>\r\n");
}

TEST(TextControlTest, AFocusedBlockFreedLeavesTheGridWithoutAnExit)
{
    enum class How { Delete, ClearAndFree };
    for (const How how : {How::Delete, How::ClearAndFree}) {
        SCOPED_TRACE(int(how));
        QWidget top;
        auto* grid = new TGridLayer(&top);
        grid->resize(800, 600);
        top.resize(820, 620);
        makePage(*grid, 2);
        auto* c = new TITextControl;
        c->SetStyle(&textSheet());
        fillSample(*c);
        auto* other = new TITextControl;
        // A second block, in column 1, keeps the grid from being empty once c is gone.
        grid->InsertControl(other, 1, 1, -1, kTextMargin1, kBlockPadding, 0);
        grid->InsertControl(c, 0, 1, -1, kTextMargin0, kBlockPadding, 0);
        top.show();
        top.activateWindow();
        flush();
        c->setFocus(Qt::OtherFocusReason);
        flush();
        // The grid must see c as its active block before it is freed, or the checks below would
        // prove nothing.
        ASSERT_EQ(grid->ActiveControl(), c);

        int exits = 0, handlerCalls = 0;
        // The handlers are set only now, so anything counted comes from the freeing itself.
        grid->OnControlExit = [&](TGridLayer*, TBlockWidget*, TControlBound*) { ++exits; };
        c->OnChange = [&](TITextControl*) { ++handlerCalls; };
        c->OnCaretMove = [&](TITextControl*) { ++handlerCalls; };
        if (how == How::Delete)
            delete c;
        else
            grid->ClearAndFree();
        flush();
        EXPECT_EQ(exits, 0);
        EXPECT_EQ(handlerCalls, 0);
        // Either way of freeing the focused block leaves no active block, without firing the
        // grid's exit event or the block's own handlers.
        EXPECT_EQ(grid->ActiveControl(), nullptr);
    }
}

} // namespace
} // namespace kavro
