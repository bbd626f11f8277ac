#include "model/StoredPageSalvage.h"

#include "model/ControlType.h"
#include "model/PageSalvage.h"
#include "model/ValueText.h"
#include "model/WebsiteLayout.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"
#include "store/ReadCeilings.h"

#include <QSet>

#include <algorithm>

namespace kavro {

namespace {

// The kind of a stored block by its own files: its settings' kind, a text
// when it has rich text, a picture when it has a sized picture; 0 when none
// tells.
int storedBlockKind(TIFileManager& files, const QString& websiteID, const QString& pageID,
                    const QString& controlID)
{
    const QString path = website::BlockDocumentPath(websiteID, pageID, controlID);
    // Without settings (or with settings that hold none) the block is left
    // out, as the loader leaves it out; settings that read name its kind,
    // which may be one this program does not know.
    if (!files.FileExists(path))
        return 0;
    QByteArray bytes;
    if (files.Load(bytes, path, readceiling::kBlockDocument).Status == fmsDone) {
        if (bytes.isEmpty())
            return 0;
        TXmlDocument document;
        if (document.LoadFromBytes(bytes) && document.DocumentElement()) {
            const TXmlElement* root = document.DocumentElement();
            const int kind = StrToIntDef(root->GetAttribute(QString::fromLatin1(pagedoc::kControlType)), 0);
            return root->ChildCount() > 0 && IsBlockKind(kind) ? kind : 0;
        }
    }
    // Settings that can't be read: the block's content tells what it is,
    // and it keeps its place, shown empty, as any block whose settings fail.
    if (files.FileExists(website::BlockRichTextPath(websiteID, pageID, controlID)))
        return ictText;
    for (const TPicturePlace place : {ppOneColumn, ppTwoColumn, ppSideColumn})
        for (const char* extension : {".jpg", ".png"})
            if (files.FileExists(
                    website::BlockPicturePath(websiteID, pageID, controlID, place, QString::fromLatin1(extension))))
                return ictPicture;
    return 0;
}

} // namespace

bool IsBlockKind(int kind)
{
    return kind == ictHeading || kind == ictText || kind == ictPicture;
}

bool PageNeedsSalvage(TIFileManager& files, const QString& websiteID, const QString& pageID,
                      const TPageDocumentData& data)
{
    if (!data.HasMainColumn || !data.HasSideColumn)
        return true;
    QSet<QString> named;
    for (const QList<TPageBlockRef>* column : {&data.MainColumn, &data.SideColumn})
        for (const TPageBlockRef& ref : *column) {
            if (!IsBlockKind(ref.ControlType) || !IsBlockNumber(ref.ControlID) || named.contains(ref.ControlID) ||
                !files.DirExists(website::BlockFolder(websiteID, pageID, ref.ControlID)))
                return true;
            named.insert(ref.ControlID);
        }
    return false;
}

bool SalvageStoredPage(TIFileManager& files, const QString& websiteID, const QString& pageID,
                       const QByteArray& bytes, const TPageDocumentData* whole, TSalvagedPage& salvaged)
{
    TPageSalvage read;
    if (whole)
        read.Data = *whole;
    else
        read = SalvagePageDocument(bytes);
    salvaged.Data = read.Data;
    salvaged.Data.PageID = pageID;
    salvaged.Data.MainColumn.clear();
    salvaged.Data.SideColumn.clear();
    salvaged.Data.HasMainColumn = salvaged.Data.HasSideColumn = true;
    salvaged.TitleRead = whole || read.TitleRead;
    salvaged.LayoutRead = whole || read.LayoutRead;

    // The block folders that are really there.
    QStringList folders;
    files.FindFolders(website::BlockPrefix(websiteID, pageID) + u'*', QString(), folders);
    QSet<QString> present;
    for (const QString& folder : folders)
        if (folder.startsWith(u'C', Qt::CaseInsensitive) && IsBlockNumber(folder.mid(1)))
            present.insert(folder.mid(1));

    // The blocks the document names that are there, once each, by the
    // kind their own files give when they tell one.
    QSet<QString> taken;
    int shown = 0;
    bool twice = false;
    for (int col = 0; col < 2; ++col)
        for (const TPageBlockRef& ref : col == 0 ? read.Data.MainColumn : read.Data.SideColumn) {
            if (!present.contains(ref.ControlID))
                continue;
            if (taken.contains(ref.ControlID)) {
                twice = true;
                continue;
            }
            taken.insert(ref.ControlID);
            if (shown >= kSalvagedBlockLimit) {
                ++salvaged.LeftOff;
                continue;
            }
            const int stored = storedBlockKind(files, websiteID, pageID, ref.ControlID);
            const int kind = stored ? stored : ref.ControlType;
            if (!IsBlockKind(kind))
                continue;
            (col == 0 ? salvaged.Data.MainColumn : salvaged.Data.SideColumn).append({kind, ref.ControlID});
            ++shown;
            salvaged.InPlace << ref.ControlID;
        }
    // The folders it does not name, in the order of their numbers, below
    // the main column's blocks.
    QStringList unnamed;
    for (const QString& id : std::as_const(present))
        if (!taken.contains(id))
            unnamed << id;
    std::sort(unnamed.begin(), unnamed.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString& id : std::as_const(unnamed)) {
        if (shown >= kSalvagedBlockLimit) {
            ++salvaged.LeftOff;
            continue;
        }
        // A folder with nothing that tells a block (a number reserved for
        // a block that was never stored) adds nothing.
        const int kind = storedBlockKind(files, websiteID, pageID, id);
        if (!kind)
            continue;
        salvaged.Data.MainColumn.append({kind, id});
        ++shown;
        salvaged.Moved << id;
    }
    salvaged.Rewrite = !whole || !salvaged.Moved.isEmpty() || twice;
    return whole || shown > 0;
}

} // namespace kavro
