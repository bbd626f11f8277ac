/*
 * Tests the page model against a real website file through the fixture: pages are created, saved,
 * left and loaded back, and the tests compare the stored bytes with the expected documents and
 * with what the grid then shows. Page and block numbers come from the scripted numbers, so
 * CreatePage after Push({4, 41, 42, 43, 44}) gives page 4 with blocks 41 to 44. The tests call
 * LeavePage before they load or create another page. blocksIn reads column 0 or 1 of grid row 1
 * back as kind, number and plain text. Damaged page, block and navigation-bar documents are stored
 * by hand, to check what the message recorder is told and what stays untouched on disk.
 */
#include "tests/controls/PageModelFixture.h"

#include "tests/controls/ControlFixtures.h"

#include "model/PageConstants.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVFormat.h"
#include "platform/richtext/RichTextDocument.h"
#include "tests/support/PageBlockBytes.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>

namespace kavro::test {

namespace {

// Builds the bytes a one-paragraph rich-text document saves with the given style and options, so a
// stored .rvf file can be compared byte for byte with what the model should have written.
QByteArray rvfOf(const TRVStyle& style, TRVFOptions options, const QString& text)
{
    TRichTextDocument document(&style);
    document.RVFOptions = options;
    document.AddNL(text, 0, 0);
    TMemoryStream stream;
    document.SaveRVFToStream(stream, false);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

// The settings document a text or heading block is stored with, using CRLF line ends and an empty
// link list; for example, textDocument(105, "44") names its data C44.RVF.
QByteArray textDocument(int type, const QString& id)
{
    return "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"" + QByteArray::number(type) +
           "\" ControlID = \"" + id.toLatin1() + "\">\r\n   <Data>C" + id.toLatin1() +
           ".RVF</Data>\r\n   <LinkList/>\r\n</Control>";
}

struct BlockSeen {
    TIControlType Type;
    QString ID;
    QString Text;
    bool operator==(const BlockSeen&) const = default;
};

// Reads only row 1, the row that holds the page's blocks. The text is empty for blocks that are
// not text controls, such as pictures.
std::vector<BlockSeen> blocksIn(const TGridLayer& grid, int col)
{
    std::vector<BlockSeen> seen;
    const TGridLayerCell* cell = grid.GetCell(col, 1);
    for (int i = 0; i < cell->Count(); ++i) {
        auto* block = dynamic_cast<TBlockWidget*>(cell->GetControl(i));
        auto* text = dynamic_cast<TITextControl*>(block);
        seen.push_back({block->IControlType(), block->ControlID(),
                        text ? text->toPlainText() : QString()});
    }
    return seen;
}

} // namespace

TEST_F(PageModelTest, NewPageIsStoredWholeAndLoadsBackUnchanged)
{
    // Page 7 with its four default blocks, 21 to 24, two in each column.
    Numbers.Push({7, 21, 22, 23, 24});
    // CreatePage returns the new page's number. The title holds a non-ASCII letter and an
    // ampersand, which the stored document must hold as UTF-8 and as &amp;.
    ASSERT_EQ(Model.CreatePage(QString(), QStringLiteral("Caf\u00e9 & Co")), QStringLiteral("7"));
    EXPECT_TRUE(Model.PageLoaded);
    EXPECT_EQ(Model.PageHistory, QList<QByteArray>{"7"});
    // A new page opens with the grid read-only, and leaving it clears the page number.
    EXPECT_TRUE(Grid.ReadOnly());
    EXPECT_TRUE(Model.LeavePage());
    EXPECT_TRUE(Model.PageID.isEmpty());

    const QString page = QStringLiteral("\\Website1\\P7");
    // The page document is written whole: the keyword string and the summary are built from the
    // title and the headings, and each column lists its blocks in order.
    EXPECT_EQ(Stored(page + "\\P7.xml"),
              QByteArray("<?xml version = \"1.0\"?>\r\n"
                         "<Page PageID = \"7\" PageLayoutStyle = \"501\" ModifiedDate = \"2024-03-09 14:05:07\" Published = \"n\">\r\n"
                         "   <Title>Caf\xc3\xa9 &amp; Co</Title>\r\n"
                         "   <KeyWordString>Caf\xc3\xa9 &amp; Co Caf\xc3\xa9 &amp; Co Heading </KeyWordString>\r\n"
                         "   <Summary>Caf\xc3\xa9 &amp; Co&#13;\nHeading&#13;\n</Summary>\r\n"
                         "   <MainColumn>\r\n"
                         "      <Block>\r\n"
                         "         <ControlFile ControlType = \"100\" ControlID = \"21\"/>\r\n"
                         "         <ControlFile ControlType = \"101\" ControlID = \"22\"/>\r\n"
                         "      </Block>\r\n"
                         "   </MainColumn>\r\n"
                         "   <SideColumn>\r\n"
                         "      <Block>\r\n"
                         "         <ControlFile ControlType = \"100\" ControlID = \"23\"/>\r\n"
                         "         <ControlFile ControlType = \"101\" ControlID = \"24\"/>\r\n"
                         "      </Block>\r\n"
                         "   </SideColumn>\r\n"
                         "</Page>"));
    struct Expected {
        const char* ID;
        TIControlType Type;
        const char* Text;
    };
    // Each default block's settings and rich text are compared with what textDocument and rvfOf
    // give. Headings and text use different styles and RVF options, so a block stored with the
    // other kind's would not match.
    for (const Expected& block : {Expected{"21", ictHeading, "Caf\u00e9 & Co"},
                                  Expected{"22", ictText, "Content Here"},
                                  Expected{"23", ictHeading, "Heading"},
                                  Expected{"24", ictText, "Content here"}}) {
        SCOPED_TRACE(block.ID);
        const QString id = QString::fromLatin1(block.ID);
        const QString folder = page + "\\C" + id + "\\C" + id;
        EXPECT_EQ(Stored(folder + ".xml"), textDocument(block.Type, id));
        const bool heading = block.Type == ictHeading;
        EXPECT_EQ(Stored(folder + ".rvf"),
                  rvfOf(heading ? Model.RVStyleHeading() : Model.RVStyleText(),
                        heading ? kDefaultRVFOptions : kTextBlockRVFOptions,
                        QString::fromUtf8(block.Text)));
    }
    // The preview is decoded and checked only for its width.
    const QImage preview = LoadPicture(Stored(page + "\\P7.PRV"));
    EXPECT_EQ(preview.width(), pagelayout::kPreviewWidth);

    // Loaded back, the page comes with no message, unmodified and still read-only, with every
    // block in its column and order.
    Model.LoadPage(QStringLiteral("7"));
    EXPECT_TRUE(Messages.Texts.isEmpty());
    EXPECT_EQ(Model.PageID, QStringLiteral("7"));
    EXPECT_TRUE(Model.PageLoaded);
    EXPECT_FALSE(Model.PageModified());
    EXPECT_TRUE(Grid.ReadOnly());
    EXPECT_EQ(Host.TitleLine(), QStringLiteral("Caf\u00e9 & Co"));
    EXPECT_EQ(blocksIn(Grid, 0), (std::vector<BlockSeen>{{ictHeading, "21", "Caf\u00e9 & Co"},
                                                        {ictText, "22", "Content Here"}}));
    EXPECT_EQ(blocksIn(Grid, 1), (std::vector<BlockSeen>{{ictHeading, "23", "Heading"},
                                                        {ictText, "24", "Content here"}}));

    // A day later, leaving the unchanged page must write nothing: every file under the website,
    // the page document with its ModifiedDate included, is byte for byte as before.
    const QMap<QString, QByteArray> before = Snapshot(QStringLiteral("\\Website1"));
    ASSERT_TRUE(before.contains(page + "\\P7.xml"));
    Now = Now.addDays(1);
    EXPECT_TRUE(Model.LeavePage());
    EXPECT_EQ(Snapshot(QStringLiteral("\\Website1")), before);
}

} // namespace kavro::test

namespace kavro::test {

namespace {

// A w x h picture in the given format.
std::unique_ptr<TMemoryStream> encodedPicture(int w, int h, const char* format)
{
    // A single colour fills the picture. PNG goes through SavePng with 6, and other formats
    // through QImage::save by format name. The bytes come back in a memory stream.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    if (QByteArray(format) == "PNG") {
        bytes = SavePng(image, 6);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
    }
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.constData(), bytes.size());
    return stream;
}

} // namespace

