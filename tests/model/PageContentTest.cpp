// The page's blocks as data, without a widget: where blocks go as they are
// inserted, moved and removed, the page document they make, and the files
// they are stored as and read back from in a website container.
#include "model/PageContent.h"

#include "base/Stream.h"
#include "model/ControlType.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/PageBlockBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::TextBlock;

QByteArray richText(const QString& text) { return test::RichTextBytes(text); }

QStringList ids(const TPageContent& page, int col)
{
    QStringList list;
    for (const TPageBlock& block : page.Column(col))
        list << block.ControlID;
    return list;
}

TEST(PageContentTest, BlocksGoWhereTheyAreInsertedMovedAndRemoved)
{
    TPageContent page;
    ASSERT_TRUE(page.Insert(0, -1, TextBlock("1", ictHeading, "One")));
    ASSERT_TRUE(page.Insert(0, -1, TextBlock("2", ictText, "two")));
    ASSERT_TRUE(page.Insert(0, 0, TextBlock("3", ictText, "three")));
    ASSERT_TRUE(page.Insert(1, 99, TextBlock("4", ictHeading, "Four")));
    EXPECT_EQ(ids(page, 0), QStringList({"3", "1", "2"}));
    EXPECT_EQ(ids(page, 1), QStringList({"4"}));

    // Refused, nothing changed: a number the page holds, no number, a
    // column the page does not have.
    EXPECT_FALSE(page.Insert(1, 0, TextBlock("1", ictText, "again")));
    EXPECT_FALSE(page.Insert(0, 0, TextBlock("", ictText, "none")));
    EXPECT_FALSE(page.Insert(2, 0, TextBlock("5", ictText, "five")));
    EXPECT_FALSE(page.Insert(-1, 0, TextBlock("5", ictText, "five")));
    EXPECT_EQ(page.BlockCount(), 4);

    // A move counts the places without the block moved.
    ASSERT_TRUE(page.Move("3", 0, 2));
    EXPECT_EQ(ids(page, 0), QStringList({"1", "2", "3"}));
    ASSERT_TRUE(page.Move("2", 1, 0));
    EXPECT_EQ(ids(page, 0), QStringList({"1", "3"}));
    EXPECT_EQ(ids(page, 1), QStringList({"2", "4"}));
    EXPECT_FALSE(page.Move("9", 0, 0));
    EXPECT_FALSE(page.Move("1", 2, 0));
    EXPECT_EQ(page.Find("1").Col, 0);

    const std::optional<TPageBlock> removed = page.Remove("4");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->RichText, richText("Four"));
    EXPECT_FALSE(page.Remove("4"));
    EXPECT_FALSE(page.Find("4").Found());
    EXPECT_EQ(page.BlockCount(), 3);
}

TEST(PageContentTest, TheDocumentListsTheBlocksAndTheHeadingsAsTheyRead)
{
    TPageContent page;
    page.PageID = "4";
    page.Title = "Club";
    ASSERT_TRUE(page.Insert(0, -1, TextBlock("10", ictHeading, "Welcome")));
    ASSERT_TRUE(page.Insert(0, -1, TextBlock("11", ictText, "Not a heading")));
    ASSERT_TRUE(page.Insert(1, -1, TextBlock("12", ictHeading, "News")));
    // A heading whose text was not read gives none.
    TPageBlock unread = TextBlock("13", ictHeading, "Kept as stored");
    unread.Locked = true;
    ASSERT_TRUE(page.Insert(1, -1, unread));

    const TPageDocumentData data = page.Document(QDateTime(QDate(2024, 3, 9), QTime(14, 6, 7)));
    EXPECT_EQ(data.PageID, "4");
    EXPECT_EQ(data.Title, "Club");
    EXPECT_EQ(data.MainColumn, (QList<TPageBlockRef>{{ictHeading, "10"}, {ictText, "11"}}));
    EXPECT_EQ(data.SideColumn, (QList<TPageBlockRef>{{ictHeading, "12"}, {ictHeading, "13"}}));
    EXPECT_EQ(data.KeyWordString, "Club Welcome News  ");
    EXPECT_EQ(data.Summary, "Welcome\r\nNews\r\n\r\n");
}

