// The page grid model with fake blocks: layout arithmetic, merges, tab
// order, the search from a block to its cell, and ownership of blocks.
#include "model/GridLayerModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kavro {
namespace {

// A block whose height is fixed, or, when `area` is set, follows its width
// the way wrapped text does.
class FakeBlock : public TBlockItem {
public:
    // Height stays fixed unless area_ is set, and window answers IsWindowControl; freed, when
    // given, is set true by the destructor, so a test can see whether the grid deleted the block.
    explicit FakeBlock(int height = 20, bool window = true, bool* freed = nullptr)
        : height_(height), window_(window), freed_(freed) {}
    ~FakeBlock() override
    {
        if (freed_)
            *freed_ = true;
    }

    int Left() const override { return left_; }
    int Top() const override { return top_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int width) override
    {
        // With area_ set, the height is area_ divided by the new width, so a wider block is lower:
        // 534 * 20 at width 534 gives 20, and at 758 gives 14; max keeps a width of 0 from
        // dividing by zero.
        width_ = width;
        if (area_ > 0)
            height_ = area_ / std::max(width, 1);
    }
    void SetPosition(int left, int top) override
    {
        left_ = left;
        top_ = top;
    }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool IsWindowControl() const override { return window_; }
    int TabOrder() const override { return tab_; }
    void SetTabOrder(int order) override { tab_ = order; }
    void SetGrid(TGridLayerModel* grid) override { grid_ = grid; }

    // These are public so that tests can read what the grid told the block: whether it is shown,
    // its tab order and which grid holds it.
    int area_ = 0;
    bool visible_ = true;
    int tab_ = -1;
    TGridLayerModel* grid_ = nullptr;

private:
    // -999 marks a block the grid has never placed.
    int left_ = -999;
    int top_ = -999;
    int width_ = 0;
    int height_;
    bool window_;
    bool* freed_;
};

// Counts layouts and lets a test scroll.
class CountingGrid : public TGridLayerModel {
public:
    // Scroll positions come from hpos and vpos, and each Repaint bumps repaints, which the tests
    // use to count layouts.
    int GetHorzScrollPos() const override { return hpos; }
    int GetVertScrollPos() const override { return vpos; }
    void Repaint() override { ++repaints; }
    int hpos = 0;
    int vpos = 0;
    int repaints = 0;
};

// Once InsertControl accepts the block the grid holds it, so the test keeps only a raw pointer and
// never deletes it.
FakeBlock* add(TGridLayerModel& grid, int col, int row, int height, int index = -1,
               const TBoundRect& margin = {}, bool window = true)
{
    auto* block = new FakeBlock(height, window);
    EXPECT_TRUE(grid.InsertControl(block, col, row, index, margin, {}));
    return block;
}

// The page of the editor: Padding 1, CellSpacing 5, columns 536 and 219.
void makePage(TGridLayerModel& grid, int rows)
{
    // Padding is left at its default; positions asserted below, such as a first block at 1 plus
    // its insets, rely on that default being 1.
    grid.SetCellSpacing(5);
    grid.SetColCount(2);
    grid.SetRowCount(rows);
    grid.GetColumn(0)->SetWidth(536);
    grid.GetColumn(1)->SetWidth(219);
    grid.Rearrange();
}

TEST(GridLayerModel, NewGridHasOneCellAndNothingCurrent)
{
    TGridLayerModel grid;
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.CurrentCol(), -1);
    EXPECT_EQ(grid.CurrentRow(), -1);
    EXPECT_EQ(grid.ActiveControl(), nullptr);
    EXPECT_EQ(grid.GetColumn(0)->Width(), 100);
    EXPECT_TRUE(grid.GetCell(0, 0)->IsSingle());
}