TEST_F(PageModelTest, PictureBlockStoresItsOriginalAndOnlyTheVariantOfItsPlace)
{
    struct Case {
        int Col;
        int Layout;
        const char* Suffix;
        const char* Format;   // of the inserted picture
        const char* Extension;
        const char* Original; // extension of the stored original
        int Width;
    };
    // One case for each place: the main column of a two-column page, the main column of a
    // one-column page, and the side column. Only a PNG original keeps its format; BMP and JPEG
    // originals are stored as .jpg.
    const Case cases[] = {
        {0, plsTwoColumn, "_two", "PNG", ".PNG", ".png", 1300},
        {0, plsOneColumn, "_one", "BMP", ".bmp", ".jpg", 300},
        {1, plsTwoColumn, "_side", "JPEG", ".jpeg", ".jpg", 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Suffix);
        Model.CreatePage(QString(), QStringLiteral("Pictures"));
        Model.PageLayoutStyle = c.Layout;
        auto picture = encodedPicture(c.Width, 200, c.Format);
        TIPictureControl* block =
            Model.InsertPictureBlock(c.Col, 1, false, nullptr, c.Extension, *picture, -1);
        ASSERT_NE(block, nullptr);
        const QString page = QStringLiteral("\\Website1\\P") + Model.PageID;
        const QString id = block->ControlID();

        const QImage original = LoadPicture(
            Stored(page + "\\OrigPics\\C" + id + QString::fromLatin1(c.Original)));
        EXPECT_EQ(original.width(), std::min(c.Width, pagelayout::kOriginalMaxWidth));
        EXPECT_EQ(block->GetOriginalWidth(), original.width());

        // The block is as wide as its column less its insets; its picture
        // fills that less the block's own padding, or keeps its own width.
        const TBlockPlacement& place = c.Col == 0 ? pagelayout::kPictureMain : pagelayout::kPictureSide;
        const int columnWidth = c.Col == 0 ? pagelayout::kMainColumnWidth : pagelayout::kSideColumnWidth;
        const int blockWidth = columnWidth - place.Margin.Left - place.Margin.Right -
                               place.Padding.Left - place.Padding.Right;
        EXPECT_EQ(block->width(), blockWidth);
        // The stored variant is as wide as the original or as the block less twice
        // kPicturePadding, whichever is smaller, so a narrow picture is never widened.
        const int expected = std::min(original.width(), blockWidth - 2 * pagelayout::kPicturePadding);

        QMap<QString, QByteArray> files = Snapshot(page + "\\C" + id);
        const QString stem = page + "\\C" + id + "\\C" + id;
        // The block's folder holds only its settings and one JPEG variant, named with its place's
        // suffix (_two, _one or _side); there is no variant for the other places.
        EXPECT_EQ(files.keys(), (QStringList{stem + ".xml", stem + QString::fromLatin1(c.Suffix) + ".jpg"}));
        const QImage variant = LoadPicture(files.value(stem + QString::fromLatin1(c.Suffix) + ".jpg"));
        EXPECT_EQ(variant.width(), expected);

        // Read back for its place.
        EXPECT_TRUE(Model.LeavePage());
        // The page number is whatever follows the last P in the path; for example, a path ending
        // in \P12 gives 12.
        const QString pageID = page.mid(page.lastIndexOf(u'P') + 1);
        Model.LoadPage(pageID);
        EXPECT_EQ(Model.PageLayoutStyle, c.Layout);
        const TGridLayerCell* cell = Grid.GetCell(c.Col, 1);
        // The picture is the last block of its cell, after the page's default blocks.
        auto* loaded = dynamic_cast<TIPictureControl*>(cell->GetControl(cell->Count() - 1));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->ControlID(), id);
        EXPECT_EQ(loaded->OriginalPicFormat(), QByteArray(c.Original));
        // Only the variant of its place exists: showing it means it was read.
        EXPECT_EQ(loaded->Picture().width(), expected);
        EXPECT_TRUE(Model.LeavePage());
    }
}