struct Website {
    test::TempDir dir;
    TIFileManager files;
    Website() { EXPECT_EQ(files.SetWorkingSFS(QString::fromStdString(dir.file("Club.qrz"))).Status, fmsDone); }
    // Writes as the window does, or refuses the paths `refused` names.
    QStringList refused;
    QStringList written;
    TPageFileWriter writer()
    {
        return [this](const QString& path, const QByteArray& bytes, const TReadCeiling* ceiling) {
            if (refused.contains(path) || (ceiling && bytes.size() > ceiling->Bytes))
                return false;
            written << path;
            TMemoryStream stream;
            stream.Write(bytes.constData(), bytes.size());
            return files.Save(stream, path).Status == fmsDone;
        };
    }
};

TEST(PageContentTest, StoredBlocksReadBackAndAFailedStoreIsTriedAgain)
{
    Website site;
    TPageContent page;
    page.WebsiteID = "1";
    page.PageID = "4";
    page.Title = "Club";
    QString why;
    const QString heading = ReserveBlockFolder(site.files, "1", "4", why);
    const QString text = ReserveBlockFolder(site.files, "1", "4", why);
    ASSERT_FALSE(heading.isEmpty());
    ASSERT_FALSE(text.isEmpty());
    ASSERT_NE(heading, text);
    ASSERT_TRUE(page.Insert(0, -1, TextBlock(heading, ictHeading, "Welcome")));
    ASSERT_TRUE(page.Insert(1, -1, TextBlock(text, ictText, "Opening hours")));

    // The text's rich text is refused: its settings are written, it stays
    // changed, and the next store writes it whole.
    const QString textFile = website::BlockRichTextPath("1", "4", text);
    site.refused = {textFile};
    EXPECT_FALSE(page.StoreChanged(site.writer()));
    EXPECT_FALSE(page.Block(heading)->Changed);
    EXPECT_TRUE(page.Block(text)->Changed);
    site.refused.clear();
    site.written.clear();
    EXPECT_TRUE(page.StoreChanged(site.writer()));
    EXPECT_EQ(site.written, QStringList({website::BlockDocumentPath("1", "4", text), textFile}));
    EXPECT_TRUE(page.StoreDocument(QDateTime::currentDateTime(), site.writer()));

    // Nothing changed writes nothing; a locked block is never written.
    site.written.clear();
    page.Block(heading)->Changed = true;
    page.Block(heading)->Locked = true;
    page.Block(heading)->RichText = "not what is stored";
    EXPECT_TRUE(page.StoreChanged(site.writer()));
    EXPECT_TRUE(site.written.isEmpty());

    TPageContent read;
    ASSERT_TRUE(read.Read(site.files, "1", "4", why)) << why.toStdString();
    EXPECT_EQ(read.Title, "Club");
    EXPECT_EQ(ids(read, 0), QStringList({heading}));
    EXPECT_EQ(ids(read, 1), QStringList({text}));
    EXPECT_EQ(read.Block(heading)->RichText, richText("Welcome"));
    EXPECT_EQ(read.Block(text)->RichText, richText("Opening hours"));
    EXPECT_EQ(read.Block(text)->Settings, TextBlock(text, ictText, "").Settings);
    EXPECT_FALSE(read.Block(text)->Changed || read.Block(text)->Locked);

    // Deleted, the block's folder goes with it.
    ASSERT_TRUE(read.Remove(text));
    EXPECT_EQ(DeleteBlockFiles(site.files, "1", "4", *page.Block(text)), "");
    EXPECT_FALSE(site.files.DirExists(website::BlockFolder("1", "4", text)));
}

TEST(PageContentTest, APageThatIsNotThereOrNotThisOneIsNotRead)
{
    Website site;
    TPageContent page;
    page.WebsiteID = "1";
    page.PageID = "4";
    ASSERT_TRUE(page.Insert(0, -1, TextBlock("7", ictHeading, "Kept")));
    QString why;
    EXPECT_FALSE(page.Read(site.files, "1", "4", why));
    EXPECT_FALSE(why.isEmpty());
    // A document that names another page would have this page saved over
    // that one.
    ASSERT_TRUE(page.StoreDocument(QDateTime::currentDateTime(), site.writer()));
    test::SaveBytes(site.files, website::PageDocumentPath("1", "5"),
                    test::LoadBytes(site.files, website::PageDocumentPath("1", "4")));
    why.clear();
    EXPECT_FALSE(page.Read(site.files, "1", "5", why));
    EXPECT_EQ(why, "the page's document is damaged");
    // What was held before stays.
    EXPECT_EQ(ids(page, 0), QStringList({"7"}));
}

} // namespace
} // namespace kavro