TEST(GridLayerModel, RangeErrorsCarryTheirTexts)
{
    TGridLayerModel grid;
    add(grid, 0, 0, 10);
    struct Case {
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {[&] { grid.GetColumn(1); }, "Index out of range. Column [1] cannot be accessed"},
        {[&] { grid.GetColumn(-1); }, "Index out of range. Column [-1] cannot be accessed"},
        {[&] { grid.GetCell(0, 3); }, "Index out of range. Cell[0][3] cannot be accessed"},
        {[&] { grid.GetColumn(0)->GetCell(1); }, "Index out of range. Cell cannot be accessed"},
        {[&] { grid.GetCell(0, 0)->GetControl(1); },
         "Index out of range. Control cannot be accessed"},
        {[&] { grid.GetCell(0, 0)->GetBound(2); },
         "Index out of range. ControlBound cannot be accessed. [2]"},
    };
    // Each call must throw ERangeError with exactly this message; a call that returns normally is
    // reported by its expected text.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(), c.text);
        }
    }
}

TEST(GridLayerModel, ContentSize)
{
    struct Case {
        const char* name;
        int padding, spacing, rows;
        std::vector<int> widths;
        std::vector<int> blockHeights; // one block in column 0 per row
        int contentWidth, contentHeight;
    } cases[] = {
        // 2 + 5 + 755; rows: 5 + (1 + 40 + 1) each
        {"page", 1, 5, 2, {536, 219}, {40, 40}, 762, 1 + 47 + 47 + 10},
        {"no rows", 7, 5, 0, {100}, {}, 14 + 100, 7 + 10},
        {"no spacing", 0, 0, 1, {50, 50, 50}, {8}, 150, 0 + 10 + 10},
    };
    // Expected sizes follow width = 2 * padding + column widths + spacing between columns, and
    // height = padding once at the top + each row's spacing and stack (block plus a 1 border above
    // and below) + 10; the 10 is there even with no rows, as 7 + 10 shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGridLayerModel grid;
        grid.SetPadding(c.padding);
        grid.SetCellSpacing(c.spacing);
        grid.SetColCount(int(c.widths.size()));
        grid.SetRowCount(c.rows);
        for (size_t i = 0; i < c.widths.size(); ++i)
            grid.GetColumn(int(i))->SetWidth(c.widths[i]);
        for (size_t r = 0; r < c.blockHeights.size(); ++r)
            add(grid, 0, int(r), c.blockHeights[r]);
        grid.Rearrange();
        EXPECT_EQ(grid.ContentWidth(), c.contentWidth);
        EXPECT_EQ(grid.ContentHeight(), c.contentHeight);
    }
}

TEST(GridLayerModel, CellSpacingIsClamped)
{
    struct Case {
        int value, stored;
    } cases[] = {{-3, 0}, {250, 100}, {7, 7}};
    for (const Case& c : cases) {
        CountingGrid grid;
        grid.SetCellSpacing(c.value);
        EXPECT_EQ(grid.CellSpacing(), c.stored);
        // A clamped value still costs exactly one layout: -3 is stored as 0 and 250 as 100, each
        // with one repaint.
        EXPECT_EQ(grid.repaints, 1) << c.value;
    }
}

TEST(GridLayerModel, StackedBlocksTakeTheirInsets)
{
    TGridLayerModel grid;
    makePage(grid, 1);
    // Outer insets: border 1 + margin 2 (+ padding 0) = 3 on each side.
    const TBoundRect m{2, 2, 2, 2};
    FakeBlock* a = add(grid, 0, 0, 30, -1, m);
    FakeBlock* b = add(grid, 0, 0, 40, -1, m);
    FakeBlock* side = add(grid, 1, 0, 100);
    const TGridLayerCell* cell = grid.GetCell(0, 0);

    // a starts at padding 1 plus its 3 inset, and its width loses 3 on each side; its slot is 30 +
    // 6 = 36, so b starts at 1 + 36 + 3, and the cell holds both slots, 36 + 46.
    EXPECT_EQ(a->Left(), 1 + 3);
    EXPECT_EQ(a->Top(), 1 + 3);
    EXPECT_EQ(a->Width(), 536 - 6);
    EXPECT_EQ(b->Top(), 1 + 36 + 3);
    EXPECT_EQ(cell->Height(), 36 + 46);
    // The side block has no margin, only the 1 border: it starts after padding, column 0 and the
    // spacing, and its width loses 2. Its 100 + 2 stack outgrows the main cell's 82, so the row
    // takes 102.
    EXPECT_EQ(side->Left(), 1 + 536 + 5 + 1);
    EXPECT_EQ(side->Width(), 219 - 2);
    // The row is as tall as its tallest stack plus the spacing.
    EXPECT_EQ(grid.ContentHeight(), 1 + (5 + 102) + 10);

    // A changed bound lays its cell out again.
    cell->GetBound(0)->SetMargin({2, 12, 2, 2});
    // Raising one of a's vertical margins from 2 to 12 grows its slot from 36 to 46, and b moves
    // down by the same 10 without a call to Rearrange.
    EXPECT_EQ(b->Top(), 1 + 46 + 3);
}

