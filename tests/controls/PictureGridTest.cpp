// The picture grid over a disk folder, and the folder list above it.
#include "controls/FolderListView.h"
#include "controls/PictureGrid.h"
#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace kavro {
namespace {

// Writes the bytes, then sets both the access and the modification time to now less ageDays whole
// days (86400 seconds each), so a test can order pictures by age: ageDays 3 puts the file 259200
// seconds back. A failed open ends only this helper, through ASSERT_TRUE.
void writeFile(const QString& path, const QByteArray& bytes, int ageDays = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const time_t when = time(nullptr) - time_t(ageDays) * 86400;
    utimbuf times{when, when};
    utime(QFile::encodeName(path).constData(), &times);
}

// Real JPEG bytes of a given size, encoded at quality 80, for tests that need the grid to read a
// picture's dimensions rather than just match its name.
QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return SaveJpeg(image, 80);
}

// sendEvent delivers the key press at once, so the selection can be checked on the next line
// without an event loop or a shown window.
void press(TIPictureGrid& grid, int key, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&grid, &event);
}

TEST(PictureGridTest, FiltersAndPrefixChooseTheEntries)
{
    TIPictureGrid grid;
    // Filters are normalised: a missing dot is added, letters are upper-cased and each entry ends
    // with a semicolon, so "jpg;.Png" reads back as ".JPG;.PNG;".
    grid.SetFilters("jpg;.Png");
    EXPECT_EQ(grid.Filters(), ".JPG;.PNG;");

    QTemporaryDir dir;
    writeFile(dir.filePath("a.jpeg"), "x");
    writeFile(dir.filePath("b.JPG"), jpeg(8, 8));
    writeFile(dir.filePath("c.png"), "x");
    writeFile(dir.filePath("TH1.jpg"), "x");
    QDir(dir.path()).mkdir("TH123");
    QDir(dir.path()).mkdir("Other");
    TIFileManager files;
    files.SetWorkingDir(dir.path());
    grid.FileManager = &files;
    // Only file names count here: "a.jpeg" is left out because .JPEG is not in the list, "b.JPG"
    // matches whatever its case, "c.png" gets in although its bytes are not a picture, and both
    // folders are skipped.
    grid.PopulatePictures();
    QStringList names;
    for (int i = 0; i < grid.GetItemCount(); ++i)
        names << grid.GetItem(i)->FileName;
    // Sorted because the grid orders entries by date, and these files share one time.
    names.sort();
    EXPECT_EQ(names, QStringList({"TH1.jpg", "b.JPG", "c.png"}));

    // No filters: entries without an extension only; the prefix is exact.
    QStringList offered;
    grid.SetFilters("");
    grid.Prefix = "TH";
    // The hook sees each candidate that survives the filter and prefix; it adds nothing to the
    // item list, so the grid stays empty while the names it was offered are still recorded.
    grid.OnAddCustomItem = [&](TIPictureGrid&, const TIFileSearchRec& rec, TIPictureGrid::Items&, int) {
        offered << rec.Name;
        return true;
    };
    grid.PopulatePictures();
    // With no filters only the extensionless folders qualify, and the "TH" prefix then drops
    // "Other".
    EXPECT_EQ(offered, QStringList({"TH123"}));
    EXPECT_EQ(grid.GetItemCount(), 0);
}

TEST(PictureGridTest, NewestFirstSelectionAndKeys)
{
    QTemporaryDir dir;
    // Ages are in days, and the newest comes first whatever the name: wednesday (1), tuesday (2),
    // monday (3), then old0 to old8 (10 to 18).
    writeFile(dir.filePath("monday.jpg"), jpeg(4, 4), 3);
    writeFile(dir.filePath("wednesday.jpg"), jpeg(4, 4), 1);
    writeFile(dir.filePath("tuesday.jpg"), jpeg(4, 4), 2);
    for (int i = 0; i < 9; ++i)
        writeFile(dir.filePath(QString("old%1.jpg").arg(i)), jpeg(4, 4), 10 + i);
    TIFileManager files;
    files.SetWorkingDir(dir.path());
    TIPictureGrid grid;
    grid.resize(400, 300);
    grid.SetFilters("jpg");
    grid.FileManager = &files;
    grid.PopulatePictures();
    ASSERT_EQ(grid.GetItemCount(), 12);
    EXPECT_EQ(grid.GetItem(0)->FileName, "wednesday.jpg");
    EXPECT_EQ(grid.GetItem(1)->FileName, "tuesday.jpg");
    EXPECT_EQ(grid.GetItem(2)->FileName, "monday.jpg");
    // An index one past the end gives nullptr rather than failing.
    EXPECT_EQ(grid.GetItem(12), nullptr);
    // At 400 by 300 the grid lays the twelve items out five to a row, as the key steps below show,
    // which gives rows of 5, 5 and 2.
    EXPECT_EQ(grid.GetRowCount(), 3);
    EXPECT_TRUE(grid.GetFileName().isEmpty());

    struct Step { int from; int key; int to; };
    // With five columns Down adds 5 and Up takes 5, each only when the target exists; Left and
    // Right step by one, and Right wraps from 4 onto the next row at 5.
    const Step steps[] = {
        {9, Qt::Key_Down, 9},  // 9 + 5 - 1 >= 12
        {6, Qt::Key_Down, 11},
        {0, Qt::Key_Left, 0},
        {7, Qt::Key_Up, 2},
        {3, Qt::Key_Up, 3},
        {4, Qt::Key_Right, 5},
    };
    for (const Step& s : steps) {
        // SetSelStart collapses the selection to one cell, so each step starts from a single
        // selected item.
        grid.SetSelStart(s.from);
        press(grid, s.key);
        EXPECT_EQ(grid.GetSelStart(), s.to) << s.from << " " << s.key;
        EXPECT_EQ(grid.GetSelEnd(), s.to);
    }
    // Shift moves only the end of a range.
    grid.SetSelStart(1);
    press(grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelStart(), 1);
    EXPECT_EQ(grid.GetSelEnd(), 2);
    // The file name comes from the start of the range, item 1, not from its end, and is joined
    // straight onto WorkingDir.
    EXPECT_EQ(grid.GetFileName(), files.WorkingDir() + grid.GetItem(1)->FileName);

    // Removing an item before the selection moves it with its item; removing
    // the selected one clears it.
    grid.SetSelStart(4);
    const QString selected = grid.GetItem(4)->FileName;
    // Removing item 1, which lies before the selection at 4, shifts the selection down to 3 so it
    // stays on the same picture.
    grid.RemovePicture(1);
    EXPECT_EQ(grid.GetSelStart(), 3);
    EXPECT_EQ(grid.GetItem(3)->FileName, selected);
    grid.RemovePicture(3);
    EXPECT_EQ(grid.GetSelStart(), -1);
    // An index past the end is ignored; the count shows only the two real removals, 12 less 2.
    grid.RemovePicture(99);
    EXPECT_EQ(grid.GetItemCount(), 10);
}

