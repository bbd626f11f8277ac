// The toolbar's page history and page browser: Back and Forward walk the
// pages visited, Find Page picks any page of the website.
#include "editor/MainForm.h"

#include "controls/PageModel.h"
#include "editor/PageBrowser.h"

namespace kavro {

namespace {

// The page is stored as left, so the page loaded next can be left without
// losing anything and the browser shows its current preview.
void savePageAsLeft(TPageModel& page)
{
    page.SaveActiveBlock();
    page.SavePage();
    page.SavePagePreview();
}

} // namespace

void TMainForm::GButtonBackClick()
{
    TPageModel& page = *page_;
    if (page.HistoryIndex <= 0 || page.HistoryIndex > page.PageHistory.size())
        return;
    savePageAsLeft(page);
    --page.HistoryIndex;
    const QByteArray entry = page.PageHistory[page.HistoryIndex];
    SetBackEnabled(page.HistoryIndex > 0);
    SetForwardEnabled(true);
    RequestPage(entry.toInt());
}

void TMainForm::GButtonForwardClick()
{
    TPageModel& page = *page_;
    if (page.HistoryIndex + 1 >= page.PageHistory.size())
        return;
    savePageAsLeft(page);
    ++page.HistoryIndex;
    const QByteArray entry = page.PageHistory[page.HistoryIndex];
    SetForwardEnabled(page.HistoryIndex + 1 < page.PageHistory.size());
    SetBackEnabled(true);
    RequestPage(entry.toInt());
}

bool TMainForm::ExecPageBrowser(TPageBrowser& browser)
{
    return browser.exec() == QDialog::Accepted;
}

void TMainForm::GButtonFindPageClick()
{
    if (page_->WebsiteID.isEmpty())
        return;
    savePageAsLeft(*page_);
    SetLinksMode(true, false);
    TPageBrowser browser(this);
    browser.WebsiteID = page_->WebsiteID;
    browser.FileManager = &IFileManagerWebsite();
    browser.LoadPages();
    if (!ExecPageBrowser(browser) || browser.SelectedPageID.isEmpty())
        return;
    const QString chosen = browser.SelectedPageID;
    page_->PushHistory(chosen);
    page_->LeavePage();
    page_->LoadPage(chosen);
}

} // namespace kavro
