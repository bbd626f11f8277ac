// A theme package whose directory lies about its theme document, listed as
// the theme browser lists it and chosen as the main window wears it: the lie
// is found before anything is sized by it, the theme is refused with the
// reason, and the package itself is left as it was. The sanitizer pass runs
// every case.
#include "editor/ThemePackage.h"
#include "model/ThemeImport.h"
#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/SingleFileSystem.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThemePackages.h"
#include "themes/ThemeCardReader.h"

#include <gtest/gtest.h>

#include <QFile>

#include <climits>
#include <functional>

namespace kavro {
namespace {

TEST(ThemePackageLies, ALyingRecordIsRefusedWhenListedAndWhenChosen)
{
    struct Case {
        const char* what;
        std::function<void(TDirectoryElement&, int64_t real)> lie;
        const char* why;  // what the refusal says
    };
    const Case cases[] = {
        {"one page too big", [](TDirectoryElement& r, int64_t real) { r.Size = real + 4064; }, "can't be read"},
        {"2^31-1", [](TDirectoryElement& r, int64_t) { r.Size = INT32_MAX; }, "can't be read"},
        {"2^32-1", [](TDirectoryElement& r, int64_t) { r.Size = UINT32_MAX; }, "can't be read"},
        {"2^63-1", [](TDirectoryElement& r, int64_t) { r.Size = INT64_MAX; }, "can't be read"},
        {"negative", [](TDirectoryElement& r, int64_t) { r.Size = -1; }, "can't be read"},
        {"-2^63", [](TDirectoryElement& r, int64_t) { r.Size = INT64_MIN; }, "can't be read"},
        {"zero", [](TDirectoryElement& r, int64_t) { r.Size = 0; }, "can't be read"},
        {"too small", [](TDirectoryElement& r, int64_t real) { r.Size = real - 20; }, "theme document"},
        {"first map page out of range", [](TDirectoryElement& r, int64_t) { r.FirstMapPageNo = INT32_MAX; },
         "can't be read"},
        {"first map page a free-space map page", [](TDirectoryElement& r, int64_t) { r.FirstMapPageNo = 1; },
         "can't be read"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = QString::fromStdString(dir.file("lying.qrt"));
        QFile::remove(package);
        ASSERT_TRUE(test::WritePackage(package, "5", test::GoodTheme("5", "Lies")));
        {
            TSingleFileSystem sfs(package.toStdString(), fmOpenReadWrite | fmShareExclusive, "", "", "", sfsNone);
            TDIRManager& dirs = sfs.Directory();
            const int item = dirs.FindByName("\\TH5\\TH5.xml");
            ASSERT_GE(item, 0);
            TDirectoryElement r;
            dirs.ReadItem(item, r);
            c.lie(r, int64_t(r.Size));
            dirs.WriteItem(item, r);
        }
        const std::vector<uint8_t> before = test::readFileBytes(package.toStdString());

        const TThemeCardData card = ReadPackageCard(package, QSize(200, 40));
        EXPECT_TRUE(card.Refusal.contains(c.why)) << card.Refusal.toStdString();

        TIFileManager website;
        ASSERT_EQ(website.SetWorkingSFS(QString::fromStdString(dir.file("site.qrz"))).Status, fmsDone);
        TThemePackage chosen;
        QString why;
        ASSERT_TRUE(chosen.Open(package, &why)) << why.toStdString();
        EXPECT_EQ(ImportTheme(&chosen.Files(), chosen.ThemeFolder(), website, "1", &why), "-1");
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
        EXPECT_FALSE(website.DirExists("\\Website1\\Themes\\TH1"));

        EXPECT_EQ(test::readFileBytes(package.toStdString()), before) << "the package is never written";
    }
}

} // namespace
} // namespace kavro
