// The main window's side of the page's blocks: their events, the selection
// of a picture block with its floating copy and resize handle, the drag that
// resizes the picture, and the resample from the original afterwards; a
// text block that grows with its text, keeps its caret in sight and follows
// its page links in links mode.
#include "editor/MainForm.h"

#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PanelSizer.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "model/ControlType.h"
#include "model/StyleConversion.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/Resample.h"

#include "ui_MainForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace kavro {

namespace {

// Background of the floating copy that stands over the selected picture block while it is selected
// and while its handle is dragged.
const QColor kFloatingCopyColour(0xEA, 0xEA, 0xEA);
// Colour a heading block takes while it is being edited outside links mode; leaving it sets it
// back to white.
const QColor kEditedHeadingColour(0xEA, 0xEA, 0xEA);
// Padding set on the floating copy around its picture.
constexpr int kResizerPadding = 3;
// The floating copy never gets lower than this while dragging.
constexpr int kMinCopyHeight = 20;
// Space kept below a block that is scrolled into view with its handle.
constexpr int kScrollMargin = 30;
// Milliseconds the single-shot resample timer waits after a drag is committed before the picture
// is rebuilt.
constexpr int kResampleDelay = 5;

// Picture blocks and the grid's free space report their mouse to the
// window through this filter.
class TPictureMouseFilter : public QObject {
public:
    // Parented to the form, so the filter is deleted with the window.
    TPictureMouseFilter(TMainForm* form, QWidget* gridViewport)
        : QObject(form), form_(form), gridViewport_(gridViewport) {}

protected:
    // The grid's viewport only forwards button releases and never consumes them; picture controls
    // forward moves, resizes, presses and wheel turns.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == gridViewport_) {
            if (event->type() == QEvent::MouseButtonRelease)
                form_->GridLayerMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Returning false lets the viewport handle the release as usual.
            return false;
        }
        // Any other watched object passes through untouched.
        auto* picture = qobject_cast<TIPictureControl*>(watched);
        if (!picture)
            return false;
        // Moves and resizes keep the copy and the handle lined up with the selected block.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            form_->PictureControlMoved(picture);
        } else if (event->type() == QEvent::MouseButtonPress) {
            form_->PictureControlMouseDown(picture, static_cast<QMouseEvent*>(event));
        } else if (event->type() == QEvent::Wheel) {
            form_->ControlMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            // The wheel turn is consumed so the page scrolls only once, through ControlMouseWheel.
            return true;
        }
        return false;
    }

private:
    TMainForm* form_;
    QWidget* gridViewport_;
};

} // namespace

// Creates the floating copy, the resize handle and the size hint as hidden children of canvas_,
// and hooks the handle's press, move and release to the drag methods below. It must run before
// BlockCreated, which installs the pictureMouse_ filter made here on each picture block.
void TMainForm::SetUpBlockEditing()
{
    iPictureControl_ = new TIPictureControl(canvas_);
    iPictureControl_->SetPadding(kResizerPadding);
    iPictureControl_->SetColor(kFloatingCopyColour);
    // Clicking the copy must not take the focus from the block it shows.
    iPictureControl_->setFocusPolicy(Qt::NoFocus);
    iPictureControl_->hide();
    panelSizer_ = new TPanelSizer(canvas_);
    panelSizer_->hide();
    panelSizer_->OnMouseDown = [this](int y) { PanelSizerMouseDown(y); };
    panelSizer_->OnMouseMove = [this](int y) { PanelSizerMouseMove(y); };
    panelSizer_->OnMouseUp = [this] { PanelSizerMouseUp(); };
    tntStaticTextSizeHint_ = new QLabel(canvas_);
    tntStaticTextSizeHint_->setAlignment(Qt::AlignCenter);
    tntStaticTextSizeHint_->setAutoFillBackground(true);
    tntStaticTextSizeHint_->setBackgroundRole(QPalette::ToolTipBase);
    tntStaticTextSizeHint_->setForegroundRole(QPalette::ToolTipText);
    tntStaticTextSizeHint_->hide();

    // One filter serves the copy, the grid's free space and every picture block that BlockCreated
    // hooks up later.
    pictureMouse_ = new TPictureMouseFilter(this, grid_->viewport());
    iPictureControl_->installEventFilter(pictureMouse_);
    grid_->viewport()->installEventFilter(pictureMouse_);

    // Single-shot, so each start gives one timeout; ScheduleResample restarts it on every commit.
    timerResamplePicture_.setInterval(kResampleDelay);
    timerResamplePicture_.setSingleShot(true);
    connect(&timerResamplePicture_, &QTimer::timeout, this, &TMainForm::TimerResamplePictureTimer);

    connect(page_, &TPageModel::BlockEntered, this, &TMainForm::GridLayerControlEnter);
    connect(page_, &TPageModel::BlockLeft, this, &TMainForm::GridLayerControlExit);
    // What the menus and the toolbar offer follows the block worked in.
    connect(page_, &TPageModel::CurrentBlockChanged, this, &TMainForm::UpdateUndoActions);
}

