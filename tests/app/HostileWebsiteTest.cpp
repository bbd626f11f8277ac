// A website made elsewhere whose files unpack to far more than they take,
// are larger than any the program makes, or whose pictures ask far more of
// the decoder than any picture needs: the page opens with what can be read,
// says what could not and why, and takes no more memory or time for it than
// an ordinary page.
#include "AppFixture.h"

#include "controls/PageMessages.h"
#include "controls/PictureControl.h"
#include "model/PageDocument.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "publish/GenerationService.h"
#include "tests/support/CompressionBomb.h"
#include "tests/support/ManyScanJpeg.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TextPicture.h"

#include <QTest>
#include <QThreadPool>

namespace kavro {
namespace {

TEST(HostileWebsiteTest, APageWhoseFilesUnpackToGigabytesOpensWithWhatCanBeRead)
{
    test::PrivateUser user;
    makeClub(user);
    QString textID;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(form.Block(0, 1));
        textID = form.Block(0, 1)->ControlID();
        form.close();
    }
    // The home page's text block as another program might have packed it:
    // a few kilobytes of bzip2 that unpack to 200 MB of zeros.
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        const std::vector<uint8_t> bomb = test::CompressionBomb(bzipMax, 200 * readceiling::kMB);
        test::SaveBytes(site, website::BlockRichTextPath("1", "1", textID),
                        QByteArray(reinterpret_cast<const char*>(bomb.data()), qsizetype(bomb.size())));
    }

    test::ResetPeakMemory();
    const int64_t before = test::ResidentMemory();
    TestForm form;
    form.Start();
    const int64_t taken = test::PeakMemory() - before;

    ASSERT_EQ(form.Page().PageID, "1");
    ASSERT_TRUE(form.Block(0, 0) && form.Block(0, 1));
    EXPECT_FALSE(form.Block(0, 0)->toPlainText().isEmpty());
    EXPECT_EQ(form.Block(0, 1)->ControlID(), textID);
    EXPECT_TRUE(form.Block(0, 1)->toPlainText().isEmpty());
    ASSERT_EQ(form.messages.size(), 1);
    // The block is named as the user knows it, never by its file's path
    // inside the website.
    EXPECT_EQ(form.messages[0], "Parts of this page could not be read:\n\nThe text in block 2 of the main column is "
                                "too large: it holds more than 32 MB. It is kept as it is stored, and can't be changed.");
    EXPECT_LT(taken, 100 * readceiling::kMB);
    RecordProperty("peak memory taken (MB)", std::to_string(taken / readceiling::kMB));
    form.close();
}


// The home page of the website "Club" as another program might have left it:
// a picture block after its blocks, and a picture at the end of its text.
struct HomePictures {
    QString PictureID = QStringLiteral("77");
    QString TextID;
};

HomePictures putPictures(test::PrivateUser& user, const QByteArray& blockPicture, const QByteArray& textPicture)
{
    HomePictures ids;
    TRVStyle textStyle;
    {
        TestForm form;
        form.Start();
        EXPECT_TRUE(form.Block(0, 1));
        ids.TextID = form.Block(0, 1) ? form.Block(0, 1)->ControlID() : QString();
        textStyle = form.Page().RVStyleText();
        form.close();
    }
    TIFileManager site;
    EXPECT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
    TXmlDocument page;
    TPageDocumentData data;
    EXPECT_TRUE(page.LoadFromBytes(test::LoadBytes(site, website::PageDocumentPath("1", "1"))));
    EXPECT_TRUE(ReadPageDocument(page, data));
    data.MainColumn.append({ictPicture, ids.PictureID});
    TXmlDocument written;
    WritePageDocument(data, written);
    test::SaveBytes(site, website::PageDocumentPath("1", "1"), written.SaveToBytes());
    test::SaveBytes(site, website::BlockDocumentPath("1", "1", ids.PictureID),
                    "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"102\" ControlID = \"77\">\r\n"
                    "   <Effect/>\r\n   <Data>\r\n      <PictureTwoColumn>C77_two.jpg</PictureTwoColumn>\r\n"
                    "   </Data>\r\n</Control>");
    test::SaveBytes(site, website::BlockFolder("1", "1", ids.PictureID) + "\\C77_two.jpg", blockPicture);

    EXPECT_TRUE(test::AppendTextPicture(site, textStyle, "1", ids.TextID, textPicture));
    return ids;
}

