// The page operations: clearing, creating, loading, saving, previewing,
// recovering and leaving the page, the editing state and the history.
#include "controls/PageModel.h"

#include "base/Stream.h"
#include "controls/GridLayer.h"
#include "model/PageConstants.h"
#include "controls/PageHost.h"
#include "controls/PageMessages.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "platform/picture/PictureHelpers.h"
#include "model/StoredPageSalvage.h"
#include "model/ValueText.h"
#include "model/VendorAddresses.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/Resample.h"
#include "platform/xml/XmlDocument.h"

#include <QPainter>
#include <QSet>

#include <algorithm>

namespace kavro {

namespace {

// Every BeginUpdate of the grid is matched, whatever way the code leaves.
class TGridUpdate {
public:
    explicit TGridUpdate(TGridLayer* grid) : grid_(grid) { grid_->BeginUpdate(); }
    ~TGridUpdate() { grid_->EndUpdate(); }
    TGridUpdate(const TGridUpdate&) = delete;
    TGridUpdate& operator=(const TGridUpdate&) = delete;

private:
    TGridLayer* grid_;
};

// A page document that cannot be used.
class EPageDocument : public Exception {
public:
    using Exception::Exception;
};

// The damaged copies of one page document kept at most.
constexpr int kKeptDamagedDocuments = 99;

// The damage message, with the lines that say what became of the page.
QString corruptedText(const QStringList& lines)
{
    QString text = QString::fromLatin1(pagemsg::kCorrupted) + QStringLiteral("\n\n");
    if (!lines.isEmpty())
        text += lines.join(u'\n') + QStringLiteral("\n\n");
    return text + QString::fromLatin1(pagemsg::kContactBefore) + QString::fromLatin1(kVendorWebSite) +
           QString::fromLatin1(pagemsg::kContactAfter);
}

} // namespace

TPageModel::TPageModel(TGridLayer* grid, QObject* owner)
    : QObject(owner),
      grid_(grid),
      plainHost_(std::make_unique<TIPageHost>()),
      host_(plainHost_.get()),
      clock_([] { return QDateTime::currentDateTime(); }),
      styleText_(MakeRVStyleText()),
      styleHeading_(MakeRVStyleHeading()),
      linksMode_(grid->ReadOnly())
{
    TimerSavePage.setSingleShot(true);
    TimerSavePage.setInterval(pagelayout::kSavePageDelay);
    connect(&TimerSavePage, &QTimer::timeout, this, [this] { TimerSavePageTimer(); });
    TimerCreatePage.setSingleShot(true);
    TimerCreatePage.setInterval(pagelayout::kCreatePageDelay);
    connect(&TimerCreatePage, &QTimer::timeout, this, [this] { TimerCreatePageTimer(); });
    current_.Changed = [this] { emit CurrentBlockChanged(); };
    // The focus entering a block is the user's report of the block they
    // work in.
    grid_->OnControlEnter = [this](TGridLayer*, TBlockWidget* block, TControlBound*) {
        SetCurrentBlock(block);
        emit BlockEntered(block);
    };
    grid_->OnControlExit = [this](TGridLayer*, TBlockWidget* block, TControlBound*) { emit BlockLeft(block); };
}

void TPageModel::SetCurrentBlock(TBlockWidget* block)
{
    if (!block)
        current_.Clear();
    else
        current_.Set(block->IControlType() == ictNavBar ? TCurrentBlock::NavBar() : block->ControlID());
}

TPageModel::~TPageModel()
{
    TimerSavePage.stop();
    TimerCreatePage.stop();
    // The grid outlives the model: the blocks it frees later tell nobody.
    grid_->OnControlEnter = nullptr;
    grid_->OnControlExit = nullptr;
    current_.Changed = nullptr;
}

void TPageModel::SetFileManager(TIFileManager* files)
{
    // What failed to save in another website names files of that one: it
    // was told or asked about before the website was left, and goes.
    if (files != files_) {
        tellFailedSaves();
        failed_.Clear();
    }
    files_ = files;
    if (files_ && random_)
        files_->SetRandomSource(random_);
}

void TPageModel::SetHost(TIPageHost* host)
{
    host_ = host ? host : plainHost_.get();
}

void TPageModel::SetClock(TClock clock)
{
    clock_ = clock ? std::move(clock) : TClock([] { return QDateTime::currentDateTime(); });
}

void TPageModel::SetRandomSource(TRandomSource source)
{
    random_ = std::move(source);
    if (files_ && random_)
        files_->SetRandomSource(random_);
}

void TPageModel::SetPageModified(bool modified)
{
    pageModified_ = modified;
    if (modified) {
        PreviewCurrent = false;
        WebsiteModified = true;
        host_->SetPublishEnabled(true);
    }
}

void TPageModel::ClearHistory()
{
    PageHistory.clear();
    HistoryIndex = -1;
    host_->SetBackEnabled(false);
    host_->SetForwardEnabled(false);
}

void TPageModel::PushHistory(const QString& pageID)
{
    while (PageHistory.size() > HistoryIndex + 1)
        PageHistory.removeLast();
    PageHistory.append(pageID.toLatin1());
    HistoryIndex = int(PageHistory.size()) - 1;
    // Back only once there is a page to go back to.
    host_->SetBackEnabled(HistoryIndex > 0);
    host_->SetForwardEnabled(false);
}

void TPageModel::StartHistory(const QString& pageID)
{
    ClearHistory();
    if (!pageID.isEmpty())
        PushHistory(pageID);
}

void TPageModel::RemoveFromHistory(const QString& pageID)
{
    const QByteArray id = pageID.toLatin1();
    for (qsizetype i = PageHistory.size() - 1; i >= 0; --i) {
        if (PageHistory[i] != id)
            continue;
        PageHistory.removeAt(i);
        if (HistoryIndex >= i)
            --HistoryIndex;
    }
    HistoryIndex = std::clamp(HistoryIndex, PageHistory.isEmpty() ? -1 : 0, int(PageHistory.size()) - 1);
    host_->SetBackEnabled(HistoryIndex > 0);
    host_->SetForwardEnabled(HistoryIndex + 1 < PageHistory.size());
}

void TPageModel::RestartSaveTimer()
{
    TimerSavePage.stop();
    TimerSavePage.start();
}

void TPageModel::TimerSavePageTimer()
{
    TimerSavePage.stop();
    // The text being typed is written a moment after the last keystroke,
    // so that a program that is killed loses at most that moment. The
    // block keeps its selection: the user is still in it.
    if (auto* text = dynamic_cast<TITextControl*>(CurrentBlock()))
        saveActiveText(text);
    retryBlocks(CurrentBlock());
    SavePage();
}

void TPageModel::TimerCreatePageTimer()
{
    TimerCreatePage.stop();
    host_->SetBusyCursor(true);
    // A page is made again only after a load that failed, which left no
    // page to save.
    (void)LeavePage();
    CreatePage(QString::fromLatin1(TimerCreatePage.NewPageID), TimerCreatePage.NewPageTitle);
    TimerCreatePage.NewPageID.clear();
    TimerCreatePage.NewPageTitle.clear();
    host_->SetBusyCursor(false);
}

void TPageModel::SetLinksMode(bool on, bool blink)
{
    if (linksMode_ == on)
        return;
    linksMode_ = on;
    // What was typed goes into the page before its block turns read-only.
    if (on)
        SaveActiveBlock();
    grid_->SetReadOnly(on);
    emit LinksModeChanged(on, blink);
}

void TPageModel::showMessage(const QString& text)
{
    if (messages_)
        messages_->ShowMessageText(text);
}

QString TPageModel::refusedPart(const QString& what, const QString& path, const TReadCeiling& ceiling, QString why)
{
    // The file layer names the file first: ""\Website1\NavBar.rvf" is too
    // large for a navigation bar: ...". The part is named instead, and
    // what it was read as goes with the name.
    const QString named = u'"' + path + QStringLiteral("\" ");
    if (!why.startsWith(named)) {
        if (!why.endsWith(u'.'))
            why += u'.';
        return what + QStringLiteral(" could not be read: ") + why;
    }
    why.remove(0, named.size());
    why.replace(QStringLiteral("is too large for a ") + QString::fromLatin1(ceiling.What) + u':',
                QStringLiteral("is too large:"));
    return what + u' ' + why;
}

bool TPageModel::load(TMemoryStream& stream, const QString& path, const TReadCeiling& ceiling, const QString& what)
{
    if (!files_ || !files_->FileExists(path))
        return false;
    const TIFileMessage read = files_->Load(stream, path, ceiling);
    if (read.Status == fmsFailed && !read.Text.isEmpty()) {
        unread_ << refusedPart(what, path, ceiling, read.Text);
        if (!loadingPage_)
            tellUnread();
    }
    return read.Status == fmsDone;
}

void TPageModel::pictureRefused(const QString& what, const QString& why)
{
    unread_ << what + QString::fromLatin1(pagemsg::kNotShown) + why + u'.';
    if (!loadingPage_)
        tellUnread();
}

void TPageModel::tellUnread()
{
    if (unread_.isEmpty())
        return;
    showMessage(QString::fromLatin1(pagemsg::kUnreadParts) + QStringLiteral("\n\n") + unread_.join(u'\n'));
    unread_.clear();
}

bool TPageModel::save(TMemoryStream& stream, const QString& path, const QString& what, const TReadCeiling* ceiling)
{
    if (!files_)
        return true;
    // What could not be read back is not written.
    const TIFileMessage saved = ceiling && qint64(stream.GetSize()) > ceiling->Bytes
        ? TIFileMessage{fmsFailed, QStringLiteral("it ") + QString::fromStdString(CeilingRefusal(*ceiling))}
        : files_->Save(stream, path);
    if (failed_.Note(path, what, saved))
        return true;
    lastWhy_ = saved.Text.isEmpty() ? QStringLiteral("the file could not be written") : saved.Text;
    // The warning comes after the event that saved, once for a stretch of
    // failures: a save runs while the focus moves, and every block of a
    // commit may fail.
    if (failed_.TakeTelling() && !tellPending_) {
        tellPending_ = true;
        QMetaObject::invokeMethod(this, [this] { tellFailedSaves(); }, Qt::QueuedConnection);
    }
    return false;
}

void TPageModel::tellFailedSaves()
{
    if (!tellPending_)
        return;
    tellPending_ = false;
    if (!failed_.Empty() && messages_)
        messages_->ShowWarningText(failed_.Text() + QStringLiteral("\n\n") + QString::fromLatin1(pagemsg::kSavesKept));
}

QString TPageModel::TakeFailedSaves()
{
    tellPending_ = false;
    return failed_.Text();
}

bool TPageModel::SaveDocument(TIFileManager& files, const QString& path, const QString& what,
                              const QByteArray& bytes)
{
    TIFileManager* own = files_;
    files_ = &files;
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    const bool saved = save(stream, path, what);
    files_ = own;
    return saved;
}

QString TPageModel::pageWhat() const
{
    const QString title = host_->TitleLine().trimmed();
    return title.isEmpty() ? QStringLiteral("this page") : QStringLiteral("the page \"") + title + u'"';
}

bool TPageModel::SaveAll()
{
    SaveActiveBlock();
    SavePage();
    SavePagePreview();
    const QStringList files = pageFiles();
    return std::none_of(files.begin(), files.end(), [this](const QString& f) { return failed_.Holds(f); });
}

QStringList TPageModel::pageFiles() const
{
    QStringList files{website::Folder(WebsiteID) + QStringLiteral("\\NavBar.")};
    if (!PageID.isEmpty())
        files.append(website::PageFolder(WebsiteID, PageID) + u'\\');
    return files;
}

void TPageModel::ClearPage()
{
    // Told first: nothing of the page is recorded while its blocks go.
    host_->PageCleared();
    current_.Clear();
    grid_->ClearAndFree();
    content_.Clear();
    grid_->InsertColumn(1);
    grid_->GetColumn(0)->SetWidth(pagelayout::kMainColumnWidth);
    grid_->GetColumn(1)->SetWidth(pagelayout::kSideColumnWidth);
    PageID.clear();
    PageLoaded = false;
    host_->SetTitleLine(QString());
    PageLayoutStyle = plsTwoColumn;
    PreviewCurrent = true;
    SetPageModified(false);
}

QString TPageModel::CreatePage(const QString& pageID, const QString& title)
{
    SavePagePreview();
    ClearPage();
    SetLinksMode(false, false);
    QString number = pageID;
    refuse(pagemsg::kNewPage, {});
    if (number.isEmpty() && files_) {
        const TIFileMessage reserved = files_->ReserveDir(website::PagePrefix(WebsiteID),
                                                          kPageNumberRange);
        if (reserved.Status == fmsDone)
            number = reserved.Text;
        else
            refuse(pagemsg::kNewPage, reserved.Text);
    }
    if (!number.isEmpty()) {
        PageID = number;
        PageLayoutStyle = plsTwoColumn;
        // Block numbers are reserved inside the page folder; a folder that
        // can't be made fails the saves that follow, and they say why.
        const QString folder = website::PageFolder(WebsiteID, PageID);
        if (files_ && !files_->DirExists(folder))
            (void)files_->CreateDir(folder);
        {
            TGridUpdate update(grid_);
            host_->ApplyTheme();
            LoadNavBar();
            while (grid_->RowCount() < 2)
                grid_->InsertRow(grid_->RowCount());
            InsertHeadingBlock(0, 1, true, title.isEmpty() ? QStringLiteral("Heading") : title, -1);
            InsertTextBlock(0, 1, false, QStringLiteral("Content Here"), -1);
            InsertHeadingBlock(1, 1, false, QStringLiteral("Heading"), -1);
            InsertTextBlock(1, 1, false, QStringLiteral("Content here"), -1);
        }
        grid_->Repaint();
        FocusLastBlock();
        host_->SetTitleLine(title);
        // The line was emptied when the last page was left; a new page has
        // an address as soon as it exists.
        host_->ShowPageAddress(1);
        PageLoaded = true;
        SetPageModified(true);
        // The whole document at once: a page left before the save timer
        // runs, or a crash, still leaves a page that loads.
        SavePage();
        PushHistory(PageID);
    }
    RestartSaveTimer();
    SetLinksMode(true, false);
    SavePagePreview();
    if (PageLoaded)
        host_->PageShown();
    return number;
}

QString TPageModel::CreateSectionPage(const QString& title)
{
    const QString id = CreatePage(QString(), title);
    if (!LeavePage()) {
        // A section page that could not be stored is told, and left out.
        if (messages_)
            messages_->ShowWarningText(TakeFailedSaves());
        DiscardUnsaved();
        (void)LeavePage();
        return {};
    }
    return id;
}

void TPageModel::SavePage()
{
    if (!PageLoaded || PageID.isEmpty() || !pageModified_)
        return;
    // The document lists the headings as they read now, edited or not.
    reportHeadings();
    content().Title = host_->TitleLine();
    // A page whose document was not stored stays modified.
    if (!content_.StoreDocument(clock_(), writer()))
        return;
    PageLoaded = true;
    SetPageModified(false);
}

void TPageModel::SavePagePreview()
{
    if (PageID.isEmpty() || grid_->RowCount() == 0 || PreviewCurrent)
        return;
    const int width = grid_->width();
    const int height = MulDiv(width, pagelayout::kPreviewHeight, pagelayout::kPreviewWidth);
    if (width <= 0 || height <= 0)
        return;
    const bool linksMode = linksMode_;
    SetLinksMode(true, false);

    QImage bitmap(width, height, QImage::Format_RGB888);
    bitmap.fill(Qt::white);
    int top = 0;
    if (grid_->InRange(0, 1))
        top = grid_->GetCell(0, 1)->Top() - pagelayout::kPreviewTopGap;
    {
        QPainter canvas(&bitmap);
        for (int col = 0; col < grid_->ColCount(); ++col)
            for (int row = 0; row < grid_->RowCount(); ++row) {
                const TGridLayerCell* cell = grid_->GetCell(col, row);
                for (int i = 0; i < cell->Count(); ++i) {
                    auto* block = dynamic_cast<TBlockWidget*>(cell->GetControl(i));
                    if (!block || block->Top() >= height + top)
                        continue;
                    const QPoint at(block->Left(), block->Top() - top);
                    if (const auto* picture = dynamic_cast<const TIPictureControl*>(block))
                        picture->PaintToCanvas(&canvas, at.x(), at.y());
                    else if (IsTextControlType(block->IControlType()))
                        block->Widget()->render(&canvas, at, QRegion(), QWidget::DrawChildren);
                }
            }
        host_->PaintPageDecorations(canvas, 0, height, width, top);
    }
    const int previewHeight =
        std::max(MulDiv(height, pagelayout::kPreviewWidth, width), 1);
    const QImage preview = ResamplePicture(bitmap, pagelayout::kPreviewWidth, previewHeight,
                                           TResampleFilter::Bilinear);
    const QByteArray jpeg = SaveJpeg(preview, pagelayout::kPreviewJpegQuality);
    TMemoryStream stream;
    stream.WriteBuffer(jpeg.constData(), jpeg.size());
    // The preview is made from the page again whenever it is out of date:
    // one that was not stored is tried again, but nothing the user made is
    // lost with it, so it is not told.
    PreviewCurrent = !files_ || files_->Save(stream, website::PagePreviewPath(WebsiteID, PageID)).Status == fmsDone;
    SetLinksMode(linksMode, false);
}

bool TPageModel::LeavePage()
{
    if (PageID.isEmpty())
        return true;
    TimerSavePage.stop();
    host_->StopPictureResample();
    if (!SaveAll())
        return false;
    host_->ShowPageAddress(0);
    ClearPage();
    return true;
}

void TPageModel::ClosePage()
{
    TimerSavePage.stop();
    TimerCreatePage.stop();
    if (!LeavePage()) {
        DiscardUnsaved();
        (void)LeavePage();
    }
}

void TPageModel::LoadPage(const QString& pageID)
{
    PageLoaded = false;
    if (!files_ || !files_->FileExists(website::PageDocumentPath(WebsiteID, pageID))) {
        showMessage(QString::fromLatin1(pagemsg::kCannotLoadBefore) + pageID +
                    QString::fromLatin1(pagemsg::kCannotLoadAfter));
        return;
    }
    bool cleared = false;
    loadingPage_ = true;
    try {
        loadPage(pageID, cleared);
    } catch (const std::exception&) {
        // What was built of the page goes: nothing of it may be saved.
        if (cleared)
            ClearPage();
        RecoverPage(pageID);
    }
    loadingPage_ = false;
    tellUnread();
    host_->FocusTitleLine();
}

void TPageModel::loadPage(const QString& pageID, bool& cleared)
{
    TPageContent read;
    TPageReading reading;
    reading.Salvage = true;
    QString why;
    const bool shown = read.Read(*files_, WebsiteID, pageID, why, &reading);
    // What the file layer said of a document it could not give is told with
    // the page's unread files. One that is there and was refused (too
    // large, or the disk would not read it) is left as it is; one that the
    // salvage can make nothing of leaves the blocks' own files to show.
    if (!reading.Why.isEmpty())
        unread_ << refusedPart(QString::fromLatin1(pagemsg::kThePage), website::PageDocumentPath(WebsiteID, pageID),
                               readceiling::kPageDocument, reading.Why);
    if (!shown)
        throw EPageDocument(reading.Refused ? "The page document cannot be read" : "The page document is not a page's");
    ClearPage();
    cleared = true;
    content_ = std::move(read);
    PageID = pageID;
    PageLayoutStyle = content_.LayoutStyle;
    {
        TGridUpdate update(grid_);
        host_->ApplyTheme();
        LoadNavBar();
        showColumn(0, reading.Unread);
        showColumn(1, reading.Unread);
        host_->SetTitleLine(content_.Title);
        host_->ShowPageAddress(1);
        if (grid_->RowCount() > 2)
            grid_->MergeCells(1, 1, 1, grid_->RowCount() - 1);
    }
    grid_->Repaint();
    host_->ScrollPageToTop();
    grid_->Repaint();
    PageLoaded = true;
    PreviewCurrent = true;
    SetPageModified(false);
    SetLinksMode(true, false);
    if (reading.Salvaged.Rewrite) {
        keepSalvage(pageID, reading.Bytes);
        showMessage(salvageText(reading.Salvaged));
    }
    host_->PageShown();
}

void TPageModel::keepSalvage(const QString& pageID, const QByteArray& damaged)
{
    // The damaged document stays beside the page's, under the first free
    // name of "P<PageID>.xml.damaged", "...damaged2", ...: what it held
    // and the salvage could not read is not lost with it. A document the
    // repair left out has nothing to keep.
    if (!damaged.isEmpty()) {
        const QString path = website::PageDocumentPath(WebsiteID, pageID) + QStringLiteral(".damaged");
        QString kept = path;
        for (int n = 2; files_->FileExists(kept); ++n) {
            if (n > kKeptDamagedDocuments) {
                PageLoaded = false;
                return;
            }
            kept = path + QString::number(n);
        }
        TMemoryStream copy;
        copy.Write(damaged.constData(), damaged.size());
        if (files_->Save(copy, kept).Status != fmsDone) {
            // Nothing is saved over the only copy: the page shows what was
            // read, and its blocks save as they change.
            PageLoaded = false;
            return;
        }
    }
    SetPageModified(true);
    SavePage();
}

QString TPageModel::salvageText(const TSalvagedPage& salvaged) const
{
    // Counted as the page holds them: a block whose files turned out
    // empty is not shown, and not told as shown.
    auto shownOf = [&](const QStringList& ids) {
        return int(std::count_if(ids.begin(), ids.end(),
                                 [&](const QString& id) { return content_.Find(id).Found(); }));
    };
    const int inPlace = shownOf(salvaged.InPlace);
    const int moved = shownOf(salvaged.Moved);
    auto blocks = [](int count) {
        return QString::number(count) + (count == 1 ? QStringLiteral(" block") : QStringLiteral(" blocks"));
    };
    QStringList shown;
    if (salvaged.TitleRead && !salvaged.Data.Title.trimmed().isEmpty())
        shown << QString::fromLatin1(pagemsg::kSalvagedTitle);
    if (inPlace > 0)
        shown << blocks(inPlace) +
                     QString::fromLatin1(inPlace == 1 ? pagemsg::kSalvagedInItsPlace : pagemsg::kSalvagedInPlace);
    QStringList lines;
    if (!shown.isEmpty())
        lines << QString::fromLatin1(pagemsg::kSalvagedShown) + shown.join(QStringLiteral(" and ")) + u'.';
    if (moved > 0)
        lines << blocks(moved) +
                     QString::fromLatin1(moved == 1 ? pagemsg::kSalvagedMovedOne : pagemsg::kSalvagedMovedMany) +
                     QString::fromLatin1(salvaged.Data.PageLayoutStyle == plsOneColumn ? pagemsg::kOfPageEnd
                                                                                       : pagemsg::kOfMainColumnEnd);
    if (!salvaged.TitleRead)
        lines << QString::fromLatin1(pagemsg::kSalvagedNoTitle);
    if (!salvaged.LayoutRead)
        lines << QString::fromLatin1(pagemsg::kSalvagedNoLayout);
    if (salvaged.LeftOff > 0)
        lines << QString::number(salvaged.LeftOff) +
                     (salvaged.LeftOff == 1 ? QStringLiteral(" more block") : QStringLiteral(" more blocks")) +
                     QString::fromLatin1(pagemsg::kSalvagedLeftOff);
    return corruptedText(lines);
}

void TPageModel::RecoverPage(const QString& pageID)
{
    QStringList blocks;
    if (files_)
        files_->FindFolders(website::BlockPrefix(WebsiteID, pageID) + u'*', QString(), blocks);
    if (!blocks.isEmpty()) {
        showMessage(corruptedText({}));
        return;
    }
    TimerCreatePage.NewPageID = pageID.toLatin1();
    TimerCreatePage.NewPageTitle = QStringLiteral("Untitled (") + pageID + QStringLiteral(", Recovered)");
    TimerCreatePage.start();
}

} // namespace kavro