// A page of every kind of block in both columns opens as it was saved: each
// block in its place showing what it holds, the page's data as its files
// hold them, and nothing written when it is left untouched.
TEST_F(PageModelTest, APageOfEveryKindOfBlockOpensAsItWasSaved)
{
    // Page 4 with its default blocks 41 to 44, then the two pictures: 45 in the main column and 46
    // in the side column.
    Numbers.Push({4, 41, 42, 43, 44, 45, 46});
    Model.CreatePage(QString(), QStringLiteral("Every kind"));
    auto main = encodedPicture(400, 120, "PNG");
    auto side = encodedPicture(300, 90, "JPEG");
    // Index 1 puts the main picture between the heading and the text; -1 appends the side picture
    // after the side text.
    ASSERT_NE(Model.InsertPictureBlock(0, 1, false, nullptr, ".png", *main, 1), nullptr);
    ASSERT_NE(Model.InsertPictureBlock(1, 1, false, nullptr, ".jpg", *side, -1), nullptr);
    ASSERT_TRUE(Model.LeavePage());
    // The page folder as saved, to show that the later load and leave write nothing.
    const QMap<QString, QByteArray> before = Snapshot(QStringLiteral("\\Website1\\P4"));

    Model.LoadPage(QStringLiteral("4"));
    EXPECT_TRUE(Messages.Texts.isEmpty()) << Messages.Texts.join('\n').toStdString();
    EXPECT_EQ(blocksIn(Grid, 0), (std::vector<BlockSeen>{{ictHeading, "41", "Every kind"},
                                                        {ictPicture, "45", ""},
                                                        {ictText, "42", "Content Here"}}));
    EXPECT_EQ(blocksIn(Grid, 1), (std::vector<BlockSeen>{{ictHeading, "43", "Heading"},
                                                        {ictText, "44", "Content here"},
                                                        {ictPicture, "46", ""}}));
    // Each block the model holds matches the files it was read from: settings for every block,
    // rich text for text and headings, and for pictures the variant stored for its column of a
    // two-column page. None is marked changed or locked.
    for (int col = 0; col < 2; ++col)
        for (const TPageBlock& block : Model.Content().Column(col)) {
            SCOPED_TRACE(block.ControlID.toStdString());
            EXPECT_FALSE(block.Changed || block.Locked);
            EXPECT_EQ(block.Settings, Stored(website::BlockDocumentPath("1", "4", block.ControlID)));
            if (block.Kind != ictPicture) {
                EXPECT_EQ(block.RichText, Stored(website::BlockRichTextPath("1", "4", block.ControlID)));
                continue;
            }
            EXPECT_EQ(block.Picture, Stored(website::BlockPicturePath("1", "4", block.ControlID,
                                                                      PicturePlaceOf(col, plsTwoColumn),
                                                                      block.PictureFormat)));
            // Shown as stored: the picture sized for its place.
            auto* picture = dynamic_cast<TIPictureControl*>(Model.BlockWidget(block.ControlID));
            ASSERT_NE(picture, nullptr);
            // The picture shown has the stored variant's size, so the variant that was loaded is
            // the one displayed.
            EXPECT_EQ(picture->Picture().size(), LoadPicture(block.Picture).size());
        }

    // A day later, leaving the untouched page changes no file.
    Now = Now.addDays(1);
    EXPECT_TRUE(Model.LeavePage());
    EXPECT_EQ(Snapshot(QStringLiteral("\\Website1\\P4")), before);
}

} // namespace kavro::test

namespace kavro::test {

// With no page document, the model reports the page by number, leaves it unloaded and schedules no
// replacement page.
TEST_F(PageModelTest, MissingPageDocumentIsReportedAndNothingIsLoaded)
{
    Model.LoadPage(QStringLiteral("9"));
    EXPECT_EQ(Messages.Texts, QStringList{QStringLiteral("Page \"9\" cannot be loaded.")});
    EXPECT_FALSE(Model.PageLoaded);
    EXPECT_FALSE(Model.TimerCreatePage.isActive());
}

TEST_F(PageModelTest, UnusablePageDocumentWithoutBlocksComesBackAsANewPage)
{
    // Documents that cannot serve as page 8's: empty, not markup, no layout, a layout that is not
    // a number, no page number, another page's number, or a block kind that is not a number.
    const QByteArray documents[] = {
        "",
        "not a document",
        "<Page PageID = \"8\"/>",                                // no layout
        "<Page PageID = \"8\" PageLayoutStyle = \"wide\"/>",
        "<Page PageLayoutStyle = \"501\"/>",                    // no number
        "<Page PageID = \"3\" PageLayoutStyle = \"501\"/>",     // another page's
        "<Page PageID = \"8\" PageLayoutStyle = \"501\"><MainColumn><Block>"
        "<ControlFile ControlType = \"x\" ControlID = \"4\"/></Block></MainColumn></Page>",
    };
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.constData());
        Store(QStringLiteral("\\Website1\\P8\\P8.xml"), document);
        Model.LoadPage(QStringLiteral("8"));
        // None of these is told to the user. The load is given up with no update bracket left
        // open, and the create timer is started with page 8 pending.
        EXPECT_TRUE(Messages.Texts.isEmpty());
        EXPECT_FALSE(Model.PageLoaded);
        EXPECT_EQ(Grid.UpdateCount(), 0);
        EXPECT_FALSE(Grid.IsRedrawOff());
        EXPECT_TRUE(Model.TimerCreatePage.isActive());
        EXPECT_EQ(Model.TimerCreatePage.interval(), 12);
        EXPECT_EQ(Model.TimerCreatePage.NewPageID, QByteArray("8"));

        // Running the timer's handler by hand makes page 8 anew and clears the pending number;
        // loaded again, the page comes back titled as recovered.
        Model.TimerCreatePageTimer();
        EXPECT_EQ(Model.PageID, QStringLiteral("8"));
        EXPECT_TRUE(Model.TimerCreatePage.NewPageID.isEmpty());
        EXPECT_TRUE(Model.LeavePage());
        Model.LoadPage(QStringLiteral("8"));
        EXPECT_TRUE(Model.PageLoaded);
        EXPECT_EQ(Host.TitleLine(), QStringLiteral("Untitled (8, Recovered)"));
        EXPECT_TRUE(Model.LeavePage());
        // The next round starts from a page folder without blocks.
        (void)Files.DeleteDir(QStringLiteral("\\Website1\\P8"), true);
    }
}