// The picture block's picture and a picture in the text, each of thousands
// of scans: the page opens, both stay empty, and the user is told which and
// why, once. A small picture is refused as the page opens, with the page's
// other unread parts; a large one is decoded on a worker thread and refused
// when that has found it out, while the window goes on, and the text gives
// back the room it held for it.
TEST(HostileWebsiteTest, PicturesOfTooManyPassesAreRefusedWithTheirReason)
{
    struct Case {
        const char* name;
        int width, height;
        int messages; // one for the page's load, or one a picture
    } cases[] = {
        {"small", 400, 300, 1},
        {"large", 1100, 1000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateUser user;
        makeClub(user);
        const QByteArray hostile = test::ManyScanJpeg(c.width, c.height, 3000);
        const HomePictures ids = putPictures(user, hostile, hostile);

        TestForm form;
        form.Start();
        ASSERT_EQ(form.Page().PageID, "1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.messages.size() >= c.messages; }, 30000))
            << form.messages.join("\n").toStdString();
        const QString why = PictureRefusalWords(TPictureRefusal::TooManyPasses);
        const QString all = form.messages.join("\n");
        EXPECT_EQ(all.count(pagemsg::kUnreadParts), c.messages) << all.toStdString();
        EXPECT_EQ(all.count(pagemsg::kPictureOfBlock + QString("3") + pagemsg::kOfMainColumn + pagemsg::kNotShown + why + "."), 1)
            << all.toStdString();
        EXPECT_EQ(all.count(pagemsg::kPictureInTextOfBlock + QString("2") + pagemsg::kOfMainColumn + pagemsg::kNotShown + why + "."), 1)
            << all.toStdString();
        auto* block = dynamic_cast<TIPictureControl*>(form.GridLayer().GetCell(0, 1)->GetControl(2));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->ControlID(), ids.PictureID);
        EXPECT_FALSE(block->HasPicture());
        EXPECT_FALSE(form.Block(0, 1)->toPlainText().isEmpty());
        // The refused picture leaves no hole of its size in the text.
        EXPECT_LT(form.Block(0, 1)->height(), c.height / 2);
        // Said once: once every decode has ended, nothing more comes of it.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.messages.size(), c.messages);
        form.close();
    }
}

// A large picture of the page is shown once a worker has decoded it; its
// block does not keep the page from opening.
TEST(HostileWebsiteTest, ALargePictureIsShownOnceDecoded)
{
    test::PrivateUser user;
    makeClub(user);
    const QByteArray large = SaveJpeg(test::PhotographLike(1200, 1000), 90);
    const HomePictures ids = putPictures(user, large, SaveJpeg(test::PhotographLike(300, 200), 90));
    TestForm form;
    form.Start();
    auto* block = dynamic_cast<TIPictureControl*>(form.GridLayer().GetCell(0, 1)->GetControl(2));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return block->HasPicture(); }, 30000));
    EXPECT_EQ(block->Picture().size(), QSize(1200, 1000));
    EXPECT_EQ(block->height(), 1000 + 2 * block->Padding());
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join("\n").toStdString();
    form.close();
}


// An export reads the texts of every page, pictures and all. It keeps their
// bytes as they are: a page not open whose text holds a picture of 25
// million pixels is exported without the picture ever being decoded.
TEST(HostileWebsiteTest, AnExportDoesNotDecodeThePicturesOfTheTexts)
{
    test::PrivateUser user;
    makeClub(user);
    TRVStyle textStyle;
    {
        TestForm form;
        form.Start();
        textStyle = form.Page().RVStyleText();
        form.close();
    }
    QString other;
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        QStringList pages;
        site.FindFolders("\\Website1\\P*", "", pages);
        for (QString& name : pages) {
            while (name.endsWith('\\'))
                name.chop(1);
            name = name.mid(name.lastIndexOf('\\') + 2);
        }
        pages.removeAll("1");
        ASSERT_FALSE(pages.isEmpty());
        other = pages.first();
        TXmlDocument page;
        TPageDocumentData data;
        ASSERT_TRUE(page.LoadFromBytes(test::LoadBytes(site, website::PageDocumentPath("1", other))));
        ASSERT_TRUE(ReadPageDocument(page, data));
        const auto text = std::find_if(data.MainColumn.begin(), data.MainColumn.end(),
                                       [](const TPageBlockRef& b) { return b.ControlType == ictText; });
        ASSERT_NE(text, data.MainColumn.end());
        EXPECT_TRUE(test::AppendTextPicture(site, textStyle, other, text->ControlID,
                                            SaveJpeg(test::Solid(5000, 5000, qRgb(90, 120, 150)), 50)));
    }
    TestForm form;
    InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
    form.Start();
    ASSERT_EQ(form.Page().PageID, "1");
    QCoreApplication::processEvents();
    test::ResetPeakMemory();
    const int64_t before = test::ResidentMemory();
    ASSERT_TRUE(form.ExportHtml(false, user.Path("exports") + "/")) << form.messages.join("\n").toStdString();
    const int64_t taken = test::PeakMemory() - before;
    EXPECT_TRUE(QFileInfo::exists(user.Path("exports") + "/Club.qrz-export-2007_03_07_14_05_09/" + other + "/index.html"));
    EXPECT_LT(taken, 50 * readceiling::kMB); // the picture alone would take 100 MB
    RecordProperty("peak memory taken (MB)", std::to_string(taken / readceiling::kMB));
    form.close();
}

