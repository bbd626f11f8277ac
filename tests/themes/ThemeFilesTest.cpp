// Theme folders written and read back: the document's order and values,
// the banner image's size, and documents made to break the editor or to
// make it write elsewhere.
#include "ContainerListing.h"
#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"
#include "themes/ThemeFiles.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace kavro {
namespace {

// Red rises with x and green with y, e.g. w=400 and x=200 give red 127, so crops and scaling
// produce pixels that can be told apart; the image is returned as PNG bytes.
QByteArray gradientPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
    return SavePng(image, 6);
}

// Each test starts from a fresh website store in its own temporary folder, with \Website1\Themes
// already created.
class ThemeFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(dir.path()) + "/site.qrz").Status, fmsDone);
        ASSERT_EQ(fm.CreateDir("\\Website1").Status, fmsDone);
        ASSERT_EQ(fm.CreateDir("\\Website1\\Themes").Status, fmsDone);
    }
    // Lists every file in the store, so tests can compare what a save changed.
    QStringList Files() { return test::ListFiles(fm); }
    // A banner with FrameTop 130, a non-ASCII name and outer border colour, a 400×120 picture at
    // (8,0) and a white text 40 high at (30,20); RefreshLayer gets index 1 and 2 because layer 0
    // is the Page layer the banner already holds.
    TThemeBanner PictureAndText()
    {
        TThemeBanner banner;
        banner.FrameTop = 130;
        banner.Texts.Name = QString::fromUtf8("Früh am Überweg");
        banner.Colors.OuterBorder = 0x00F0E6DA;
        TBannerLayer picture;
        picture.Pos = QPoint(8, 0);
        picture.Picture = std::make_unique<TThemePictureItem>();
        picture.Picture->OriginalPicture = gradientPng(400, 120);
        // The GIF format is expected to become .jpg on save, while OriginalPicFormat .png keeps
        // the original bytes as they are.
        picture.Picture->PicFormat = ".gif";
        picture.Picture->OriginalPicFormat = ".png";
        banner.Layers.push_back(std::move(picture));
        RefreshLayer(banner, 1);
        TBannerLayer text;
        text.Pos = QPoint(30, 20);
        text.Size = QSize(0, 40);
        text.Text = std::make_unique<TThemeTextItem>();
        text.Text->Text = QString::fromUtf8("Grüße");
        text.Text->FontColor = 0x00FFFFFF;
        banner.Layers.push_back(std::move(text));
        RefreshLayer(banner, 2);
        return banner;
    }

    test::TempDir dir;
    TIFileManager fm;
};

