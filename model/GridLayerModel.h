// The page grid without its widget: columns and rows of cells, each cell
// stacking block items from top to bottom with their insets; merged cells;
// the layout pass that places every cell and block and computes the content
// size; insertion and extraction of blocks; tab order; and the search from a
// block back to its cell. The editor's grid control derives from it and
// supplies scrolling, the update bracket and repainting.
#pragma once

#include "base/Exception.h"
#include "model/BlockItem.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kavro {

// An index outside the range of a list.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// Four sides of an inset, as a rectangle of the class library is given.
struct TBoundRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TBoundRect&) const = default;
};

// The insets of one block in its cell: border, margin and padding. Only the
// sums per side matter to the layout.
class TControlBound {
public:
    TControlBound() = default;
    TControlBound(int borderSize, const TBoundRect& margin, const TBoundRect& padding)
        : borderSize_(borderSize), margin_(margin), padding_(padding) {}

    int BorderSize() const { return borderSize_; }
    const TBoundRect& Margin() const { return margin_; }
    const TBoundRect& Padding() const { return padding_; }
    void SetBorderSize(int value);
    void SetMargin(const TBoundRect& value);
    void SetPadding(const TBoundRect& value);

    // BorderSize + margin + padding on each side.
    TBoundRect GetOuterInsets() const;

    std::function<void(TControlBound*)> OnChange;

private:
    void Changed();

    int borderSize_ = 0;
    TBoundRect margin_;
    TBoundRect padding_;
};

// One cell: the blocks it stacks (owned) with their bounds, its place and
// its merge state. A merge's top-left cell (its master) is visible and
// spans ColSpan x RowSpan; every other cell of the merge is hidden and holds
// the negative offsets to the master: master column = column + ColSpan + 1,
// master row = row + RowSpan + 1.
class TGridLayerCell {
public:
    TGridLayerCell() = default;
    // Each block leaves its grid before it is freed, so a dying block sends
    // the grid no more events.
    ~TGridLayerCell();
    TGridLayerCell(const TGridLayerCell&) = delete;
    TGridLayerCell& operator=(const TGridLayerCell&) = delete;

    int Count() const { return int(controls_.size()); }
    TBlockItem* GetControl(int index) const;
    TControlBound* GetBound(int index) const;
    int IndexOfControl(const TBlockItem* control) const;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Each lays the cell out when the value changed.
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    // Stores all three and lays the cell out once.
    void SetPlace(int left, int top, int width);
    void SetHeight(int value) { height_ = value; }

    bool Visible() const { return visible_; }
    // Shows or hides every block of the cell with it.
    void SetVisible(bool value);
    int ColSpan() const { return colSpan_; }
    int RowSpan() const { return rowSpan_; }
    void SetColSpan(int value) { colSpan_ = value; }
    void SetRowSpan(int value) { rowSpan_ = value; }
    bool IsSingle() const { return colSpan_ == 1 && rowSpan_ == 1; }
    // Visible, 1 x 1.
    void MakeSingle();

    // Stacks the blocks from the cell's top, each as wide as the cell less
    // its insets; the cell's height becomes the stack's.
    void LayoutControls();
    bool IsLayingOut() const { return layingOut_; }

    // Used by the grid: index -1 appends. The cell owns the block once this
    // returns; when it throws, the block stays with the caller.
    void InsertAt(int index, TBlockItem* control, std::unique_ptr<TControlBound> bound);
    std::unique_ptr<TBlockItem> ExtractAt(int index);

private:
    void BoundChanged(TControlBound*);

    std::vector<std::unique_ptr<TBlockItem>> controls_;
    std::vector<std::unique_ptr<TControlBound>> bounds_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    int colSpan_ = 1;
    int rowSpan_ = 1;
    bool layingOut_ = false;
};

// One column: its place and width and one cell per row (owned).
class TGridLayerColumn {
public:
    static constexpr int kNewWidth = 100;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    void SetLeft(int value) { left_ = value; }
    void SetTop(int value) { top_ = value; }
    void SetWidth(int value) { width_ = value; }

    int CellCount() const { return int(cells_.size()); }
    TGridLayerCell* GetCell(int row) const;

private:
    friend class TGridLayerModel;
    std::vector<std::unique_ptr<TGridLayerCell>> cells_;
    int left_ = 0;
    int top_ = 0;
    int width_ = kNewWidth;
};

struct TCellPos {
    int Col = -1;
    int Row = -1;
    bool operator==(const TCellPos&) const = default;
};

class TGridLayerModel {
public:
    TGridLayerModel();
    virtual ~TGridLayerModel();
    TGridLayerModel(const TGridLayerModel&) = delete;
    TGridLayerModel& operator=(const TGridLayerModel&) = delete;

