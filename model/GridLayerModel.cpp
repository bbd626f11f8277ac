/*
 * Lays out blocks on a grid of columns and rows, where each cell stacks its blocks top to bottom.
 * Each block is held with a bound of border, margin and padding that sets its insets. The model
 * owns its columns, each column owns one cell per row, and a cell owns its blocks and their bounds
 * in two paired lists of equal length. A merge keeps its spans on its top-left master cell, and
 * each covered cell keeps negative offsets back to that master. Deletes and merges split the
 * merges they would cut, and inserts refuse to cut one. Block, merge and spacing edits end in
 * Rearrange, which places every column and cell from padding, spacing and scroll, and measures the
 * content.
 */
#include "model/GridLayerModel.h"

#include <algorithm>
#include <new>
#include <string>

namespace kavro {

// ---- TControlBound ----------------------------------------------------

void TControlBound::SetBorderSize(int value)
{
    // Each setter reports through OnChange only when the value really differs, so setting the same
    // value starts no layout in the owning cell.
    if (value == borderSize_)
        return;
    borderSize_ = value;
    Changed();
}

void TControlBound::SetMargin(const TBoundRect& value)
{
    if (value == margin_)
        return;
    margin_ = value;
    Changed();
}

void TControlBound::SetPadding(const TBoundRect& value)
{
    if (value == padding_)
        return;
    padding_ = value;
    Changed();
}

TBoundRect TControlBound::GetOuterInsets() const
{
    // The border counts once on every side. For example, border 1, margin left 4 and padding left
    // 3 give a left inset of 8.
    return {borderSize_ + margin_.Left + padding_.Left, borderSize_ + margin_.Top + padding_.Top,
            borderSize_ + margin_.Right + padding_.Right,
            borderSize_ + margin_.Bottom + padding_.Bottom};
}

void TControlBound::Changed()
{
    if (OnChange)
        OnChange(this);
}

// ---- TGridLayerCell ---------------------------------------------------

TGridLayerCell::~TGridLayerCell()
{
    // Each block is told it has no grid before the cell's own list destroys it.
    for (auto& control : controls_)
        control->SetGrid(nullptr);
}

TBlockItem* TGridLayerCell::GetControl(int index) const
{
    // Access by index throws ERangeError, while ExtractAt answers null for the same bad index.
    if (index < 0 || index >= Count())
        throw ERangeError("Index out of range. Control cannot be accessed");
    return controls_[size_t(index)].get();
}

TControlBound* TGridLayerCell::GetBound(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError("Index out of range. ControlBound cannot be accessed. [" +
                          std::to_string(index) + "]");
    return bounds_[size_t(index)].get();
}

int TGridLayerCell::IndexOfControl(const TBlockItem* control) const
{
    for (int i = 0; i < Count(); ++i)
        if (controls_[size_t(i)].get() == control)
            return i;
    return -1;
}

void TGridLayerCell::SetLeft(int value)
{
    if (value == left_)
        return;
    left_ = value;
    // The setters lay out again only on a change; SetPlace always lays out once for all three
    // values.
    LayoutControls();
}

void TGridLayerCell::SetTop(int value)
{
    if (value == top_)
        return;
    top_ = value;
    LayoutControls();
}

void TGridLayerCell::SetWidth(int value)
{
    if (value == width_)
        return;
    width_ = value;
    LayoutControls();
}

void TGridLayerCell::SetPlace(int left, int top, int width)
{
    left_ = left;
    top_ = top;
    width_ = width;
    LayoutControls();
}

void TGridLayerCell::SetVisible(bool value)
{
    visible_ = value;
    // Hiding a cell hides its blocks too, which is how a covered cell of a merge keeps its blocks
    // out of sight.
    for (auto& control : controls_)
        control->SetVisible(value);
}

void TGridLayerCell::MakeSingle()
{
    colSpan_ = 1;
    rowSpan_ = 1;
    SetVisible(true);
}

// Stacks the blocks from top_ down. Each takes the cell width less its left and right insets: a
// cell 200 wide with insets 8 and 8 gives a block 184 wide. height_ becomes the sum of each
// block's height plus its top and bottom insets.
void TGridLayerCell::LayoutControls()
{
    // layingOut_ makes BoundChanged ignore bound changes reported while this loop runs, so no
    // nested layout starts.
    layingOut_ = true;
    int y = top_;
    int total = 0;
    for (int i = 0; i < Count(); ++i) {
        TBlockItem* control = controls_[size_t(i)].get();
        const TBoundRect in = bounds_[size_t(i)]->GetOuterInsets();
        control->SetWidth(width_ - in.Left - in.Right);
        // Placed after the width is set: the block may have changed its
        // height with its width.
        control->SetPosition(left_ + in.Left, y + in.Top);
        const int step = in.Top + control->Height() + in.Bottom;
        y += step;
        total += step;
    }
    height_ = total;
    layingOut_ = false;
}

void TGridLayerCell::InsertAt(int index, TBlockItem* control, std::unique_ptr<TControlBound> bound)
{
    // Any index outside 0..Count, such as -1, appends the block.
    if (index < 0 || index > Count())
        index = Count();
    // The cell lays itself out again whenever this bound's border, margin or padding changes.
    bound->OnChange = [this](TControlBound* b) { BoundChanged(b); };
    // Both lists grow before the cell takes the block, so a failing
    // allocation leaves the cell as it was and the block with its caller.
    controls_.reserve(controls_.size() + 1);
    bounds_.reserve(bounds_.size() + 1);
    controls_.insert(controls_.begin() + index, std::unique_ptr<TBlockItem>(control));
    bounds_.insert(bounds_.begin() + index, std::move(bound));
    // A block added to a hidden, covered cell starts hidden as well.
    control->SetVisible(visible_);
    LayoutControls();
}

std::unique_ptr<TBlockItem> TGridLayerCell::ExtractAt(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    // The bound leaves with the block so the two lists stay paired; the caller now owns the block.
    std::unique_ptr<TBlockItem> control = std::move(controls_[size_t(index)]);
    controls_.erase(controls_.begin() + index);
    bounds_.erase(bounds_.begin() + index);
    LayoutControls();
    return control;
}

void TGridLayerCell::BoundChanged(TControlBound*)
{
    if (!layingOut_)
        LayoutControls();
}

// ---- TGridLayerColumn -------------------------------------------------

TGridLayerCell* TGridLayerColumn::GetCell(int row) const
{
    if (row < 0 || row >= CellCount())
        throw ERangeError("Index out of range. Cell cannot be accessed");
    return cells_[size_t(row)].get();
}

// ---- TGridLayerModel --------------------------------------------------

TGridLayerModel::TGridLayerModel()
{
    // The column has to come first: with no rows it gets no cells, and InsertRow then gives it its
    // one cell.
    InsertColumn(0);
    InsertRow(0);
}

TGridLayerModel::~TGridLayerModel()
{
    // The active block is dropped before the columns free every block, so it never refers to a
    // freed one.
    layoutInProgress_ = true;
    activeControl_ = nullptr;
    columns_.clear();
}

void TGridLayerModel::SetColCount(int count)
{
    // A negative count is treated as zero. Columns go from the end and come back at the end, where
    // InsertColumn never refuses.
    count = std::max(count, 0);
    while (ColCount() > count)
        DeleteColumn(ColCount() - 1);
    while (ColCount() < count)
        InsertColumn(ColCount());
}

void TGridLayerModel::SetRowCount(int count)
{
    count = std::max(count, 0);
    while (RowCount() > count)
        DeleteRow(RowCount() - 1);
    while (RowCount() < count)
        InsertRow(RowCount());
}

void TGridLayerModel::SetCellSpacing(int value)
{
    // Spacing is kept within 0..100, and padding is not limited.
    value = std::clamp(value, 0, 100);
    if (value == cellSpacing_)
        return;
    cellSpacing_ = value;
    Rearrange("SetCellSpacing");
}

void TGridLayerModel::SetPadding(int value)
{
    if (value == padding_)
        return;
    padding_ = value;
    Rearrange("SetPadding");
}

void TGridLayerModel::SetCurrentCell(int col, int row)
{
    // The position is stored as given, without a range check; Insert and Delete keep it pointing
    // at the same cell.
    currentCol_ = col;
    currentRow_ = row;
}

bool TGridLayerModel::InRange(int col, int row) const
{
    return col >= 0 && col < ColCount() && row >= 0 && row < RowCount();
}

TGridLayerColumn* TGridLayerModel::GetColumn(int index) const
{
    if (index < 0 || index >= ColCount())
        throw ERangeError("Index out of range. Column [" + std::to_string(index) +
                          "] cannot be accessed");
    return columns_[size_t(index)].get();
}

TGridLayerCell* TGridLayerModel::GetCell(int col, int row) const
{
    if (!InRange(col, row))
        throw ERangeError("Index out of range. Cell[" + std::to_string(col) + "][" +
                          std::to_string(row) + "] cannot be accessed");
    // GetCell throws for a position outside the grid, while cellAt answers null.
    return columns_[size_t(col)]->cells_[size_t(row)].get();
}

TGridLayerCell* TGridLayerModel::cellAt(int col, int row) const
{
    if (!InRange(col, row))
        return nullptr;
    return columns_[size_t(col)]->cells_[size_t(row)].get();
}

// A covered cell's offsets lead back to its master. For example, a cell at (2,1) holding ColSpan
// -3 and RowSpan -2 gives master (2-3+1, 1-2+1) = (0,0). The empty position comes back for a cell
// outside the grid or offsets that lead out of it.
TCellPos TGridLayerModel::masterOf(int col, int row) const
{
    const TGridLayerCell* cell = cellAt(col, row);
    if (!cell)
        return {};
    if (cell->Visible())
        return {col, row};
    const TCellPos master{col + cell->ColSpan() + 1, row + cell->RowSpan() + 1};
    return InRange(master.Col, master.Row) ? master : TCellPos{};
}

int TGridLayerModel::InsertColumn(int index)
{
    if (index < 0 || index > ColCount())
        return -1;
    // Refuses (-2) to cut through a merge. If the column now at index has a covered cell whose
    // master lies two or more columns left (ColSpan below -1), inserting there would split it. A
    // master at column 1 spanning 3 blocks an insert at 2 but not at 1.
    if (index < ColCount()) {
        for (auto& cell : columns_[size_t(index)]->cells_)
            if (cell->ColSpan() < -1)
                return -2;
    }
    auto column = std::make_unique<TGridLayerColumn>();
    column->SetTop(-GetVertScrollPos());
    if (index == 0 || ColCount() == 0) {
        column->SetLeft(-GetHorzScrollPos());
    } else {
        // The left is a first guess just right of the column at index (or of the last one);
        // Rearrange later sets every column's left from scratch.
        const TGridLayerColumn* ref = columns_[size_t(std::min(index, ColCount() - 1))].get();
        column->SetLeft(ref->Left() + ref->Width() + cellSpacing_);
    }
    for (int r = 0; r < rowCount_; ++r) {
        auto cell = std::make_unique<TGridLayerCell>();
        // Each new cell starts with height 0 at its column's place, one per existing row.
        cell->SetPlace(column->Left(), column->Top(), column->Width());
        cell->SetHeight(0);
        column->cells_.push_back(std::move(cell));
    }
    columns_.insert(columns_.begin() + index, std::move(column));
    // The current column moves with its cell. A current of -1 (none) never moves, because index is
    // never negative.
    if (currentCol_ >= index)
        ++currentCol_;
    return 0;
}

int TGridLayerModel::InsertRow(int index)
{
    if (index < 0 || index > rowCount_)
        return -1;
    // The same refusal as InsertColumn, for a merge whose master lies two or more rows above.
    if (index < rowCount_) {
        for (auto& column : columns_)
            if (column->cells_[size_t(index)]->RowSpan() < -1)
                return -2;
    }
    for (auto& column : columns_) {
        auto cell = std::make_unique<TGridLayerCell>();
        cell->SetPlace(column->Left(), column->Top(), column->Width());
        cell->SetHeight(0);
        column->cells_.insert(column->cells_.begin() + index, std::move(cell));
    }
    ++rowCount_;
    if (currentRow_ >= index)
        ++currentRow_;
    return 0;
}

// Called before cells are freed: the active block is forgotten if it lives in any of them.
void TGridLayerModel::forgetFreedBlocks(const std::vector<TGridLayerCell*>& cells)
{
    for (const TGridLayerCell* cell : cells)
        if (activeControl_ && cell->IndexOfControl(activeControl_) >= 0)
            activeControl_ = nullptr;
}

void TGridLayerModel::DeleteColumn(int index)
{
    if (index < 0 || index >= ColCount())
        return;
    layoutInProgress_ = true;
    // A merge that loses a column would keep offsets into the wrong (or no)
    // cells: split every merge that has a cell in this column first.
    splitMergesIn(index, 0, index, rowCount_ - 1);
    std::vector<TGridLayerCell*> doomed;
    for (auto& cell : columns_[size_t(index)]->cells_)
        doomed.push_back(cell.get());
    forgetFreedBlocks(doomed);
    // The current cell is cleared when its column goes, and shifts left when it stood beyond.
    if (currentCol_ == index)
        currentCol_ = currentRow_ = -1;
    else if (currentCol_ > index)
        --currentCol_;
    columns_.erase(columns_.begin() + index);
    layoutInProgress_ = false;
}

void TGridLayerModel::DeleteRow(int index)
{
    if (index < 0 || index >= rowCount_)
        return;
    layoutInProgress_ = true;
    // A grid without columns has no merges to split.
    if (ColCount() > 0)
        splitMergesIn(0, index, ColCount() - 1, index);
    std::vector<TGridLayerCell*> doomed;
    for (auto& column : columns_)
        doomed.push_back(column->cells_[size_t(index)].get());
    forgetFreedBlocks(doomed);
    if (currentRow_ == index)
        currentCol_ = currentRow_ = -1;
    else if (currentRow_ > index)
        --currentRow_;
    for (auto& column : columns_)
        column->cells_.erase(column->cells_.begin() + index);
    --rowCount_;
    layoutInProgress_ = false;
}

bool TGridLayerModel::InsertControl(TBlockItem* control, int col, int row, int index)
{
    return InsertControl(control, col, row, index, {}, {}, defaultBorderSize_);
}

bool TGridLayerModel::InsertControl(TBlockItem* control, int col, int row, int index,
                                    const TBoundRect& margin, const TBoundRect& padding)
{
    return InsertControl(control, col, row, index, margin, padding, defaultBorderSize_);
}

bool TGridLayerModel::InsertControl(TBlockItem* control, int col, int row, int index,
                                    const TBoundRect& margin, const TBoundRect& padding,
                                    int borderSize)
{
    TGridLayerCell* cell = cellAt(col, row);
    // Refuses a null block, a position outside the grid, a cell spanning more than one column and
    // more than one row, and an index outside -1..Count; -1 appends.
    if (!control || !cell || (cell->ColSpan() > 1 && cell->RowSpan() > 1))
        return false;
    if (index < -1 || index > cell->Count())
        return false;
    layoutInProgress_ = true;
    // Grid and tab order are set before the insert; on failure the grid link is undone, and the
    // tab order stays.
    control->SetGrid(this);
    control->SetTabOrder(GetNewTabOrder(col, row, index, 0));
    bool inserted = false;
    try {
        cell->InsertAt(index, control,
                       std::make_unique<TControlBound>(borderSize, margin, padding));
        inserted = true;
    } catch (const std::bad_alloc&) {
        // Nothing was inserted; the caller keeps the block.
    }
    if (!inserted)
        control->SetGrid(nullptr);
    layoutInProgress_ = false;
    // Rearrange runs even when the insert failed.
    Rearrange("InsertControl");
    return inserted;
}

std::unique_ptr<TBlockItem> TGridLayerModel::ExtractControl(int col, int row, int index)
{
    TGridLayerCell* cell = cellAt(col, row);
    if (!cell)
        return nullptr;
    layoutInProgress_ = true;
    std::unique_ptr<TBlockItem> control;
    // A bad index extracts nothing and answers null, but the grid is still rearranged.
    if (index >= 0 && index < cell->Count()) {
        cell->GetControl(index)->SetGrid(nullptr);
        control = cell->ExtractAt(index);
        if (control.get() == activeControl_)
            activeControl_ = nullptr;
    }
    layoutInProgress_ = false;
    Rearrange("ExtractControl");
    return control;
}

// Walks the cell backwards from index, or from its last block when index is outside the cell, to
// the first block that takes the focus, and reads its tab order. When that block stands at the
// asked index in the starting cell, one less comes back, so the new block takes its place.
bool TGridLayerModel::searchCellForTab(int col, int row, int index, int depth, int& result) const
{
    const TGridLayerCell* cell = cellAt(col, row);
    if (!cell || cell->Count() == 0)
        return false;
    const int start = (index < 0 || index >= cell->Count()) ? cell->Count() - 1 : index;
    for (int k = start; k >= 0; --k) {
        const TBlockItem* control = cell->GetControl(k);
        if (!control->IsWindowControl())
            continue;
        result = control->TabOrder();
        if (k == index && depth == 0)
            --result;
        return true;
    }
    return false;
}

// Worked example at depth 0: the block at index has tab order 5, so 4 comes back and the result is
// 5. If that cell has no focusable block but an earlier cell's last has 3, the result is 4. With
// none anywhere before, the result is 0.
int TGridLayerModel::GetNewTabOrder(int col, int row, int index, int depth) const
{
    // Backwards through the cells in row-major order to the nearest block
    // that takes the focus; each step back is one level deeper.
    int c = col, r = row, idx = index, d = depth;
    int result = 0;
    for (;;) {
        if (searchCellForTab(c, r, idx, d, result))
            break;
        if (c > 0) {
            --c;
        } else if (r >= 1) {
            c = ColCount() - 1;
            --r;
        } else {
            result = d > 0 ? -1 : 0;
            if (d == depth)
                return result; // nothing before the first cell of the grid
            break;
        }
        idx = -1;
        ++d;
    }
    return depth == 0 ? result + 1 : result;
}

// The lookup trusts the columns' and cells' stored places, so the grid is rearranged first when
// the first column is not where padding and scroll put it.
TCellPos TGridLayerModel::PositionOf(const TBlockItem* control)
{
    if (!control || ColCount() == 0 || rowCount_ == 0)
        return {};
    const TGridLayerColumn* first = columns_.front().get();
    if (first->Left() != padding_ - GetHorzScrollPos() ||
        first->Top() != padding_ - GetVertScrollPos())
        Rearrange("PositionOf");
    const int col = WithinColumnRange(control->Left(), ColCount() - 1, 0);
    if (col < 0)
        return {};
    const int row = WithinCellRange(col, control->Top(), rowCount_ - 1, 0);
    if (row < 0)
        return {};
    return {col, row};
}

// A binary search that relies on columns ordered by left edge. An x in the spacing between
// columns, or outside them all, gives -1.
int TGridLayerModel::WithinColumnRange(int x, int highCol, int lowCol) const
{
    int low = std::max(lowCol, 0), high = std::min(highCol, ColCount() - 1);
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const TGridLayerColumn* column = columns_[size_t(mid)].get();
        if (x >= column->Left() && x < column->Left() + column->Width())
            return mid;
        if (x < column->Left())
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

int TGridLayerModel::WithinCellRange(int col, int y, int highRow, int lowRow) const
{
    if (col < 0 || col >= ColCount())
        return -1;
    int low = std::max(lowRow, 0), high = std::min(highRow, rowCount_ - 1);
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        // A covered cell stands for its master: the stack is the master's.
        int examined = mid;
        const TGridLayerCell* cell = cellAt(col, mid);
        if (!cell->Visible()) {
            // The covered cell's RowSpan leads to the master's row (mid + RowSpan + 1), and the
            // master's place decides the comparison.
            const int masterRow = mid + cell->RowSpan() + 1;
            if (masterRow >= 0 && masterRow <= mid) {
                examined = masterRow;
                cell = cellAt(col, masterRow);
            }
        }
        if (y >= cell->Top() && y < cell->Top() + cell->Height())
            return examined;
        if (y < cell->Top())
            high = examined - 1;
        else
            low = mid + 1; // the rows between examined and mid share its stack
    }
    return -1;
}

void TGridLayerModel::splitRegion(int col, int row)
{
    TGridLayerCell* master = cellAt(col, row);
    if (!master || !master->Visible())
        return;
    // The spans are clamped to the grid, and every cell of the rectangle, the master included,
    // becomes single again.
    const int lastCol = std::min(col + master->ColSpan() - 1, ColCount() - 1);
    const int lastRow = std::min(row + master->RowSpan() - 1, rowCount_ - 1);
    for (int r = row; r <= lastRow; ++r)
        for (int c = col; c <= lastCol; ++c)
            cellAt(c, r)->MakeSingle();
    // The master's width goes back to that of its own column.
    master->SetWidth(columns_[size_t(col)]->Width());
}

void TGridLayerModel::splitMergesIn(int col1, int row1, int col2, int row2)
{
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) {
            TGridLayerCell* cell = cellAt(c, r);
            if (!cell || cell->IsSingle())
                continue;
            // A merge that reaches in from outside is split whole through its master. A cell whose
            // offsets lead outside the grid is simply made single.
            const TCellPos master = masterOf(c, r);
            if (master.Col >= 0)
                splitRegion(master.Col, master.Row);
            if (!cell->IsSingle())
                cell->MakeSingle(); // offsets that lead nowhere
        }
}