TEST_F(PageModelTest, UnusablePageDocumentBesideBlocksIsReportedAndLeftAlone)
{
    // A page document without layout, beside a block folder. (A block
    // whose own settings fail leaves the rest of the page to open.)
    const QByteArray documents[] = {
        "<Page PageID = \"8\"/>",
    };
    // A block folder whose settings name a kind that is not a number sits beside the page
    // document.
    Store(QStringLiteral("\\Website1\\P8\\C5\\C5.xml"),
          "<Control ControlType = \"abc\" ControlID = \"5\"><Data>C5.RVF</Data></Control>");
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.constData());
        Store(QStringLiteral("\\Website1\\P8\\P8.xml"), document);
        // A snapshot taken before loading, to show that the load and the leave write nothing.
        const QMap<QString, QByteArray> before = Snapshot(QStringLiteral("\\Website1"));
        Messages.Clear();
        Model.LoadPage(QStringLiteral("8"));
        // Exactly one message, opening with the corrupted-page line and closing with the apology.
        // Unlike a page folder without blocks, no new page is scheduled here and nothing is
        // loaded.
        ASSERT_EQ(Messages.Texts.size(), 1);
        EXPECT_TRUE(Messages.Texts[0].startsWith("This page has been corrupted.\n\n"));
        EXPECT_TRUE(Messages.Texts[0].endsWith("(We apologize for any inconvenience.)"));
        EXPECT_FALSE(Model.TimerCreatePage.isActive());
        EXPECT_FALSE(Model.PageLoaded);
        EXPECT_EQ(Grid.UpdateCount(), 0);
        EXPECT_TRUE(Model.LeavePage());
        EXPECT_EQ(Snapshot(QStringLiteral("\\Website1")), before);
    }
}

