// A block of the page grid that is a widget. The grid places, shows and
// orders the widget through the block interface and receives its resize,
// focus and key events. Block controls (picture, text) derive from a widget
// class and from this; any other widget can be put into a grid through
// Wrap().
#pragma once

#include "model/BlockItem.h"
#include "model/ControlType.h"

#include <QString>

#include <memory>

class QWidget;

namespace kavro {

class TGridLayer;

class TBlockWidget : public TBlockItem {
public:
    // `widget` is the block itself (a class deriving from both).
    explicit TBlockWidget(QWidget* widget);
    ~TBlockWidget() override;
    TBlockWidget(const TBlockWidget&) = delete;
    TBlockWidget& operator=(const TBlockWidget&) = delete;

    // A block around any widget; the block owns the widget and frees it.
    static std::unique_ptr<TBlockWidget> Wrap(QWidget* widget);

    QWidget* Widget() const { return widget_; }
    // The grid that holds the block, or none.
    TGridLayer* Grid() const { return grid_; }

    // The block's number (its folder C<ControlID>) and kind.
    const QString& ControlID() const { return controlID_; }
    void SetControlID(const QString& id) { controlID_ = id; }
    TIControlType IControlType() const { return controlType_; }
    void SetIControlType(TIControlType type) { controlType_ = type; }

    // The height the block takes at this width, computed at once: the grid
    // lays out hidden pages too, and Qt delivers the resize events of hidden
    // widgets only when they are shown. The default keeps the widget's
    // height, or takes its heightForWidth() when it has one.
    virtual int HeightForWidth(int width) const;
    // A block that changes its own size (a picture shown, text that grew)
    // does it here: the grid lays itself out again at once, also while the
    // page is hidden and Qt holds the widget's resize event back.
    void SetBlockSize(int width, int height);

    // The links mode of the grid; blocks that can be edited follow it.
    virtual void SetReadOnly(bool) {}

    // TBlockItem
    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    void SetWidth(int width) override;
    void SetPosition(int left, int top) override;
    void SetVisible(bool visible) override;
    bool IsWindowControl() const override { return true; }
    int TabOrder() const override;
    void SetTabOrder(int order) override;
    void SetGrid(TGridLayerModel* grid) override;

private:
    QWidget* widget_;
    TGridLayer* grid_ = nullptr;
    QString controlID_;
    TIControlType controlType_ = ictText;
    int tabOrder_ = -1; // kept while the block is in no grid
};

} // namespace kavro
