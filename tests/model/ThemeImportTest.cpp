// Importing a theme folder into a website under a new number, and that a
// failed import leaves no half theme behind.
#include "model/ThemeImport.h"
#include "base/Stream.h"
#include "model/ThemeLimits.h"
#include "platform/picture/PictureCodec.h"
#include "tests/support/PictureBytes.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace kavro {
namespace {

const QByteArray kDocument = "<Theme Modified = \"n\"><Name>Seven</Name><BannerItems>"
                            "<Picture PictureID = \"12\" PicFormat = \".png\" OriginalPicFormat = \".png\"/>"
                            "</BannerItems></Theme>";

struct Stores {
    test::TempDir dir;
    TIFileManager source;
    TIFileManager website;
    Stores()
    {
        EXPECT_EQ(source.SetWorkingSFS(QString::fromStdString(dir.file("Kavro.qrm"))).Status, fmsDone);
        EXPECT_EQ(website.SetWorkingSFS(QString::fromStdString(dir.file("Club.qrz"))).Status, fmsDone);
        // A built-in theme 7 with a banner picture and its original.
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\TH7.xml", kDocument);
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\TH7.jpg", banner());
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\pic12.png", "picture");
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\OrigPics\\pic12.png", "original");
    }
    static QByteArray banner() { return SaveJpeg(test::Solid(761, 120, 0xFF336699), 90); }
    QStringList themes()
    {
        QStringList list;
        website.FindFolders("\\Website1\\Themes\\*", "", list);
        list.sort();
        return list;
    }
};

TEST(ThemeImportTest, NewNumberNamesTheDocumentAndBanner)
{
    Stores s;
    {
        test::SaveBytes(s.website, "\\Website1\\Themes\\TH1\\TH1.xml", "one");
        test::SaveBytes(s.website, "\\Website1\\Themes\\TH12\\TH12.xml", "twelve");
    }
    const QString first = ImportTheme(&s.source, "\\ClipartThemes\\TH7", s.website, "1");
    ASSERT_NE(first, "-1");
    EXPECT_NE(first, "1");
    EXPECT_NE(first, "12");
    const QString t = "\\Website1\\Themes\\TH" + first + "\\";
    EXPECT_EQ(test::LoadBytes(s.website, t + "TH" + first + ".xml"), kDocument);
    EXPECT_EQ(test::LoadBytes(s.website, t + "TH" + first + ".jpg"), Stores::banner());
    EXPECT_EQ(test::LoadBytes(s.website, t + "pic12.png"), "picture");
    EXPECT_EQ(test::LoadBytes(s.website, t + "OrigPics\\pic12.png"), "original");
    if (first != "7") {
        EXPECT_FALSE(s.website.FileExists(t + "TH7.xml"));
        EXPECT_FALSE(s.website.FileExists(t + "TH7.jpg"));
    }
    EXPECT_EQ(s.themes().size(), 3);

    // Importing the same theme again makes another folder.
    const QString second = ImportTheme(&s.source, "\\ClipartThemes\\TH7\\", s.website, "1");
    ASSERT_NE(second, "-1");
    EXPECT_NE(second, first);
    EXPECT_EQ(s.themes().size(), 4);
}

TEST(ThemeImportTest, FailuresLeaveNoHalfTheme)
{
    Stores s;
    EXPECT_EQ(ImportTheme(nullptr, "\\ClipartThemes\\TH7", s.website, "1"), "-1");
    EXPECT_EQ(ImportTheme(&s.source, "", s.website, "1"), "-1");
    EXPECT_EQ(ImportTheme(&s.source, "\\ClipartThemes\\TH8", s.website, "1"), "-1");

    // A theme without its banner is not a theme.
    (void)s.source.DeleteFile("\\ClipartThemes\\TH7\\TH7.jpg");
    EXPECT_EQ(ImportTheme(&s.source, "\\ClipartThemes\\TH7", s.website, "1"), "-1");
    EXPECT_TRUE(s.themes().isEmpty());

    // A website layer without a store cannot reserve a number.
    test::SaveBytes(s.source, "\\ClipartThemes\\TH7\\TH7.jpg", Stores::banner());
    TIFileManager none;
    EXPECT_EQ(ImportTheme(&s.source, "\\ClipartThemes\\TH7", none, "1"), "-1");

    // No scratch copy stays behind in the program's folder or elsewhere we
    // can see: the import works in a private temporary folder.
    EXPECT_FALSE(QDir(QString::fromStdString(s.dir.file("Temp"))).exists());
}

// A theme from elsewhere is taken only when it keeps within what the
// program itself makes; what it can't take says why, and leaves nothing.
TEST(ThemeImportTest, ABeyondTheLimitsOrDamagedThemeSaysWhyAndLeavesNothing)
{
    auto items = [](int texts, int pictures, const QString& text = "T") {
        QByteArray doc = "<Theme><Name>Seven</Name><BannerItems>";
        for (int i = 0; i < texts; ++i)
            doc += "<Text X = \"8\" Y = \"0\">" + text.toUtf8() + "</Text>";
        for (int i = 0; i < pictures; ++i)
            doc += "<Picture PictureID = \"" + QByteArray::number(i + 1) + "\"/>";
        return doc + "</BannerItems></Theme>";
    };
    const QString seven = "\\ClipartThemes\\TH7\\";
    const struct {
        const char* file;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"TH7.xml", items(kMaxBannerItems + 1, 0), "more than 32 items"},
        {"TH7.xml", items(0, kMaxBannerPictures + 1), "more than 8 pictures"},
        {"TH7.xml", items(1, 0, QString(kMaxBannerTextLength + 1, 'x')), "a text of its banner has 101 characters"},
        {"TH7.xml", "<Theme><Name>" + QByteArray(kMaxThemeNameLength + 1, 'n') + "</Name></Theme>",
         "its name has 101 characters"},
        {"TH7.xml", "<Theme><Comment>" + QByteArray(kMaxThemeDocumentBytes, 'c') + "</Comment></Theme>",
         "its theme document is larger than 1 MB"},
        {"TH7.xml", "<Theme><Name>Seven", "its theme document is damaged"},
        {"TH7.jpg", "not a picture", "its banner picture can't be read"},
        {"TH7.jpg", SaveJpeg(test::Solid(2000, 40, 0xFF000000), 50), "larger than 1024 x 512 pixels"},
        {"pic12.png", QByteArray(kMaxThemePictureBytes + 1, 'p'), "its file \"pic12.png\" is larger than 16 MB"},
    };
    for (const auto& c : cases) {
        Stores s;
        test::SaveBytes(s.source, seven + c.file, c.bytes);
        QString why;
        EXPECT_EQ(ImportTheme(&s.source, seven, s.website, "1", &why), "-1") << c.why;
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
        EXPECT_TRUE(s.themes().isEmpty()) << c.why;
    }

