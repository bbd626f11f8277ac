#include "controls/BlockWidget.h"

#include "controls/GridLayer.h"

#include <QWidget>

namespace kavro {

namespace {

// A block around a widget of another class; the widget dies with it.
class TWrappedBlock : public TBlockWidget {
public:
    explicit TWrappedBlock(QWidget* widget) : TBlockWidget(widget) {}
    ~TWrappedBlock() override
    {
        // Out of the grid first, so the dying widget sends it nothing.
        SetGrid(nullptr);
        delete Widget();
    }
};

} // namespace

TBlockWidget::TBlockWidget(QWidget* widget) : widget_(widget) {}

TBlockWidget::~TBlockWidget()
{
    // Normally the grid let go of the block before freeing it; a block
    // freed by other hands leaves its cell here, before its widget is gone.
    if (grid_)
        grid_->ForgetBlock(this);
    SetGrid(nullptr);
}

std::unique_ptr<TBlockWidget> TBlockWidget::Wrap(QWidget* widget)
{
    return std::make_unique<TWrappedBlock>(widget);
}

int TBlockWidget::HeightForWidth(int width) const
{
    if (widget_->hasHeightForWidth()) {
        const int h = widget_->heightForWidth(width);
        if (h >= 0)
            return h;
    }
    return widget_->height();
}

int TBlockWidget::Left() const
{
    return widget_->x();
}

int TBlockWidget::Top() const
{
    return widget_->y();
}

int TBlockWidget::Width() const
{
    return widget_->width();
}

int TBlockWidget::Height() const
{
    return widget_->height();
}

void TBlockWidget::SetWidth(int width)
{
    width = std::max(width, 0);
    const int height = HeightForWidth(width);
    if (widget_->width() != width || widget_->height() != height)
        widget_->resize(width, height);
}

void TBlockWidget::SetBlockSize(int width, int height)
{
    const QSize size(std::max(width, 0), std::max(height, 0));
    if (widget_->size() == size)
        return;
    widget_->resize(size);
    // A visible widget has had its resize event already, and the grid with
    // it.
    if (grid_ && !widget_->isVisible())
        grid_->ControlResized(this);
}

void TBlockWidget::SetPosition(int left, int top)
{
    if (widget_->pos() != QPoint(left, top))
        widget_->move(left, top);
}

void TBlockWidget::SetVisible(bool visible)
{
    widget_->setVisible(visible);
}

int TBlockWidget::TabOrder() const
{
    return grid_ ? grid_->TabOrderOf(this) : tabOrder_;
}

void TBlockWidget::SetTabOrder(int order)
{
    tabOrder_ = order;
    if (grid_)
        grid_->MoveInTabOrder(this, order);
}

void TBlockWidget::SetGrid(TGridLayerModel* grid)
{
    TGridLayer* layer = dynamic_cast<TGridLayer*>(grid);
    if (layer == grid_)
        return;
    if (grid_) {
        TGridLayer* old = grid_;
        grid_ = nullptr;
        old->UnhookBlock(this);
    }
    grid_ = layer;
    if (grid_)
        grid_->HookBlock(this);
}

} // namespace kavro
