// The page's undo without a window: blocks inserted and deleted in the
// page's data and stored, each step taken back and brought again through
// the stored files, the block worked in following them, and the container
// read back after it is closed.
#include "editor/PageUndo.h"

#include "base/Stream.h"
#include "model/ControlType.h"
#include "model/CurrentBlock.h"
#include "model/PageContent.h"
#include "store/IFileManager.h"
#include "tests/support/PageBlockBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavro {
namespace {

QByteArray richText(const QString& text) { return test::RichTextBytes(text); }

struct HeadlessPage {
    test::TempDir dir;
    QString path = QString::fromStdString(dir.file("Club.qrz"));
    std::unique_ptr<TIFileManager> files = std::make_unique<TIFileManager>();
    TPageContent page;
    TPageUndo undo;

    HeadlessPage()
    {
        EXPECT_EQ(files->SetWorkingSFS(path).Status, fmsDone);
        page.WebsiteID = "1";
        page.PageID = "4";
        page.Title = "Club";
        insert(0, ictHeading, "Welcome");
        insert(1, ictText, "Opening hours");
        EXPECT_TRUE(page.StoreDocument(QDateTime::currentDateTime(), writer()));
        undo.Begin(*files, "1", "4");
        // As the window shows the page again from what is stored.
        undo.Reload = [this] {
            QString why;
            EXPECT_TRUE(page.Read(*files, "1", "4", why)) << why.toStdString();
        };
    }
    TPageFileWriter writer()
    {
        return [this](const QString& path, const QByteArray& bytes, const TReadCeiling*) {
            TMemoryStream stream;
            stream.Write(bytes.constData(), bytes.size());
            return files->Save(stream, path).Status == fmsDone;
        };
    }
    // A new block, stored with the page that lists it.
    QString insert(int col, int kind, const QString& text)
    {
        QString why;
        const QString id = ReserveBlockFolder(*files, "1", "4", why);
        EXPECT_TRUE(page.Insert(col, -1, test::TextBlock(id, kind, text)));
        EXPECT_TRUE(page.StoreBlock(id, writer()));
        EXPECT_TRUE(page.StoreDocument(QDateTime::currentDateTime(), writer()));
        return id;
    }
    void remove(const QString& id)
    {
        const std::optional<TPageBlock> block = page.Remove(id);
        ASSERT_TRUE(block);
        EXPECT_EQ(DeleteBlockFiles(*files, "1", "4", *block), "");
        EXPECT_TRUE(page.StoreDocument(QDateTime::currentDateTime(), writer()));
    }
    QStringList texts(int col) const
    {
        QStringList list;
        for (const TPageBlock& block : page.Column(col))
            list << test::PlainTextOf(block.RichText);
        return list;
    }
};

TEST(PageUndoTest, InsertAndDeleteAreUndoneAndRedoneThroughTheStoredPage)
{
    HeadlessPage s;
    const QString added = s.insert(0, ictText, "Members meet on Fridays");
    ASSERT_TRUE(s.undo.Record("Insert Text"));
    const QString side = s.page.Column(1).first().ControlID;
    s.remove(side);
    ASSERT_TRUE(s.undo.Record("Delete"));
    EXPECT_EQ(s.undo.Stack().undoText(), "Delete");

    s.undo.Stack().undo();
    EXPECT_EQ(s.texts(1), QStringList({"Opening hours"}));
    EXPECT_EQ(s.texts(0), QStringList({"Welcome", "Members meet on Fridays"}));
    s.undo.Stack().undo();
    EXPECT_EQ(s.texts(0), QStringList({"Welcome"}));
    EXPECT_FALSE(s.files->DirExists(website::BlockFolder("1", "4", added)));
    s.undo.Stack().redo();
    EXPECT_EQ(s.texts(0), QStringList({"Welcome", "Members meet on Fridays"}));
    EXPECT_EQ(s.undo.Stack().undoText(), "Insert Text");

    // Closed and opened again, the container holds the page as redone.
    s.undo.Clear();
    s.files.reset();
    TIFileManager reopened;
    ASSERT_EQ(reopened.SetWorkingSFS(s.path).Status, fmsDone);
    TPageContent read;
    QString why;
    ASSERT_TRUE(read.Read(reopened, "1", "4", why)) << why.toStdString();
    EXPECT_EQ(read.Column(0).size(), 2);
    EXPECT_EQ(read.Column(0).last().ControlID, added);
    EXPECT_EQ(read.Column(0).last().RichText, richText("Members meet on Fridays"));
    EXPECT_EQ(read.Column(1).size(), 1);
    EXPECT_TRUE(read.Document(QDateTime::currentDateTime()).KeyWordString.startsWith("Club Welcome"));
}

TEST(PageUndoTest, TheBlockWorkedInFollowsInsertDeleteAndUndo)
{
    HeadlessPage s;
    TCurrentBlock current;
    // As the page model keeps it: the block put on the page is entered,
    // one taken off is no longer worked in, and a page shown again from its
    // files finds the block to be in.
    const auto reload = s.undo.Reload;
    s.undo.Reload = [&] {
        const TPageContent before = s.page;
        const QString was = current.ID();
        current.Clear();
        reload();
        current.Set(TCurrentBlock::AfterReload(before, was, s.page));
    };
    const QString added = s.insert(0, ictText, "Members meet on Fridays");
    current.Set(added);
    ASSERT_TRUE(s.undo.Record("Insert Text"));

    s.remove(added);
    current.Removed(added);
    ASSERT_TRUE(s.undo.Record("Delete"));
    EXPECT_EQ(current.ID(), "");

    s.undo.Stack().undo();
    EXPECT_EQ(current.ID(), added);
    EXPECT_EQ(test::PlainTextOf(s.page.Block(added)->RichText), "Members meet on Fridays");
    // The insert taken back: the block below the heading is gone, and the
    // user is in the heading above where it stood.
    s.undo.Stack().undo();
    EXPECT_EQ(current.ID(), s.page.Column(0).first().ControlID);
    s.undo.Stack().redo();
    EXPECT_EQ(current.ID(), added);
}

} // namespace
} // namespace kavro
