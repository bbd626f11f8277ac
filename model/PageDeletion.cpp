/*
 * Finds the links that point at one page of a website and turns them into plain text, then deletes
 * the page's stored folder. StoredTexts lists the navigation bar's rich text and every numbered
 * block's rich text. Unlinked is the shared test and rewrite: FindLinksTo uses its result only as
 * a yes or no, while DeletePage keeps the rewritten bytes. DeletePage gathers every rewritten text
 * and the flag changes (bar marked Modified, linking pages marked unpublished), saves them in one
 * SaveAll call, and only after that save succeeds removes the generated HTML folder and the page
 * folder.
 */
#include "model/PageDeletion.h"

#include "base/Stream.h"
#include "model/LinkTarget.h"
#include "model/PageDocument.h"
#include "model/PageSalvage.h"
#include "model/StyleConversion.h"
#include "model/ValueText.h"
#include "model/WebsiteLayout.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"
#include "store/ReadCeilings.h"

#include <QPair>

namespace kavro {

namespace {

// The home page's number, which IsDeletablePage refuses.
const QString kHome = QStringLiteral("1");

// Empty both when the file is missing and when Load reports anything but fmsDone, so callers treat
// a missing, unreadable or empty file alike.
QByteArray LoadBytes(TIFileManager& files, const QString& path, const TReadCeiling& ceiling)
{
    QByteArray bytes;
    if (!files.FileExists(path) || files.Load(bytes, path, ceiling).Status != fmsDone)
        return {};
    return bytes;
}

// Every stored text of the website that may hold links: the navigation bar
// first, then each page's text blocks (headings hold no links but are read
// the same way, for nothing).
struct StoredText {
    QString PageID;  // empty for the navigation bar
    QString Path;
};

// Each found folder name loses its first character before the number test, and folders whose
// remainder is not a block number are left out, at page and at block level. The list includes the
// page being deleted, so callers skip it themselves.
QList<StoredText> StoredTexts(TIFileManager& files, const QString& websiteID)
{
    QList<StoredText> texts;
    texts.append({QString(), website::NavBarRichTextPath(websiteID)});
    QStringList pages;
    files.FindFolders(website::PagePrefix(websiteID) + QLatin1Char('*'), QString(), pages);
    for (const QString& pageFolder : pages) {
        const QString page = pageFolder.mid(1);
        if (!IsBlockNumber(page))
            continue;
        QStringList blocks;
        files.FindFolders(website::BlockPrefix(websiteID, page) + QLatin1Char('*'), QString(), blocks);
        for (const QString& block : blocks)
            if (IsBlockNumber(block.mid(1)))
                texts.append({page, website::BlockRichTextPath(websiteID, page, block.mid(1))});
    }
    return texts;
}

// The text with its links to the page made plain: the items keep their
// words and their emphasis, without underline, colour and link. Empty when
// nothing links there.
QByteArray Unlinked(const QByteArray& rvf, const QString& tag, const TRVStyle& textStyle)
{
    // Most texts never name the page: they are not parsed.
    const QByteArray needle = tag.toLatin1();
    // A byte search filters out most texts before any parsing. A match followed by a digit names
    // another page: with pageID "3", a text naming only page "34" has every match followed by "4",
    // so `at` ends at -1. A match at the very end of the data has no following byte and counts.
    qsizetype at = rvf.indexOf(needle);
    while (at >= 0 && at + needle.size() < rvf.size() && QChar::fromLatin1(rvf[at + needle.size()]).isDigit())
        at = rvf.indexOf(needle, at + 1);
    if (at < 0)
        return {};
    // The sheet is copied so that the style conversion below works on this document's own sheet,
    // and the caller's stays as passed.
    TRVStyle sheet = textStyle;
    TRichTextDocument doc(&sheet);
    doc.RVFOptions = kTextBlockRVFOptions;
    TMemoryStream in(std::vector<uint8_t>(rvf.begin(), rvf.end()));
    // A text that fails to load reads as not linking, so it is neither listed nor rewritten.
    if (!doc.LoadRVFFromStream(in))
        return {};
    bool changed = false;
    for (TRVItem& item : doc.Items) {
        // Only items whose tag equals the link tag exactly change; the byte search may have
        // matched other data, so `changed` can stay false.
        if (!item.IsText() || item.Tag != tag)
            continue;
        item.StyleNo = TextStyleConversion(sheet, item.StyleNo, sccLinkOff);
        item.Tag.reset();
        changed = true;
    }
    if (!changed)
        return {};
    TMemoryStream out;
    if (!doc.SaveRVFToStream(out, false))
        return {};
    return QByteArray(reinterpret_cast<const char*>(out.Memory()), qsizetype(out.GetSize()));
}

// A stored document with one flag of its root set.
QByteArray WithFlag(const QByteArray& document, const char* flag, bool value)
{
    // Empty when the document is empty, does not parse or has no root; callers then add no change
    // for it.
    TXmlDocument doc;
    if (document.isEmpty() || !doc.LoadFromBytes(document) || !doc.DocumentElement())
        return {};
    doc.DocumentElement()->SetFlag(QString::fromLatin1(flag), value);
    return doc.SaveToBytes();
}

} // namespace

bool IsDeletablePage(const QString& pageID)
{
    return IsBlockNumber(pageID) && pageID != kHome;
}

// Empty when the file is missing or unreadable; when it loads but does not parse, the title comes
// from SalvagePageDocument instead.
QString StoredPageTitle(TIFileManager& files, const QString& websiteID, const QString& pageID)
{
    TXmlDocument doc;
    const QByteArray bytes = LoadBytes(files, website::PageDocumentPath(websiteID, pageID), readceiling::kPageDocument);
    if (bytes.isEmpty())
        return {};
    if (!doc.LoadFromBytes(bytes) || !doc.DocumentElement()) {
        // A damaged document often still holds its title whole.
        const TPageSalvage salvage = SalvagePageDocument(bytes);
        return salvage.TitleRead ? salvage.Data.Title : QString();
    }
    const TXmlElement* title = doc.DocumentElement()->FindChild(QString::fromLatin1(pagedoc::kTitle));
    return title ? title->Text() : QString();
}

TPageLinkers FindLinksTo(TIFileManager& files, const QString& websiteID, const QString& pageID,
                         const TRVStyle& textStyle)
{
    TPageLinkers linkers;
    const QString tag = QString::fromLatin1(kPageLinkTag) + pageID;
    for (const StoredText& text : StoredTexts(files, websiteID)) {
        // The bar has an empty PageID and is always read. A page already found is not read again,
        // so a page with several linking blocks is listed once and its later blocks cost nothing.
        if (text.PageID == pageID || (!text.PageID.isEmpty() && linkers.PageIDs.contains(text.PageID)))
            continue;
        if (Unlinked(LoadBytes(files, text.Path, readceiling::kRichText), tag, textStyle).isEmpty())
            continue;
        if (text.PageID.isEmpty()) {
            linkers.NavBar = true;
        } else {
            linkers.PageIDs.append(text.PageID);
            // Titles is appended in step with PageIDs, so index i of both names the same page.
            linkers.Titles.append(StoredPageTitle(files, websiteID, text.PageID));
        }
    }
    return linkers;
}

QString DeletePageQuestion(const QString& title, const TPageLinkers& linkers)
{
    // simplified() collapses line breaks and runs of blanks, keeping each title on one line.
    const auto quoted = [](const QString& text) { return QLatin1Char('"') + text.simplified() + QLatin1Char('"'); };
    QString question = QStringLiteral("Do you want to delete the page ") + quoted(title) + QLatin1Char('?');
    QStringList leading;
    if (linkers.NavBar)
        leading << QStringLiteral("the navigation bar");
    // A long list is cut short: the dialog has room for a few lines.
    constexpr int kNamed = 4;
    // The bar is not counted in kNamed. With the bar and six titles A to F, the list reads: the
    // navigation bar, the page "A", "B", "C", "D" and 2 more pages.
    for (int i = 0; i < linkers.Titles.size() && i < kNamed; ++i)
        leading << QStringLiteral("the page ") + quoted(linkers.Titles[i]);
    if (linkers.Titles.size() > kNamed)
        leading << QString::number(linkers.Titles.size() - kNamed) + QStringLiteral(" more pages");
    if (leading.isEmpty())
        return question + QStringLiteral("\n\nNo page links to it.");
    const QString list = leading.size() == 1
        ? leading[0]
        : leading.mid(0, leading.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + leading.last();
    question += QStringLiteral("\n\nLinks to it from ") + list
        + QStringLiteral(" will be removed; their words stay as plain text.");
    return question;
}

TPageDeletion DeletePage(TIFileManager& files, const QString& websiteID, const QString& pageID,
                         const TRVStyle& textStyle)
{
    TPageDeletion result;
    // Both checks give the home-page message, even when only the website ID is not a block number.
    if (!IsDeletablePage(pageID) || !IsBlockNumber(websiteID)) {
        result.Failure = QStringLiteral("The home page can't be deleted.");
        return result;
    }
    const QString folder = website::PageFolder(websiteID, pageID);
    if (!files.DirExists(folder)) {
        result.Failure = QStringLiteral("The page is no longer in the website.");
        return result;
    }
    const QString tag = QString::fromLatin1(kPageLinkTag) + pageID;
    QList<QPair<QString, QByteArray>> changes;
    QStringList changedPages;
    // Unlike FindLinksTo, every block of a page is read, since each linking block must be
    // rewritten.
    for (const StoredText& text : StoredTexts(files, websiteID)) {
        if (text.PageID == pageID)
            continue;
        const QByteArray unlinked = Unlinked(LoadBytes(files, text.Path, readceiling::kRichText), tag, textStyle);
        if (unlinked.isEmpty())
            continue;
        changes.append({text.Path, unlinked});
        if (text.PageID.isEmpty()) {
            // Every page shows the bar: a publish writes every page again.
            const QString navBar = website::NavBarDocumentPath(websiteID);
            const QByteArray marked =
                WithFlag(LoadBytes(files, navBar, readceiling::kNavBarDocument), "Modified", true);
            if (!marked.isEmpty())
                changes.append({navBar, marked});
        } else if (!changedPages.contains(text.PageID)) {
            changedPages.append(text.PageID);
        }
    }
    for (const QString& page : changedPages) {
        const QString path = website::PageDocumentPath(websiteID, page);
        const QByteArray marked = WithFlag(LoadBytes(files, path, readceiling::kPageDocument), pagedoc::kPublished, false);
        if (!marked.isEmpty())
            changes.append({path, marked});
    }
    if (!changes.isEmpty()) {
        // Every rewrite goes in one SaveAll call; on failure the function returns before anything
        // is deleted, so the page keeps its files.
        const TIFileMessage saved = files.SaveAll(changes);
        if (saved.Status != fmsDone) {
            result.Failure = QStringLiteral("The page was not deleted: the links to it could not be removed. ")
                + saved.Text;
            return result;
        }
    }
    // What a generation left of the page goes too, so that no publish
    // sends it again.
    const QString generated = website::HtmlFolder(websiteID) + u'\\' + pageID;
    if (files.DirExists(generated))
        (void)files.DeleteDir(generated, true);
    // Success needs both a Done message and the folder really gone. A failure here does not undo
    // the unlinking already saved.
    if (const TIFileMessage deleted = files.DeleteDir(folder, true); !deleted.Done() || files.DirExists(folder)) {
        result.Failure = QStringLiteral("The page's files could not be taken out of the website file.");
        if (!deleted.Text.isEmpty())
            result.Failure += u' ' + deleted.Text;
        return result;
    }
    result.Ok = true;
    return result;
}

} // namespace kavro
