// Importing a theme folder into a website under a new number, and that a
// failed import leaves no half theme behind.
#include "model/ThemeImport.h"
#include "base/Stream.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace kavro {
namespace {

struct Stores {
    test::TempDir dir;
    TIFileManager source;
    TIFileManager website;
    Stores()
    {
        source.SetWorkingSFS(QString::fromStdString(dir.file("Kavro.qrm")));
        website.SetWorkingSFS(QString::fromStdString(dir.file("Club.qrz")));
        // A built-in theme 7 with a banner picture and its original.
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\TH7.xml", "<Theme Modified = \"n\"><Name>Seven</Name></Theme>");
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\TH7.jpg", "banner");
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\pic12.png", "picture");
        test::SaveBytes(source, "\\ClipartThemes\\TH7\\OrigPics\\pic12.png", "original");
    }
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
    EXPECT_EQ(test::LoadBytes(s.website, t + "TH" + first + ".xml"), "<Theme Modified = \"n\"><Name>Seven</Name></Theme>");
    EXPECT_EQ(test::LoadBytes(s.website, t + "TH" + first + ".jpg"), "banner");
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
    s.source.DeleteFile("\\ClipartThemes\\TH7\\TH7.jpg");
    EXPECT_EQ(ImportTheme(&s.source, "\\ClipartThemes\\TH7", s.website, "1"), "-1");
    EXPECT_TRUE(s.themes().isEmpty());

    // A website layer without a store cannot reserve a number.
    test::SaveBytes(s.source, "\\ClipartThemes\\TH7\\TH7.jpg", "banner");
    TIFileManager none;
    EXPECT_EQ(ImportTheme(&s.source, "\\ClipartThemes\\TH7", none, "1"), "-1");

    // No scratch copy stays behind in the program's folder or elsewhere we
    // can see: the import works in a private temporary folder.
    EXPECT_FALSE(QDir(QString::fromStdString(s.dir.file("Temp"))).exists());
}

} // namespace
} // namespace kavro