int TGridLayerModel::MergeCells(int col1, int row1, int col2, int row2)
{
    if (!InRange(col1, row1) || !InRange(col2, row2))
        return -1;
    // Corners may come in any order.
    if (col1 > col2)
        std::swap(col1, col2);
    if (row1 > row2)
        std::swap(row1, row2);
    TGridLayerCell* start = cellAt(col1, row1);
    // A start corner covered by another merge is refused (-2).
    if (!start->Visible() && !start->IsSingle())
        return -2;

    layoutInProgress_ = true;
    // A far corner inside a merge widens the rectangle to that merge's far
    // corner.
    TGridLayerCell* far = cellAt(col2, row2);
    // For example, merging (0,0)-(1,1) where (1,1) lies in a merge mastered at (1,0) that spans 2
    // columns and 3 rows widens the rectangle to (0,0)-(2,2).
    if (!far->IsSingle()) {
        far->SetWidth(columns_[size_t(col2)]->Width());
        const TCellPos m = masterOf(col2, row2);
        if (m.Col >= 0) {
            const TGridLayerCell* master = cellAt(m.Col, m.Row);
            col2 = std::max(col2, m.Col + master->ColSpan() - 1);
            row2 = std::max(row2, m.Row + master->RowSpan() - 1);
            col2 = std::min(col2, ColCount() - 1);
            row2 = std::min(row2, rowCount_ - 1);
        }
    }
    // Earlier merges that reach into the rectangle would be left with
    // offsets to a master that no longer spans them: split them first.
    splitMergesIn(col1, row1, col2, row2);

    // The master gets the spans, and each other cell gets offsets back to it. In a 3x3 merge at
    // (0,0), cell (2,1) holds ColSpan -3 and RowSpan -2.
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) {
            TGridLayerCell* cell = cellAt(c, r);
            if (c == col1 && r == row1) {
                cell->SetColSpan(col2 - col1 + 1);
                cell->SetRowSpan(row2 - row1 + 1);
                cell->SetVisible(true);
            } else {
                cell->SetColSpan(col1 - c - 1);
                cell->SetRowSpan(row1 - r - 1);
                cell->SetVisible(false);
            }
        }
    layoutInProgress_ = false;
    Rearrange("MergeCells");
    return 0;
}