// A page document damaged in its text (it no longer parses, or it lists
// blocks that are not there): the page opens with its title and every block
// whose files read, those whose entry could not be read at the end of the
// main column; the damaged document is kept beside the page's, which is
// written anew, and the user is told what was kept and what was lost.
TEST_F(PageModelTest, ADamagedPageDocumentShowsEveryBlockThatReads)
{
    // Page 4 with blocks 41 to 44; its stored document is the original that each case damages.
    Numbers.Push({4, 41, 42, 43, 44});
    Model.CreatePage(QString(), QStringLiteral("Club & Friends"));
    ASSERT_TRUE(Model.LeavePage());
    const QString pagePath = QStringLiteral("\\Website1\\P4\\P4.xml");
    const QString keptPath = pagePath + QStringLiteral(".damaged");
    const QByteArray original = Stored(pagePath);
    const BlockSeen h41{ictHeading, "41", "Club & Friends"}, t42{ictText, "42", "Content Here"},
        h43{ictHeading, "43", "Heading"}, t44{ictText, "44", "Content here"};
    // Replaces one piece of the original document, after checking that the piece is there, so that
    // no case can pass while leaving the document unchanged.
    auto damage = [&](const char* from, const char* to) {
        QByteArray bytes = original;
        EXPECT_TRUE(bytes.contains(from)) << from;
        return bytes.replace(from, to);
    };
    const QString title = "What could be read of it is shown: its title and ";
    const QString oneMoved = "1 block whose place could not be read is shown at the end of the main column.";
    const QString noTitle = "Its title could not be read: type it again in the title line.";
    struct Case {
        const char* what;
        QByteArray document;
        QString told;  // the lines between the damage message's first and last
        std::vector<BlockSeen> main, side;
        QString title;
    };
    // The second case, traced: breaking the quote before 41 makes that entry unreadable, so 3
    // blocks keep their places and heading 41 is moved to the end of the main column, after 42.
    const Case cases[] = {
        {"the title's end tag", damage("</Title>", "</Titke>"),
         "What could be read of it is shown: 4 blocks in their places.\n" + noTitle, {h41, t42}, {h43, t44}, ""},
        {"a quote of a block's number", damage("ControlID = \"41\"", "ControlID = #41\""),
         title + "3 blocks in their places.\n" + oneMoved, {t42, h41}, {h43, t44}, "Club & Friends"},
        {"another page's number", damage("PageID = \"4\"", "PageID = \"5\""),
         title + "4 blocks in their places.", {h41, t42}, {h43, t44}, "Club & Friends"},
        // Documents that parse, but list what is not there.
        {"a block's number no block has", damage("ControlID = \"43\"", "ControlID = \"47\""),
         title + "3 blocks in their places.\n" + oneMoved, {h41, t42, h43}, {t44}, "Club & Friends"},
        {"a column of another name", damage("MainColumn>", "MainColumm>"),
         title + "2 blocks in their places.\n"
                 "2 blocks whose places could not be read are shown at the end of the main column.",
         {h41, t42}, {h43, t44}, "Club & Friends"},
        // The block's own settings tell its kind: nothing is lost, nothing told.
        {"a block's kind no page knows", damage("ControlType = \"101\" ControlID = \"44\"",
                                                "ControlType = \"111\" ControlID = \"44\""),
         QString(), {h41, t42}, {h43, t44}, "Club & Friends"},
        {"nothing left", QByteArray(),
         "4 blocks whose places could not be read are shown at the end of the main column.\n" + noTitle +
             "\nWhether it has a side column could not be read: it is shown with one.",
         {h41, t42, h43, t44}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy kept by the previous case is deleted first, so any copy found afterwards comes
        // from this load alone.
        Store(pagePath, c.document);
        (void)Files.DeleteFile(keptPath);
        Messages.Clear();
        Model.LoadPage(QStringLiteral("4"));
        ASSERT_TRUE(Model.PageLoaded);
        EXPECT_FALSE(Model.TimerCreatePage.isActive());
        EXPECT_EQ(blocksIn(Grid, 0), c.main);
        EXPECT_EQ(blocksIn(Grid, 1), c.side);
        EXPECT_EQ(Host.TitleLine(), c.title);
        // An unknown kind in the page's list is read from the block's own settings: nothing is
        // told, no copy is kept, and the page document is not rewritten.
        if (c.told.isEmpty()) {
            EXPECT_TRUE(Messages.Texts.isEmpty()) << Messages.Texts.join('\n').toStdString();
            EXPECT_FALSE(Files.FileExists(keptPath));
            EXPECT_EQ(Stored(pagePath), c.document);
        } else {
            EXPECT_EQ(Messages.Texts, QStringList{"This page has been corrupted.\n\n" + c.told +
                                                  "\n\nPlease contact us through our web site, www.kavro.net, about "
                                                  "this error. (We apologize for any inconvenience.)"});
            // What the document held is kept as it was; a document of
            // nothing has nothing to keep.
            EXPECT_EQ(Files.FileExists(keptPath), !c.document.isEmpty());
            EXPECT_EQ(Stored(keptPath), c.document);
            // Rewriting the page document after the damage does not leave the page marked as
            // modified.
            EXPECT_FALSE(Model.PageModified());
        }
        // Opened again, the page is as it was shown, and nothing is told.
        ASSERT_TRUE(Model.LeavePage());
        Messages.Clear();
        // Loaded a second time from the rewritten document, the page shows the same blocks and
        // title without any message.
        Model.LoadPage(QStringLiteral("4"));
        EXPECT_EQ(blocksIn(Grid, 0), c.main);
        EXPECT_EQ(blocksIn(Grid, 1), c.side);
        EXPECT_EQ(Host.TitleLine(), c.title);
        EXPECT_TRUE(Messages.Texts.isEmpty()) << Messages.Texts.join('\n').toStdString();
        ASSERT_TRUE(Model.LeavePage());
    }
}

// A block of a kind this program does not know (its own settings name it
// too) is skipped; the rest of the page loads.
TEST_F(PageModelTest, UnknownLayoutReadsAsTwoColumnsAndUnknownBlocksAreSkipped)
{
    Numbers.Push({4, 41, 42, 43, 44});
    Model.CreatePage(QString(), QStringLiteral("Layout"));
    EXPECT_TRUE(Model.LeavePage());
    QByteArray document = Stored(QStringLiteral("\\Website1\\P4\\P4.xml"));
    // Layout 777 and block kind 105, the kind named both in the page document and in the block's
    // own settings.
    document.replace("PageLayoutStyle = \"501\"", "PageLayoutStyle = \"777\"");
    document.replace("ControlType = \"101\" ControlID = \"44\"", "ControlType = \"105\" ControlID = \"44\"");
    Store(QStringLiteral("\\Website1\\P4\\P4.xml"), document);
    Store(QStringLiteral("\\Website1\\P4\\C44\\C44.xml"), textDocument(105, "44"));
    Model.LoadPage(QStringLiteral("4"));
    EXPECT_TRUE(Model.PageLoaded);
    // The unknown layout reads as two columns. Block 44 is dropped, which leaves two blocks in the
    // main column and one in the side column.
    EXPECT_EQ(Model.PageLayoutStyle, plsTwoColumn);
    EXPECT_EQ(Grid.GetCell(0, 1)->Count(), 2);
    EXPECT_EQ(Grid.GetCell(1, 1)->Count(), 1);
}

TEST_F(PageModelTest, BlockWithoutPropertyDocumentIsLeftOut)
{
    Numbers.Push({4, 41, 42, 43, 44});
    Model.CreatePage(QString(), QStringLiteral("Gaps"));
    EXPECT_TRUE(Model.LeavePage());
    (void)Files.DeleteFile(QStringLiteral("\\Website1\\P4\\C42\\C42.xml"));
    // Block 42 loses its settings file and 43 gets an empty one; both are left out without a
    // message while the others load.
    Store(QStringLiteral("\\Website1\\P4\\C43\\C43.xml"), "");
    Model.LoadPage(QStringLiteral("4"));
    EXPECT_TRUE(Messages.Texts.isEmpty());
    EXPECT_TRUE(Model.PageLoaded);
    EXPECT_EQ(blocksIn(Grid, 0), (std::vector<BlockSeen>{{ictHeading, "41", "Gaps"}}));
    EXPECT_EQ(blocksIn(Grid, 1), (std::vector<BlockSeen>{{ictText, "44", "Content here"}}));
}

// Blocks whose settings cannot be read (a document that does not parse, a
// kind that is no number): the page opens with the other blocks, each such
// block keeps its place, empty, and is named to the user, and what is stored
// of it is written over only once the user changes that block.
TEST_F(PageModelTest, ABlockWhoseSettingsCannotBeReadKeepsItsPlaceAndItsFiles)
{
    Numbers.Push({4, 41, 42, 43, 44});
    Model.CreatePage(QString(), QStringLiteral("Damaged"));
    ASSERT_TRUE(Model.LeavePage());
    const QString pagePath = QStringLiteral("\\Website1\\P4\\P4.xml");
    QByteArray page = Stored(pagePath);
    const QByteArray text42 = "<ControlFile ControlType = \"101\" ControlID = \"42\"/>";
    ASSERT_TRUE(page.contains(text42));
    // A picture entry 45 is added to the page's list after 42, and only broken settings and a
    // picture file are stored for it.
    page.replace(text42, text42 + "\r\n         <ControlFile ControlType = \"102\" ControlID = \"45\"/>");
    Store(pagePath, page);
    // The settings of 42 stop partway through the document, 43's kind is not a number, and 45's
    // settings are an unfinished tag.
    Store(QStringLiteral("\\Website1\\P4\\C42\\C42.xml"),
          "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"101\" ControlID = \"42\">\r\n   <Data>C42.RV");
    Store(QStringLiteral("\\Website1\\P4\\C43\\C43.xml"),
          "<Control ControlType = \"abc\" ControlID = \"43\"><Data>C43.RVF</Data></Control>");
    Store(QStringLiteral("\\Website1\\P4\\C45\\C45.xml"), "<Control ControlType = \"102\"");
    Store(QStringLiteral("\\Website1\\P4\\C45\\C45_two.jpg"), "a picture's bytes");
    // Every file in the three damaged blocks' folders, for comparing before and after.
    auto damaged = [this] {
        QMap<QString, QByteArray> files;
        for (const char* block : {"C42", "C43", "C45"})
            files.insert(Snapshot(QStringLiteral("\\Website1\\P4\\") + block));
        return files;
    };
    const QMap<QString, QByteArray> stored = damaged();
    // Six files: the settings in each of the three folders, the rich text 42 and 43 got when the
    // page was created, and 45's picture.
    ASSERT_EQ(stored.size(), 6);

    const QString kept = " could not be read: its settings are damaged. It is shown empty, and what is stored "
                         "stays as it is until you change it.";
    const QString keptPicture = " could not be read: its settings are damaged. It is kept as it is stored, and "
                                "can't be changed.";
    // The damaged blocks keep their place and kind but show nothing. The message numbers blocks
    // from 1 within each column, so 42 is block 2 of the main column.
    const std::vector<BlockSeen> main{{ictHeading, "41", "Damaged"}, {ictText, "42", ""}, {ictPicture, "45", ""}};
    std::vector<BlockSeen> side{{ictHeading, "43", ""}, {ictText, "44", "Content here"}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "opened" : "opened again after another block was edited");
        Messages.Clear();
        Model.LoadPage(QStringLiteral("4"));
        ASSERT_TRUE(Model.PageLoaded);
        EXPECT_EQ(blocksIn(Grid, 0), main);
        EXPECT_EQ(blocksIn(Grid, 1), side);
        ASSERT_EQ(Messages.Texts.size(), 1);
        EXPECT_EQ(Messages.Texts[0], "Parts of this page could not be read:\n\nThe text in block 2 of the main column" + kept +
                                         "\nThe picture in block 3 of the main column" + keptPicture +
                                         "\nThe heading in block 1 of the side column" + kept);

        // Another block is edited and the page saved and left: the page
        // still lists every block, and the damaged ones are as stored.
        auto* other = dynamic_cast<TITextControl*>(Grid.GetCell(1, 1)->GetControl(1));
        ASSERT_NE(other, nullptr);
        // Editing block 44 and leaving the page saves the page. The damaged blocks' files stay
        // byte for byte as they were, and the page document still lists all three of them.
        EXPECT_TRUE(other->InsertText(QStringLiteral("!")));
        // The typed text goes into the expectations, so the second round checks for it.
        side[1].Text = other->toPlainText();
        Grid.EnterBlock(other);
        ASSERT_TRUE(Model.LeavePage());
        EXPECT_EQ(damaged(), stored);
        for (const char* id : {"ControlID = \"42\"", "ControlID = \"45\"", "ControlID = \"43\""})
            EXPECT_TRUE(Stored(pagePath).contains(id)) << id;
    }

    // The picture block is kept as stored whatever is done to it.
    Model.LoadPage(QStringLiteral("4"));
    auto* picture = dynamic_cast<TIPictureControl*>(Grid.GetCell(0, 1)->GetControl(2));
    ASSERT_NE(picture, nullptr);
    // The damaged picture is locked. Changing it and saving it as the active block clears its
    // changed flag, but writes none of its files.
    EXPECT_TRUE(picture->Locked());
    picture->SetPictureAlign(palRight);
    picture->SetAltText(QStringLiteral("Written over"));
    picture->SetChanged(true);
    Grid.EnterBlock(picture);
    Model.SaveActiveBlock();
    EXPECT_FALSE(picture->Changed());
    ASSERT_TRUE(Model.LeavePage());
    EXPECT_EQ(damaged(), stored);

    // Typed into by the user, the empty block is the block from then on.
    Model.LoadPage(QStringLiteral("4"));
    auto* empty = dynamic_cast<TITextControl*>(Grid.GetCell(0, 1)->GetControl(1));
    ASSERT_NE(empty, nullptr);
    // Typing into the empty text block 42 and saving it writes fresh settings and rich text for it
    // in place of the damaged ones.
    EXPECT_TRUE(empty->InsertText(QStringLiteral("Written anew")));
    Grid.EnterBlock(empty);
    Model.SaveActiveBlock();
    EXPECT_EQ(Stored(QStringLiteral("\\Website1\\P4\\C42\\C42.xml")), textDocument(ictText, "42"));
    EXPECT_EQ(Stored(QStringLiteral("\\Website1\\P4\\C42\\C42.rvf")),
              rvfOf(Model.RVStyleText(), kTextBlockRVFOptions, QStringLiteral("Written anew")));
}