TEST_F(ThemeFilesTest, SavedThemeReadsBackWithItsFilesAndExactBanner)
{
    TThemeBanner banner = PictureAndText();
    QString id, error;
    // An empty id asks the save for a new theme number, which it writes back into id.
    ASSERT_TRUE(SaveThemeFolder(fm, "1", id, banner, error)) << error.toStdString();
    ASSERT_TRUE(IsThemeNumber(id));
    const QString folder = "\\Website1\\Themes\\TH" + id + "\\";
    // The picture's number is also handed out by the save.
    const QString pid = banner.Layers[1].Picture->PictureID;
    ASSERT_TRUE(IsThemeNumber(pid));
    // A GIF is stored as JPEG once saved.
    EXPECT_EQ(banner.Layers[1].Picture->PicFormat, ".jpg");
    EXPECT_TRUE(fm.FileExists(folder + "pic" + pid + ".jpg"));
    EXPECT_EQ(test::LoadBytes(fm, folder + "OrigPics\\pic" + pid + ".png"), banner.Layers[1].Picture->OriginalPicture);

    const QImage jpg = LoadPicture(test::LoadBytes(fm, folder + "TH" + id + ".jpg"));
    // The banner image is 762 wide, the same width the document records, and FrameTop 130 high.
    EXPECT_EQ(jpg.size(), QSize(762, 130));

    const QString xml = QString::fromUtf8(test::LoadBytes(fm, folder + "TH" + id + ".xml"));
    EXPECT_TRUE(xml.startsWith("<?xml version = \"1.0\"?>"))
        << xml.toStdString();
    const QStringList order = {"<Theme Modified = \"y\">", QString::fromUtf8("<Name>Früh am Überweg</Name>"), "<Author/>", "<Copyright/>", "<Website/>", "<Comment/>", "<KeyWords/>",
                               "<Banner Width = \"762\" Height = \"130\"/>", "<BorderColor Outer = \"0x00F0E6DA\"",
                               "<SeparatorColor", "<HeadingColor", "<BannerItems>", "<Picture X = \"8\" Y = \"0\"",
                               "<Effect CropX = \"0\" CropY = \"0\" CropX2 = \"400\" CropY2 = \"120\"/>",
                               "<Text X = \"30\" Y = \"20\" Height = \"40\"", ">Grüße</Text>"};
    // Each fragment is searched from the last match, so the loop checks order as well as presence;
    // std::max keeps a missing fragment (found -1) from sending the search back to the start.
    int at = 0;
    for (const QString& part : order) {
        const int found = xml.indexOf(part, at);
        EXPECT_GE(found, 0) << part.toStdString();
        at = std::max(at, found);
    }

    TThemeBanner read;
    ASSERT_EQ(LoadThemeFolder(fm, TThemePlace::Website, "1", id, read), TThemeLoad::Loaded);
    ASSERT_EQ(read.LayerCount(), 3);
    EXPECT_EQ(read.Texts.Name, banner.Texts.Name);
    EXPECT_EQ(read.FrameTop, 130);
    EXPECT_EQ(read.Layers[1].Pos, QPoint(8, 0));
    EXPECT_EQ(read.Layers[1].Size, banner.Layers[1].Size);
    EXPECT_EQ(read.Layers[2].Text->Text, QString::fromUtf8("Grüße"));
    EXPECT_EQ(read.Layers[2].Size.height(), 40);
    EXPECT_EQ(read.Colors.OuterBorder, 0x00F0E6DAu);

    // Saving again keeps the numbers and writes no second picture.
    const QStringList before = Files();
    // Saving the banner that was read, under the same id, must keep its picture number and leave
    // the file list unchanged.
    ASSERT_TRUE(SaveThemeFolder(fm, "1", id, read, error));
    EXPECT_EQ(read.Layers[1].Picture->PictureID, pid);
    EXPECT_EQ(Files(), before);
}