TEST(PictureGridTest, ThumbnailsAreMadeAfterPaintingForVisibleCellsOnly)
{
    QTemporaryDir dir;
    for (int i = 0; i < 60; ++i)
        writeFile(dir.filePath(QString("p%1.jpg").arg(i)), jpeg(300, 200), i);
    writeFile(dir.filePath("broken.jpg"), "not a picture", 100);
    TIFileManager files;
    files.SetWorkingDir(dir.path());
    TIPictureGrid grid;
    grid.SetFilters("jpg");
    // A 300 by 200 picture fits the 120 by 50 box at the smaller ratio, 50/200 = 0.25 against
    // 120/300 = 0.4, which gives the 75 by 50 preview checked below.
    grid.MaxPreviewWidth = 120;
    grid.MaxPreviewHeight = 50;
    grid.FileManager = &files;
    grid.resize(340, 140);
    grid.show();
    // Lets the shown grid reach its real size before populating, so there are visible cells to
    // queue.
    QCoreApplication::processEvents();
    grid.PopulatePictures();
    // repaint paints at once, so the queue of pending thumbnails is filled when the next lines
    // run.
    grid.viewport()->repaint();
    // Painting decoded nothing; the cells on screen wait their turn.
    for (int i = 0; i < grid.GetItemCount(); ++i)
        EXPECT_FALSE(grid.GetItem(i)->ThumbnailMade);
    const int waiting = grid.PendingThumbnails();
    EXPECT_GT(waiting, 0);
    // Only the cells on screen at 340 by 140 are queued, which is more than none but well under
    // the 61 entries.
    EXPECT_LT(waiting, 30);
    grid.MakePendingThumbnails();
    TICustomPictureItem* first = grid.GetItem(0);
    EXPECT_TRUE(first->ThumbnailMade);
    EXPECT_EQ(first->PictureWidth, 300);
    EXPECT_EQ(LoadPicture(first->Preview).size(), QSize(75, 50));
    // p59 is far below the visible rows, so it was never queued and stays unmade.
    EXPECT_FALSE(grid.GetItem(59)->ThumbnailMade);
}

TEST(FolderListViewTest, ShowsSubFoldersInCountingOrderWithoutArchives)
{
    QTemporaryDir dir;
    for (const char* name : {"Themes 10", "Themes 2", "a.zip", "Ärger", ".hidden"})
        QDir(dir.path()).mkdir(QString::fromUtf8(name));
    writeFile(dir.filePath("file.qrt"), "x");
    TFolderListView view;
    int changes = 0;
    QObject::connect(&view, &TFolderListView::FolderChange, [&] { ++changes; });
    view.SetFolder(dir.path());
    QStringList shown;
    for (int i = 0; i < view.count(); ++i)
        shown << view.item(i)->text();
    // Files are not listed, the dot folder is, and names compare by numeric value, so "Themes 2"
    // comes before "Themes 10".
    EXPECT_EQ(shown, QStringList({".hidden", QString::fromUtf8("Ärger"), "Themes 2", "Themes 10"}));
    // With true the path ends in a separator.
    EXPECT_EQ(view.GetPath(true), QDir(dir.path()).absolutePath() + "/");
    EXPECT_EQ(changes, 1);

    // Entry 2 is "Themes 2", an empty folder, so the list has no rows.
    view.SetFolder(view.EntryPath(2));
    EXPECT_EQ(view.count(), 0);
    view.MoveFolderUp();
    EXPECT_EQ(view.GetPath(true), QDir(dir.path()).absolutePath() + "/");

    // A folder that is gone shows the top, where going up stays.
    view.SetFolder(dir.filePath("gone"));
    EXPECT_TRUE(view.AtTop());
    // At the top the path without a separator is the name "Desktop", not a disk path.
    EXPECT_EQ(view.GetPath(false), "Desktop");
    view.MoveFolderUp();
    EXPECT_TRUE(view.AtTop());
    view.SetFolder("/");
    // Going up from the root "/" reaches the top too.
    view.MoveFolderUp();
    EXPECT_TRUE(view.AtTop());
}

} // namespace
} // namespace kavro
