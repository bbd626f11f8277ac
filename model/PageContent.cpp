#include "model/PageContent.h"

#include "base/Stream.h"
#include "model/ControlType.h"
#include "platform/richtext/RVStyle.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"

#include <algorithm>

namespace kavro {

namespace {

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
    return int(columns_[0].size() + columns_[1].size());
}

TPageContent::TPlace TPageContent::Find(const QString& controlID) const
{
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
    return place.Found() ? &columns_[size_t(place.Col)][place.Index] : nullptr;
}

const TPageBlock* TPageContent::Block(const QString& controlID) const
{
    return const_cast<TPageContent*>(this)->Block(controlID);
}

bool TPageContent::Insert(int col, int index, TPageBlock block)
{
    if (!inColumns(col) || block.ControlID.isEmpty() || Find(block.ControlID).Found())
        return false;
    QList<TPageBlock>& column = columns_[size_t(col)];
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
    if (!inColumns(col) || !Find(controlID).Found())
        return false;
    std::optional<TPageBlock> block = Remove(controlID);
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
    data.Published = false;
    data.Title = Title;
    for (const TPageBlock& block : columns_[0])
        data.MainColumn.append({block.Kind, block.ControlID});
    for (const TPageBlock& block : columns_[1])
        data.SideColumn.append({block.Kind, block.ControlID});
    const QStringList headings = Headings();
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
        return true;
    }
    if (!block.Changed)
        return true;
    bool stored = write(website::BlockDocumentPath(WebsiteID, PageID, controlID), block.Settings, nullptr);
    if (block.Kind == ictPicture) {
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

bool TPageContent::Read(TIFileManager& files, const QString& websiteID, const QString& pageID, QString& why)
{
    QByteArray bytes;
    const TIFileMessage read = files.Load(bytes, website::PageDocumentPath(websiteID, pageID), readceiling::kPageDocument);
    if (read.Status != fmsDone) {
        why = read.Text.isEmpty() ? QStringLiteral("the page is not there") : read.Text;
        return false;
    }
    TXmlDocument document;
    TPageDocumentData data;
    if (!document.LoadFromBytes(bytes) || !ReadPageDocument(document, data) || data.PageID != pageID) {
        why = QStringLiteral("the page's document is damaged");
        return false;
    }
    Clear();
    WebsiteID = websiteID;
    PageID = pageID;
    Title = data.Title;
    LayoutStyle = data.PageLayoutStyle;
    for (int col = 0; col < kColumns; ++col)
        for (const TPageBlockRef& ref : col == 0 ? data.MainColumn : data.SideColumn) {
            TPageBlock block;
            block.Kind = ref.ControlType;
            block.ControlID = ref.ControlID;
            bool whole =
                files.Load(block.Settings, website::BlockDocumentPath(websiteID, pageID, ref.ControlID),
                           readceiling::kBlockDocument)
                    .Status == fmsDone;
            if (block.Kind == ictPicture) {
                block.PictureFormat = settingsAttribute(block.Settings, "PicFormat");
                block.OriginalFormat = settingsAttribute(block.Settings, "OriginalPicFormat");
                const QString picture = website::BlockPicturePath(
                    websiteID, pageID, ref.ControlID, PicturePlaceOf(col, LayoutStyle), block.PictureFormat);
                if (files.FileExists(picture))
                    whole = files.Load(block.Picture, picture, readceiling::kPicture).Status == fmsDone && whole;
            } else {
                const QString text = website::BlockRichTextPath(websiteID, pageID, ref.ControlID);
                if (files.FileExists(text))
                    whole = files.Load(block.RichText, text, readceiling::kRichText).Status == fmsDone && whole;
            }
            block.Locked = !whole;
            // A number named twice shows once, where it is named first.
            (void)Insert(col, -1, std::move(block));
        }
    return true;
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
        if (gone.Status == fmsFailed)
            removed = gone;
    }
    return removed.Status == fmsFailed ? (removed.Text.isEmpty() ? QStringLiteral("the files could not be deleted")
                                                                  : removed.Text)
                                       : QString();
}

} // namespace kavro