TEST_F(ThemeFilesTest, HostileDocumentsStayInTheirFolderAndKeepValidLayers)
{
    // Folder 7 holds a valid pic3.png, while secret.png sits outside it, where the document's
    // "..\..\secret" PictureID points.
    const QString folder = "\\Website1\\Themes\\TH7\\";
    ASSERT_EQ(fm.CreateDir("\\Website1\\Themes\\TH7").Status, fmsDone);
    ASSERT_EQ(fm.CreateDir("\\Website1\\Themes\\TH7\\OrigPics").Status, fmsDone);
    test::SaveBytes(fm, folder + "pic3.png", gradientPng(100, 50));
    test::SaveBytes(fm, "\\Website1\\secret.png", gradientPng(10, 10));
    // Out-of-range sizes, non-colours, a path as PictureID and as format, a hex X, a newline in a
    // font name, and text heights of 0 and 99999.
    const QByteArray document = R"(<?xml version = "1.0"?>
<Theme Modified = "n">
   <Name>a/b:c</Name>
   <Banner Width = "762" Height = "99999"/>
   <BorderColor Outer = "notacolour" Inner = "clRed"/>
   <BannerItems>
      <Picture X = "99999" Y = "-5" PictureID = "..\..\secret" PicFormat = ".png" OriginalPicFormat = "/../x">
         <Effect CropX = "-10" CropY = "0" CropX2 = "99999" CropY2 = "abc"/>
      </Picture>
      <Picture X = "0x10" Y = "4" PictureID = "3" PicFormat = ".png" OriginalPicFormat = ".png"/>
      <Text X = "20" Y = "10" Height = "0" Name = "Ver&#10;dana" Color = "clBlue" Bold = "y" Italic = "n">Hello</Text>
      <Text X = "20" Y = "10" Height = "99999">Big</Text>
   </BannerItems>
</Theme>)";
    test::SaveBytes(fm, folder + "TH7.xml", document);

    TThemeBanner banner;
    ASSERT_EQ(LoadThemeFolder(fm, TThemePlace::Website, "1", "7", banner), TThemeLoad::Loaded);
    // Separators are stripped from the name, just as the editor strips them.
    EXPECT_EQ(banner.Texts.Name, "abc");
    // Height 99999 is cut to kMaxBannerHeight.
    EXPECT_EQ(banner.FrameTop, kMaxBannerHeight);
    // Only one colour could be read: the pair is left as it was.
    EXPECT_EQ(banner.Colors.InnerBorder, TThemeBanner().Colors.InnerBorder);
    // Page plus all four items: each is kept, with its bad values replaced.
    ASSERT_EQ(banner.LayerCount(), 5);
    const TBannerLayer& hostile = banner.Layers[1];
    // The path-like PictureID is dropped, leaving it empty.
    EXPECT_TRUE(hostile.Picture->PictureID.isEmpty());
    EXPECT_EQ(hostile.Picture->OriginalPicFormat, ".bmp");  // the placeholder stands in
    EXPECT_LE(hostile.Pos.x() + hostile.Size.width(), kFrameLeft + kFrameWidth);
    EXPECT_GE(hostile.Pos.y(), 0);
    // The valid picture is kept, at the frame's edge since its X is no number.
    const TBannerLayer& valid = banner.Layers[2];
    EXPECT_EQ(valid.Picture->PictureID, "3");
    // "0x10" is not read as a number, so X falls back to kFrameLeft.
    EXPECT_EQ(valid.Pos, QPoint(kFrameLeft, 0));
    // The size comes from pic3.png itself, 100×50.
    EXPECT_EQ(valid.Size, QSize(100, 50));
    EXPECT_EQ(banner.Layers[3].Text->Text, "Hello");
    // Height 0 is raised to at least 1.
    EXPECT_GE(banner.Layers[3].Size.height(), 1);
    // Height 99999 is cut so the text ends no lower than FrameTop.
    EXPECT_LE(banner.Layers[4].Pos.y() + banner.Layers[4].Size.height(), banner.FrameTop);

    // Files outside TH7, taken before the save for comparison afterwards.
    const QStringList outside = [&] {
        QStringList all = Files();
        all.removeIf([&](const QString& f) { return f.startsWith(folder); });
        return all;
    }();
    QString id = "7", error;
    ASSERT_TRUE(SaveThemeFolder(fm, "1", id, banner, error)) << error.toStdString();
    QStringList after = Files();
    after.removeIf([&](const QString& f) { return f.startsWith(folder); });
    // The save changed nothing outside TH7, and secret.png is still there.
    EXPECT_EQ(after, outside);
    EXPECT_TRUE(after.contains("\\Website1\\secret.png"));
    // The emptied PictureID gets a fresh number on save.
    EXPECT_TRUE(IsThemeNumber(banner.Layers[1].Picture->PictureID));
    EXPECT_EQ(banner.Layers[2].Picture->PictureID, "3");

    // A document that is no XML reads as broken and leaves the banner empty.
    test::SaveBytes(fm, folder + "TH7.xml", "<Theme><Name>unclosed");
    TThemeBanner broken;
    EXPECT_EQ(LoadThemeFolder(fm, TThemePlace::Website, "1", "7", broken), TThemeLoad::Broken);
    EXPECT_EQ(broken.LayerCount(), 1);
    // Theme numbers that are not plain digits are never looked up.
    for (const char* bad : {"..\\1", "7\\..\\7", "-7", "0x7", ""})
        EXPECT_EQ(LoadThemeFolder(fm, TThemePlace::Website, "1", bad, broken), TThemeLoad::Missing) << bad;
}