// The current block only when it is a picture control whose type is ictPicture; any other block,
// or none, gives null.
TIPictureControl* TMainForm::ActivePicture() const
{
    auto* picture = dynamic_cast<TIPictureControl*>(page_->CurrentBlock());
    return picture && picture->IControlType() == ictPicture ? picture : nullptr;
}

// Like ActivePicture, but a locked picture also gives null.
TIPictureControl* TMainForm::EditablePicture() const
{
    TIPictureControl* picture = ActivePicture();
    return picture && !picture->Locked() ? picture : nullptr;
}

TITextControl* TMainForm::ActiveText() const
{
    return dynamic_cast<TITextControl*>(page_->CurrentBlock());
}

// Text blocks get their callbacks and undo signals; picture blocks get the shared mouse filter;
// other blocks are left alone.
void TMainForm::BlockCreated(TBlockWidget* block)
{
    if (auto* text = dynamic_cast<TITextControl*>(block)) {
        text->OnStyleConversion = [this](TITextControl* c, int styleNo, int code) {
            return TextControlStyleConversion(c, styleNo, code);
        };
        // Setting handled keeps the text block itself from scrolling, so the wheel always scrolls
        // the page.
        text->OnMouseWheel = [this](TITextControl*, int delta, bool& handled) {
            ControlMouseWheel(delta);
            handled = true;
        };
        text->OnCaretMove = [this](TITextControl* c) { TextControlCaretMove(c); };
        text->OnJump = [this](TITextControl* c, int itemNo) { TextControlJump(c, itemNo); };
        // Undo and Redo say when they take back typing.
        connect(text, &QTextEdit::undoAvailable, this, &TMainForm::UpdateUndoActions);
        connect(text, &QTextEdit::redoAvailable, this, &TMainForm::UpdateUndoActions);
    } else if (auto* picture = dynamic_cast<TIPictureControl*>(block)) {
        picture->installEventFilter(pictureMouse_);
    }
}

// Heading blocks convert against the heading style sheet; other blocks, and a null control, use
// the text sheet.
int TMainForm::TextControlStyleConversion(TITextControl* control, int styleNo, int userCode)
{
    TRVStyle& sheet = control && control->IControlType() == ictHeading ? page_->RVStyleHeading()
                                                                        : page_->RVStyleText();
    return TextStyleConversion(sheet, styleNo, userCode);
}

// A positive delta (wheel rolled away) lowers the value and scrolls up; for example, delta 120 at
// value 500 gives 380, and the bar clamps the value to its range.
void TMainForm::ControlMouseWheel(int delta)
{
    QScrollBar* bar = ui_->IScrollBox->verticalScrollBar();
    bar->setValue(bar->value() - delta);
}

void TMainForm::GridLayerControlEnter(TBlockWidget* block)
{
    // Focus changes caused by the handle's drag must not reset the selection or the heading
    // colour.
    if (resizing_ || !block)
        return;
    // The frames around the text blocks show which one has the focus.
    grid_->viewport()->update();
    if (dynamic_cast<TIPictureControl*>(block)) {
        ShowPictureResizer();
    } else if (auto* text = dynamic_cast<TITextControl*>(block)) {
        // The clicks that brought the user here move the caret without
        // scrolling the page.
        caretMovesToSkip_ = 3;
        if (text->IControlType() == ictHeading && !page_->LinksMode()) {
            text->SetColor(kEditedHeadingColour);
            text->viewport()->update();
        }
    }
}