    int ColCount() const { return int(columns_.size()); }
    int RowCount() const { return rowCount_; }
    void SetColCount(int count);
    void SetRowCount(int count);

    int CellSpacing() const { return cellSpacing_; }
    void SetCellSpacing(int value); // clamped to 0..100; lays out when changed
    int Padding() const { return padding_; }
    void SetPadding(int value);     // lays out when changed
    int DefaultBorderSize() const { return defaultBorderSize_; }
    void SetDefaultBorderSize(int value) { defaultBorderSize_ = value; }

    int ContentHeight() const { return contentHeight_; }
    int ContentWidth() const { return contentWidth_; }
    int CurrentCol() const { return currentCol_; }
    int CurrentRow() const { return currentRow_; }
    // The block that last took the focus in the grid, or none.
    TBlockItem* ActiveControl() const { return activeControl_; }
    // For the grid control's enter handler.
    void SetActiveControl(TBlockItem* control) { activeControl_ = control; }
    void SetCurrentCell(int col, int row);
    bool IsLayoutInProgress() const { return layoutInProgress_; }

    bool InRange(int col, int row) const;
    // Raise ERangeError outside the grid.
    TGridLayerColumn* GetColumn(int index) const;
    TGridLayerCell* GetCell(int col, int row) const;

    // 0 done, -1 index outside 0..count, -2 the new line would cut a merge.
    int InsertColumn(int index);
    int InsertRow(int index);
    // Free the line with its cells and blocks; a merge that touches it is
    // split first. Outside the grid nothing happens.
    void DeleteColumn(int index);
    void DeleteRow(int index);

    // Stack a block in cell (col, row) at index (-1 or Count appends). True
    // when it was inserted; the grid then owns it. False (and the caller
    // keeps it) outside the grid, for an index outside 0..Count, or for a
    // cell merged over several columns and rows at once.
    bool InsertControl(TBlockItem* control, int col, int row, int index);
    bool InsertControl(TBlockItem* control, int col, int row, int index,
                       const TBoundRect& margin, const TBoundRect& padding);
    bool InsertControl(TBlockItem* control, int col, int row, int index,
                       const TBoundRect& margin, const TBoundRect& padding, int borderSize);
    // Takes the block at index out of the cell and hands it back; none when
    // nothing was removed.
    std::unique_ptr<TBlockItem> ExtractControl(int col, int row, int index);

    int GetNewTabOrder(int col, int row, int index, int depth) const;
    TCellPos PositionOf(const TBlockItem* control);
    int WithinColumnRange(int x, int highCol, int lowCol) const;
    int WithinCellRange(int col, int y, int highRow, int lowRow) const;

    // 0 done, -1 a corner outside the grid, -2 the start cell is covered.
    int MergeCells(int col1, int row1, int col2, int row2);
    // 0 done, -1 outside the grid, -2 the cell is covered by a merge.
    int SplitCells(int col, int row);

    // Frees every column, cell and block and starts again with one 1 x 1
    // cell, no current cell, no active block and no content size; does not
    // lay out.
    void ClearCells();

    // Lays out the whole grid; the tag only names the caller.
    void Rearrange(std::string_view tag = {});
    int GetCellHeight(const TGridLayerCell* cell, int col, int row, int rowTop) const;

    // The control side: scroll positions, the update bracket around every
    // layout, and repainting after it.
    virtual int GetHorzScrollPos() const { return 0; }
    virtual int GetVertScrollPos() const { return 0; }
    virtual void BeginUpdate() { ++updateCount_; }
    virtual void EndUpdate() { --updateCount_; }
    virtual void Repaint() {}
    int UpdateCount() const { return updateCount_; }

private:
    TGridLayerCell* cellAt(int col, int row) const;
    // The master of a covered cell (the cell itself when visible); none when
    // the offsets lead outside the grid.
    TCellPos masterOf(int col, int row) const;
    // Every cell of the merge whose master is at (col, row) made 1 x 1.
    void splitRegion(int col, int row);
    // Splits every merge that has a cell in the rectangle.
    void splitMergesIn(int col1, int row1, int col2, int row2);
    bool searchCellForTab(int col, int row, int index, int depth, int& result) const;
    void forgetFreedBlocks(const std::vector<TGridLayerCell*>& cells);

    std::vector<std::unique_ptr<TGridLayerColumn>> columns_;
    int rowCount_ = 0;
    int cellSpacing_ = 1;
    int padding_ = 1;
    int defaultBorderSize_ = 1;
    int contentHeight_ = 0;
    int contentWidth_ = 0;
    int currentCol_ = -1;
    int currentRow_ = -1;
    TBlockItem* activeControl_ = nullptr;
    bool layoutInProgress_ = false;
    int updateCount_ = 0;
};

} // namespace kavro
