// What the page grid needs of a block it stacks in its cells: position and
// size, visibility, tab order and the link to the grid that holds it. The
// block controls of the editor adapt their widgets to it; tests use plain
// fakes.
#pragma once

namespace kavro {

class TGridLayerModel;

class TBlockItem {
public:
    virtual ~TBlockItem() = default;

    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // A block may change its own height when its width changes (text wraps,
    // a picture keeps its proportions).
    virtual void SetWidth(int width) = 0;
    virtual void SetPosition(int left, int top) = 0;
    virtual void SetVisible(bool visible) = 0;

    // A block that can take the keyboard focus has a place in the tab order.
    virtual bool IsWindowControl() const = 0;
    virtual int TabOrder() const = 0;
    virtual void SetTabOrder(int order) = 0;

    // The grid that now holds the block, or none when it leaves the grid.
    // Holding means parenting the widget and routing its resize, enter,
    // exit and key events to the grid.
    virtual void SetGrid(TGridLayerModel* grid) = 0;
};

} // namespace kavro
