/*
 * Lists the pages of the website in FileManager, one summary each, and lets the user pick one
 * through ten cards with a preview of the chosen page. LoadPages reads every page folder into
 * AllPages and sorts it newest first, then Search filters it into Results. FirstShown and
 * LastShown mark the run of Results shown on the cards; the arrow buttons move that run ten
 * entries at a time, and SelectCard turns a card into SelectedPageID and SelectedTitle. Edits to
 * the search line are delayed by a 300 ms single-shot timer before searching. Closing the dialog
 * frees every summary, so LoadPages must run again before each showing.
 */
#include "editor/dialogs/PageBrowser.h"

#include "controls/PageSummary.h"
#include "model/PageDeletion.h"
#include "model/PageDocument.h"
#include "model/PageSalvage.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"
#include "store/DirectoryElement.h"
#include "store/IFileManager.h"

#include "ui_PageBrowser.h"

#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <climits>

namespace kavro {

namespace {
constexpr int kCards = 10;
}

TPageBrowser::TPageBrowser(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TPageBrowser>())
{
    ui_->setupUi(this);
    // The ten-card fan is laid out for this size.
    setFixedSize(780, 530);
    for (int k = 1; k <= kCards; ++k) {
        TPageSummary* card = Card(k);
        // Tag is the card's offset within the shown run; SelectCard adds FirstShown to it to find
        // the entry in Results.
        card->setProperty("Tag", k - 1);
        card->SetPen(QPen(Qt::gray));
        card->SetHighlightPen(QPen(palette().color(QPalette::Highlight), 2));
        QFont title = card->TitleFont();
        title.setPixelSize(18);
        card->SetTitleFont(title);
        QFont text = card->font();
        text.setPixelSize(14);
        card->setFont(text);
        // Mouse presses on a card reach eventFilter, which selects that card.
        card->installEventFilter(this);
    }
    TimerSearch.setSingleShot(true);
    TimerSearch.setInterval(300);
    // Each change of the search line restarts the timer, so one search runs 300 ms after the last
    // keystroke.
    connect(&TimerSearch, &QTimer::timeout, this, &TPageBrowser::TimerSearchTimer);
    connect(ui_->TntEditFind, &QLineEdit::textChanged, this, &TPageBrowser::TntEditFindChange);
    connect(ui_->TntButtonClear, &QPushButton::clicked, this, &TPageBrowser::TntButtonClearClick);
    connect(ui_->TntBitBtnBack, &QPushButton::clicked, this, &TPageBrowser::TntBitBtnBackClick);
    connect(ui_->TntBitBtnForward, &QPushButton::clicked, this, &TPageBrowser::TntBitBtnForwardClick);
    connect(ui_->TntButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    // Closes as accepted so exec returns, with DeleteRequested telling the caller to delete
    // SelectedPageID instead of opening it.
    connect(ui_->TntButtonDeletePage, &QPushButton::clicked, this, [this] {
        DeleteRequested = true;
        accept();
    });
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TPageBrowser::~TPageBrowser() = default;

TPageSummary* TPageBrowser::Card(int k) const
{
    // Cards are found by their object names PageSummary1 to PageSummary10; a missing name gives
    // nullptr.
    return findChild<TPageSummary*>(QStringLiteral("PageSummary%1").arg(k));
}

void TPageBrowser::LoadPages()
{
    // Results points into AllPages, so both are cleared together before the summaries are rebuilt.
    AllPages.clear();
    Results.clear();
    FirstShown = 0;
    LastShown = 0;
    if (FileManager) {
        TIFileSearchRec rec;
        const QString mask = website::PagePrefix(WebsiteID) + u'*';
        // FindFirst and FindNext return 0 while they still find an entry.
        if (FileManager->FindFirst(mask, faDirectory, rec) == 0) {
            do {
                if ((rec.Attr & faDirectory) && rec.Name != QLatin1String(".") &&
                    rec.Name != QLatin1String(".."))
                    LoadPageSummary(rec.Name);
            } while (FileManager->FindNext(rec) == 0);
        }
        FileManager->FindClose(rec);
    }
    // Newest first; a page whose date can't be read goes last.
    std::stable_sort(AllPages.begin(), AllPages.end(), [](const auto& a, const auto& b) {
        if (a->ModifiedDate.isValid() != b->ModifiedDate.isValid())
            return a->ModifiedDate.isValid();
        return a->ModifiedDate > b->ModifiedDate;
    });
    // An empty search shows all pages and selects the first card.
    Search(QString());
}

void TPageBrowser::LoadPageSummary(const QString& folder)
{
    // Container names compare without case: the mask also lists "p..."
    // folders, which are no pages.
    if (folder.isEmpty() || folder.at(0) != u'P')
        return;
    auto entry = std::make_unique<TPageSummaryData>();
    // The page ID is the folder name without its leading 'P'.
    entry->PageID = folder.mid(1);
    const QString path = website::PageDocumentPath(WebsiteID, entry->PageID);
    QByteArray bytes;
    TXmlDocument document;
    // What the file layer gave in part when it failed is no document.
    if (FileManager->Load(bytes, path, readceiling::kPageDocument).Status != fmsDone)
        bytes.clear();
    // Counts as read only when the bytes parse and the document has a root element; anything else
    // is treated as damaged.
    const bool read = !bytes.isEmpty() && document.LoadFromBytes(bytes) && document.DocumentElement();
    if (read) {
        const TXmlElement* root = document.DocumentElement();
        // The PageTitle attribute is a fallback; a non-empty title child below replaces it.
        entry->Title = root->GetAttribute(QStringLiteral("PageTitle"));
        const QString date = root->GetAttribute(QLatin1String(pagedoc::kModifiedDate));
        if (!date.isEmpty())
            entry->ModifiedDate = StrToModifiedDate(date);
        bool title = false, keyWords = false, summary = false;
        // Children with empty text are skipped, so an empty element does not count as found. The
        // loop stops early once all three are found.
        for (int i = 0; i < root->ChildCount() && !(title && keyWords && summary); ++i) {
            const TXmlElement* child = root->Child(i);
            if (child->Text().isEmpty())
                continue;
            if (child->Name() == QLatin1String(pagedoc::kTitle))
                entry->Title = child->Text(), title = true;
            else if (child->Name() == QLatin1String(pagedoc::kKeyWordString))
                entry->KeyWords = child->Text(), keyWords = true;
            else if (child->Name() == QLatin1String(pagedoc::kSummary))
                entry->Summary = child->Text(), summary = true;
        }
    } else {
        // A damaged document often still holds its title whole: the card
        // names the page by it, still marked as damaged, and a search for
        // the title finds it. The bytes already read are all it takes.
        QString title;
        // Nothing to salvage when the file could not be read at all; the card is then titled
        // "Untitled".
        if (!bytes.isEmpty()) {
            const TPageSalvage salvage = SalvagePageDocument(bytes);
            if (salvage.TitleRead && !salvage.Data.Title.trimmed().isEmpty())
                title = salvage.Data.Title.trimmed();
        }
        // For example, a damaged page whose title was salvaged shows as "Title (ID, Corrupted)".
        entry->Title = (title.isEmpty() ? QStringLiteral("Untitled") : title) + QStringLiteral(" (") + entry->PageID
            + QStringLiteral(", Corrupted)");
        entry->Summary = entry->PageID;
        // Only KeyWords is searched, so the ID and any salvaged title go into it.
        entry->KeyWords = title.isEmpty() ? entry->PageID : title + u' ' + entry->PageID;
        // Now, to the second: a damaged page sorts first.
        entry->ModifiedDate = QDateTime::currentDateTime();
        // Keeps hours, minutes and seconds and drops the milliseconds.
        entry->ModifiedDate.setTime(QTime(entry->ModifiedDate.time().hour(),
                                          entry->ModifiedDate.time().minute(),
                                          entry->ModifiedDate.time().second()));
    }
    AllPages.push_back(std::move(entry));
}

void TPageBrowser::Search(const QString& text)
{
    Results.clear();
    for (const auto& page : AllPages)
        if (text.isEmpty() || page->KeyWords.contains(text, Qt::CaseInsensitive))
            Results << page.get();
    const int count = int(Results.size());
    FirstShown = 0;
    // With 23 results the first run is 0 to 9; with none LastShown becomes -1 and no card is
    // filled.
    LastShown = std::min(kCards - 1, count - 1);
    // The first run already holds the newest pages, so only Back can be enabled, and only when
    // there are more than ten results.
    ui_->TntBitBtnForward->setEnabled(false);
    ui_->TntBitBtnBack->setEnabled(count > kCards);
    ui_->TntLabelTotalPages->setText(QString::number(count) + QStringLiteral(" Pages"));
    ShowCards();
    SelectCard(Results.isEmpty() ? nullptr : Card(1));
}

void TPageBrowser::ShowCards()
{
    // Every card is hidden first, so cards past the end of a short last run stay hidden.
    for (int k = 1; k <= kCards; ++k)
        Card(k)->hide();
    for (int i = FirstShown; i <= LastShown && i < Results.size(); ++i) {
        // FirstShown is always a multiple of ten, so i % 10 is the offset within the run: result
        // 13 goes on card 4, whose Tag is 3.
        TPageSummary* card = Card(i % kCards + 1);
        card->PageID = Results[i]->PageID;
        card->SetTitle(Results[i]->Title);
        card->SetSummary(Results[i]->Summary);
        card->show();
    }
    ui_->TntLabelPageRange->setText(QStringLiteral("Viewing %1 to %2").arg(FirstShown + 1).arg(LastShown + 1));
}

void TPageBrowser::SelectCard(TPageSummary* card)
{
    QWidget* box = ui_->ScrollBoxContents;
    // Updates are paused while the stacking order changes so the cards do not flicker.
    box->setUpdatesEnabled(false);
    // Card 1 on top of card 2 and so on, the preview behind every card.
    for (int k = 1; k <= kCards; ++k) {
        Card(k)->SetSelected(false);
        Card(k)->lower();
    }
    ui_->ImagePreview->lower();
    ui_->ShapePreview->lower();

    // No card, or a card beyond the results, gives an index that selects nothing.
    const int index = card ? card->property("Tag").toInt() + FirstShown : -1;
    if (card && index >= 0 && index < Results.size()) {
        card->SetSelected(true);
        card->raise();
        TPageSummaryData* entry = Results[index];
        // The preview is read the first time a card is chosen. A failed read leaves the stream
        // empty, so the next selection of that card tries again.
        if (entry->Preview.GetSize() == 0 && FileManager) {
            const QString path = website::PagePreviewPath(WebsiteID, entry->PageID);
            // A preview that can't be read leaves the stream empty: none shows.
            (void)FileManager->Load(entry->Preview, path, readceiling::kPicture);
        }
        QImage preview;
        const int64_t size = entry->Preview.GetSize();
        // The bytes must fit in a QByteArray of int size; larger or empty streams show no picture.
        if (size > 0 && size < INT_MAX) {
            preview = LoadPicture(QByteArray(reinterpret_cast<const char*>(entry->Preview.Memory()), qsizetype(size)));
        }
        if (preview.isNull())
            ui_->ImagePreview->clear();
        else
            ui_->ImagePreview->setPixmap(QPixmap::fromImage(preview));
        ui_->ImagePreview->show();
        ui_->ShapePreview->show();
        SelectedPageID = entry->PageID;
        SelectedTitle = entry->Title;
        // The page being edited can be seen but not chosen.
        ui_->TntButtonOK->setEnabled(SelectedPageID != ExcludedPageID);
        ui_->TntButtonDeletePage->setEnabled(IsDeletablePage(SelectedPageID));
    } else {
        ui_->ImagePreview->hide();
        ui_->ShapePreview->hide();
        SelectedPageID.clear();
        SelectedTitle.clear();
        ui_->TntButtonOK->setEnabled(false);
        ui_->TntButtonDeletePage->setEnabled(false);
    }
    box->setUpdatesEnabled(true);
}

// With 23 results, the first click shows 10 to 19 and keeps Back enabled because 20 < 23. The
// second shows 20 to 22 and disables Back because 30 >= 23.
void TPageBrowser::TntBitBtnBackClick()
{
    // Older pages.
    const int count = int(Results.size());
    ui_->TntBitBtnForward->setEnabled(true);
    FirstShown += kCards;
    LastShown = std::min(FirstShown + kCards - 1, count - 1);
    if (FirstShown + kCards >= count)
        ui_->TntBitBtnBack->setEnabled(false);
    ShowCards();
    // No card stays chosen after paging, so OK stays off until one is picked.
    SelectCard(nullptr);
}

void TPageBrowser::TntBitBtnForwardClick()
{
    // Newer pages.
    ui_->TntBitBtnBack->setEnabled(true);
    // The new run ends just before the old one started: from 20, it becomes 10 to 19.
    LastShown = FirstShown - 1;
    FirstShown = std::max(FirstShown - kCards, 0);
    if (FirstShown == 0)
        ui_->TntBitBtnForward->setEnabled(false);
    ShowCards();
    SelectCard(nullptr);
}

void TPageBrowser::TntEditFindChange()
{
    // Skips the search that clearing the line in FormShow would otherwise schedule.
    if (showing_)
        return;
    TimerSearch.stop();
    TimerSearch.start();
}

void TPageBrowser::TimerSearchTimer()
{
    TimerSearch.stop();
    Search(ui_->TntEditFind->text());
}

void TPageBrowser::TntButtonClearClick()
{
    // Clearing emits textChanged, so the full list returns through the timer.
    ui_->TntEditFind->clear();
}

void TPageBrowser::showEvent(QShowEvent* event)
{
    // The base class is shown first, then the dialog is prepared for this showing.
    QDialog::showEvent(event);
    FormShow();
}

void TPageBrowser::FormShow()
{
    ui_->TntButtonDeletePage->setVisible(OfferDelete);
    DeleteRequested = false;
    // showing_ makes TntEditFindChange ignore the change caused by the clear.
    showing_ = true;
    ui_->TntEditFind->clear();
    showing_ = false;
    // Results already hold every page from LoadPages, so card 1 shows the newest one.
    if (!AllPages.empty())
        SelectCard(Card(1));
}

void TPageBrowser::done(int result)
{
    // FormClose frees the summaries and stops a pending search; the selection fields stay for the
    // caller to read.
    QDialog::done(result);
    FormClose();
}

void TPageBrowser::FormClose()
{
    TimerSearch.stop();
    Results.clear();
    AllPages.clear();
    FirstShown = 0;
    LastShown = 0;
}

void TPageBrowser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape first clears the search, and only then cancels.
        if (ui_->TntEditFind->text().isEmpty())
            ui_->TntButtonCancel->click();
        else
            ui_->TntEditFind->clear();
        // The key is consumed so QDialog does not also reject on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TPageBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* card = qobject_cast<TPageSummary*>(watched))
            SelectCard(card);
    }
    // The press is still passed on, so the card gets its usual mouse handling.
    return QDialog::eventFilter(watched, event);
}

} // namespace kavro
