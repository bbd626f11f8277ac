/*
 * Lists the pictures of one folder through the file manager and paints them, newest first, as
 * fixed-size cells in a vertically scrolling viewport. PopulatePictures builds items_ through
 * AddPicture, then sorts and sets the scroll range. Each paint queues visible cells that still
 * lack a thumbnail in pending_, and a zero-delay timer decodes one per turn of the event loop,
 * repainting after each. Selection is a start and an end index set by mouse and keys through
 * SetSelStart and SetSelEnd; CellRect, GetColRow and paintEvent derive geometry from the same size
 * fields and scrollbar values.
 */
#include "controls/PictureGrid.h"

#include "base/Stream.h"
#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

constexpr int kAnyFile = 0x3F;

// Unpacks a DOS stamp: date in the high half (years from 1980, then month and day), time in the
// low half with seconds halved; time bits (13<<11)|(45<<5)|10 give 13:45:20, and an invalid time
// becomes midnight.
QDateTime FromDosDateTime(uint32_t packed)
{
    const uint32_t d = packed >> 16, t = packed & 0xFFFF;
    const QDate date(int(d >> 9) + 1980, int((d >> 5) & 15), int(d & 31));
    const QTime time(int(t >> 11), int((t >> 5) & 63), int(t & 31) * 2);
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

// Rounds to the nearest integer, a zero divisor giving 0: roundDiv(130, 62) is 2.
int roundDiv(int a, int b) { return b ? int(std::lround(double(a) / b)) : 0; }

} // namespace

TIPictureGrid::TIPictureGrid(QWidget* owner) : QAbstractScrollArea(owner)
{
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setRange(0, 0);
    viewport()->setAutoFillBackground(true);
}

TIPictureGrid::~TIPictureGrid() = default;

void TIPictureGrid::SetFilters(const QString& text)
{
    filters_.clear();
    // Empty pieces are skipped and each extension gets a leading dot and upper case, the form
    // PopulatePictures compares against.
    for (QString piece : text.split(QLatin1Char(';'))) {
        if (piece.isEmpty())
            continue;
        if (!piece.startsWith(QLatin1Char('.')))
            piece.prepend(QLatin1Char('.'));
        filters_ << piece.toUpper();
    }
}

QString TIPictureGrid::Filters() const
{
    QString text;
    for (const QString& f : filters_)
        text += f + QLatin1Char(';');
    return text;
}

bool TIPictureGrid::AcceptsExtension(const QString& extension) const
{
    if (filters_.isEmpty())
        return extension.isEmpty();
    return filters_.contains(extension, Qt::CaseInsensitive);
}

bool TIPictureGrid::OnContainer() const
{
    return FileManager && !FileManager->GetWorkingSFS().isEmpty();
}

void TIPictureGrid::PopulatePictures()
{
    ClearPictures();
    if (!FileManager)
        return;
    setUpdatesEnabled(false);
    TIFileSearchRec rec;
    // In a container the search is limited to Folder; outside it the mask is a bare "*".
    const QString mask = OnContainer() ? Folder + QLatin1Char('*') : QStringLiteral("*");
    for (int found = FileManager->FindFirst(mask, kAnyFile, rec); found == 0; found = FileManager->FindNext(rec)) {
        const int dot = rec.Name.lastIndexOf(QLatin1Char('.'));
        // The extension keeps its dot and is upper-cased to match the filters; the Prefix test is
        // case-sensitive.
        const QString extension = dot < 0 ? QString() : rec.Name.mid(dot).toUpper();
        if (!AcceptsExtension(extension))
            continue;
        if (!Prefix.isEmpty() && !rec.Name.startsWith(Prefix))
            continue;
        AddPicture(rec, GetItemCount());
    }
    FileManager->FindClose(rec);
    setUpdatesEnabled(true);
    SortItems();
    updateScrollRange();
    viewport()->update();
}

