// The website's navigation bar: one line of rich text with links to pages
// in row 0 of every page, kept in NavBar.xml and NavBar.rvf.
#include "controls/PageModel.h"

#include "base/Stream.h"
#include "controls/GridLayer.h"
#include "controls/PageMessages.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "controls/TextLimits.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"

namespace kavro {

namespace {

// Names in the navigation bar's property document beyond a text block's.
constexpr char kModified[] = "Modified";
// Style of the links the bar is built with, and of the blanks between.
constexpr int kLinkTextStyle = 4;
constexpr int kPlainTextStyle = 0;
constexpr char kPageLinkPrefix[] = "LOC:";

} // namespace

void TPageModel::LoadNavBar()
{
    TITextControl* control = GetNavBarControl();
    if (!control)
        return;
    control->SetIControlType(ictNavBar);
    control->SetLocked(false);
    TMemoryStream stream;
    const QString what = QString::fromLatin1(pagemsg::kTheNavBar);
    // A bar stored but not read is not written over: nothing typed into it
    // is saved.
    qsizetype told = unread_.size();
    if (!load(stream, website::NavBarDocumentPath(WebsiteID), readceiling::kNavBarDocument, what)) {
        lockUnreadBar(control, website::NavBarDocumentPath(WebsiteID), told);
        return;
    }
    if (stream.GetSize() == 0)
        return;
    TXmlDocument document;
    if (!document.LoadFromStream(stream)) {
        showMessage(QString::fromLatin1(pagemsg::kNavBarFailed));
        return;
    }
    const TXmlElement* root = document.DocumentElement();
    const TXmlElement* data = root ? root->FirstChild() : nullptr;
    if (!data || data->Name() != QLatin1String(textdoc::kData) || !data->HasText())
        return;
    // The document names a file of the website folder, nothing elsewhere.
    if (!IsPlainFileName(data->Text()))
        return;
    // A bar larger than any the program makes is refused whole and the page
    // opens without it: showing it, and every turn of edit mode that
    // formats it again, would hold the window up for seconds.
    const QString path = website::Folder(WebsiteID) + u'\\' + data->Text();
    // A refused bar is not written back: the empty bar shown instead is no
    // edit of the user's and must not replace the stored one.
    // Nor is anything typed into it: it stays as it is stored.
    TMemoryStream text;
    told = unread_.size();
    if (!load(text, path, readceiling::kNavBar, what)) {
        lockUnreadBar(control, path, told);
        return;
    }
    TRichTextDocument bar(control->Style());
    bar.RVFOptions = control->RVFOptions();
    bar.ItemCeiling = readceiling::kNavBarEntries;
    bar.LoadRVFFromStream(text);
    if (bar.ItemCount() > readceiling::kNavBarEntries) {
        unread_ << refusedPart(what, path, readceiling::kNavBar,
                               u'"' + path + QStringLiteral("\" ") + website::NavBarEntriesRefusal() + u'.')
                       + QString::fromLatin1(pagemsg::kKeptAsStored);
        if (!loadingPage_)
            tellUnread();
        control->SetModified(false);
        control->SetLocked(true);
        return;
    }
    if (const std::optional<TTextExcess> excess = control->ExcessOf(bar, qint64(text.GetSize()))) {
        unread_ << LoadRefusalText(what, *excess);
        if (!loadingPage_)
            tellUnread();
        control->SetModified(false);
        control->SetLocked(true);
        return;
    }
    try {
        // The document's kind and number are checked before the bar is shown.
        control->SetPropertyData(&document, nullptr);
        control->LoadDocument(bar);
        control->ClearUndo();
    } catch (const std::exception&) {
        control->SetData(nullptr);
        showMessage(QString::fromLatin1(pagemsg::kNavBarFailed));
    }
    control->SetIControlType(ictNavBar);
}

void TPageModel::lockUnreadBar(TITextControl* control, const QString& path, qsizetype told)
{
    control->SetModified(false);
    if (files_ && files_->FileExists(path)) {
        control->SetLocked(true);
        keptAsStored(told);
    }
}

void TPageModel::SaveNavBar(TITextControl* control)
{
    if (!control || !control->Modified())
        return;
    if (control->Locked()) {
        control->SetModified(false);
        return;
    }
    TXmlDocument document;
    TMemoryStream text;
    control->GetPropertyData(&document, &text);
    TXmlElement* root = document.DocumentElement();
    if (!root)
        return;
    root->SetFlag(QString::fromLatin1(kModified), true);
    if (TXmlElement* data = root->FirstChild())
        data->SetText(QString::fromLatin1(website::kNavBarRichTextName));
    TMemoryStream stream;
    document.SaveToStream(stream);
    const QString what = QStringLiteral("the navigation bar");
    const bool saved = save(stream, website::NavBarDocumentPath(WebsiteID), what);
    // A bar not wholly stored stays changed and is saved again.
    if (save(text, website::NavBarRichTextPath(WebsiteID), what, &readceiling::kNavBar) && saved)
        control->SetModified(false);
}

void TPageModel::BuildNavBar(const QStringList& titles, const QStringList& pageIDs)
{
    if (titles.size() != pageIDs.size() || grid_->ColCount() < 1 || grid_->RowCount() < 1)
        return;
    const TGridLayerCell* cell = grid_->GetCell(0, 0);
    auto* control = cell->Count() > 0 ? dynamic_cast<TITextControl*>(cell->GetControl(0)) : nullptr;
    if (!control || control->IControlType() != ictNavBar)
        return;
    try {
        const TRichTextDocument start = control->GetDocument();
        // The bar with the first `links` titles, and whether it stays within
        // what the bar is read back with.
        const auto withLinks = [&](qsizetype links, TRichTextDocument& document) {
            document = start;
            for (qsizetype i = 0; i < links; ++i) {
                const QString tag = QString::fromLatin1(kPageLinkPrefix) + pageIDs[i];
                if (document.ItemCount() == 0)
                    document.AddNL(titles[i], kLinkTextStyle, 0, tag);
                else
                    document.Add(titles[i], kLinkTextStyle, tag);
                document.Add(QStringLiteral("  "), kPlainTextStyle);
            }
            if (document.ItemCount() > readceiling::kNavBarEntries)
                return false;
            TMemoryStream stream;
            document.SaveRVFToStream(stream, false);
            return !control->ExcessOf(document, qint64(stream.GetSize()));
        };
        // A bar that could not be read back would be refused on every page:
        // it links the titles it can hold, the most found by halving.
        TRichTextDocument document = start;
        qsizetype linked = titles.size();
        if (!withLinks(linked, document)) {
            qsizetype fits = 0, fails = linked;
            while (fails - fits > 1) {
                const qsizetype middle = fits + (fails - fits) / 2;
                (withLinks(middle, document) ? fits : fails) = middle;
            }
            linked = fits;
            withLinks(linked, document);
            showMessage(NavBarLeftOutText(linked, titles.size()));
        }
        control->LoadDocument(document);
        control->Format();
        control->SetModified(true);
        SaveNavBar(control);
    } catch (const std::exception&) {
        // The bar stays as it was built so far; a new website works without it.
    }
}

} // namespace kavro
