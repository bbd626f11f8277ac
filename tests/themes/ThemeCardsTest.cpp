// A theme card's texts are laid out so that none is drawn over another at
// any width the theme windows give a card, the narrow cards beside the
// folders of My Computer as much as the wide ones of Clip Art.
#include "AppFixture.h"
#include "ThemeCardsFixture.h"

#include "controls/FolderListView.h"
#include "controls/PictureGrid.h"
#include "tests/support/ThemePackages.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeCards.h"

#include <QTabWidget>

namespace kavro {
namespace {

// The texts of the line of name, author and date, and of the lines below,
// stay apart from each other, from the banner and inside the card.
void expectApart(const TThemeCardLayout& layout, const QRect& card, const std::string& what)
{
    const std::vector<std::pair<const char*, QRect>> line = {
        {"name", layout.Name}, {"author", layout.Author}, {"created", layout.Created}};
    for (size_t i = 0; i < line.size(); ++i) {
        const auto& [name, place] = line[i];
        if (place.isEmpty())
            continue;
        EXPECT_TRUE(card.contains(place)) << what << ": " << name;
        EXPECT_FALSE(place.intersects(layout.Banner)) << what << ": " << name;
        EXPECT_FALSE(place.intersects(layout.Comment)) << what << ": " << name;
        for (size_t j = i + 1; j < line.size(); ++j)
            EXPECT_FALSE(place.intersects(line[j].second)) << what << ": " << name << " and " << line[j].first;
    }
}

TEST(ThemeCardsTest, NameAuthorAndDateNeverOverlapAtAnyCardWidth)
{
    QWidget widget;
    const QFontMetrics bold(ThemeCardFont(widget.font(), true));
    TIThemePictureItem item;
    item.CreationDate = QDateTime(QDate(2024, 9, 30), QTime(12, 0));
    const struct {
        QString name, author;
    } texts[] = {
        {"Morning Hills", "Kavro"},
        {QString(80, 'N'), QString(80, 'A')},
        {"", ""},
    };
    for (const auto& t : texts) {
        item.Author = t.author;
        for (int width = 160; width <= 800; ++width) {
            const QRect card(3, 5, width, 180);
            const TThemeCardLayout layout = LayoutThemeCard(card, QSize(std::min(711, width - 14), 110), bold, t.name,
                                                            CardAuthorText(item), CardCreatedText(item), 89);
            expectApart(layout, card, t.name.left(20).toStdString() + " at " + std::to_string(width));
        }
    }
    // The widest card keeps the places it always had.
    item.Author = "Kavro";
    const QRect wide(0, 0, 725, 180);
    const TThemeCardLayout layout =
        LayoutThemeCard(wide, QSize(711, 110), bold, "Morning Hills", CardAuthorText(item), CardCreatedText(item), 89);
    EXPECT_EQ(layout.Name.left(), 7);
    EXPECT_EQ(layout.Author.left(), 725 - 387);
    EXPECT_EQ(layout.Created.right() + 1, 725 - 7);
    EXPECT_EQ(layout.Name.top(), 180 - 57);
}

// The browser's narrow cards (My Computer) and wide ones (Clip Art), as the
// user sees them.
TEST(ThemeCardsTest, NarrowAndWideCardsAsTheBrowserDrawsThem)
{
    test::PrivateUser user;
    const QString place = user.Path("downloads/");
    QDir().mkpath(place);
    ASSERT_TRUE(test::WritePackage(place + "Morning.qrt", "3", test::GoodTheme("3", "Morning Hills")));
    TIFileManager data;
    ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);

    TThemeBrowser browser;
    browser.SetMyComputerFolder(place);
    browser.SetClipartFileManager(&data);
    browser.show();
    for (const auto& [page, shot] : {std::pair{2, "theme-card-narrow"}, std::pair{1, "theme-card-wide"}}) {
        browser.Tabs()->setCurrentIndex(page);
        TIPictureGrid* grid = browser.Grid(page);
        ASSERT_GE(grid->GetItemCount(), 1);
        clickCard(grid, 0);
        shoot(&browser, shot);
        auto* item = static_cast<TIThemePictureItem*>(grid->GetItem(0));
        EXPECT_FALSE(item->Name.isEmpty());
        const QRect card = grid->CellRect(0);
        const TThemeCardLayout layout =
            LayoutThemeCard(card, item->Thumbnail.size(), QFontMetrics(ThemeCardFont(grid->viewport()->font(), true)),
                            item->Name, CardAuthorText(*item), CardCreatedText(*item), 89);
        expectApart(layout, card, shot);
        EXPECT_FALSE(layout.Author.isEmpty()) << shot;
    }
    (void)data.SetWorkingSFS(QString());
}

} // namespace
} // namespace kavro