void TIPictureGrid::AddPicture(const TIFileSearchRec& rec, int index)
{
    try {
        // The index is clamped, so -1 inserts at the front and a large index appends.
        index = std::clamp(index, 0, GetItemCount());
        if (OnAddCustomItem && OnAddCustomItem(*this, rec, items_, index))
            return;
        const QString path = OnContainer() ? Folder + rec.Name : rec.Name;
        if (!FileManager || !FileManager->FileExists(path))
            return;
        auto item = std::make_unique<TICustomPictureItem>();
        item->FileName = item->Path = path;
        item->Date = FromDosDateTime(uint32_t(rec.Time));
        item->Size = uint32_t(rec.Size);
        items_.insert(items_.begin() + index, std::move(item));
    } catch (...) {
        // an entry that can't be read is left out
    }
}

void TIPictureGrid::RemovePicture(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    // pending_ holds raw pointers into items_, so the item leaves it before its owner is erased.
    std::erase(pending_, items_[size_t(index)].get());
    items_.erase(items_.begin() + index);
    if (index == selStart_) {
        selStart_ = selEnd_ = -1;
        emit SelectionChanged();
    } else if (index < selStart_) {
        --selStart_;
        if (selEnd_ > index)
            --selEnd_;
    }
    updateScrollRange();
    viewport()->update();
}

void TIPictureGrid::ClearPictures()
{
    pending_.clear();
    items_.clear();
    SetSelStart(-1);
    selStart_ = selEnd_ = -1;
    updateScrollRange();
    viewport()->update();
}

void TIPictureGrid::SortItems()
{
    // Newest first; the stable sort keeps listing order among equal dates.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return a->Date > b->Date; });
}

TICustomPictureItem* TIPictureGrid::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? items_[size_t(index)].get() : nullptr;
}

int TIPictureGrid::GetRowCount() const
{
    if (items_.empty() || ColCount <= 0)
        return 0;
    // Ceiling division: 11 items in 5 columns give 10 / 5 + 1 = 3 rows.
    return (GetItemCount() - 1) / ColCount + 1;
}

int TIPictureGrid::GetTotalHeight() const
{
    // Three rows of height 60 with spacing 2 give 3 * 62 + 2 = 188.
    return GetRowCount() * (RowHeight + ItemSpacing) + ItemSpacing;
}

void TIPictureGrid::SetSelStart(int index)
{
    // Valid indices run from -1, no selection, to the last item; setting the start also moves the
    // end onto it through SetSelEnd.
    if ((index == selStart_ && index == selEnd_) || index < -1 || index >= GetItemCount())
        return;
    selStart_ = index;
    SetSelEnd(index);
    emit SelectionChanged();
    viewport()->update();
}

void TIPictureGrid::SetSelEnd(int index)
{
    if (index == selEnd_ || index < -1 || index >= GetItemCount())
        return;
    selEnd_ = index;
    emit SelectionChanged();
    ShowSelEnd();
    viewport()->update();
}

QRect TIPictureGrid::CellRect(int index) const
{
    if (ColCount <= 0 || index < 0)
        return {};
    const int s = ItemSpacing;
    // Index 7 in 5 columns is column 2, row 1; at width 60 and spacing 2 its left edge is 2 * 62 +
    // 2 = 126 less the horizontal scroll.
    const int col = index % ColCount, row = index / ColCount;
    const int left = -horizontalScrollBar()->value() + col * (ColWidth + s) + s;
    const int top = -verticalScrollBar()->value() + row * (RowHeight + s) + s;
    return QRect(left, top, ColWidth, RowHeight);
}

void TIPictureGrid::ShowSelEnd()
{
    if (selEnd_ < 0)
        return;
    // Widening by half a spacing brings the highlight margin into view when scrolling up;
    // scrolling down goes just far enough to show the row and one spacing.
    const QRect cell = CellRect(selEnd_).adjusted(-ItemSpacing / 2, -ItemSpacing / 2, 0, 0);
    if (cell.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cell.top());
    else if (cell.top() + RowHeight + ItemSpacing > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value()
                                      + cell.top() + RowHeight + ItemSpacing - viewport()->height());
}

QString TIPictureGrid::GetFileName() const
{
    if (selStart_ < 0 || selEnd_ < 0 || !GetItem(selStart_) || !FileManager)
        return {};
    const QString name = GetItem(selStart_)->FileName;
    if (OnContainer())
        return name;
    const QString dir = FileManager->WorkingDir();
    if (dir == QStringLiteral("-"))
        return {};
    return dir + name;
}

