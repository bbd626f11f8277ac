/*
 * Fills the theme cards of a picture grid with the texts, preview and refusal read from each
 * theme. Start gives every unread item a fresh ticket and marks it outstanding. Folder items are
 * then read on the window's thread, one per event-loop turn, while package items go to a single
 * worker thread whose results are posted back. apply copies a result into the item that still
 * holds its ticket, repaints its cell and emits CardRead, and Finished comes once no ticket is
 * outstanding. A new Start replaces the queues, so results of an earlier listing are dropped.
 */
#include "themes/ThemeCardReader.h"

#include "controls/PictureGrid.h"
#include "editor/ThemePackage.h"
#include "model/ThemeLimits.h"
#include "store/IFileManager.h"

#include <QBuffer>
#include <QTimer>

#include <atomic>

namespace kavro {

namespace {

// The banner reduced to the preview bounds, kept as BMP so that drawing
// never needs the theme again.
void makePreview(QImage picture, QSize bounds, TThemeCardData& card)
{
    // The full size is kept before any scaling, and a zero bound leaves that side unlimited; width
    // is fitted first, then height, each keeping proportions: a 1000 x 200 banner in 711 x 110
    // becomes about 711 x 142, then about 551 x 110.
    card.PictureWidth = picture.width();
    card.PictureHeight = picture.height();
    if (bounds.width() > 0 && picture.width() > bounds.width())
        picture = picture.scaledToWidth(bounds.width());
    if (bounds.height() > 0 && picture.height() > bounds.height())
        picture = picture.scaledToHeight(bounds.height());
    card.PreviewImage = picture.convertToFormat(QImage::Format_RGB888);
    QBuffer buffer(&card.Preview);
    buffer.open(QIODevice::WriteOnly);
    card.PreviewImage.save(&buffer, "BMP");
}

// Reads a card; `strict` refuses whatever keeps the theme from being worn.
TThemeCardData readCard(TIFileManager& files, const QString& document, const QString& picture, QSize bounds,
                        bool strict)
{
    TThemeCardData card;
    // A refusal returns the card as filled so far, with Refusal set.
    auto refuse = [&card](const QString& why) {
        card.Refusal = why;
        return card;
    };
    QByteArray bytes;
    if (QString why = LoadThemeFile(files, document, kMaxThemeDocumentBytes, bytes, ThemeDocumentWords());
        !why.isEmpty())
        return strict || files.FileExists(document) ? refuse(why) : card;
    // An empty document gives a card without texts or banner.
    card.HasDocument = !bytes.isEmpty();
    if (!card.HasDocument)
        return strict ? refuse(QStringLiteral("its theme document is empty")) : card;
    const TThemeSummary summary = ReadThemeSummary(bytes);
    // A too-large document is refused in either mode; strict mode also refuses any summary that
    // isn't Usable.
    if (summary.Check == TThemeCheck::TooLarge || (strict && summary.Check != TThemeCheck::Usable))
        return refuse(summary.Reason);
    card.Texts = summary.Texts;
    QByteArray banner;
    QImage shown;
    // A theme folder whose banner can't be shown is listed without one.
    if (QString why = LoadThemeBanner(files, picture, banner, shown); !why.isEmpty())
        return strict ? refuse(why) : card;
    makePreview(shown, bounds, card);
    return card;
}

// Shared by all readers, so tickets don't repeat across listings; the first ticket handed out is
// 1.
std::atomic<quint64> nextTicket{0};

} // namespace

TThemeCardData ReadFolderCard(TIFileManager& files, const QString& document, const QString& picture,
                              QSize previewBounds)
{
    return readCard(files, document, picture, previewBounds, false);
}

TThemeCardData ReadPackageCard(const QString& packageFile, QSize previewBounds)
{
    TThemePackage package;
    QString why;
    if (!package.Open(packageFile, &why)) {
        TThemeCardData card;
        card.Refusal = why;
        return card;
    }
    // Paths inside the package: theme number 12 gives TH12\TH12.xml and TH12\TH12.jpg, read in
    // strict mode.
    const QString folder = QStringLiteral("TH") + package.ThemeNumber() + QLatin1Char('\\');
    return readCard(package.Files(), folder + QStringLiteral("TH") + package.ThemeNumber() + QStringLiteral(".xml"),
                    folder + QStringLiteral("TH") + package.ThemeNumber() + QStringLiteral(".jpg"), previewBounds,
                    true);
}

TThemeCardReader::TThemeCardReader(TIPictureGrid& grid, TSource source)
    : QObject(&grid), grid_(grid), source_(source)
{
}

TThemeCardReader::~TThemeCardReader()
{
    {
        // Under the lock, the stop flag is raised and pending jobs are dropped; the worker leaves
        // at its next check, and join waits for any package read already under way.
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

int TThemeCardReader::indexOf(quint64 ticket) const
{
    // Items are found by ticket rather than by a stored index, because the grid can change while
    // cards are read; -1 when the item is gone.
    for (int i = 0; i < grid_.GetItemCount(); ++i) {
        auto* item = dynamic_cast<TIThemePictureItem*>(grid_.GetItem(i));
        if (item && item->ReadTicket == ticket)
            return i;
    }
    return -1;
}

void TThemeCardReader::Start()
{
    outstanding_.clear();
    folderJobs_.clear();
    std::deque<Job> jobs;
    const QSize bounds(grid_.MaxPreviewWidth, grid_.MaxPreviewHeight);
    for (int i = 0; i < grid_.GetItemCount(); ++i) {
        auto* item = dynamic_cast<TIThemePictureItem*>(grid_.GetItem(i));
        // Items already read, and items that aren't theme items, are skipped, so a second Start
        // reads only what is new.
        if (!item || item->Read)
            continue;
        item->ReadTicket = ++nextTicket;
        outstanding_.insert(item->ReadTicket);
        if (source_ == TSource::Folders)
            folderJobs_.push_back(item->ReadTicket);
        else
            jobs.push_back({item->ReadTicket, item->Path, bounds});
    }
    if (source_ == TSource::Packages) {
        const bool any = !jobs.empty();
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The worker's queue is replaced, not extended, which drops the jobs of an earlier
            // Start; the thread is started once, with the first non-empty queue.
            jobs_ = std::move(jobs);
        }
        if (any && !worker_.joinable())
            worker_ = std::thread([this] { work(); });
        wake_.notify_all();
    } else if (!folderJobs_.empty() && !folderScheduled_) {
        folderScheduled_ = true;
        QTimer::singleShot(0, this, &TThemeCardReader::readNextFolder);
    }
    if (outstanding_.isEmpty())
        emit Finished();
}

void TThemeCardReader::readNextFolder()
{
    folderScheduled_ = false;
    // One card a turn: the window answers in between.
    while (!folderJobs_.empty()) {
        const quint64 ticket = folderJobs_.front();
        folderJobs_.pop_front();
        const int index = indexOf(ticket);
        auto* item = index < 0 ? nullptr : dynamic_cast<TIThemePictureItem*>(grid_.GetItem(index));
        // A ticket whose item is gone, or a grid without a file manager, is dropped without
        // reading.
        if (!item || !grid_.FileManager) {
            outstanding_.remove(ticket);
            continue;
        }
        apply(ticket, ReadFolderCard(*grid_.FileManager, item->FileName, item->PictureFileName,
                                     QSize(grid_.MaxPreviewWidth, grid_.MaxPreviewHeight)));
        break;
    }
    if (!folderJobs_.empty()) {
        folderScheduled_ = true;
        QTimer::singleShot(0, this, &TThemeCardReader::readNextFolder);
    } else if (outstanding_.isEmpty()) {
        emit Finished();
    }
}

void TThemeCardReader::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock_);
            // The stop check comes first, so jobs still queued at stop are never read.
            wake_.wait(guard, [this] { return stop_ || !jobs_.empty(); });
            if (stop_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The read runs outside the lock; its result is posted to this object's thread, where
        // apply may touch the grid.
        TThemeCardData card = ReadPackageCard(job.file, job.bounds);
        QMetaObject::invokeMethod(this, [this, ticket = job.ticket, card = std::move(card)] { apply(ticket, card); },
                                  Qt::QueuedConnection);
    }
}

