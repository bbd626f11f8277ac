#include "controls/GridLayer.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace kavro {

namespace {

// Focus that leaves for a popup menu or another window and comes back
// neither enters nor exits a block.
bool isWindowFocusChange(const QEvent* event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

} // namespace

TGridLayer::TGridLayer(QWidget* owner) : QAbstractScrollArea(owner)
{
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) {
        // The position has not moved yet: handlers see the one before.
        if (OnScrollVert)
            OnScrollVert(this);
    });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int) {
        if (OnScrollHorz)
            OnScrollHorz(this);
    });
    updateScrollRanges();
}

TGridLayer::~TGridLayer()
{
    // The blocks leave while this is still a grid control: each one unhooks
    // before it is freed.
    ClearCells();
}

void TGridLayer::SetAutoSize(bool value)
{
    if (value == autoSize_)
        return;
    autoSize_ = value;
    Rearrange("SetAutoSize");
}

void TGridLayer::SetReadOnly(bool value)
{
    readOnly_ = value;
    BeginUpdate();
    for (TBlockWidget* block : tabList_) {
        const TIControlType type = block->IControlType();
        if (IsTextControlType(type)) {
            block->SetReadOnly(value);
            QPalette palette = block->Widget()->palette();
            palette.setColor(QPalette::Base, Qt::white);
            palette.setColor(QPalette::Window, Qt::white);
            block->Widget()->setPalette(palette);
        } else if (type == ictPicture) {
            block->SetReadOnly(value);
        }
    }
    EndUpdate();
    Repaint();
}

void TGridLayer::ClearAndFree()
{
    ClearCells();
    updateScrollRanges();
}

int TGridLayer::ClientWidth() const
{
    int width = maximumViewportSize().width();
    if (verticalScrollBar()->isVisibleTo(this))
        width -= verticalScrollBar()->sizeHint().width();
    return std::max(width, 0);
}

int TGridLayer::ClientHeight() const
{
    int height = maximumViewportSize().height();
    if (horizontalScrollBar()->isVisibleTo(this))
        height -= horizontalScrollBar()->sizeHint().height();
    return std::max(height, 0);
}

int TGridLayer::GetHorzScrollPos() const
{
    return horizontalScrollBar()->value();
}

int TGridLayer::GetVertScrollPos() const
{
    return verticalScrollBar()->value();
}

void TGridLayer::SetHorzScrollPos(int pos)
{
    const int old = GetHorzScrollPos();
    horizontalScrollBar()->setValue(pos);
    if (GetHorzScrollPos() != old && OnScrollHorz)
        OnScrollHorz(this);
}

void TGridLayer::SetVertScrollPos(int pos)
{
    const int old = GetVertScrollPos();
    verticalScrollBar()->setValue(pos);
    if (GetVertScrollPos() != old && OnScrollVert)
        OnScrollVert(this);
}

void TGridLayer::BeginUpdate()
{
    TGridLayerModel::BeginUpdate();
    if (UpdateCount() == 1) {
        setUpdatesEnabled(false);
        redrawOff_ = true;
    }
}

void TGridLayer::EndUpdate()
{
    if (UpdateCount() == 0)
        return; // unpaired: painting is on already
    TGridLayerModel::EndUpdate();
    if (UpdateCount() == 0 && redrawOff_) {
        redrawOff_ = false;
        setUpdatesEnabled(true);
    }
    if (autoSize_) {
        // The layout does not depend on the control's size, so the resize
        // this causes needs no layout of its own.
        const QSize chrome = size() - maximumViewportSize();
        autoSizing_ = true;
        resize(ContentWidth() + chrome.width(), ContentHeight() + chrome.height());
        autoSizing_ = false;
    }
    updateScrollRanges();
}

void TGridLayer::Repaint()
{
    viewport()->update();
    const QRect client = viewport()->rect();
    for (TBlockWidget* block : tabList_) {
        const QWidget* w = block->Widget();
        if (w->geometry().bottom() >= 0 && w->y() <= client.height() &&
            w->geometry().right() >= 0 && w->x() <= client.width())
            block->Widget()->update();
    }
}

TBlockWidget* TGridLayer::ActiveBlock() const
{
    return dynamic_cast<TBlockWidget*>(ActiveControl());
}

TBlockWidget* TGridLayer::BlockOf(const QObject* widget) const
{
    return blocks_.value(widget, nullptr);
}

void TGridLayer::HookBlock(TBlockWidget* block)
{
    QWidget* widget = block->Widget();
    blocks_.insert(widget, block);
    widget->setParent(viewport());
    widget->installEventFilter(this);
    tabList_.push_back(block);
    chainTabOrder();
}

void TGridLayer::UnhookBlock(TBlockWidget* block)
{
    QWidget* widget = block->Widget();
    // No event of the block reaches the grid from here on, not even the
    // focus loss that leaving its parent causes.
    widget->removeEventFilter(this);
    blocks_.remove(widget);
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), block), tabList_.end());
    if (ActiveControl() == block)
        SetActiveControl(nullptr);
    // Leaving its parent hides the widget, and Qt would hand its focus to
    // the next block, maybe one that is being freed too: the grid keeps it.
    const QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == widget || widget->isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
    widget->setParent(nullptr);
    chainTabOrder();
}

void TGridLayer::ForgetBlock(TBlockWidget* block)
{
    for (int col = 0; col < ColCount(); ++col)
        for (int row = 0; row < RowCount(); ++row) {
            const int index = GetCell(col, row)->IndexOfControl(block);
            if (index >= 0) {
                (void)ExtractControl(col, row, index).release(); // its owner frees it
                return;
            }
        }
}