int TGridLayerModel::SplitCells(int col, int row)
{
    const TGridLayerCell* cell = cellAt(col, row);
    if (!cell)
        return -1;
    // Only a master or a single cell can be split; splitting a single cell just resets it.
    if (!cell->Visible())
        return -2;
    layoutInProgress_ = true;
    splitRegion(col, row);
    layoutInProgress_ = false;
    Rearrange("SplitCells");
    return 0;
}

// Gives the height a cell adds to its row. A master spanning several rows adds only spacing. The
// covered cell in the merge's last row, where its RowSpan plus the master's is 0, reaches to the
// master's bottom: a master at top 10, height 50 and spacing 4 on a row at top 34 gives 30. Other
// covered cells give 0.
int TGridLayerModel::GetCellHeight(const TGridLayerCell* cell, int col, int row, int rowTop) const
{
    if (!cell)
        return 0;
    if (cell->Visible()) {
        if (cell->RowSpan() > 1)
            return cellSpacing_; // the row where the merge ends takes its height
        return cellSpacing_ + cell->Height();
    }
    const TCellPos m = masterOf(col, row);
    if (m.Col < 0)
        return 0;
    const TGridLayerCell* master = cellAt(m.Col, m.Row);
    if (cell->RowSpan() + master->RowSpan() != 0)
        return 0;
    return master->Top() + master->Height() + cellSpacing_ - rowTop;
}

