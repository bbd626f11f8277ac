// Links in text blocks and the navigation bar: making a run of text a link
// to a page, a web address or an e-mail address, taking a link away, and
// following a link clicked in links mode. A link is a run in a link style
// whose items carry a tag naming the target; the tags live in the rich text
// and undo brings them back with the text.
#include "editor/MainForm.h"

#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/TextControl.h"
#include "editor/dialogs/DonateDialog.h"
#include "editor/dialogs/LinkConfirmationDialog.h"
#include "editor/dialogs/LinkDialog.h"
#include "editor/dialogs/LinkEmailDialog.h"
#include "editor/dialogs/PageBrowser.h"
#include "model/ControlType.h"
#include "model/LinkTarget.h"
#include "model/StyleConversion.h"
#include "model/VendorAddresses.h"

#include "ui_MainForm.h"

#include <QDesktopServices>
#include <QTextCursor>

namespace kavro {

namespace {

const QString kDefaultLinkText = QStringLiteral("Link");

} // namespace

bool TMainForm::ExecLinkDialog(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

void TMainForm::OpenLinkUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

TITextControl* TMainForm::LinkTarget() const
{
    TITextControl* text = ActiveText();
    if (!text)
        return nullptr;
    const int kind = text->IControlType();
    return kind == ictText || kind == ictNavBar ? text : nullptr;
}

bool TMainForm::InsertLinkText(TITextControl* control, const QString& text)
{
    const QString linkText = text.isEmpty() ? kDefaultLinkText : text;
    QTextCursor cursor = control->textCursor();
    cursor.clearSelection();
    const int start = cursor.position();
    control->setTextCursor(cursor);
    // The text starts plain; the paragraph keeps its own style, which is
    // its alignment: paragraph style 0 is "Left", and setting it here
    // would re-align a centred or right-aligned paragraph.
    control->SetCurTextStyleNo(0);
    // A link that would pass the text's limits is not made; the text says
    // why.
    if (!control->InsertText(linkText + QLatin1Char(' ')))
        return false;
    // Only the text becomes the link, not the blank after it.
    cursor = control->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + int(linkText.size()), QTextCursor::KeepAnchor);
    control->setTextCursor(cursor);
    control->ApplyStyleConversion(sccPlain);
    control->SetModified(true);
    page_->SetPageModified(true);
    return true;
}

void TMainForm::TagLinkSelection(TITextControl* control, const QString& tag, const QString& linkText,
                                 bool skipEmptyParagraphs)
{
    control->setFocus();
    // Everything the command does to the text undoes as one step.
    control->BeginUndoGroup();
    if (!control->SelectionExists() && !InsertLinkText(control, linkText)) {
        control->EndUndoGroup();
        return;
    }
    RemoveLinkFrom(control);
    // The link style first: it splits the items at the selection's ends,
    // so the tags below reach exactly the selected text.
    control->ApplyStyleConversion(sccLinkOn);
    const TRVSelection sel = control->GetSelectionBounds();
    int first = sel.StartItem, last = sel.EndItem;
    if (first >= 0 && last >= 0) {
        if (sel.StartOffs >= control->GetOffsAfterItem(first))
            ++first;
        if (sel.EndOffs <= control->GetOffsBeforeItem(last))
            --last;
        for (int item = first; item <= last; ++item) {
            if (skipEmptyParagraphs && control->GetItemText(item).isEmpty()
                && (item == 0 || control->GetItemPara(item) != control->GetItemPara(item - 1)))
                continue;
            control->SetItemTagEd(item, tag);
        }
    }
    control->EndUndoGroup();
    control->SetModified(true);
    page_->SetPageModified(true);
}

void TMainForm::RemoveLinkFrom(TITextControl* control)
{
    const bool clear = control->ClearTagOnStyleApp();
    control->SetClearTagOnStyleApp(true);
    control->ApplyStyleConversion(sccLinkOff);
    control->SetClearTagOnStyleApp(clear);
}

void TMainForm::LinkToPageCommand()
{
    TITextControl* control = LinkTarget();
    if (!control)
        return;
    TPageBrowser browser(this);
    browser.WebsiteID = page_->WebsiteID;
    browser.ExcludedPageID = control->IControlType() == ictNavBar ? QString() : page_->PageID;
    browser.FileManager = &IFileManagerWebsite();
    browser.LoadPages();
    if (!ExecPageBrowser(browser) || browser.SelectedPageID.isEmpty())
        return;
    const QString linkText = control->SelectionExists() ? QString() : browser.SelectedTitle;
    TagLinkSelection(control, QString::fromLatin1(kPageLinkTag) + browser.SelectedPageID, linkText, true);
}

void TMainForm::LinkToAddressCommand(bool email)
{
    TITextControl* control = LinkTarget();
    if (!control)
        return;
    const QString prefix = QString::fromLatin1(email ? kEmailLinkTag : kWebLinkTag);
    QString current;
    const int style = control->CurTextStyleNo();
    const auto& styles = page_->RVStyleText().TextStyles;
    if (style >= 0 && style < styles.size() && (styles[style].Style & fsUnderline)) {
        const QString tag = control->GetItemTag(control->CurItemNo()).value_or(QString());
        if (tag.startsWith(prefix))
            current = tag.mid(prefix.size());
    }
    std::unique_ptr<TAddressDialog> dialog;
    if (email)
        dialog = std::make_unique<TLinkEmailDialog>(this);
    else
        dialog = std::make_unique<TLinkDialog>(this);
    dialog->CenterOnRect(QRect(mapToGlobal(QPoint(0, 0)), size()));
    dialog->Address = current;
    const QString address = ExecLinkDialog(*dialog) ? dialog->Address : QString();
    dialog.reset();
    if (address.isEmpty())
        return;
    const QString linkText = control->SelectionExists() ? QString() : address;
    const QString tag = address.startsWith(prefix) ? address : prefix + address;
    TagLinkSelection(control, tag, linkText, false);
}

void TMainForm::RemoveLinkCommand()
{
    TITextControl* control = ActiveText();
    if (!control)
        return;
    RemoveLinkFrom(control);
    control->SetModified(true);
    page_->SetPageModified(true);
}

void TMainForm::TextControlJump(TITextControl* control, int itemNo)
{
    const TLinkFollow follow = editing_->FollowLink(control->GetItemTag(itemNo).value_or(QString()));
    switch (follow.Kind) {
    case TLinkFollow::lfNothing:
        return;
    case TLinkFollow::lfRefused:
        ShowMessageText(follow.Message);
        return;
    case TLinkFollow::lfPage:
        // Stored first: the user may stay on a page that can't be saved.
        if (!SavePageOrGiveUp())
            return;
        page_->PushHistory(follow.PageID);
        RequestPage(follow.PageID.toInt());
        return;
    case TLinkFollow::lfWeb:
    case TLinkFollow::lfEmail:
        break;
    }
    const QString& address = follow.Address;
    TLinkComfirmationDialog dialog(this);
    if (follow.Kind == TLinkFollow::lfWeb)
        dialog.SetTexts({}, {}, address, {}, {});
    else
        dialog.SetTexts(QStringLiteral("Compose Email"),
                        QStringLiteral("Would you like to compose an email message with this address?"), address,
                        QStringLiteral("Requires email software such as Outlook, Thunderbird installed on your "
                                       "computer."),
                        QStringLiteral("Compose Email"));
    if (ExecLinkDialog(dialog))
        OpenLinkUrl(follow.Url);
}

void TMainForm::GButtonDonateClick()
{
    TDonateDialog dialog(this);
    if (ExecLinkDialog(dialog))
        OpenLinkUrl(QUrl(QString::fromLatin1(kDonationAddress)));
}

} // namespace kavro
