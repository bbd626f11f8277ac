/*
 * Holds the page's blocks in two ordered lists and moves them between those lists and the stored
 * files. Read loads the page document, or a salvaged one, then readBlock loads each listed block's
 * settings and its rich text or picture; a stored file that is refused is recorded as unread and
 * its block locked. StoreBlock and StoreChanged write blocks whose Changed flag is set through a
 * caller's writer and clear the flag only when every write succeeded; StoreDocument writes the
 * listing. ReserveBlockFolder and DeleteBlockFiles create and remove a block's folder.
 */
#include "model/PageContent.h"

#include "base/Stream.h"
#include "model/ControlType.h"
#include "model/PictureDocument.h"
#include "platform/richtext/RVStyle.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"

#include <algorithm>

namespace kavro {

namespace {

// Column returns a reference, so a column number outside the page needs a list that outlives the
// call.
const QList<TPageBlock> kNoBlocks;

bool inColumns(int col)
{
    return col >= 0 && col < TPageContent::kColumns;
}

// A root attribute of a block's settings; empty when they don't parse.
QString settingsAttribute(const QByteArray& settings, const char* name)
{
    TXmlDocument document;
    if (!document.LoadFromBytes(settings) || !document.DocumentElement())
        return {};
    return document.DocumentElement()->GetAttribute(QString::fromLatin1(name));
}

} // namespace

void TPageContent::Clear()
{
    PageID.clear();
    Title.clear();
    LayoutStyle = plsTwoColumn;
    for (QList<TPageBlock>& column : columns_)
        column.clear();
}

const QList<TPageBlock>& TPageContent::Column(int col) const
{
    return inColumns(col) ? columns_[size_t(col)] : kNoBlocks;
}

int TPageContent::BlockCount() const
{
    // Both columns together; kColumns is 2, so these are all the lists.
    return int(columns_[0].size() + columns_[1].size());
}

TPageContent::TPlace TPageContent::Find(const QString& controlID) const
{
    // An empty number never matches, even if a block somehow held one.
    if (controlID.isEmpty())
        return {};
    for (int col = 0; col < kColumns; ++col) {
        const QList<TPageBlock>& column = columns_[size_t(col)];
        for (int i = 0; i < column.size(); ++i)
            if (column[i].ControlID == controlID)
                return {col, i};
    }
    return {};
}

TPageBlock* TPageContent::Block(const QString& controlID)
{
    const TPlace place = Find(controlID);
    // The pointer addresses an element of the column's QList, so it is for immediate use: a later
    // change to that column may move the element.
    return place.Found() ? &columns_[size_t(place.Col)][place.Index] : nullptr;
}

const TPageBlock* TPageContent::Block(const QString& controlID) const
{
    // The non-const overload changes nothing, so casting away const here only reuses its search.
    return const_cast<TPageContent*>(this)->Block(controlID);
}

bool TPageContent::Insert(int col, int index, TPageBlock block)
{
    // Refusing a number already on the page keeps each number unique, which Find, Block and Remove
    // rely on when they take the first match.
    if (!inColumns(col) || block.ControlID.isEmpty() || Find(block.ControlID).Found())
        return false;
    QList<TPageBlock>& column = columns_[size_t(col)];
    // An out-of-range index appends: index 7 or -1 in a column of 3 blocks becomes 3.
    if (index < 0 || index > column.size())
        index = int(column.size());
    column.insert(index, std::move(block));
    return true;
}

std::optional<TPageBlock> TPageContent::Remove(const QString& controlID)
{
    const TPlace place = Find(controlID);
    if (!place.Found())
        return std::nullopt;
    return columns_[size_t(place.Col)].takeAt(place.Index);
}

bool TPageContent::Move(const QString& controlID, int col, int index)
{
    // Both checks come before Remove, so a bad column never takes the block off the page. Once it
    // is found, its number is non-empty and no longer on the page, so Insert cannot refuse it.
    if (!inColumns(col) || !Find(controlID).Found())
        return false;
    std::optional<TPageBlock> block = Remove(controlID);
    // The index counts without the block: moving the first of 3 blocks to index 2 of the same
    // column puts it last, as only 2 remain.
    return Insert(col, index, std::move(*block));
}

void TPageContent::ClearChanged()
{
    for (QList<TPageBlock>& column : columns_)
        for (TPageBlock& block : column)
            block.Changed = false;
}

QStringList TPageContent::Headings() const
{
    // Built on the first call and reused by every later one.
    static const TRVStyle style = MakeRVStyleHeading();
    QStringList headings;
    for (const QList<TPageBlock>& column : columns_)
        for (const TPageBlock& block : column) {
            if (block.Kind != ictHeading)
                continue;
            // A heading whose text was not read shows none.
            if (block.Locked) {
                headings.append(QString());
                continue;
            }
            TRichTextDocument document(&style);
            TMemoryStream stream;
            stream.Write(block.RichText.constData(), block.RichText.size());
            // The stream is rewound so the load reads from the first byte just written.
            stream.SetPosition(0);
            headings.append(document.LoadRVFFromStream(stream) ? GetPlainText(document) : QString());
        }
    return headings;
}

TPageDocumentData TPageContent::Document(const QDateTime& when) const
{
    TPageDocumentData data;
    data.PageID = PageID;
    data.PageLayoutStyle = LayoutStyle;
    data.ModifiedDate = when;
    // The document is always written as not published.
    data.Published = false;
    data.Title = Title;
    for (const TPageBlock& block : columns_[0])
        data.MainColumn.append({block.Kind, block.ControlID});
    for (const TPageBlock& block : columns_[1])
        data.SideColumn.append({block.Kind, block.ControlID});
    const QStringList headings = Headings();
    // Keywords and summary are derived from the title and heading texts as they stand now.
    data.KeyWordString = MakeKeyWordString(Title, headings);
    data.Summary = MakeSummary(headings);
    return data;
}

bool TPageContent::StoreBlock(const QString& controlID, const TPageFileWriter& write)
{
    const TPlace place = Find(controlID);
    if (!place.Found())
        return false;
    TPageBlock& block = columns_[size_t(place.Col)][place.Index];
    if (block.Locked) {
        // What could not be read is kept as it is stored.
        block.Changed = false;
        // Reported as stored, so a locked block never makes StoreChanged fail.
        return true;
    }
    if (!block.Changed)
        return true;
    // Settings are written with no ceiling, unlike the rich text below.
    bool stored = write(website::BlockDocumentPath(WebsiteID, PageID, controlID), block.Settings, nullptr);
    // The picture's path depends on the column and the layout style, so the same block stores
    // under a different name when it moves between columns.
    if (block.Kind == ictPicture) {
        // A picture block with no picture yet writes only its settings.
        if (!block.Picture.isEmpty())
            stored = write(website::BlockPicturePath(WebsiteID, PageID, controlID,
                                                     PicturePlaceOf(place.Col, LayoutStyle), block.PictureFormat),
                           block.Picture, nullptr) &&
                     stored;
    } else {
        stored = write(website::BlockRichTextPath(WebsiteID, PageID, controlID), block.RichText,
                       &readceiling::kRichText) &&
                 stored;
    }
    // A block not wholly stored stays changed and is written again.
    if (stored)
        block.Changed = false;
    return stored;
}

bool TPageContent::StoreChanged(const TPageFileWriter& write)
{
    bool stored = true;
    for (const QList<TPageBlock>& column : columns_)
        for (const TPageBlock& block : column)
            if (block.Changed)
                stored = StoreBlock(block.ControlID, write) && stored;
    return stored;
}

bool TPageContent::StoreDocument(const QDateTime& when, const TPageFileWriter& write) const
{
    TXmlDocument document;
    WritePageDocument(Document(when), document);
    return write(website::PageDocumentPath(WebsiteID, PageID), document.SaveToBytes(), nullptr);
}

bool TPageContent::Read(TIFileManager& files, const QString& websiteID, const QString& pageID, QString& why,
                        TPageReading* reading)
{
    TPageReading own;
    // Without a caller's record, a local one collects what the read finds and is dropped.
    TPageReading& how = reading ? *reading : own;
    const QString path = website::PageDocumentPath(websiteID, pageID);
    bool stored = files.FileExists(path);
    // A missing document is given a failed message, so the checks below treat it like a failed
    // read.
    const TIFileMessage read = stored ? files.Load(how.Bytes, path, readceiling::kPageDocument)
                                      : TIFileMessage{fmsFailed, QStringLiteral("the page is not there")};
    if (stored && read.Status != fmsDone) {
        how.Why = read.Text;
        how.Bytes.clear();
        // Refused (too large, or the disk would not give it): not damaged,
        // and nothing is rebuilt over it. A repair of the website file
        // that could keep nothing of it leaves it missing.
        stored = files.FileExists(path);
        if (stored) {
            how.Refused = true;
            why = read.Text.isEmpty() ? QStringLiteral("the page's document could not be read") : read.Text;
            return false;
        }
    }
    TXmlDocument document;
    TPageDocumentData data;
    // A document that names another page would have this page saved over
    // that one: it is read as this page's damaged document.
    const bool whole = stored && read.Status == fmsDone && document.LoadFromBytes(how.Bytes) && ReadPageDocument(document, data) &&
                       data.PageID == pageID;
    // Salvage also runs on a whole document when PageNeedsSalvage says the folder disagrees with
    // it; only a whole document is passed on to it.
    if (how.Salvage && (!whole || PageNeedsSalvage(files, websiteID, pageID, data))) {
        if (!SalvageStoredPage(files, websiteID, pageID, how.Bytes, whole ? &data : nullptr, how.Salvaged)) {
            why = QStringLiteral("the page's document is damaged");
            return false;
        }
        data = how.Salvaged.Data;
    } else if (!whole) {
        why = stored ? QStringLiteral("the page's document is damaged") : QStringLiteral("the page is not there");
        return false;
    }
    // The held page is cleared only now, so every failure above leaves it untouched.
    Clear();
    // Set before the blocks are read: readBlock builds paths from WebsiteID and PageID, and picks
    // the picture file with LayoutStyle.
    WebsiteID = websiteID;
    PageID = pageID;
    Title = data.Title;
    LayoutStyle = data.PageLayoutStyle;
    for (int col = 0; col < kColumns; ++col)
        for (const TPageBlockRef& ref : col == 0 ? data.MainColumn : data.SideColumn)
            if (std::optional<TPageBlock> block = readBlock(files, ref, col, how.Unread))
                // A number named twice shows once, where it is named first.
                (void)Insert(col, -1, std::move(*block));
    return true;
}

std::optional<TPageBlock> TPageContent::readBlock(TIFileManager& files, const TPageBlockRef& ref, int col,
                                                  QList<TUnreadBlockFile>& unread) const
{
    // The duplicate check looks only at blocks already inserted during this read, because Clear
    // emptied the page.
    if (!IsBlockKind(ref.ControlType) || Find(ref.ControlID).Found())
        return std::nullopt;
    TPageBlock block;
    block.Kind = ref.ControlType;
    block.ControlID = ref.ControlID;
    // A file that is stored and refused is told, and what is stored of it
    // is kept: nothing replaces it.
    const auto load = [&](QByteArray& into, const QString& path, const TReadCeiling& ceiling,
                          TUnreadBlockFile::Part part) {
        const TIFileMessage read = files.Load(into, path, ceiling);
        if (read.Status == fmsDone)
            return true;
        // Partial bytes are dropped so a refused file never shows half its content.
        into.clear();
        unread.append({ref.ControlID, part, path, &ceiling, read.Text, false});
        return false;
    };
    const QString settings = website::BlockDocumentPath(WebsiteID, PageID, ref.ControlID);
    // No settings file means the block is left out, not locked.
    if (!files.FileExists(settings))
        return std::nullopt;
    if (!load(block.Settings, settings, readceiling::kBlockDocument, TUnreadBlockFile::ubSettings)) {
        block.Locked = true;
        // The block keeps its place but holds nothing, so StoreBlock will not write over what is
        // stored.
        return block;
    }
    // An empty property document, as ReserveBlockFolder writes, makes no block.
    if (block.Settings.isEmpty())
        return std::nullopt;
    TXmlDocument document;
    if (!document.LoadFromBytes(block.Settings)) {
        // Damaged settings: a picture shows nothing and keeps what is
        // stored; a text shows empty and takes what the user types.
        unread.append({ref.ControlID, TUnreadBlockFile::ubSettings, settings, nullptr, QString(), true});
        block.Settings.clear();
        // A text block stays unlocked, so its empty settings and typed text can be stored later.
        block.Locked = block.Kind == ictPicture;
        return block;
    }
    // Settings that hold nothing make no block.
    if (!document.DocumentElement() || document.DocumentElement()->ChildCount() == 0)
        return std::nullopt;
    if (block.Kind == ictPicture) {
        // These reparse the settings bytes; a missing attribute gives an empty format.
        block.PictureFormat = settingsAttribute(block.Settings, "PicFormat");
        block.OriginalFormat = settingsAttribute(block.Settings, "OriginalPicFormat");
        // The sized picture the settings name for the block's place; one
        // that can't be read leaves the block without a picture.
        const QString name =
            PictureDataFileName(&document, PicturePlaceElement(PicturePlaceOf(col, LayoutStyle)));
        const QString picture = website::BlockFolder(WebsiteID, PageID, ref.ControlID) + u'\\' + name;
        // A missing name or file, or a refused read, leaves the picture empty without locking the
        // block.
        if (!name.isEmpty() && files.FileExists(picture))
            (void)load(block.Picture, picture, readceiling::kPicture, TUnreadBlockFile::ubPicture);
    } else {
        const QString text = website::BlockRichTextPath(WebsiteID, PageID, ref.ControlID);
        // A missing text file leaves the rich text empty and the block unlocked; only a stored
        // file that is refused locks it.
        if (files.FileExists(text) && !load(block.RichText, text, readceiling::kRichText, TUnreadBlockFile::ubText))
            block.Locked = true;
    }
    return block;
}

QString ReserveBlockFolder(TIFileManager& files, const QString& websiteID, const QString& pageID, QString& why)
{
    why.clear();
    const TIFileMessage reserved = files.ReserveDir(website::BlockPrefix(websiteID, pageID), kBlockNumberRange);
    if (reserved.Status != fmsDone) {
        // A reservation that found no free number wrote nothing that failed.
        if (reserved.Text != QLatin1String(kReserveFailed))
            why = reserved.Text;
        return {};
    }
    TMemoryStream empty;
    // The empty document is written into the reserved folder, whose number is in reserved.Text.
    const TIFileMessage stored = files.Save(empty, website::BlockDocumentPath(websiteID, pageID, reserved.Text));
    if (stored.Status != fmsDone) {
        why = stored.Text;
        // Best effort: an empty folder the page does not list is never read.
        (void)files.DeleteDir(website::BlockFolder(websiteID, pageID, reserved.Text), true);
        return {};
    }
    return reserved.Text;
}

QString DeleteBlockFiles(TIFileManager& files, const QString& websiteID, const QString& pageID,
                         const TPageBlock& block)
{
    TIFileMessage removed = files.DeleteDir(website::BlockFolder(websiteID, pageID, block.ControlID), true);
    if (block.Kind == ictPicture) {
        const TIFileMessage gone =
            files.DeleteFile(website::OriginalPicturePath(websiteID, pageID, block.ControlID, block.OriginalFormat));
        // A failed picture deletion replaces the folder's message, so its reason wins when both
        // failed; only fmsFailed counts as failure.
        if (gone.Status == fmsFailed)
            removed = gone;
    }
    // A failure without text still yields a non-empty reason, so an empty result always means
    // nothing was left behind.
    return removed.Status == fmsFailed ? (removed.Text.isEmpty() ? QStringLiteral("the files could not be deleted")
                                                                  : removed.Text)
                                       : QString();
}

} // namespace kavro
