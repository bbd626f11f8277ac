// A new user edits pages through the context menus' commands:
// inserts blocks and a picture, formats text, resizes the picture, copies
// it to another page, deletes a block, undoes typing, and finds every page
// as left after a restart.
#include "EditingFixture.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace kavro {
namespace {

// Every file of the website's pages, by path, as stored.
QMap<QString, QByteArray> pageFiles(const QString& site)
{
    TIFileManager files;
    EXPECT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
    test::TempDir out;
    const QString root = QString::fromStdString(out.path());
    EXPECT_EQ(files.ExportFolder("\\Website1", root).Status, fmsDone);
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size() + QString("/Website1").size());
        if (!QRegularExpression("^/P\\d+/").match(name).hasMatch())
            continue;  // the profile and the theme are not page files
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        result[name] = file.readAll();
    }
    return result;
}

TEST(EditingRoadTest, NewUserEditsPagesAndFindsThemAfterARestart)
{
    test::PrivateUser user;
    makeClub(user);
    const QString site = user.Sites() + "Club.qrz";
    const QString pictureFile = user.Path("photo.png");
    ASSERT_TRUE(gradientPicture(300, 200).save(pictureFile));
    QString otherPage;
    QSize resized;
    QByteArray copiedOriginal;
    {
        EditorForm form;
        form.pictureFile = pictureFile;
        form.Start();
        TPageModel& page = form.Page();
        ASSERT_EQ(page.PageID, "1");
        form.Form()->TntButtonDisableLinks->click();
        TITextControl* first = form.Block(0, 1);
        ASSERT_NE(first, nullptr);
        first->setFocus();
        const int before = form.CellCount(0);

        // A heading and a text block go in after the active block.
        form.Send(MsgInsertHeading);
        form.Send(MsgInsertText);
        ASSERT_EQ(form.CellCount(0), before + 2);
        TITextControl* heading = form.Block(0, 2);
        TITextControl* text = form.Block(0, 3);
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(heading->IControlType(), ictHeading);
        EXPECT_EQ(heading->toPlainText(), "Heading");
        EXPECT_EQ(text->toPlainText(), "Content here");
        EXPECT_TRUE(text->hasFocus());

        // Typing replaces the text; one word made bold, the paragraph
        // right-aligned.
        text->selectAll();
        QTest::keyClicks(text, "Hello brave world");
        text->SetSelectionBounds(0, 6, 0, 11);
        form.Send(MsgBold);
        form.Send(MsgAlignRight);
        ASSERT_EQ(text->ItemCount(), 3);
        EXPECT_EQ(text->GetItemText(1), "brave");
        EXPECT_EQ(text->GetItemStyle(1), 1);
        EXPECT_EQ(text->GetItemStyle(2), 0);
        EXPECT_EQ(text->GetItemPara(0), 2);

        // A typing step undone.
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, " again");
        form.Send(MsgUndo);
        EXPECT_EQ(text->toPlainText(), "Hello brave world");

        // The picture goes in after the text and shows selected.
        form.Send(MsgInsertPicture);
        ASSERT_TRUE(form.messages.isEmpty()) << form.messages.join("|").toStdString();
        auto* picture = dynamic_cast<TIPictureControl*>(form.GridLayer().GetCell(0, 1)->GetControl(4));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->OriginalPicFormat(), ".png");
        ASSERT_TRUE(form.IPictureControl()->isVisible());
        ASSERT_TRUE(form.PanelSizer()->isVisible());
        EXPECT_FALSE(picture->PictureVisible());

        // Dragging the handle up makes it smaller; the resample follows.
        const QSize shown = picture->ImageRect().size();
        form.DragSizer(-60);
        ASSERT_TRUE(processUntil([&] { return !form.ResamplePending(); }, 2000));
        resized = picture->ImageRect().size();
        EXPECT_LT(resized.height(), shown.height());
        EXPECT_EQ(picture->Picture().size(), resized);
        EXPECT_NEAR(picture->EffectInfo().ZoomRatio,
                    float(picture->EffectInfo().CurrentW) / picture->EffectInfo().BaseW(), 1e-6);

        // Copied, then pasted on another page.
        form.Send(MsgCopyBlock);
        copiedOriginal = test::LoadBytes(form.IFileManagerWebsite(),
                                         "\\Website1\\P1\\OrigPics\\C" + picture->ControlID() + ".png");
        ASSERT_FALSE(copiedOriginal.isEmpty());
        otherPage = form.OtherPage();
        form.RequestPage(otherPage.toInt());
        ASSERT_TRUE(processUntil([&] { return page.PageID == otherPage && page.PageLoaded; }));
        form.Form()->TntButtonDisableLinks->click();
        form.Block(0, 0)->setFocus();
        form.Send(MsgPasteBlock);
        ASSERT_TRUE(form.messages.isEmpty()) << form.messages.join("|").toStdString();
        auto* pasted = dynamic_cast<TIPictureControl*>(form.GridLayer().GetCell(0, 1)->GetControl(1));
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->ImageRect().size(), resized);
        EXPECT_EQ(test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\P" + otherPage + "\\OrigPics\\C"
                                  + pasted->ControlID() + ".png"),
                  copiedOriginal);

        // The text block below the page's heading deleted, after asking.
        form.Block(0, 2)->setFocus();
        const QString deleted = form.Block(0, 2)->ControlID();
        form.confirm = false;
        form.Send(MsgDeleteBlock, 1);
        EXPECT_EQ(form.CellCount(0), 3);
        form.confirm = true;
        form.Send(MsgDeleteBlock, 1);
        EXPECT_EQ(form.questions, QStringList(2, "Are you sure you want to delete this box?"));
        EXPECT_EQ(form.CellCount(0), 2);
        EXPECT_FALSE(form.IFileManagerWebsite().DirExists("\\Website1\\P" + otherPage + "\\C" + deleted));
        form.close();
    }
    const auto left = pageFiles(site);
    ASSERT_TRUE(left.contains("/P" + otherPage + "/P" + otherPage + ".xml"));

    {
        EditorForm form;
        form.Start();
        TPageModel& page = form.Page();
        EXPECT_EQ(page.PageID, otherPage);
        EXPECT_EQ(form.CellCount(0), 2);
        auto* pasted = dynamic_cast<TIPictureControl*>(form.GridLayer().GetCell(0, 1)->GetControl(1));
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->ImageRect().size(), resized);

        form.RequestPage(1);
        ASSERT_TRUE(processUntil([&] { return page.PageID == "1" && page.PageLoaded; }));
        TITextControl* text = form.Block(0, 3);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->toPlainText(), "Hello brave world");
        EXPECT_EQ(text->GetItemStyle(1), 1);
        EXPECT_EQ(text->GetItemPara(0), 2);
        EXPECT_EQ(form.Block(0, 2)->toPlainText(), "Heading");
        auto* picture = dynamic_cast<TIPictureControl*>(form.GridLayer().GetCell(0, 1)->GetControl(4));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->ImageRect().size(), resized);
        form.close();
    }
    // Looking at the pages changed none of their files.
    const auto after = pageFiles(site);
    EXPECT_EQ(after.keys(), left.keys());
    for (auto it = left.begin(); it != left.end(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString();
}

} // namespace
} // namespace kavro