TEST(GridLayerModel, BlocksThatWrapAreMeasuredAfterTheirWidthIsSet)
{
    TGridLayerModel grid;
    makePage(grid, 1);
    auto* text = new FakeBlock(10);
    text->area_ = 534 * 20; // 20 high at the column's inner width
    ASSERT_TRUE(grid.InsertControl(text, 0, 0, -1));
    // Inside its 536 column the text gets 534 after the 1 border on each side, so its area gives
    // height 20 and the cell 22.
    EXPECT_EQ(text->Height(), 20);
    EXPECT_EQ(grid.GetCell(0, 0)->Height(), 22);

    // Merging the row over both columns widens the text, which gets lower.
    ASSERT_EQ(grid.MergeCells(0, 0, 1, 0), 0);
    EXPECT_EQ(grid.GetCell(0, 0)->Width(), 536 + 219 + 5);
    EXPECT_EQ(text->Width(), 760 - 2);
    // Across both columns the cell is 760 and the text 758, and the height is 10680 / 758,
    // truncated to 14.
    EXPECT_EQ(text->Height(), 534 * 20 / 758);
}

TEST(GridLayerModel, CoveredCellInLastRowReachesTheBottomOfTheMaster)
{
    TGridLayerModel grid;
    makePage(grid, 3);
    add(grid, 0, 0, 10);
    add(grid, 0, 1, 10);
    add(grid, 0, 2, 10);
    FakeBlock* side = add(grid, 1, 1, 200);
    ASSERT_EQ(grid.MergeCells(1, 1, 1, 2), 0);
    const TGridLayerCell* master = grid.GetCell(1, 1);
    // Row 1 gives the merge only the spacing; row 2 ends at the master's
    // stack plus the spacing.
    const int row1Top = 1 + 17;
    const int row2Top = row1Top + 17;
    EXPECT_EQ(master->Top(), row1Top);
    // Each 10-high row is 5 + 12 = 17, so rows 1 and 2 start at 18 and 35; the master's 202 stack
    // plus 5 ends at 225, leaving row 2 a height of 190 and the content 1 + 17 + 17 + 190 + 10 =
    // 235.
    EXPECT_EQ(grid.GetCellHeight(grid.GetCell(1, 2), 1, 2, row2Top),
              row1Top + 202 + 5 - row2Top);
    EXPECT_EQ(grid.ContentHeight(), 1 + 17 + 17 + (202 + 5 - 17) + 10);
    // The side block is placed in the master's cell, one border below row 1's top.
    EXPECT_EQ(side->Top(), row1Top + 1);
}

// These are the corners of a merge made before the call under test, given in the order MergeCells
// takes them.
struct Rect {
    int col1, row1, col2, row2;
};

// Expected (ColSpan, RowSpan, Visible) of a cell.
struct Span {
    // A covered cell's spans are negative and point back to its master: col + colSpan + 1 and row
    // + rowSpan + 1 give the master's cell, so {1, 0, -2, -1} leads to (0, 0).
    int col, row, colSpan, rowSpan;
    bool visible;
};