void TMainForm::GridLayerControlExit(TBlockWidget* block)
{
    if (resizing_)
        return;
    grid_->viewport()->update();
    if (auto* text = dynamic_cast<TITextControl*>(block)) {
        // Undo reaches no further back than the visit to the block.
        text->ClearUndo();
        if (text->IControlType() == ictHeading && !page_->LinksMode())
            text->SetColor(Qt::white);
    }
    // Any block left, picture or text, is saved before the typing step is recorded.
    page_->SaveActiveBlock();
    // What was typed in the block is one step of the page now.
    if (dynamic_cast<TITextControl*>(block))
        RecordPageStep(QStringLiteral("Typing"));
}

// Probes upward from the release point in 5-pixel steps: a release at y 42 tries 42, 37, 32 and so
// on down to 2, stopping at the first point inside a text or picture block.
void TMainForm::GridLayerMouseUp(const QPoint& position)
{
    // A click on the free space of a column reaches the block above it.
    constexpr int kStep = 5;
    for (QPoint at = position; at.y() >= 0; at.ry() -= kStep) {
        QWidget* hit = grid_->viewport()->childAt(at);
        TBlockWidget* block = nullptr;
        // Climbs from the hit widget towards the viewport until a widget is found that the grid
        // maps to a block.
        for (QWidget* w = hit; w && w != grid_->viewport() && !block; w = w->parentWidget())
            block = grid_->BlockOf(w);
        if (!block)
            continue;
        if (!dynamic_cast<TITextControl*>(block) && !dynamic_cast<TIPictureControl*>(block))
            continue;
        // Set so the caret move caused by this focus scrolls the caret into view despite any skip
        // count.
        tabPressed_ = true;
        if (block->Widget()->focusPolicy() != Qt::NoFocus && block->Widget()->isEnabled())
            block->Widget()->setFocus(Qt::MouseFocusReason);
        // The search ends at the first block found, even when its widget cannot take the focus.
        return;
    }
}

void TMainForm::PictureControlMouseDown(TIPictureControl* block, QMouseEvent*)
{
    page_->SetLinksMode(false, true);
    // The copy itself never takes the focus, so a click on it leaves the focus with the block it
    // shows.
    if (block != iPictureControl_)
        block->setFocus(Qt::MouseFocusReason);
}

void TMainForm::SelectPictureBlock(TIPictureControl*)
{
    ShowPictureResizer();
}

// Does nothing in links mode or when no picture is current. When the block's bottom lies below the
// visible area it scrolls so block, handle and margin fit: with the block at y 900, scroll value
// 300, height 200 and area 600, 900-300+200 = 800 > 600, so the value becomes 900+200+handle
// height-600+30.
void TMainForm::ShowPictureResizer()
{
    TIPictureControl* block = ActivePicture();
    if (!block || page_->LinksMode())
        return;
    QScrollBar* bar = ui_->IScrollBox->verticalScrollBar();
    const int areaHeight = ui_->IScrollBox->viewport()->height();
    QPoint at = block->mapTo(canvas_, QPoint(0, 0));
    if (at.y() - bar->value() + block->height() > areaHeight) {
        bar->setValue(at.y() + block->height() + panelSizer_->height() - areaHeight + kScrollMargin);
        at = block->mapTo(canvas_, QPoint(0, 0));
    }
    // Only one block's picture is hidden at a time; the previously selected block shows its own
    // picture again.
    if (selectedPicture_ && selectedPicture_ != block)
        selectedPicture_->SetPictureVisible(true);
    selectedPicture_ = block;
    block->SetPictureVisible(false);
    // A block without a picture stays selected with its picture hidden, but gets no copy and no
    // handle.
    if (!block->HasPicture())
        return;
    iPictureControl_->setGeometry(QRect(at, block->size()));
    iPictureControl_->Assign(block);
    iPictureControl_->show();
    iPictureControl_->raise();
    PlacePictureResizer();
    panelSizer_->show();
    panelSizer_->raise();
}