TEST_F(ThemeFilesTest, FailedPictureReservationWritesNothing)
{
    // The theme's folder is taken by a file: no picture number can be had.
    test::SaveBytes(fm, "\\Website1\\Themes\\TH9", "x");
    TThemeBanner banner = PictureAndText();
    const QStringList before = Files();
    QString id = "9", error;
    // The save fails with an error text, hands out no picture number and leaves the file list as
    // it was.
    EXPECT_FALSE(SaveThemeFolder(fm, "1", id, banner, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(banner.Layers[1].Picture->PictureID.isEmpty());
    EXPECT_EQ(Files(), before);
}

TEST(ThemeBannerTest, TextIsDrawnLargeThenScaledAndItalicGetsRoom)
{
    TThemeTextItem upright;
    upright.Text = "W";
    // The result is as high as the smaller of the second and third arguments (40 here, 30 below);
    // BitmapHeight records the height it was drawn at before scaling.
    const QImage small = RenderTextLayer(upright, 40, 200);
    EXPECT_EQ(small.height(), 40);
    // Drawn with a 133-pixel character cell, then scaled down.
    EXPECT_GE(upright.BitmapHeight, 133);
    TThemeTextItem italic;
    italic.Text = "W";
    italic.Font.setItalic(true);
    RenderTextLayer(italic, 40, 200);
    // The same "W" in italics is drawn wider than upright, leaving room for the slant.
    EXPECT_GT(italic.BitmapWidth, upright.BitmapWidth);
    // A layer never crosses the frame's top edge.
    EXPECT_EQ(RenderTextLayer(upright, 100, 30).height(), 30);
}

TEST(ThemeBannerTest, PictureCropIsClippedAndScaledWithinTheBanner)
{
    TThemePictureItem item;
    item.OriginalPicture = gradientPng(800, 200);
    // Each case gives crop corners, the largest size allowed, the expected shown size and the crop
    // after clipping. -1 corners take the whole 800×200 picture, scaled to 762 wide: 200×762/800 =
    // 190.5, shown as 191. The 200×100 crop fits and is not enlarged. (-20,150)-(5000,4000) is
    // clipped to (0,150)-(800,200), which is 800×50, and scaled by min(762/800, 40/50) = 0.8 to
    // 640×40.
    struct Case {
        int cropX, cropY, cropX2, cropY2, maxW, maxH;
        QSize shown;
        QRect crop;
    } cases[] = {
        {0, 0, -1, -1, 762, 250, QSize(762, 191), QRect(QPoint(0, 0), QPoint(800, 200))},
        {100, 50, 300, 150, 762, 250, QSize(200, 100), QRect(QPoint(100, 50), QPoint(300, 150))},
        {-20, 150, 5000, 4000, 762, 40, QSize(640, 40), QRect(QPoint(0, 150), QPoint(800, 200))},
    };
    for (const Case& c : cases) {
        // Resets EffectInfo for each case, because the render writes the clipped crop back into
        // it.
        item.EffectInfo = TIPictureEffectInfo();
        item.EffectInfo.CropX = c.cropX;
        item.EffectInfo.CropY = c.cropY;
        item.EffectInfo.CropX2 = c.cropX2;
        item.EffectInfo.CropY2 = c.cropY2;
        EXPECT_EQ(RenderBannerPicture(item, c.maxW, c.maxH).size(), c.shown) << c.cropX;
        const TIPictureEffectInfo& e = item.EffectInfo;
        EXPECT_EQ(QRect(QPoint(e.CropX, e.CropY), QPoint(e.CropX2, e.CropY2)), c.crop) << c.cropX;
    }
    // The placeholder picture is 200×80.
    EXPECT_EQ(LoadPicture(MakeNotFoundPicture()).size(), QSize(200, 80));
}

} // namespace
} // namespace kavro
