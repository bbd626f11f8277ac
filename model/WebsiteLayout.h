// Where a website keeps its files inside its container: the folders of the
// website, its pages and their blocks, and the names of the documents in
// them. Every path is a container path for the file layer.
#pragma once

#include <QString>

namespace kavro {

// Ranges of the fresh numbers drawn for new page and block folders.
inline constexpr int kPageNumberRange = 9999;
inline constexpr int kBlockNumberRange = 99999;
inline constexpr int kThemeNumberRange = 9999;

// Where a picture block's sized picture is shown: the one-column layout,
// the main column of the two-column layout, or the side column.
enum TPicturePlace { ppOneColumn, ppTwoColumn, ppSideColumn };

namespace website {

// "Website<WebsiteID>": the website folder's name at the container's root.
QString FolderName(const QString& websiteID);
// "\Website<WebsiteID>"
QString Folder(const QString& websiteID);
// "\Website*": the mask that lists website folders at the root; the number
// of one is its name after "Website" (WebsiteIDOf).
QString FolderMask();
QString WebsiteIDOf(const QString& folderName);
// "\Website<WebsiteID>\Profile.xml"
QString ProfilePath(const QString& websiteID);
// "\Website<WebsiteID>\HTML": the site generated for publishing.
QString HtmlFolder(const QString& websiteID);
// "\Website<WebsiteID>\Themes", and "...\Themes\TH": the prefix theme
// numbers are reserved on.
QString ThemesFolder(const QString& websiteID);
QString ThemePrefix(const QString& websiteID);
// "\Website<WebsiteID>\P": the prefix page numbers are reserved on.
QString PagePrefix(const QString& websiteID);
// "\Website<WebsiteID>\P<PageID>"
QString PageFolder(const QString& websiteID, const QString& pageID);
QString PageDocumentPath(const QString& websiteID, const QString& pageID); // P<PageID>.xml
QString PagePreviewPath(const QString& websiteID, const QString& pageID);  // P<PageID>.PRV
// "\Website<WebsiteID>\P<PageID>\C": the prefix block numbers are reserved on.
QString BlockPrefix(const QString& websiteID, const QString& pageID);
// "...\P<PageID>\C<ControlID>"
QString BlockFolder(const QString& websiteID, const QString& pageID, const QString& controlID);
QString BlockDocumentPath(const QString& websiteID, const QString& pageID, const QString& controlID);
QString BlockRichTextPath(const QString& websiteID, const QString& pageID, const QString& controlID);
// "...\C<ControlID>\C<ControlID>" + "_one", "_two" or "_side" + extension
QString BlockPicturePath(const QString& websiteID, const QString& pageID, const QString& controlID,
                         TPicturePlace place, const QString& extension);
// "...\P<PageID>\OrigPics\C<ControlID>" + extension
QString OriginalPicturePath(const QString& websiteID, const QString& pageID,
                            const QString& controlID, const QString& extension);
// The navigation bar: "NavBar.xml" and "NavBar.rvf" in the website folder.
QString NavBarDocumentPath(const QString& websiteID);
QString NavBarRichTextPath(const QString& websiteID);
inline constexpr char kNavBarRichTextName[] = "NavBar.rvf";

// Why a navigation bar of more entries than it may hold is refused: "is
// too large for a navigation bar: it holds more than 4000 entries"
// (ReadCeilings.h).
QString NavBarEntriesRefusal();

// "_one", "_two" or "_side".
QString PlaceSuffix(TPicturePlace place);

} // namespace website

// The place of a block in column `column` of a page in layout `layoutStyle`.
TPicturePlace PicturePlaceOf(int column, int layoutStyle);

} // namespace kavro