TEST(GridLayerModel, MergeAndSplit)
{
    struct Case {
        const char* name;
        std::vector<Rect> before;      // merges made first
        std::function<int(TGridLayerModel&)> call;
        int result;
        std::vector<Span> after;
    } cases[] = {
        {"top row over both columns", {}, [](auto& g) { return g.MergeCells(0, 0, 1, 0); }, 0,
         {{0, 0, 2, 1, true}, {1, 0, -2, -1, false}}},
        {"corner outside", {}, [](auto& g) { return g.MergeCells(0, 0, 2, 0); }, -1,
         {{0, 0, 1, 1, true}}},
        {"reversed corners", {}, [](auto& g) { return g.MergeCells(1, 2, 0, 1); }, 0,
         {{0, 1, 2, 2, true}, {1, 1, -2, -1, false}, {0, 2, -1, -2, false},
          {1, 2, -2, -2, false}}},
        {"start on a covered cell", {{1, 1, 1, 3}},
         [](auto& g) { return g.MergeCells(1, 2, 1, 3); }, -2,
         {{1, 1, 1, 3, true}, {1, 2, -1, -2, false}}},
        {"far corner covered widens to the merge's far corner", {{1, 1, 1, 3}},
         [](auto& g) { return g.MergeCells(0, 1, 1, 2); }, 0,
         {{0, 1, 2, 3, true}, {1, 3, -2, -3, false}, {0, 3, -1, -3, false}}},
        {"far corner master widens to its far corner", {{1, 2, 1, 3}},
         [](auto& g) { return g.MergeCells(0, 1, 1, 2); }, 0,
         {{0, 1, 2, 3, true}, {1, 2, -2, -2, false}, {1, 3, -2, -3, false}}},
        {"an overlapped merge is split", {{1, 0, 1, 1}},
         [](auto& g) { return g.MergeCells(0, 1, 1, 2); }, 0,
         {{1, 0, 1, 1, true}, {0, 1, 2, 2, true}, {1, 1, -2, -1, false}}},
        {"a master merged again narrower lets go of the rest", {{0, 0, 1, 1}},
         [](auto& g) { return g.MergeCells(0, 0, 0, 2); }, 0,
         {{0, 0, 1, 3, true}, {0, 2, -1, -3, false}, {1, 0, 1, 1, true}, {1, 1, 1, 1, true}}},
        {"split a master", {{0, 1, 1, 3}}, [](auto& g) { return g.SplitCells(0, 1); }, 0,
         {{0, 1, 1, 1, true}, {1, 2, 1, 1, true}, {1, 3, 1, 1, true}}},
        {"split a covered cell", {{0, 1, 1, 3}}, [](auto& g) { return g.SplitCells(1, 2); }, -2,
         {{0, 1, 2, 3, true}, {1, 2, -2, -2, false}}},
        {"split outside", {}, [](auto& g) { return g.SplitCells(2, 0); }, -1, {}},
        {"row inside a vertical merge", {{1, 1, 1, 3}},
         [](auto& g) { return g.InsertRow(2); }, -2, {{1, 2, -1, -2, false}}},
        {"row below a merged side column", {{1, 1, 1, 3}},
         [](auto& g) { return g.InsertRow(4); }, 0, {{1, 4, 1, 1, true}, {1, 1, 1, 3, true}}},
        {"row above a merge moves it whole", {{1, 1, 1, 3}},
         [](auto& g) { return g.InsertRow(1); }, 0,
         {{1, 1, 1, 1, true}, {1, 2, 1, 3, true}, {1, 4, -1, -3, false}}},
        {"column inside a horizontal merge", {{0, 0, 1, 0}},
         [](auto& g) { return g.InsertColumn(1); }, -2, {{1, 0, -2, -1, false}}},
        {"column outside the grid", {}, [](auto& g) { return g.InsertColumn(3); }, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGridLayerModel grid;
        makePage(grid, 4);
        for (const Rect& r : c.before)
            ASSERT_EQ(grid.MergeCells(r.col1, r.row1, r.col2, r.row2), 0);
        // The grid is 2 columns by 4 rows. A result of 0 means done, -1 means a cell or line
        // outside the grid, and -2 means a start on a covered cell or a line inside a merge. Spans
        // are checked whatever the result, so a refused call must leave the earlier merges as they
        // were.
        EXPECT_EQ(c.call(grid), c.result);
        for (const Span& s : c.after) {
            const TGridLayerCell* cell = grid.GetCell(s.col, s.row);
            EXPECT_EQ(cell->ColSpan(), s.colSpan) << s.col << "," << s.row;
            EXPECT_EQ(cell->RowSpan(), s.rowSpan) << s.col << "," << s.row;
            EXPECT_EQ(cell->Visible(), s.visible) << s.col << "," << s.row;
        }
    }
}

TEST(GridLayerModel, CoveredCellsHideTheirBlocksUntilSplit)
{
    TGridLayerModel grid;
    makePage(grid, 2);
    FakeBlock* hidden = add(grid, 1, 1, 10);
    ASSERT_EQ(grid.MergeCells(1, 0, 1, 1), 0);
    // Covering (1, 1) hides its block; splitting shows it again and gives column 1 back its own
    // 219 width.
    EXPECT_FALSE(hidden->visible_);
    ASSERT_EQ(grid.SplitCells(1, 0), 0);
    EXPECT_TRUE(hidden->visible_);
    EXPECT_EQ(grid.GetCell(1, 0)->Width(), 219);
}

// Every covered cell must lead to a visible master whose merge covers it.
void expectConsistentMerges(const TGridLayerModel& grid)
{
    for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r) {
            const TGridLayerCell* cell = grid.GetCell(c, r);
            if (cell->Visible())
                continue;
            // Stepping back by a covered cell's negative spans plus one lands on its master, which
            // must be visible and must reach far enough to cover the cell.
            const int mc = c + cell->ColSpan() + 1, mr = r + cell->RowSpan() + 1;
            ASSERT_TRUE(grid.InRange(mc, mr)) << c << "," << r;
            const TGridLayerCell* master = grid.GetCell(mc, mr);
            EXPECT_TRUE(master->Visible());
            EXPECT_LT(c, mc + master->ColSpan());
            EXPECT_LT(r, mr + master->RowSpan());
        }
}