QPoint TIPictureGrid::GetColRow(QPoint point) const
{
    if (GetRowCount() == 0 || ColCount <= 0)
        return {-1, -1};
    const int s = ItemSpacing, cw = ColWidth + s, rh = RowHeight + s;
    // The half-spacing shift gives each cell the gap around it: y 100, no scroll, spacing 2
    // becomes 99, row 99 / 62 = 1.
    const int x = point.x() + horizontalScrollBar()->value() - s / 2;
    const int y = point.y() + verticalScrollBar()->value() - s / 2;
    // Negative values are caught here because integer division would round them to column or row
    // 0.
    int col = x < 0 ? -1 : x / cw;
    int row = y < 0 ? -1 : y / rh;
    if (col >= ColCount)
        col = -1;
    if (row >= GetRowCount())
        row = -1;
    return {col, row};
}

int TIPictureGrid::indexAt(QPoint point) const
{
    const QPoint cr = GetColRow(point);
    if (cr.x() < 0 || cr.y() < 0)
        return -1;
    const int index = cr.y() * ColCount + cr.x();
    // The last row may be short, so a cell position inside the grid can still name no item.
    return index < GetItemCount() ? index : -1;
}

void TIPictureGrid::updateScrollRange()
{
    verticalScrollBar()->setRange(0, std::max(0, GetTotalHeight() - viewport()->height()));
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
    verticalScrollBar()->setSingleStep(std::max(1, RowHeight / 4));
}

void TIPictureGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void TIPictureGrid::scrollContentsBy(int, int)
{
    // Painting places every cell from the scrollbar values, so a repaint is all scrolling needs.
    viewport()->update();
}

void TIPictureGrid::makeThumbnail(TICustomPictureItem& item)
{
    item.ThumbnailMade = true;  // a file that can't be read keeps an empty cell
    if (!FileManager)
        return;
    try {
        TMemoryStream stream;
        // A disk read reports no status: the bytes tell.
        if (FileManager->Load(stream, item.Path).Status == fmsFailed || stream.GetSize() == 0)
            return;
        const QImage picture = LoadPicture(QByteArray(reinterpret_cast<const char*>(stream.Memory()),
                                                      int(stream.GetSize())));
        if (picture.isNull())
            return;
        item.PictureWidth = picture.width();
        item.PictureHeight = picture.height();
        QImage preview = picture;
        // Width is bounded before height: 4000x3000 with bounds 800 and 400 becomes 800x600, then
        // about 533x400.
        if (MaxPreviewWidth > 0 && preview.width() > MaxPreviewWidth)
            preview = preview.scaledToWidth(MaxPreviewWidth);
        if (MaxPreviewHeight > 0 && preview.height() > MaxPreviewHeight)
            preview = preview.scaledToHeight(MaxPreviewHeight);
        if (MaxPreviewWidth > 0 || MaxPreviewHeight > 0)
            item.Preview = SaveJpeg(preview, 90);
        // Bounding by the picture's own size avoids enlarging small pictures; 4000x3000 in a 60x60
        // cell becomes 60x45.
        item.Thumbnail = picture.scaled(QSize(ColWidth, RowHeight).boundedTo(picture.size()), Qt::KeepAspectRatio);
    } catch (...) {
    }
}

void TIPictureGrid::scheduleThumbnails()
{
    // At most one zero-delay timer is queued, however many paints ask.
    if (thumbnailsScheduled_ || pending_.empty())
        return;
    thumbnailsScheduled_ = true;
    QTimer::singleShot(0, this, [this] { makeNextThumbnail(); });
}

void TIPictureGrid::makeNextThumbnail()
{
    thumbnailsScheduled_ = false;
    if (pending_.empty())
        return;
    TICustomPictureItem* item = pending_.front();
    pending_.erase(pending_.begin());
    // One decode per timer turn lets other events run between decodes; the queued repaint rebuilds
    // pending_ from the visible cells.
    makeThumbnail(*item);
    viewport()->update();
    scheduleThumbnails();
}