TEST_F(PageModelTest, DeletingABlockTakesItOutOfItsCellAndRemovesItsFiles)
{
    Numbers.Push({4, 41, 42, 43, 44, 45});
    Model.CreatePage(QString(), QStringLiteral("Delete"));
    auto picture = encodedPicture(60, 40, "PNG");
    // Picture 45 at index 0 of the main column, with its original stored under OrigPics.
    TIPictureControl* block = Model.InsertPictureBlock(0, 1, false, nullptr, ".png", *picture, 0);
    ASSERT_NE(block, nullptr);
    const QString page = QStringLiteral("\\Website1\\P4");
    ASSERT_TRUE(Files.FileExists(page + "\\OrigPics\\C45.png"));

    // The caller gives no place: the block is found in its cell.
    Model.DeleteBlock(block, -1, -1, -1);
    EXPECT_EQ(blocksIn(Grid, 0), (std::vector<BlockSeen>{{ictHeading, "41", "Delete"},
                                                        {ictText, "42", "Content Here"}}));
    EXPECT_FALSE(Files.DirExists(page + "\\C45"));
    EXPECT_FALSE(Files.FileExists(page + "\\OrigPics\\C45.png"));

    // A website file that takes no change keeps the block's files, and the
    // user hears so; the block is off the page all the same.
    const QString file = Files.GetWorkingSFS();
    const QFile::Permissions writable = QFile::permissions(file);
    // The website file is made read-only while text 42 at column 0, row 1, index 1 is deleted. The
    // block leaves the cell, but its folder stays and a single message names the read-only file.
    // The write bits are restored right after the call.
    ASSERT_TRUE(QFile::setPermissions(file, writable & ~(QFile::WriteOwner | QFile::WriteUser)));
    auto* text = dynamic_cast<TBlockWidget*>(Grid.GetCell(0, 1)->GetControl(1));
    Model.DeleteBlock(text, 0, 1, 1);
    ASSERT_TRUE(QFile::setPermissions(file, writable));
    EXPECT_EQ(Grid.GetCell(0, 1)->Count(), 1);
    EXPECT_EQ(Messages.Texts, QStringList("The block was taken off the page, but its files could not be removed: the file \"site.qrz\" is read-only."));
    EXPECT_TRUE(Files.DirExists(page + "\\C42"));
    EXPECT_TRUE(Files.DirExists(page + "\\C41"));
    EXPECT_TRUE(Files.DirExists(page + "\\OrigPics"));
}