void TGridLayerModel::ClearCells()
{
    layoutInProgress_ = true;
    activeControl_ = nullptr;
    columns_.clear();
    layoutInProgress_ = false;
    currentCol_ = currentRow_ = -1;
    rowCount_ = 0;
    // As in the constructor, the column comes before the row. The content size is zero until the
    // next Rearrange.
    InsertColumn(0);
    InsertRow(0);
    contentHeight_ = 0;
    contentWidth_ = 0;
}

void TGridLayerModel::Rearrange(std::string_view)
{
    BeginUpdate();
    layoutInProgress_ = true;
    const int top = padding_ - GetVertScrollPos();
    const int left = padding_ - GetHorzScrollPos();
    int y = top;
    for (int r = 0; r < rowCount_; ++r) {
        int x = left;
        int rowHeight = 0;
        for (int c = 0; c < ColCount(); ++c) {
            TGridLayerColumn* column = columns_[size_t(c)].get();
            column->SetLeft(x);
            TGridLayerCell* cell = column->cells_[size_t(r)].get();
            int width = column->Width();
            // A master spans the widths of its columns plus the spacing between them: 3 columns
            // 100 wide with spacing 4 give 308, clamped at the grid's last column.
            if (cell->Visible() && (cell->ColSpan() > 1 || cell->RowSpan() >= 2)) {
                const int last = std::min(c + cell->ColSpan(), ColCount());
                width = 0;
                for (int k = c; k < last; ++k)
                    width += columns_[size_t(k)]->Width();
                width += (last - c - 1) * cellSpacing_;
            }
            cell->SetPlace(x, y, width);
            rowHeight = std::max(rowHeight, GetCellHeight(cell, c, r, y));
            x += column->Width() + cellSpacing_;
        }
        y += rowHeight;
    }
    // For example, padding 5 and two rows that each add 24 (spacing 4 plus height 20) give 48 + 5
    // + 10 = 63.
    contentHeight_ = y - top + padding_ + 10;
    int widths = 0;
    for (auto& column : columns_) {
        column->SetTop(top);
        widths += column->Width();
    }
    // For example, three columns 100 wide with spacing 4 and padding 5 give 10 + 8 + 300 = 318.
    contentWidth_ = 2 * padding_ + std::max(ColCount() - 1, 0) * cellSpacing_ + widths;
    layoutInProgress_ = false;
    EndUpdate();
    Repaint();
}

} // namespace kavro
