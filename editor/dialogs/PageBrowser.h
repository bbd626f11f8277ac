// Finds one page of the open website: every page's summary as a fanned
// stack of ten cards, newest first, with a large preview of the chosen one,
// paged ten at a time and narrowed by a search in the pages' key words. The
// main window uses it to go to a page and to pick a page a link points to.
#pragma once

#include "base/Stream.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QTimer>

#include <memory>
#include <vector>

namespace Ui { class TPageBrowser; }

namespace kavro {

class TIFileManager;
class TPageSummary;

// One page's summary as the browser shows it.
struct TPageSummaryData {
    QString PageID;
    QString Title;
    QString Summary;
    QString KeyWords;
    QDateTime ModifiedDate;   // invalid when the document gives none
    TMemoryStream Preview;    // read the first time the page's card is chosen
};

class TPageBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TPageBrowser(QWidget* owner = nullptr);
    ~TPageBrowser() override;

    // Set before LoadPages.
    QString WebsiteID;
    QString ExcludedPageID;           // may not be chosen (the page being edited)
    TIFileManager* FileManager = nullptr;  // the website's, not owned

    // The choice; empty while no card is chosen.
    QString SelectedPageID;
    QString SelectedTitle;
    // Set before showing: the browser offers to delete the chosen page
    // (never the home page). Closing with "Delete Page" sets
    // DeleteRequested; the caller asks and deletes.
    bool OfferDelete = false;
    bool DeleteRequested = false;

    // Newest first; Results points into it.
    std::vector<std::unique_ptr<TPageSummaryData>> AllPages;
    QList<TPageSummaryData*> Results;
    int FirstShown = 0;
    int LastShown = 0;

    // One-shot, 300 ms after the last change of the search line.
    QTimer TimerSearch;

    void LoadPages();
    void Search(const QString& text);
    void ShowCards();
    // None chooses nothing.
    void SelectCard(TPageSummary* card);
    TPageSummary* Card(int k) const;  // 1 to 10

    void FormShow();
    void FormClose();
    void TntEditFindChange();
    void TimerSearchTimer();
    void TntButtonClearClick();
    void TntBitBtnBackClick();
    void TntBitBtnForwardClick();

    Ui::TPageBrowser* Form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadPageSummary(const QString& folder);

    std::unique_ptr<Ui::TPageBrowser> ui_;
    bool showing_ = false;
};

} // namespace kavro