int TGridLayer::TabOrderOf(const TBlockWidget* block) const
{
    const auto it = std::find(tabList_.begin(), tabList_.end(), block);
    return it == tabList_.end() ? -1 : int(it - tabList_.begin());
}

void TGridLayer::MoveInTabOrder(TBlockWidget* block, int order)
{
    const auto it = std::find(tabList_.begin(), tabList_.end(), block);
    if (it == tabList_.end())
        return;
    tabList_.erase(it);
    if (order < 0 || order > int(tabList_.size()))
        order = int(tabList_.size());
    tabList_.insert(tabList_.begin() + order, block);
    chainTabOrder();
}

void TGridLayer::chainTabOrder()
{
    for (size_t i = 1; i < tabList_.size(); ++i)
        QWidget::setTabOrder(tabList_[i - 1]->Widget(), tabList_[i]->Widget());
}

void TGridLayer::updateScrollRanges()
{
    const int clientW = ClientWidth(), clientH = ClientHeight();
    verticalScrollBar()->setPageStep(std::max(clientH, 1));
    horizontalScrollBar()->setPageStep(std::max(clientW, 1));
    verticalScrollBar()->setRange(0, std::max(ContentHeight() - clientH, 0));
    horizontalScrollBar()->setRange(0, std::max(ContentWidth() - clientW, 0));
}

bool TGridLayer::eventFilter(QObject* watched, QEvent* event)
{
    TBlockWidget* block = BlockOf(watched);
    if (!block)
        return QAbstractScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // A resize Qt held back while the block was hidden carries no old
        // size: the layout set that size itself and needs no second pass.
        if (static_cast<QResizeEvent*>(event)->oldSize().isValid())
            ControlResized(block);
        else if (OnControlResize)
            OnControlResize(block);
        break;
    case QEvent::FocusIn:
        if (!isWindowFocusChange(event)) {
            controlEntered(block);
        } else if (block != ActiveBlock()) {
            // The focus was given to this block while another window had
            // the activation (a block made by a menu command or after a
            // dialog): it arrives with the window. The block worked on
            // before is left now, and this one entered.
            if (ActiveControl())
                controlExited(ActiveBlock());
            controlEntered(block);
        }
        break;
    case QEvent::FocusOut:
        if (!isWindowFocusChange(event))
            controlExited(block);
        break;
    case QEvent::KeyPress:
        if (!forwardingKey_)
            return controlKeyPressed(block, static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

void TGridLayer::ControlResized(TBlockWidget* block)
{
    if (!IsLayoutInProgress()) {
        Rearrange("ControlResize");
        const TCellPos pos = PositionOf(block);
        if (InRange(pos.Col, pos.Row)) {
            GetCell(pos.Col, pos.Row)->LayoutControls();
            Rearrange("ControlResize");
        }
    }
    if (OnControlResize)
        OnControlResize(block);
}

void TGridLayer::EnterBlock(TBlockWidget* block)
{
    if (block && block != ActiveBlock())
        controlEntered(block);
}

void TGridLayer::controlEntered(TBlockWidget* block)
{
    try {
        SetActiveControl(block);
        const TCellPos pos = PositionOf(block);
        if (pos.Col == -1 || pos.Row == -1)
            return;
        if (pos.Col != CurrentCol() || pos.Row != CurrentRow()) {
            if (OnColRowChange)
                OnColRowChange(this, pos.Col, pos.Row);
            SetCurrentCell(pos.Col, pos.Row);
        }
        TGridLayerCell* cell = GetCell(CurrentCol(), CurrentRow());
        TControlBound* bound = cell->GetBound(cell->IndexOfControl(block));
        if (OnControlEnter)
            OnControlEnter(this, block, bound);
    } catch (const std::exception&) {
        // The block lies in no cell: no event.
    }
}

void TGridLayer::controlExited(TBlockWidget*)
{
    TControlBound* bound = nullptr;
    TBlockItem* active = ActiveControl();
    if (InRange(CurrentCol(), CurrentRow()) && active) {
        const TGridLayerCell* cell = GetCell(CurrentCol(), CurrentRow());
        const int index = cell->IndexOfControl(active);
        if (index >= 0)
            bound = cell->GetBound(index);
    }
    if (OnControlExit)
        OnControlExit(this, dynamic_cast<TBlockWidget*>(active), bound);
}

bool TGridLayer::controlKeyPressed(TBlockWidget* block, QKeyEvent* event)
{
    int key = event->key();
    if (OnControlKeyDown) {
        OnControlKeyDown(block, key, event->modifiers());
        if (key == 0)
            return true;
    }
    QString text = event->text();
    if (OnControlKeyPress && text.size() == 1) {
        QChar c = text[0];
        OnControlKeyPress(block, c);
        if (c.isNull())
            return true;
        text = QString(c);
    }
    if (key == event->key() && text == event->text())
        return false;
    // A handler changed the key: the block gets the changed one instead.
    QKeyEvent changed(QEvent::KeyPress, key, event->modifiers(), text, event->isAutoRepeat(),
                      ushort(event->count()));
    forwardingKey_ = true;
    QApplication::sendEvent(block->Widget(), &changed);
    forwardingKey_ = false;
    return true;
}

void TGridLayer::paintEvent(QPaintEvent*)
{
    // The grid draws nothing of its own; the owner paints through OnPaint.
    QPainter painter(viewport());
    canvas_ = &painter;
    if (OnPaint)
        OnPaint(this);
    canvas_ = nullptr;
}

void TGridLayer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!autoSizing_)
        Rearrange("Resize");
    if (OnResize)
        OnResize(this);
}

void TGridLayer::scrollContentsBy(int, int)
{
    // The layout places every cell from the scroll positions.
    Rearrange("Scroll");
}

bool TGridLayer::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

} // namespace kavro
