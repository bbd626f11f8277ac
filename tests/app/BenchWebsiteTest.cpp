// The websites the benchmarks open, generate and publish are the websites a
// user makes: the real window opens one and shows every block of its pages,
// so the benchmarks measure pages as heavy as a user's.
#include "AppFixture.h"

#include "bench/BenchWebsite.h"
#include "controls/PictureControl.h"

namespace kavro {
namespace {

// What the main column shows, a block after another: its text, or
// "picture" for a picture block that shows one.
std::string shown(TestForm& form)
{
    QStringList blocks;
    const TGridLayerCell* cell = form.GridLayer().GetCell(0, 1);
    for (int i = 0; cell && i < cell->Count(); ++i) {
        if (auto* text = dynamic_cast<TITextControl*>(cell->GetControl(i)))
            blocks << text->toPlainText();
        else if (auto* picture = dynamic_cast<TIPictureControl*>(cell->GetControl(i)))
            blocks << (picture->HasPicture() ? QStringLiteral("picture") : QStringLiteral("no picture"));
    }
    return blocks.join(" | ").toStdString();
}

TEST(BenchWebsiteTest, TheWindowShowsEveryBlockOfItsPages)
{
    test::PrivateUser user;
    const QString site = user.Sites() + "Bench.qrz";
    {
        TIFileManager files;
        ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
        bench::writeSiteFrame(files, 2, bench::picture(762, 150));
        bench::TPageWriter writer(files);
        writer.Write(1, "Welcome", {"Our club meets on Tuesdays.", "Newcomers are welcome."}, bench::picture(300, 200));
        writer.Write(2, "Prices", {"A year costs ten pounds."}, {});
    }

    TestForm form;
    form.Start({"kavro", site});
    ASSERT_EQ(form.Page().PageID, "1") << form.warnings.join("\n").toStdString();
    EXPECT_EQ(shown(form), "Welcome | Our club meets on Tuesdays.\nNewcomers are welcome. | picture");
    form.RequestPage(2);
    ASSERT_TRUE(processUntil([&] { return form.Page().PageID == "2"; }));
    EXPECT_EQ(shown(form), "Prices | A year costs ten pounds.");
    EXPECT_TRUE(form.warnings.isEmpty()) << form.warnings.join("\n").toStdString();
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join("\n").toStdString();
}

} // namespace
} // namespace kavro
