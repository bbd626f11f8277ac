// Names of website files and folders chosen by the user: the command-line
// rule, the free " (n)" name, the write test, and the filter of refused
// characters.
#include "editor/FileNaming.h"
#include "editor/dialogs/NameFilter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace kavro {
namespace {

TEST(FileNamingTest, WebsiteFileOnTheCommandLine)
{
    const struct {
        const char* argument;
        bool website;
    } cases[] = {
        {"/home/u/Club.qrz", true},
        {"X.QRZ", true},       // the extension test ignores case
        {"a.qrz", true},       // five characters are enough
        {".qrz", false},       // the extension alone is not a file name
        {"x.txt", false},
        {"Club.qrz.bak", false},
        {"qrz", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebsiteFilePath(QString::fromUtf8(c.argument)), c.website) << c.argument;
}

TEST(FileNamingTest, FreeNameTakesTheFirstUnusedSuffix)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path()) + QLatin1Char('/');
    EXPECT_EQ(FreeWebsiteFileName(folder, "Club"), folder + "Club.qrz");

    test::writeFileBytes(dir.file("Club.qrz"), {});
    test::writeFileBytes(dir.file("Club (1).qrz"), {});
    test::writeFileBytes(dir.file("Club (3).qrz"), {});
    EXPECT_EQ(FreeWebsiteFileName(folder, "Club"), folder + "Club (2).qrz");
    // Another name is not affected by these files.
    EXPECT_EQ(FreeWebsiteFileName(folder, "Club (1)"), folder + "Club (1) (1).qrz");
}

TEST(FileNamingTest, WriteTestOfAFolder)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    EXPECT_TRUE(CanWriteToFolder(folder + "/"));
    EXPECT_TRUE(CanWriteToFolder(folder));
    // The test file does not stay behind.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    EXPECT_FALSE(CanWriteToFolder(QString()));
    EXPECT_FALSE(CanWriteToFolder(folder + "/missing/"));
    test::writeFileBytes(dir.file("file"), {'x'});
    EXPECT_FALSE(CanWriteToFolder(folder + "/file/"));
}

TEST(FileNamingTest, RefusedCharactersAreRemovedAndReportedInListOrder)
{
    const QStringList refused = {"/", "?", "\\", ":", "*", "\"", "<", ">", "|"};
    const struct {
        const char* text;
        const char* cleaned;
        const char* report;
    } cases[] = {
        {"My Club", "My Club", ""},
        {"a:b/c", "abc", "'/', ':'"},  // the slash first: list order, not text order
        {"::x::", "x", "':'"},         // each entry is reported once
        {"<b>|\"q\"", "bq", "'\"', '<', '>', '|'"},
        {"C:\\dir\\*.qrz?", "Cdir.qrz", "'?', '\\', ':', '*'"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(RemoveRefusedCharacters(text, refused), QString::fromUtf8(c.report)) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.cleaned)) << c.text;
    }
    EXPECT_EQ(RemovedCharactersMessage("'/', ':'"), "Following characters were removed.\n\n'/', ':'");
}

} // namespace
} // namespace kavro