TEST_F(PageModelTest, BoxLimitWarnsAtSixtyAndSeventyAndRefusesFromEighty)
{
    struct Case {
        int Blocks;
        bool Allowed;
        const char* Caption; // nullptr: no message
    };
    // The warning caption appears exactly at 60 and at 70 blocks and not between them; from 80 on,
    // insertion is refused with the page-full caption.
    const Case cases[] = {
        {0, true, nullptr},      {59, true, nullptr},  {60, true, "Almost Full"},
        {61, true, nullptr},     {70, true, "Almost Full"}, {79, true, nullptr},
        {80, false, "Page is full"}, {81, false, "Page is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Blocks);
        Model.ClearPage();
        // Row 1 is added after ClearPage so the blocks can go into it, alternating between the two
        // columns.
        Grid.InsertRow(1);
        // Both columns count.
        for (int i = 0; i < c.Blocks; ++i)
            ASSERT_TRUE(Grid.InsertControl(makeStandIn(5, Qt::white).release(), i % 2, 1, -1));
        Messages.Clear();
        EXPECT_EQ(Model.CheckBoxLimit(), c.Allowed);
        if (!c.Caption) {
            EXPECT_TRUE(Messages.Windows.isEmpty());
            continue;
        }
        ASSERT_EQ(Messages.Windows.size(), 1);
        EXPECT_EQ(Messages.Windows[0].first, QString::fromLatin1(c.Caption));
    }
    // The last case checked is 81, which leaves the page-full text as the only window.
    EXPECT_EQ(Messages.Windows[0].second,
              QStringLiteral("You page is full.\n\nPlease create a new page or remove some boxes to make room."));
}

TEST_F(PageModelTest, NavigationBarIsBuiltSavedAndShownOnEveryPage)
{
    Numbers.Push({1, 11, 12, 13, 14});
    Model.CreatePage(QString(), QStringLiteral("Home"));
    const QStringList titles{"Home", "Our Services", "Products", "Contact Us"};
    // Lists of different lengths change nothing.
    Model.BuildNavBar(titles, {"1", "2"});
    EXPECT_FALSE(Files.FileExists(QStringLiteral("\\Website1\\NavBar.xml")));

    // Four titles and four numbers: NavBar.xml is written at the website's level, with an empty
    // ControlID.
    Model.BuildNavBar(titles, {"1", "20", "30", "40"});
    EXPECT_EQ(Stored(QStringLiteral("\\Website1\\NavBar.xml")),
              QByteArray("<?xml version = \"1.0\"?>\r\n"
                         "<Control ControlType = \"106\" ControlID = \"\" Modified = \"y\">\r\n"
                         "   <Data>NavBar.rvf</Data>\r\n"
                         "   <LinkList/>\r\n"
                         "</Control>"));
    EXPECT_TRUE(Model.LeavePage());

    // A later page loads the bar unmodified with eight items. Each title is an item with style 4
    // and the tag LOC: followed by its page number, and it is followed by two blanks in style 0
    // with no tag.
    Model.CreatePage(QString(), QStringLiteral("Other"));
    TITextControl* bar = Model.GetNavBarControl();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->IControlType(), ictNavBar);
    EXPECT_FALSE(bar->Modified());
    const TRichTextDocument document = bar->GetDocument();
    ASSERT_EQ(document.ItemCount(), 8);
    const char* tags[] = {"LOC:1", "LOC:20", "LOC:30", "LOC:40"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TRVItem& link = document.Items[2 * i];
        const TRVItem& blanks = document.Items[2 * i + 1];
        EXPECT_EQ(link.Text, titles[i]);
        EXPECT_EQ(link.StyleNo, 4);
        EXPECT_EQ(link.Tag, std::optional<QString>(QString::fromLatin1(tags[i])));
        EXPECT_EQ(blanks.Text, QStringLiteral("  "));
        EXPECT_EQ(blanks.StyleNo, 0);
        EXPECT_FALSE(blanks.Tag.has_value());
    }
    // The bar spans both columns of row 0 and is its only block.
    EXPECT_EQ(Grid.GetCell(0, 0)->ColSpan(), 2);
    EXPECT_EQ(Grid.GetCell(0, 0)->Count(), 1);
}