void TMainForm::PlacePictureResizer()
{
    if (!selectedPicture_ || !iPictureControl_->isVisible())
        return;
    iPictureControl_->move(selectedPicture_->mapTo(canvas_, QPoint(0, 0)));
    // Centres the handle under the copy: a copy at x 40 and 300 wide puts the handle at 40 + (300
    // - kWidth) / 2, and the hint sits 10 pixels to the handle's left.
    const int handleLeft = iPictureControl_->x() + (iPictureControl_->width() - TPanelSizer::kWidth) / 2;
    panelSizer_->move(handleLeft, iPictureControl_->y() + iPictureControl_->height());
    if (tntStaticTextSizeHint_->isVisible())
        tntStaticTextSizeHint_->move(panelSizer_->x() - tntStaticTextSizeHint_->width() - 10, panelSizer_->y() + 2);
}

void TMainForm::PictureControlMoved(TIPictureControl* block)
{
    // Only the selected block, and only while its copy is shown, moves the copy and the handle.
    if (block != selectedPicture_ || !iPictureControl_->isVisible())
        return;
    // A block given another size by the layout (not by the handle, whose
    // drag sizes the copy first) shows its picture at that size.
    if (!resizing_ && iPictureControl_->size() != block->size()) {
        iPictureControl_->resize(block->size());
        iPictureControl_->Assign(block);
    }
    PlacePictureResizer();
}

void TMainForm::HidePictureResizer()
{
    // A resample still waiting belongs to the block being saved or left.
    if (resamplePending_) {
        timerResamplePicture_.stop();
        ResamplePicture(resamplePending_);
    }
    iPictureControl_->hide();
    panelSizer_->hide();
    ShowSizeHint(0, 0, false);
    if (selectedPicture_)
        selectedPicture_->SetPictureVisible(true);
    // The current picture is shown again too, besides the selected one.
    if (TIPictureControl* active = ActivePicture())
        active->SetPictureVisible(true);
    selectedPicture_ = nullptr;
}

// Like the timer's timeout: a pending resample is done now, and a page step is recorded only when
// one was pending.
void TMainForm::StopPictureResample()
{
    timerResamplePicture_.stop();
    if (!resamplePending_)
        return;
    ResamplePicture(resamplePending_);
    RecordPageStep(QStringLiteral("Resize Picture"));
}

// Starts a drag only when a picture is current and its copy is shown. resizeApplied_ holds the
// offset already applied, so each move adds only the difference.
void TMainForm::PanelSizerMouseDown(int globalY)
{
    TIPictureControl* block = ActivePicture();
    if (!block || !iPictureControl_->isVisible())
        return;
    resizing_ = true;
    panelSizer_->raise();
    resizeGrabY_ = globalY;
    // The band the drag stays in: down to the picture at full column width,
    // up to one pixel more than its decoration.
    const int pictureHeight = iPictureControl_->ImageRect().height();
    const int decoration = GetDecorationSize(iPictureControl_->EffectInfo());
    // For a picture 200 tall with a decoration of 10, the band starts at -189; with a full-width
    // height of 500, it ends at 301.
    resizeMin_ = -(pictureHeight - decoration) + 1;
    resizeMax_ = block->FullWidthHeight() - pictureHeight + 1;
    resizeStartHeight_ = iPictureControl_->height();
    resizeApplied_ = 0;
    ShowSizeHint(iPictureControl_->ImageRect().width(), pictureHeight, true);
}

void TMainForm::PanelSizerMouseMove(int globalY)
{
    if (!resizing_)
        return;
    // When the band is inverted, its lower end is used for both limits. The next line keeps the
    // copy at least 20 high: from a start height of 100 the offset cannot drop below -80.
    int offset = std::clamp(globalY - resizeGrabY_, resizeMin_, std::max(resizeMin_, resizeMax_));
    offset = std::max(offset, kMinCopyHeight - resizeStartHeight_);
    // Only the change since the last move is applied, so the handle and the copy move together by
    // the same amount.
    const int d = offset - resizeApplied_;
    if (d == 0)
        return;
    resizeApplied_ = offset;
    panelSizer_->move(panelSizer_->x(), panelSizer_->y() + d);
    iPictureControl_->SetBlockSize(iPictureControl_->width(), iPictureControl_->height() + d);
    panelSizer_->update();
    ShowSizeHint(iPictureControl_->ImageRect().width(), iPictureControl_->ImageRect().height(), true);
}

