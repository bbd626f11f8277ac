/*
 * Builds every container path by string concatenation with "\" separators, each layer built on the
 * one above: Folder, then PageFolder, then BlockFolder, so renaming a folder moves everything
 * under it. For website "3", page "12" and block "45", the page document is
 * "\Website3\P12\P12.xml" and the side picture with ".jpg" is "\Website3\P12\C45\C45_side.jpg".
 */
#include "model/WebsiteLayout.h"

#include "model/PageDocument.h"
#include "store/ReadCeilings.h"

namespace kavro {

namespace website {

QString NavBarEntriesRefusal()
{
    // The count comes from readceiling::kNavBarEntries, so the message follows the ceiling.
    return QStringLiteral("is too large for a navigation bar: it holds more than %1 entries")
        .arg(readceiling::kNavBarEntries);
}

QString FolderName(const QString& websiteID)
{
    return QStringLiteral("Website") + websiteID;
}

QString Folder(const QString& websiteID)
{
    return u'\\' + FolderName(websiteID);
}

QString FolderMask()
{
    // "*" takes the place of the number, giving "\Website*".
    return Folder(QStringLiteral("*"));
}

QString WebsiteIDOf(const QString& folderName)
{
    // Drops as many leading characters as "Website" has, whatever they are; the length is taken
    // from FolderName, so the prefix is spelt in one place. "Website17" gives "17".
    return folderName.mid(FolderName(QString()).size());
}

QString ProfilePath(const QString& websiteID)
{
    return Folder(websiteID) + QStringLiteral("\\Profile.xml");
}

QString HtmlFolder(const QString& websiteID)
{
    return Folder(websiteID) + QStringLiteral("\\HTML");
}

QString ThemesFolder(const QString& websiteID)
{
    return Folder(websiteID) + QStringLiteral("\\Themes");
}

QString ThemePrefix(const QString& websiteID)
{
    return ThemesFolder(websiteID) + QStringLiteral("\\TH");
}

QString PagePrefix(const QString& websiteID)
{
    return Folder(websiteID) + QStringLiteral("\\P");
}

QString PageFolder(const QString& websiteID, const QString& pageID)
{
    return PagePrefix(websiteID) + pageID;
}

QString PageDocumentPath(const QString& websiteID, const QString& pageID)
{
    return PageFolder(websiteID, pageID) + QStringLiteral("\\P") + pageID + QStringLiteral(".xml");
}

QString PagePreviewPath(const QString& websiteID, const QString& pageID)
{
    return PageFolder(websiteID, pageID) + QStringLiteral("\\P") + pageID + QStringLiteral(".PRV");
}

QString BlockPrefix(const QString& websiteID, const QString& pageID)
{
    return PageFolder(websiteID, pageID) + QStringLiteral("\\C");
}

QString BlockFolder(const QString& websiteID, const QString& pageID, const QString& controlID)
{
    return BlockPrefix(websiteID, pageID) + controlID;
}

QString BlockDocumentPath(const QString& websiteID, const QString& pageID, const QString& controlID)
{
    return BlockFolder(websiteID, pageID, controlID) + QStringLiteral("\\C") + controlID +
           QStringLiteral(".xml");
}

QString BlockRichTextPath(const QString& websiteID, const QString& pageID, const QString& controlID)
{
    return BlockFolder(websiteID, pageID, controlID) + QStringLiteral("\\C") + controlID +
           QStringLiteral(".rvf");
}

QString BlockPicturePath(const QString& websiteID, const QString& pageID, const QString& controlID,
                         TPicturePlace place, const QString& extension)
{
    return BlockFolder(websiteID, pageID, controlID) + QStringLiteral("\\C") + controlID +
           PlaceSuffix(place) + extension;
}

QString OriginalPicturePath(const QString& websiteID, const QString& pageID,
                            const QString& controlID, const QString& extension)
{
    // Originals sit in the page's OrigPics folder rather than the block folder, named by block:
    // "\Website3\P12\OrigPics\C45.png".
    return PageFolder(websiteID, pageID) + QStringLiteral("\\OrigPics\\C") + controlID + extension;
}

QString NavBarDocumentPath(const QString& websiteID)
{
    return Folder(websiteID) + QStringLiteral("\\NavBar.xml");
}

QString NavBarRichTextPath(const QString& websiteID)
{
    return Folder(websiteID) + u'\\' + QString::fromLatin1(kNavBarRichTextName);
}

QString PlaceSuffix(TPicturePlace place)
{
    // ppSideColumn, and any value outside the enumeration, falls through to "_side".
    switch (place) {
    case ppOneColumn:
        return QStringLiteral("_one");
    case ppTwoColumn:
        return QStringLiteral("_two");
    case ppSideColumn:
        break;
    }
    return QStringLiteral("_side");
}

} // namespace website

TPicturePlace PicturePlaceOf(int column, int layoutStyle)
{
    // Column 1 is the side column whatever the layout. Any other column is the single column under
    // plsOneColumn and the main column under every other style.
    if (column == 1)
        return ppSideColumn;
    return layoutStyle == plsOneColumn ? ppOneColumn : ppTwoColumn;
}

} // namespace kavro