// A navigation bar as the new-website wizard builds it: links to pages, each
// followed by two blanks, `entries` items in all.
QByteArray navigationBar(int entries, const QString& title = "Page")
{
    const TRVStyle sheet = MakeRVStyleText();
    TRichTextDocument bar(&sheet);
    bar.RVFOptions = kTextBlockRVFOptions;
    for (int i = 0; i < entries; ++i) {
        const QString tag = "LOC:" + QString::number(i / 2 + 1);
        if (i % 2)
            bar.Add("  ", 0);
        else if (i == 0)
            bar.AddNL(title, 4, 0, tag);
        else
            bar.Add(title, 4, tag);
    }
    TMemoryStream stream;
    bar.SaveRVFToStream(stream, false);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

// A navigation bar larger than any the program makes is refused with a
// message: the page opens and exports without it, and what the user types
// is kept. A bar at the ceiling is shown and exported whole.
TEST(HostileWebsiteTest, ANavigationBarBeyondItsCeilingIsRefusedAndThePageWorksWithoutIt)
{
    const struct {
        const char* name;
        QByteArray bar;
        const char* why;   // in the export's list of what it left out; empty: the bar is shown
        const char* told;  // as the page tells it, after "The navigation bar "
    } cases[] = {
        {"more entries than a bar may hold", navigationBar(readceiling::kNavBarEntries + 2),
         "is too large for a navigation bar: it holds more than 4000 entries",
         "is too large: it holds more than 4000 entries"},
        {"more bytes than a bar may hold", navigationBar(2, QString(readceiling::kNavBar.Bytes + 1, 'w')),
         "is too large for a navigation bar: it holds more than 256 KB", "is too large: it holds more than 256 KB"},
        {"a bar at the ceiling", navigationBar(readceiling::kNavBarEntries), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateUser user;
        makeClub(user);
        {
            TIFileManager site;
            ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
            test::SaveBytes(site, website::NavBarRichTextPath("1"), c.bar);
        }
        const bool refused = *c.why;
        {
            TestForm form;
            InstallSiteGeneration(form);
            form.Start();
            ASSERT_EQ(form.Page().PageID, "1");
            ASSERT_TRUE(form.NavBar() && form.Block(0, 1));
            if (refused) {
                ASSERT_EQ(form.messages.size(), 1);
                EXPECT_EQ(form.messages[0], QString("Parts of this page could not be read:\n\nThe navigation bar ")
                                                + c.told + ". It is kept as it is stored, and can't be changed.");
                EXPECT_EQ(form.NavBar()->GetDocument().ItemCount(), 0);
            } else {
                EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('|').toStdString();
                EXPECT_EQ(form.NavBar()->GetDocument().ItemCount(), readceiling::kNavBarEntries);
            }

            // The page is edited as any other.
            TITextControl* text = form.Block(0, 1);
            clickAt(text);
            QTest::keyClicks(text, " Still here");
            QTest::keyClick(text, Qt::Key_Escape);
            EXPECT_TRUE(form.Page().LinksMode());

            // The export leaves a refused bar out and says so.
            ASSERT_TRUE(form.ExportHtml(true, user.Path("exports")));
            ASSERT_EQ(form.exportedTo.size(), 1);
            QFile home(form.exportedTo[0] + "/index.html");
            ASSERT_TRUE(home.open(QIODevice::ReadOnly));
            const QByteArray html = home.readAll();
            EXPECT_TRUE(html.contains("Still here"));
            if (refused) {
                EXPECT_EQ(form.leftOutPages, QStringList{QString("the navigation bar: it ") + c.why});
                EXPECT_FALSE(html.contains("<A href"));
            } else {
                EXPECT_TRUE(form.leftOutPages.isEmpty()) << form.leftOutPages.join('|').toStdString();
                EXPECT_GE(html.count("<A href"), readceiling::kNavBarEntries / 2 - 1);
            }
            form.close();
        }

        // Nothing the user did not type over replaced the stored bar.
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        EXPECT_EQ(test::LoadBytes(site, website::NavBarRichTextPath("1")), c.bar);
    }
}

} // namespace
} // namespace kavro