// The bar built for a new website links as many of its pages as it can be
// read back with: a link and the blanks after it are two of its 4,000
// entries, and its bytes are bounded too. The titles past that are left
// out of the bar, the user is told, and the bar opens again on every page
// as it was built.
TEST_F(PageModelTest, TheNavigationBarIsBuiltWithinWhatItIsReadBackWith)
{
    struct Case {
        const char* Name;
        int Titles;
        int TitleLength;
        int Linked;  // -1: fewer than the titles, as the bytes allow
    };
    // 2,000 titles fill every entry, two items each and 4,000 in all; a 2,001st is left out. 1,000
    // titles of 200 characters stop earlier, on bytes, somewhere past 100 links.
    const Case cases[] = {
        {"2,000 pages: every entry the bar holds", 2000, 8, 2000},
        {"2,001 pages", 2001, 8, 2000},
        {"long titles: the bar's bytes", 1000, 200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        (void)Files.DeleteFile(QStringLiteral("\\Website1\\NavBar.xml"));
        (void)Files.DeleteFile(QStringLiteral("\\Website1\\NavBar.rvf"));
        Messages.Clear();
        Model.CreatePage(QString(), QStringLiteral("Home"));
        QStringList titles, pageIDs;
        for (int i = 1; i <= c.Titles; ++i) {
            // Each title is "Page n " padded with x up to the case's length; for example, length 8
            // gives "Page 1 x", while "Page 10 " is already 8 long.
            titles << QStringLiteral("Page %1 ").arg(i).leftJustified(c.TitleLength, u'x');
            pageIDs << QString::number(i);
        }
        Model.BuildNavBar(titles, pageIDs);
        const int built = Model.GetNavBarControl()->GetDocument().ItemCount();
        // Each link takes two items, the link and its blanks, so half the item count is the number
        // of links.
        const int linked = built / 2;
        if (c.Linked >= 0) {
            EXPECT_EQ(linked, c.Linked);
        } else {
            EXPECT_GT(linked, 100);
            EXPECT_LT(linked, c.Titles);
        }
        if (linked == c.Titles) {
            EXPECT_TRUE(Messages.Texts.isEmpty()) << Messages.Texts.join('\n').toStdString();
        } else {
            const QLocale english(QLocale::English);
            // The counts are written with English group separators, for example "2,000 of the
            // 2,001".
            EXPECT_EQ(Messages.Texts, QStringList("The navigation bar links to the first " + english.toString(linked) +
                                                  " of the " + english.toString(c.Titles) +
                                                  " pages: it can hold no more. The others are in the website, "
                                                  "without a link in the bar."));
        }
        ASSERT_TRUE(Model.LeavePage());

        Messages.Clear();
        Model.CreatePage(QString(), QStringLiteral("Other"));
        EXPECT_TRUE(Messages.Texts.isEmpty()) << Messages.Texts.join('\n').toStdString();
        TITextControl* bar = Model.GetNavBarControl();
        ASSERT_NE(bar, nullptr);
        // Reopened on another page, the shortened bar is not locked, has the same item count, and
        // ends with the last title that was kept.
        EXPECT_FALSE(bar->Locked());
        const TRichTextDocument document = bar->GetDocument();
        ASSERT_EQ(document.ItemCount(), built);
        EXPECT_EQ(document.Items[built - 2].Text, titles[linked - 1]);
        EXPECT_EQ(document.Items[built - 2].Tag, std::optional<QString>("LOC:" + pageIDs[linked - 1]));
        ASSERT_TRUE(Model.LeavePage());
    }
}

TEST_F(PageModelTest, NavigationBarDocumentsThatCannotBeUsedGiveAnEmptyBar)
{
    struct Case {
        QByteArray Document;
        bool Message;
    };
    // A stored Secret.rvf for the case whose Data entry begins with ..: that case must still give
    // an empty bar.
    Store(QStringLiteral("\\Website1\\Secret.rvf"), "not for the bar");
    // Only the unfinished document gives a message. An empty document, a Data path that begins
    // with .., and a missing rich-text file all give an empty bar with no message.
    const Case cases[] = {
        {"", false},
        {"<Control ControlType = \"106\"", true},
        {"<Control ControlType = \"106\"><Data>..\\Secret.rvf</Data><LinkList/></Control>", false},
        {"<Control ControlType = \"106\"><Data>Missing.rvf</Data><LinkList/></Control>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Document.constData());
        Store(QStringLiteral("\\Website1\\NavBar.xml"), c.Document);
        Messages.Clear();
        Model.CreatePage(QString(), QStringLiteral("Bar"));
        EXPECT_EQ(Messages.Texts,
                  c.Message ? QStringList{QStringLiteral("Failed to load NavBar file.")} : QStringList());
        TITextControl* bar = Model.GetNavBarControl();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetDocument().ItemCount(), 0);
        EXPECT_TRUE(Model.LeavePage());
    }
}

TEST_F(PageModelTest, PreviewIsAlways550WideInTheProportionOfThePage)
{
    // Grids 400 and 900 wide both give a preview 550 wide and about 334 high, so the preview's
    // size does not follow the grid's width.
    for (const int width : {400, 900}) {
        SCOPED_TRACE(width);
        Grid.resize(width, 500);
        const QString id = Model.CreatePage(QString(), QStringLiteral("Preview"));
        const QImage preview = LoadPicture(Stored("\\Website1\\P" + id + "\\P" + id + ".PRV"));
        EXPECT_EQ(preview.width(), 550);
        EXPECT_NEAR(preview.height(), 334, 1);
        EXPECT_TRUE(Model.LeavePage());
    }
}

TEST_F(PageModelTest, EditsMarkThePageAndTheSaveTimerWritesIt)
{
    Numbers.Push({4, 41, 42, 43, 44});
    Model.CreatePage(QString(), QStringLiteral("Edit"));
    // A new page starts unmodified, with the one-second save timer running.
    EXPECT_FALSE(Model.PageModified());
    EXPECT_TRUE(Model.TimerSavePage.isActive());
    EXPECT_EQ(Model.TimerSavePage.interval(), 1000);
    Host.PublishEnabled = false;
    Model.WebsiteModified = false;

    auto* text = dynamic_cast<TITextControl*>(Grid.GetCell(0, 1)->GetControl(1));
    // Typing into text block 42 marks both the page and the website modified, makes the preview
    // stale and turns publishing on.
    EXPECT_TRUE(text->InsertText(QStringLiteral(" and more")));
    EXPECT_TRUE(Model.PageModified());
    EXPECT_FALSE(Model.PreviewCurrent);
    EXPECT_TRUE(Model.WebsiteModified);
    EXPECT_TRUE(Host.PublishEnabled);

    // A minute later, the timer's handler writes the page and clears the mark; the stored
    // ModifiedDate moves one minute on from the fixed clock.
    Model.SetPageModified(true);
    Now = Now.addSecs(60);
    Model.TimerSavePageTimer();
    EXPECT_FALSE(Model.PageModified());
    EXPECT_TRUE(Stored(QStringLiteral("\\Website1\\P4\\P4.xml")).contains("ModifiedDate = \"2024-03-09 14:06:07\""));
    // The block is written when it is saved as the block that had the focus.
    Grid.EnterBlock(text);
    // SaveActiveBlock writes the entered block's rich text and clears its modified flag; read
    // back, the text has the typed words appended.
    Model.SaveActiveBlock();
    EXPECT_FALSE(text->Modified());
    TMemoryStream stored;
    ASSERT_EQ(Files.Load(stored, QStringLiteral("\\Website1\\P4\\C42\\C42.rvf")).Status, fmsDone);
    TRichTextDocument document(&Model.RVStyleText());
    ASSERT_TRUE(document.LoadRVFFromStream(stored));
    EXPECT_EQ(GetPlainText(document), QStringLiteral("Content Here and more"));
}

TEST_F(PageModelTest, LinksModeAndTheCurrentBlockAreThePagesAndSaveWhatWasTyped)
{
    Numbers.Push({4, 41, 42, 43, 44});
    Model.CreatePage(QString(), QStringLiteral("Modes"));
    // A new page opens in links mode with the heading read-only.
    ASSERT_TRUE(Model.LinksMode());
    QList<QPair<bool, bool>> told;
    QObject::connect(&Model, &TPageModel::LinksModeChanged, [&](bool on, bool blink) { told.append({on, blink}); });
    auto* heading = dynamic_cast<TITextControl*>(Grid.GetCell(0, 1)->GetControl(0));
    ASSERT_TRUE(heading);
    ASSERT_TRUE(heading->ReadOnly());

    // Only the first call changes the mode, so the signal reports a single switch off, with blink
    // true.
    Model.SetLinksMode(false, true);
    Model.SetLinksMode(false, false);  // already off: nothing to tell
    EXPECT_FALSE(Grid.ReadOnly());
    EXPECT_FALSE(heading->ReadOnly());
    QList<TBlockWidget*> entered;
    QObject::connect(&Model, &TPageModel::BlockEntered, [&](TBlockWidget* block) { entered.append(block); });
    Grid.EnterBlock(heading);
    EXPECT_EQ(entered, QList<TBlockWidget*>{heading});
    EXPECT_EQ(Model.CurrentBlock(), heading);
    ASSERT_TRUE(heading->InsertText(QStringLiteral("Club ")));
    ASSERT_TRUE(heading->Modified());

    // Links on: what was typed is the heading's data and its stored text
    // before the heading turns read-only.
    Model.SetLinksMode(true, false);
    // Turning links on stores what was typed into the heading before the heading turns read-only:
    // the block's data holds the text with its changed flag clear, and the stored rich text is the
    // same bytes.
    EXPECT_TRUE(heading->ReadOnly());
    EXPECT_FALSE(heading->Modified());
    EXPECT_EQ(told, (QList<QPair<bool, bool>>{{false, true}, {true, false}}));
    const TPageBlock* block = Model.Content().Block(heading->ControlID());
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->Changed);
    EXPECT_TRUE(PlainTextOf(block->RichText).contains(QStringLiteral("Club")));
    EXPECT_EQ(Stored(website::BlockRichTextPath(QStringLiteral("1"), QStringLiteral("4"), heading->ControlID())),
              block->RichText);
}

} // namespace kavro::test