// The drag is committed only when the picture's width differs from the copy's; a drag that leaves
// the width unchanged only hides the hint.
void TMainForm::PanelSizerMouseUp()
{
    if (!resizing_)
        return;
    resizing_ = false;
    TIPictureControl* block = ActivePicture();
    if (block && block->HasPicture()
        && block->ImageRect().width() != iPictureControl_->ImageRect().width()) {
        block->SetBlockSize(iPictureControl_->width(), iPictureControl_->height());
        QScrollBar* bar = ui_->IScrollBox->verticalScrollBar();
        const int areaHeight = ui_->IScrollBox->viewport()->height();
        const QPoint at = block->mapTo(canvas_, QPoint(0, 0));
        if (at.y() - bar->value() + block->height() > areaHeight)
            bar->setValue(at.y() + block->height() + panelSizer_->height() - areaHeight + kScrollMargin);
        TIPictureEffectInfo& info = block->EffectInfo();
        // The zoom is taken against the base width, and skipped when that width is zero so there
        // is no division by zero.
        if (info.BaseW() > 0)
            info.ZoomRatio = float(info.CurrentW) / float(info.BaseW());
        // The block is marked changed and the page modified at once, while the costly resample
        // waits for the timer.
        ScheduleResample(block);
        block->SetChanged(true);
        page_->SetPageModified(true);
    }
    ShowSizeHint(0, 0, false);
}

// The hint shows "width x height", padded 8 by 2 beyond its text, 10 pixels left of the handle and
// 2 below its top.
void TMainForm::ShowSizeHint(int width, int height, bool show)
{
    if (!show) {
        tntStaticTextSizeHint_->hide();
        return;
    }
    tntStaticTextSizeHint_->setText(QString::number(width) + QStringLiteral(" x ") + QString::number(height));
    tntStaticTextSizeHint_->adjustSize();
    tntStaticTextSizeHint_->resize(tntStaticTextSizeHint_->width() + 8, tntStaticTextSizeHint_->height() + 2);
    tntStaticTextSizeHint_->move(panelSizer_->x() - tntStaticTextSizeHint_->width() - 10, panelSizer_->y() + 2);
    tntStaticTextSizeHint_->show();
    tntStaticTextSizeHint_->raise();
}

void TMainForm::ScheduleResample(TIPictureControl* block)
{
    // A different block still waiting is resampled now, so a new commit never drops the earlier
    // one.
    if (resamplePending_ && resamplePending_ != block && timerResamplePicture_.isActive())
        ResamplePicture(resamplePending_);
    timerResamplePicture_.stop();
    resamplePending_ = block;
    timerResamplePicture_.start();
}

void TMainForm::TimerResamplePictureTimer()
{
    timerResamplePicture_.stop();
    if (!resamplePending_)
        return;
    ResamplePicture(resamplePending_);
    RecordPageStep(QStringLiteral("Resize Picture"));
}

// The original picture is looked up by the block's id and the name of its original format.
QByteArray TMainForm::LoadOriginalPicture(const TIPictureControl* block) const
{
    return editing_->OriginalPicture(block->ControlID(), QString::fromLatin1(block->OriginalPicFormat()));
}

// Returns false when there is no picture or its place is empty, true when the picture already has
// its place's size or has been scaled to it with Lanczos3.
bool TMainForm::PictureResampleFallback(TIPictureControl* block)
{
    // Without a readable original the picture shown is scaled to its new
    // place rather than lost.
    const QRect place = block->ImageRect();
    if (!block->HasPicture() || place.width() <= 0 || place.height() <= 0)
        return false;
    if (place.size() == block->Picture().size())
        return true;
    block->SetData(kavro::ResamplePicture(block->Picture(), place.width(), place.height(),
                                          TResampleFilter::Lanczos3));
    return true;
}

