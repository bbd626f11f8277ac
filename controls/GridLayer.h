// The page area's grid control: a scroll area whose viewport holds the
// block widgets of the grid model. It adds the update bracket that switches
// painting off while a layout runs, painting through an owner event, scroll
// positions and their events, the current cell and active block that follow
// the focus, the events it forwards from its blocks, and the read-only
// switch of the links mode.
#pragma once

#include "controls/BlockWidget.h"
#include "model/GridLayerModel.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <functional>
#include <vector>

class QPainter;

namespace kavro {

class TGridLayer : public QAbstractScrollArea, public TGridLayerModel {
    Q_OBJECT
public:
    explicit TGridLayer(QWidget* owner = nullptr);
    ~TGridLayer() override;

    // Settings the grid keeps that no layout applies (DefaultMargin is set
    // by the editor but read by nothing; Qt paints every widget double
    // buffered).
    int DefaultMargin() const { return defaultMargin_; }
    void SetDefaultMargin(int value) { defaultMargin_ = value; }
    int DefaultPadding() const { return defaultPadding_; }
    void SetDefaultPadding(int value) { defaultPadding_ = value; }
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }

    // The control takes its content size at the end of every update.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    // The links mode: text blocks become read-only and white, picture
    // blocks read-only.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);

    // Frees every block and starts again with one 1 x 1 cell; not laid out.
    void ClearAndFree();

    int ClientWidth() const;
    int ClientHeight() const;

    // Scroll positions; the setters fire OnScrollVert / OnScrollHorz when
    // the position really changed.
    int GetHorzScrollPos() const override;
    int GetVertScrollPos() const override;
    void SetHorzScrollPos(int pos);
    void SetVertScrollPos(int pos);

    // Nested; the first BeginUpdate stops painting, the matching EndUpdate
    // starts it again. Every EndUpdate applies AutoSize and the scroll
    // ranges.
    void BeginUpdate() override;
    void EndUpdate() override;
    bool IsRedrawOff() const { return redrawOff_; }
    // The control and every block that shows in its client area.
    void Repaint() override;

    // The painter of the paint in progress, for OnPaint handlers; none
    // outside OnPaint.
    QPainter* Canvas() const { return canvas_; }

    // The active block (ActiveControl) as a widget block, or none.
    TBlockWidget* ActiveBlock() const;
    // The block of a widget in this grid, or none.
    TBlockWidget* BlockOf(const QObject* widget) const;

    // Used by TBlockWidget when it enters or leaves the grid.
    void HookBlock(TBlockWidget* block);
    void UnhookBlock(TBlockWidget* block);
    // A block freed while in a cell: the cell lets go of it unfreed.
    void ForgetBlock(TBlockWidget* block);
    int TabOrderOf(const TBlockWidget* block) const;
    // A block changed its size: unless a layout is running, lay the grid
    // out again for it; then OnControlResize.
    void ControlResized(TBlockWidget* block);
    void MoveInTabOrder(TBlockWidget* block, int order);
    // The block is the one worked on, as when it takes the focus: for one
    // given the focus while another window is active, whose focus arrives
    // only with the window.
    void EnterBlock(TBlockWidget* block);

    // Events; the grid is the sender unless said otherwise.
    std::function<void(TGridLayer*)> OnPaint;
    std::function<void(TGridLayer*, int newCol, int newRow)> OnColRowChange;
    std::function<void(TGridLayer*)> OnScrollVert;
    std::function<void(TGridLayer*)> OnScrollHorz;
    std::function<void(TGridLayer*)> OnResize;
    // Sender: the block.
    std::function<void(TBlockWidget*)> OnControlResize;
    std::function<void(TGridLayer*, TBlockWidget*, TControlBound*)> OnControlEnter;
    std::function<void(TGridLayer*, TBlockWidget*, TControlBound*)> OnControlExit;
    // Sender: the block; a key set to 0 is not passed on to it.
    std::function<void(TBlockWidget*, int& key, Qt::KeyboardModifiers shift)> OnControlKeyDown;
    std::function<void(TBlockWidget*, QChar& key)> OnControlKeyPress;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The grid never scrolls a block into view by itself.
    bool focusNextPrevChild(bool next) override;

private:
    void controlEntered(TBlockWidget* block);
    void controlExited(TBlockWidget* block);
    bool controlKeyPressed(TBlockWidget* block, QKeyEvent* event);
    void updateScrollRanges();
    void chainTabOrder();

    int defaultMargin_ = 0;
    int defaultPadding_ = 0;
    bool doubleBuffered_ = false;
    bool autoSize_ = false;
    bool readOnly_ = false;
    bool redrawOff_ = false;
    bool autoSizing_ = false;
    bool forwardingKey_ = false;
    QPainter* canvas_ = nullptr;
    QHash<const QObject*, TBlockWidget*> blocks_;
    std::vector<TBlockWidget*> tabList_;
};

} // namespace kavro