    // What the document doesn't name is not the theme's: an oversized file
    // and one whose name no disk folder could hold stay behind.
    Stores s;
    test::SaveBytes(s.source, seven + "junk.bin", QByteArray(kMaxThemePictureBytes + 1, 'j'));
    test::SaveBytes(s.source, seven + QString(250, 'n') + ".png", "long");
    QString why;
    const QString number = ImportTheme(&s.source, seven, s.website, "1", &why);
    ASSERT_NE(number, "-1") << why.toStdString();
    const QString t = "\\Website1\\Themes\\TH" + number + "\\";
    EXPECT_TRUE(s.website.FileExists(t + "pic12.png"));
    EXPECT_FALSE(s.website.FileExists(t + "junk.bin"));
    EXPECT_FALSE(s.website.FileExists(t + QString(250, 'n') + ".png"));
}

// A copy stopped at any point leaves nothing in the website, the number it
// reserved included; one left to run is whole.
TEST(ThemeImportTest, AStoppedCopyLeavesNothing)
{
    for (int stopAt = 0;; ++stopAt) {
        SCOPED_TRACE(stopAt);
        Stores s;
        int calls = 0;
        QString why;
        const QString number =
            ImportTheme(&s.source, "\\ClipartThemes\\TH7", s.website, "1", &why, [&](int done, int total) {
                EXPECT_EQ(total, 4);  // the document, the banner, a picture and its original
                EXPECT_LE(done, total);
                return calls++ < stopAt;
            });
        if (number != "-1") {
            // Past the last file nothing stops it.
            EXPECT_GT(stopAt, 4);
            EXPECT_EQ(s.themes(), QStringList{"TH" + number});
            EXPECT_EQ(test::LoadBytes(s.website, "\\Website1\\Themes\\TH" + number + "\\OrigPics\\pic12.png"),
                      "original");
            break;
        }
        EXPECT_EQ(why, "it was stopped");
        EXPECT_TRUE(s.themes().isEmpty()) << s.themes().join(' ').toStdString();
    }
}

// What a copy cut short by a kill leaves goes at the next open: its scratch
// folder, and a reserved number's folder that holds nothing. Every folder
// that holds anything a theme may be made of stays.
TEST(ThemeImportTest, RemovingWhatUnfinishedCopiesLeftKeepsEveryTheme)
{
    Stores s;
    const QString themes = "\\Website1\\Themes\\";
    test::SaveBytes(s.website, themes + "TH1\\TH1.xml", kDocument);
    test::SaveBytes(s.website, themes + "~TH5\\TH5.xml", kDocument);
    test::SaveBytes(s.website, themes + "~TH5\\pic12.png", "picture");
    ASSERT_EQ(s.website.CreateDir(themes + "TH7").Status, fmsDone);
    ASSERT_EQ(s.website.CreateDir(themes + "TH8\\OrigPics").Status, fmsDone);
    ASSERT_EQ(s.website.CreateDir(themes + "THabc").Status, fmsDone);
    ASSERT_EQ(s.website.CreateDir(themes + "Other").Status, fmsDone);
    EXPECT_EQ(RemoveUnfinishedThemes(s.website, "1"), 2);
    EXPECT_EQ(s.themes(), (QStringList{"Other", "TH1", "TH8", "THabc"}));
    EXPECT_EQ(test::LoadBytes(s.website, themes + "TH1\\TH1.xml"), kDocument);
    EXPECT_EQ(RemoveUnfinishedThemes(s.website, "1"), 0);
    EXPECT_EQ(RemoveUnfinishedThemes(s.website, "..\\1"), 0);
}

} // namespace
} // namespace kavro