void TMainForm::ResamplePicture(TIPictureControl* block)
{
    // Cleared first, so the timer or HidePictureResizer find nothing left to redo for this block.
    resamplePending_ = nullptr;
    if (!block)
        return;
    const QByteArray original = LoadOriginalPicture(block);
    bool done = false;
    if (!original.isEmpty()) {
        TMemoryStream stream;
        stream.Write(original.constData(), original.size());
        QImage bitmap;
        // Rendered at the block's width less its padding on both sides, from a stream holding the
        // original's bytes.
        if (RenderPictureEffect(bitmap, block->EffectInfo(), &stream,
                                block->width() - 2 * block->Padding())) {
            // The rendered image is stored converted to RGB888.
            block->SetData(bitmap.convertToFormat(QImage::Format_RGB888));
            done = true;
        }
    }
    if (!done)
        PictureResampleFallback(block);
    // The copy is refreshed only when it is shown and stands for this same block.
    if (iPictureControl_->isVisible() && iPictureControl_->ControlID() == block->ControlID()) {
        iPictureControl_->SetBlockSize(block->width(), block->height());
        iPictureControl_->Assign(block);
    }
}

void TMainForm::TextControlCaretMove(TITextControl* control)
{
    // The block's height follows its text on every caret move, before any scrolling.
    control->SetBlockSize(control->Width(), control->HeightForWidth(control->Width()));
    // GridLayerControlEnter sets the skip count to 3, so the first three caret moves after
    // entering do not scroll unless a free-space click set tabPressed_.
    if (tabPressed_ || caretMovesToSkip_ <= 0) {
        tabPressed_ = false;
        TextControlUpdatePosition(control);
    } else {
        --caretMovesToSkip_;
    }
}

// Scrolls so the caret's line stays in view, with a sixth of the area as margin. With an area 600
// high the margin is 100; a 12-point line at 96 dpi is 16 high, so a caret at y 590 gives 606 >=
// 600 and the page scrolls by 590+16-600+100 = 106.
void TMainForm::TextControlUpdatePosition(TITextControl* control)
{
    // Skipped during grid layout and for blocks without a style sheet.
    if (grid_->IsLayoutInProgress() || !control->Style())
        return;
    const TRVStyle& sheet = *control->Style();
    int styleNo = control->CurTextStyleNo();
    // An out-of-range style falls back to style 0, and an empty style list uses 10 points.
    if (styleNo < 0 || styleNo >= sheet.TextStyles.size())
        styleNo = 0;
    const int points = sheet.TextStyles.isEmpty() ? 10 : sheet.TextStyles[styleNo].Size;
    const int lineHeight = int(std::lround(points * control->logicalDpiY() / 72.0));
    QWidget* area = ui_->IScrollBox->viewport();
    const int y = control->viewport()->mapTo(area, control->cursorRect().topLeft()).y();
    const int h = area->height();
    QScrollBar* bar = ui_->IScrollBox->verticalScrollBar();
    const int margin = int(std::lround(h / 6.0));
    if (y + lineHeight >= h)
        bar->setValue(bar->value() + y + lineHeight - h + margin);
    else if (y < 0)
        bar->setValue(bar->value() + y - margin);
}

// With no selection in a block using the text sheet, a caret at or past the end of a link item
// resets the typing style to 0, so text typed after the link is not part of it.
void TMainForm::EndLinkStyleAtCaret(TITextControl* control)
{
    if (!control || control->SelectionExists() || control->Style() != &page_->RVStyleText())
        return;
    const int item = control->CurItemNo();
    if (item < 0)
        return;
    const int style = control->CurTextStyleNo();
    // Returns unless the caret's style matches the item's own style, lies within the sheet and is
    // a jump style.
    if (style != control->GetItemStyle(item) || style < 0 || style >= page_->RVStyleText().TextStyles.size()
        || !page_->RVStyleText().TextStyles[style].Jump)
        return;
    if (control->OffsetInCurItem() >= control->GetOffsAfterItem(item))
        control->SetCurTextStyleNo(0);
}

} // namespace kavro