void TIPictureGrid::MakePendingThumbnails()
{
    while (!pending_.empty()) {
        TICustomPictureItem* item = pending_.front();
        pending_.erase(pending_.begin());
        makeThumbnail(*item);
    }
    viewport()->update();
}

void TIPictureGrid::paintEvent(QPaintEvent*)
{
    QPainter canvas(viewport());
    canvas.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (ColCount <= 0 || items_.empty())
        return;
    const int s = ItemSpacing, rh = RowHeight + s;
    // Only rows meeting the viewport are walked: scroll 130 and row step 62 start at row 2, and a
    // 130-pixel viewport ends at 2 + 2 + 1 = 5 or the last row.
    const int firstRow = std::max(0, (verticalScrollBar()->value()) / rh);
    const int lastRow = std::min(GetRowCount() - 1, firstRow + roundDiv(viewport()->height(), rh) + 1);
    // Ordering the ends covers a selection dragged backwards; a -1 end leaves lo negative and
    // nothing highlighted.
    const int lo = std::min(selStart_, selEnd_), hi = std::max(selStart_, selEnd_);
    std::vector<TICustomPictureItem*> waiting;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < ColCount; ++col) {
            const int index = row * ColCount + col;
            TICustomPictureItem* item = GetItem(index);
            if (!item)
                break;
            const QRect cell = CellRect(index);
            const bool selected = lo >= 0 && index >= lo && index <= hi;
            if (selected)
                canvas.fillRect(cell.adjusted(-s / 2, -s / 2, s / 2 + 1, s / 2 + 1), palette().color(QPalette::Highlight));
            canvas.setPen(index == selStart_ ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
            if (!FileManager)
                continue;
            if (OnDrawCustomItem && OnDrawCustomItem(*this, *item, canvas, cell, index == selStart_))
                continue;
            // Cells without a thumbnail yet are drawn empty and queued.
            if (!item->ThumbnailMade) {
                waiting.push_back(item);
                continue;
            }
            if (!item->Thumbnail.isNull()) {
                const QSize size = item->Thumbnail.size();
                canvas.drawImage(QPoint(cell.left() + (cell.width() - size.width()) / 2,
                                        cell.top() + (cell.height() - size.height()) / 2),
                                 item->Thumbnail);
            }
        }
    }
    // The cells on screen come first; what was waiting for cells scrolled
    // away is dropped until they come back.
    pending_ = std::move(waiting);
    scheduleThumbnails();
}

void TIPictureGrid::mousePressEvent(QMouseEvent* event)
{
    // Dragging starts on any press, even between items.
    dragging_ = true;
    const int index = indexAt(event->position().toPoint());
    if (index >= 0) {
        SetSelStart(index);
        SetSelEnd(index);
    }
    setFocus();
    QAbstractScrollArea::mousePressEvent(event);
}

void TIPictureGrid::mouseMoveEvent(QMouseEvent* event)
{
    // Only the end follows the mouse, while a button is held and MultiSelection is on.
    if (!dragging_ || !MultiSelection)
        return;
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        SetSelEnd(index);
    viewport()->update();
}

void TIPictureGrid::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TIPictureGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (indexAt(event->position().toPoint()) >= 0 && selStart_ >= 0)
        emit DoubleClicked();
}

void TIPictureGrid::keyPressEvent(QKeyEvent* event)
{
    int target = selEnd_;
    switch (event->key()) {
    case Qt::Key_Left: target = selEnd_ - 1; break;
    case Qt::Key_Right: target = selEnd_ + 1; break;
    case Qt::Key_Up:
        // Up stops in the first row and the setters refuse targets past the last item; with no
        // selection, Left and Right both land on item 0.
        if (selEnd_ < ColCount)
            return;
        target = selEnd_ - ColCount;
        break;
    case Qt::Key_Down:
        if (selEnd_ + ColCount - 1 >= GetItemCount())
            return;
        target = selEnd_ + ColCount;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    target = std::max(0, target);
    // Shift with MultiSelection moves the end only; otherwise the selection collapses onto the
    // target.
    if (MultiSelection && (event->modifiers() & Qt::ShiftModifier))
        SetSelEnd(target);
    else
        SetSelStart(target);
}

} // namespace kavro