void TThemeCardReader::apply(quint64 ticket, const TThemeCardData& card)
{
    if (!outstanding_.remove(ticket))
        return;  // a card of an earlier listing
    const int index = indexOf(ticket);
    if (auto* item = index < 0 ? nullptr : dynamic_cast<TIThemePictureItem*>(grid_.GetItem(index))) {
        item->Read = true;
        item->Refusal = card.Refusal;
        if (source_ == TSource::Folders && !card.HasDocument) {
            // An empty document gives a card without file names or texts.
            item->FileName.clear();
            item->Path.clear();
            item->PictureFileName.clear();
        }
        const TThemeTexts& t = card.Texts;
        // A refused card keeps its old texts but still takes the preview, the size and the read
        // state.
        if (card.Refusal.isEmpty()) {
            item->Name = t.Name;
            item->Author = t.Author;
            item->Copyright = t.Copyright;
            item->Website = t.Website;
            item->Comment = t.Comment;
            item->KeyWords = t.KeyWords;
        }
        item->Preview = card.Preview;
        item->Thumbnail = card.PreviewImage;
        item->ThumbnailMade = true;
        item->PictureWidth = card.PictureWidth;
        item->PictureHeight = card.PictureHeight;
        grid_.viewport()->update(grid_.CellRect(index));
        emit CardRead(index);
    }
    // Finished needs both no outstanding ticket and no queued folder job.
    if (outstanding_.isEmpty() && folderJobs_.empty())
        emit Finished();
}

} // namespace kavro