TEST(GridLayerModel, DeletingALineSplitsMergesAndForgetsItsBlocks)
{
    struct Case {
        const char* name;
        bool column;
        int index;
        bool activeFreed;
        int currentCol, currentRow; // afterwards
    } cases[] = {
        {"row through the side merge", false, 2, false, 1, 2},
        {"row holding the active block", false, 3, true, -1, -1},
        {"first row, the top merge's master", false, 0, false, 1, 2},
        {"side column", true, 1, true, -1, -1},
        {"main column", true, 0, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGridLayerModel grid;
        makePage(grid, 4);
        ASSERT_EQ(grid.MergeCells(0, 0, 1, 0), 0);
        ASSERT_EQ(grid.MergeCells(1, 1, 1, 3), 0);
        bool freed = false;
        auto* active = new FakeBlock(10, true, &freed);
        // The top row is merged over both columns and the side column over rows 1 to 3, and the
        // active, current block is in (1, 3), inside the side merge.
        ASSERT_TRUE(grid.InsertControl(active, 1, 3, -1));
        grid.SetActiveControl(active);
        grid.SetCurrentCell(1, 3);

        if (c.column)
            grid.DeleteColumn(c.index);
        else
            grid.DeleteRow(c.index);
        // Deleting the line that holds the active block frees it and clears the current cell;
        // deleting a line before the current cell moves the current cell back by one, so row 3
        // becomes 2 and column 1 becomes 0.
        EXPECT_EQ(freed, c.activeFreed);
        EXPECT_EQ(grid.ActiveControl(), c.activeFreed ? nullptr : active);
        EXPECT_EQ(grid.CurrentCol(), c.currentCol);
        EXPECT_EQ(grid.CurrentRow(), c.currentRow);
        // Each covered cell left behind must still lead to a master that covers it.
        expectConsistentMerges(grid);
        grid.Rearrange(); // must not walk off the grid
    }
}

TEST(GridLayerModel, PositionOfFindsTheCellUnderABlock)
{
    CountingGrid grid;
    makePage(grid, 3);
    add(grid, 0, 0, 40);
    add(grid, 0, 1, 40);
    add(grid, 0, 2, 40);
    add(grid, 1, 1, 150);
    ASSERT_EQ(grid.MergeCells(1, 1, 1, 2), 0);
    // Rows start at 1, 48 and 95; column 1 starts at 542.
    struct Case {
        const char* name;
        int x, y;
        TCellPos expected;
    } cases[] = {
        {"first cell", 2, 2, {0, 0}},
        {"second row", 2, 50, {0, 1}},
        {"last row", 536, 130, {0, 2}},
        {"in the spacing between columns", 539, 2, {-1, -1}},
        {"in the spacing below a stack", 2, 44, {-1, -1}},
        {"below the merge's master, in its stack", 600, 140, {1, 1}},
        {"right of the grid", 900, 2, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBlock probe;
        probe.SetPosition(c.x, c.y);
        // Column 0 spans x 1 to 537 and column 1 starts at 542, so x 539 falls in the gap. Row 0's
        // 42-high stack ends at 43, so y 44 is spacing. y 140 lies in row 2, which the merge
        // covers, so it maps to the master (1, 1).
        EXPECT_EQ(grid.PositionOf(&probe), c.expected);
    }
    TGridLayerModel empty;
    empty.SetRowCount(0);
    FakeBlock probe;
    probe.SetPosition(2, 2);
    // With no rows there is no cell to find.
    EXPECT_EQ(empty.PositionOf(&probe), (TCellPos{-1, -1}));
}

TEST(GridLayerModel, PositionOfLaysOutAgainAfterScrolling)
{
    CountingGrid grid;
    makePage(grid, 1);
    FakeBlock* block = add(grid, 1, 0, 40);
    grid.vpos = 30;
    grid.hpos = 10;
    const int before = grid.repaints;
    EXPECT_EQ(grid.PositionOf(block), (TCellPos{1, 0}));
    // Asking for a position lays the grid out once, and the block is then placed with the scroll
    // offsets taken off: top 1 - 30 + 1, and left shifted back by 10.
    EXPECT_EQ(grid.repaints, before + 1);
    EXPECT_EQ(block->Top(), 1 - 30 + 1);
    EXPECT_EQ(block->Left(), 1 - 10 + 536 + 5 + 1);
}

TEST(GridLayerModel, TabOrderFollowsTheNearestFocusableBlockBefore)
{
    TGridLayerModel grid;
    makePage(grid, 2);
    // Empty grid: the first block gets 0.
    EXPECT_EQ(grid.GetNewTabOrder(1, 1, -1, 0), 0);

    FakeBlock* first = add(grid, 0, 0, 10);
    // With nothing before it, the first block gets 0; it is then set to 4, so the orders the cases
    // derive from it show as 4 or 5.
    EXPECT_EQ(first->tab_, 0);
    first->SetTabOrder(4);
    struct Case {
        const char* name;
        int col, row, index, expected;
    } cases[] = {
        {"appended in the same cell", 0, 0, -1, 5},
        {"index at Count appends", 0, 0, 1, 5},
        {"before the block takes its place", 0, 0, 0, 4},
        {"next cell of the row", 1, 0, -1, 5},
        {"first cell of the next row", 0, 1, 0, 5},
    };
    // A block inserted anywhere after the focusable block takes that block's order plus one, 5;
    // inserted in front of it at index 0, it takes the block's own 4.
    for (const Case& c : cases)
        EXPECT_EQ(grid.GetNewTabOrder(c.col, c.row, c.index, 0), c.expected) << c.name;

    // Blocks that take no focus are passed over.
    add(grid, 1, 0, 10, -1, {}, false);
    // The non-focusable block in (1, 0) is skipped, so (1, 1) still finds the first block's 4 and
    // gets 5.
    EXPECT_EQ(grid.GetNewTabOrder(1, 1, -1, 0), 5);
    // Nothing focusable before: 0 wherever the search starts.
    EXPECT_EQ(grid.GetNewTabOrder(0, 0, 0, 0), 4);
    TGridLayerModel other;
    other.SetColCount(2);
    add(other, 0, 0, 10, -1, {}, false);
    // Here the only block before (1, 0) takes no focus, so the search finds nothing and gives 0.
    EXPECT_EQ(other.GetNewTabOrder(1, 0, -1, 0), 0);
}

TEST(GridLayerModel, InsertControlRefusalsLeaveTheBlockWithTheCaller)
{
    TGridLayerModel grid;
    makePage(grid, 3);
    ASSERT_EQ(grid.MergeCells(0, 1, 1, 2), 0);
    add(grid, 0, 0, 10);
    struct Case {
        const char* name;
        int col, row, index;
    } cases[] = {
        {"outside the grid", 2, 0, -1},
        {"merged over columns and rows", 0, 1, -1},
        {"index past the end", 0, 0, 2},
        {"index below -1", 0, 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool freed = false;
        auto block = std::make_unique<FakeBlock>(10, true, &freed);
        // Each refusal leaves the block unfreed and with no grid set, so the unique_ptr still owns
        // it and deletes it at the end of the iteration.
        EXPECT_FALSE(grid.InsertControl(block.get(), c.col, c.row, c.index));
        EXPECT_FALSE(freed);
        EXPECT_EQ(block->grid_, nullptr);
    }
    // The refusals added nothing to (0, 0), which still holds its one block.
    EXPECT_EQ(grid.GetCell(0, 0)->Count(), 1);
}

TEST(GridLayerModel, InsertAndExtractKeepStackOrderAndOwnership)
{
    CountingGrid grid;
    makePage(grid, 1);
    FakeBlock* a = add(grid, 0, 0, 10);
    FakeBlock* c = add(grid, 0, 0, 10);
    FakeBlock* b = add(grid, 0, 0, 10, 1);
    const TGridLayerCell* cell = grid.GetCell(0, 0);
    EXPECT_EQ(cell->IndexOfControl(a), 0);
    EXPECT_EQ(cell->IndexOfControl(b), 1);
    EXPECT_EQ(cell->IndexOfControl(c), 2);
    EXPECT_EQ(b->grid_, &grid);
    // Index 1 puts b between a and c, and b starts one 10 + 2 slot below a.
    EXPECT_EQ(b->Top(), a->Top() + 12);

    grid.SetActiveControl(b);
    // Extracting hands the block back to the caller, clears its grid and the active block that
    // pointed at it, and closes the gap, so c moves up to b's old place.
    std::unique_ptr<TBlockItem> out = grid.ExtractControl(0, 0, 1);
    EXPECT_EQ(out.get(), b);
    EXPECT_EQ(b->grid_, nullptr);
    EXPECT_EQ(grid.ActiveControl(), nullptr);
    EXPECT_EQ(c->Top(), a->Top() + 12);

    // Past the end: nothing, but the grid is still laid out.
    const int before = grid.repaints;
    EXPECT_EQ(grid.ExtractControl(0, 0, 5), nullptr);
    // An index past the end of the stack returns nothing but still lays the grid out; a column
    // outside the grid also returns nothing, and the cell keeps its two blocks.
    EXPECT_EQ(grid.repaints, before + 1);
    EXPECT_EQ(grid.ExtractControl(3, 0, 0), nullptr);
    EXPECT_EQ(cell->Count(), 2);
}

} // namespace
} // namespace kavro
