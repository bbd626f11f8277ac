// The toolbar's page history and page browser: Back and Forward walk the
// pages visited, Find Page picks any page of the website. Options opens the
// website menu and acts on the word it answers with.
#include "editor/MainForm.h"

#include "controls/GButton.h"
#include "controls/PageModel.h"
#include "editor/dialogs/ExportWebsiteWizard.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "editor/dialogs/PageBrowser.h"
#include "editor/dialogs/WebsiteOptionsDialog.h"
#include "model/LinkTarget.h"
#include "model/VendorAddresses.h"
#include "platform/app/SvgImage.h"

#include "ui_MainForm.h"

#include <QFile>
#include <QImage>
#include <QUrl>

#include <algorithm>

namespace kavro {

namespace {

// Glyphs are drawn this many pixels square, or smaller where a caption
// needs two lines.
constexpr int kGlyphSize = 20;
constexpr int kSmallestGlyph = 12;
constexpr int kGlyphSpacing = 2;

QImage toolbarGlyph(const char* name, int size)
{
    QFile file(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? TwoStateGlyph(RenderSvgImage(file.readAll(), size)) : QImage();
}

} // namespace

void TMainForm::SetUpToolbar()
{
    const struct {
        TGButton* button;
        const char* caption;
        const char* glyph;
    } buttons[] = {
        {ui_->GButtonBack, "Back", "back"},
        {ui_->GButtonForward, "Forward", "forward"},
        {ui_->GButtonFindPage, "Find Page", "findpage"},
        {ui_->GButtonPublish, "Publish", "publish"},
        {ui_->GButtonHosting, "Publish Options", "publishoptions"},
        {ui_->GButtonWebsiteOptions, "Options", "options"},
        {ui_->GButtonHelp, "Help", "help"},
        {ui_->GButtonDonate, "Donate", "donate"},
        {ui_->GButtonMoreTheme, "More Themes", "morethemes"},
    };
    // The buttons were drawn for a small face: their captions fit one line.
    QFont face = ui_->PanelToolbar->font();
    face.setPixelSize(11);
    face.setStretch(QFont::SemiCondensed);
    ui_->PanelToolbar->setFont(face);
    for (const auto& b : buttons) {
        TGButton* button = b.button;
        button->SetCaption({QString::fromLatin1(b.caption)});
        button->setFocusPolicy(Qt::NoFocus);
        button->SetMouseOverAction(moaShowBorder);
        button->SetBorderSize(1);
        button->SetSpacing(kGlyphSpacing);
        // Glyph and caption share the button's height; a caption the
        // desktop's font wraps onto two lines leaves a smaller glyph.
        const int captionHeight =
            button->fontMetrics()
                .boundingRect(QRect(0, 0, button->width(), button->height()),
                              Qt::AlignHCenter | Qt::TextWordWrap, button->CaptionText())
                .height();
        const int room = button->height() - 4 - captionHeight - kGlyphSpacing;
        button->SetGlyph(toolbarGlyph(b.glyph, std::clamp(room, kSmallestGlyph, kGlyphSize)));
    }
}

void TMainForm::GButtonBackClick()
{
    TPageModel& page = *page_;
    if (page.HistoryIndex <= 0 || page.HistoryIndex > page.PageHistory.size())
        return;
    // Stored as left, so that the page loaded next is left without a loss.
    if (!SavePageOrGiveUp())
        return;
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
    if (!SavePageOrGiveUp())
        return;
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
    // The browser shows the page's preview as it is now.
    if (!SavePageOrGiveUp())
        return;
    page_->SetLinksMode(true, false);
    TPageBrowser browser(this);
    browser.WebsiteID = page_->WebsiteID;
    browser.FileManager = &IFileManagerWebsite();
    browser.OfferDelete = true;
    browser.LoadPages();
    if (!ExecPageBrowser(browser) || browser.SelectedPageID.isEmpty())
        return;
    const QString chosen = browser.SelectedPageID;
    if (browser.DeleteRequested) {
        DeletePageCommand(chosen);
        return;
    }
    if (!LeaveEditedPage())
        return;
    page_->PushHistory(chosen);
    page_->LoadPage(chosen);
}

void TMainForm::GButtonWebsiteOptionsClick()
{
    TWebsiteOptionsDialog options(this);
    options.FileManager = &IFileManagerWebsite();
    options.SetFileName(IFileManagerWebsite().GetWorkingSFS());
    options.SetHideLink(editing_->HideKavroLink);
    options.SetPages(editing_->WebsiteName, editing_->Language);
    options.CenterOnRect(QRect(mapToGlobal(QPoint(0, 0)), size()));
    if (options.exec() != QDialog::Accepted)
        return;
    const QString& word = options.ResultText;
    // The page is left only once the other website is ready to be shown
    // (showing it leaves the page): a website that cannot be made or opened
    // is reported over the page, which stays as it was.
    if (word == QLatin1String("New")) {
        if (!SavePageOrGiveUp(kOtherWebsiteQuestion))
            return;
        editing_->SaveProfile();
        CreateWebsite(options.FileName, options.SectionNames, options.WebsiteName);
    } else if (word == QLatin1String("Open")) {
        if (!SavePageOrGiveUp(kOtherWebsiteQuestion))
            return;
        editing_->SaveProfile();
        if (!options.FileName.isEmpty() && !OpenWebsite(options.FileName))
            ShowWarningText(WebsiteOpenFailureMessage(options.FileName, editing_->LastOpenFailure));
    } else if (word == QLatin1String("PublishModified")) {
        PublishWebsite(0);
    } else if (word == QLatin1String("PublishAll")) {
        PublishWebsite(1);
    } else if (word == QLatin1String("ExportAll")) {
        TExportWebsiteWizard wizard(this);
        wizard.move(mapToGlobal(QPoint((width() - wizard.width()) / 2, (height() - wizard.height()) / 2)));
        if (wizard.exec() == QDialog::Accepted)
            ExportHtml(wizard.LinkToIndexFiles, wizard.Folder);
    } else {
        const bool pages = editing_->SetWebsitePages(options.WebsiteTitle, options.Language);
        if (editing_->SetHideKavroLink(options.HideLink))
            ArrangePageLayout();
        else if (!pages)
            return;
        SetPublishEnabled(true);
    }
}

void TMainForm::GButtonMoreThemeClick()
{
    TLinkComfirmationDialog dialog(this);
    dialog.SetTexts(QStringLiteral("More Themes"),
                    QStringLiteral("Would you like to visit the Kavro web site (") + QString::fromLatin1(kVendorWebSite)
                        + QStringLiteral(") for more themes?"),
                    QString::fromLatin1(kMoreThemesAddress), {}, {});
    // Only a web page is ever opened; "http://" goes in front of an address
    // without a scheme.
    const QUrl url = WebLinkUrl(QString::fromLatin1(kMoreThemesAddress));
    if (ExecLinkDialog(dialog) && !url.isEmpty())
        OpenLinkUrl(url);
}

void TMainForm::TntLabelKavroLinkClick()
{
    const QString address = QString::fromLatin1(kVendorWebSite);
    TLinkComfirmationDialog dialog(this);
    dialog.SetTexts(QStringLiteral("Kavro"), QStringLiteral("Would you like to visit the Kavro web site?"), address,
                    {}, {});
    const QUrl url = WebLinkUrl(QStringLiteral("http://") + address);
    if (ExecLinkDialog(dialog) && !url.isEmpty())
        OpenLinkUrl(url);
}

} // namespace kavro
