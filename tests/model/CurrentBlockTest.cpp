// The block the user works in, without a widget: told only when it changes,
// gone with its block, and where it is once the page is shown again from
// its files after an undo or a redo.
#include "model/CurrentBlock.h"

#include "model/ControlType.h"
#include "model/PageContent.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Builds a page of text blocks, column 0 from main and column 1 from side in list order, passing
// -1 as the index; each insert is checked, so a refused one fails the test instead of leaving a
// shorter page for the cases to misread.
TPageContent page(const QStringList& main, const QStringList& side)
{
    TPageContent content;
    for (int col = 0; col < 2; ++col)
        for (const QString& id : col == 0 ? main : side) {
            TPageBlock block;
            block.Kind = ictText;
            block.ControlID = id;
            EXPECT_TRUE(content.Insert(col, -1, block));
        }
    return content;
}

TEST(CurrentBlockTest, ItIsToldWhenItChangesAndGoesWithItsBlock)
{
    TCurrentBlock current;
    int told = 0;
    current.Changed = [&] { ++told; };
    current.Set("7");
    // A second Set of the same ID sends nothing, so told stays 1; removing another block's ID
    // changes nothing, and removing the current one empties it and tells once more.
    current.Set("7");
    EXPECT_EQ(told, 1);
    current.Removed("8");
    EXPECT_EQ(current.ID(), "7");
    current.Removed("7");
    EXPECT_EQ(current.ID(), "");
    EXPECT_EQ(told, 2);
    current.Set(TCurrentBlock::NavBar());
    // Setting the navigation bar makes 3 and the first Clear makes 4; clearing what is already
    // empty sends nothing, so the count ends at 4.
    current.Clear();
    current.Clear();
    EXPECT_EQ(told, 4);
}

TEST(CurrentBlockTest, AfterAnUndoItIsTheBlockBroughtBackOrTheOneAtItsPlace)
{
    struct Case {
        const char* what;
        TPageContent before;
        QString current;
        TPageContent after;
        QString expected;
    };
    const Case cases[] = {
        {"a deleted block brought back", page({"1", "2"}, {"5"}), "", page({"1", "2", "3"}, {"5"}), "3"},
        {"the block worked in stays", page({"1", "2"}, {"5"}), "5", page({"1", "2"}, {"5"}), "5"},
        {"an inserted block taken back: the one now at its place", page({"1", "3", "2"}, {}), "3",
         page({"1", "2"}, {}), "2"},
        {"the last of its column taken back", page({"1"}, {"5", "6"}), "6", page({"1"}, {"5"}), "5"},
        {"its column left empty", page({"1"}, {"5"}), "5", page({"1"}, {}), "1"},
        {"none before", page({"1", "2"}, {}), "", page({"1", "2"}, {}), "1"},
        {"the navigation bar", page({"1"}, {}), TCurrentBlock::NavBar(), page({"1"}, {}), TCurrentBlock::NavBar()},
        {"a page without blocks", page({"1"}, {}), "1", page({}, {}), ""},
    };
    // Each case names itself, so a failure is reported by its description.
    for (const Case& c : cases)
        EXPECT_EQ(TCurrentBlock::AfterReload(c.before, c.current, c.after), c.expected) << c.what;
}

} // namespace
} // namespace kavro
