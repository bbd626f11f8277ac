// Theme cards, shared by the theme browser and the manage-themes window:
// reading a theme folder or a theme package into a card, drawing it, and
// theme packages themselves (a container holding one theme folder).
#pragma once

#include "controls/PictureGrid.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace kavro {

class TIFileManager;

// Fills a grid with the theme folders of a container folder ("ClipartThemes\\"
// of the data container, "Website<n>\\Themes\\" of the website), and starts
// reading their cards (ThemeCardReader.h).
void ListThemeFolders(TIPictureGrid& grid, TIFileManager* files, const QString& folder);
// The theme windows' tabs of theme folders: the built-in themes of the data
// container, and the website's own themes in its container.
void ListClipartThemes(TIPictureGrid& grid, TIFileManager* files);
void ListWebsiteThemes(TIPictureGrid& grid, TIFileManager* files, const QString& websiteID);
// Fills a grid with the theme packages of its file layer's disk folder, and
// starts reading their cards.
void ListThemePackages(TIPictureGrid& grid);
// True when no card of the grid waits to be read.
bool ThemeCardsRead(const TIPictureGrid& grid);

// The grids' add-item handler for theme folders (a container's or a disk
// folder's): a card for every folder holding its theme document, listed
// with what the listing tells; its contents are read afterwards.
bool AddThemeFolderCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index);
// The add-item handler for theme packages on disk: a card for every file
// named ".qrt"; one that can't be worn says why once it is read.
bool AddThemePackageCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index);

// Where a card's parts go, so that nothing overlaps at any card width: the
// banner at the top left; below it the name at the left, the creation date
// at the right and the author between them (at the places of a full-width
// card, moved and shortened as the card narrows); the comment and, for the
// selected card, the copyright on the lines below. An empty rectangle is
// not drawn.
struct TThemeCardLayout {
    QRect Banner, Name, Author, Created, Comment, Copyright;
};
TThemeCardLayout LayoutThemeCard(const QRect& card, QSize banner, const QFontMetrics& bold, const QString& name,
                                 const QString& author, const QString& created, int copyrightLeft);
// The font of a card's texts: 11 pixels, bold on the line of name, author
// and date.
QFont ThemeCardFont(QFont base, bool bold);
// The texts a card shows on its line of name, author and date.
QString CardAuthorText(const TIThemePictureItem& item);
QString CardCreatedText(const TIThemePictureItem& item);

// Draws a card; the copyright starts at `copyrightLeft` from the card's
// left. A card whose banner can't be shown shows nothing; one still being
// read says so, and one that can't be worn says why.
void DrawThemeCard(TIPictureGrid& grid, TICustomPictureItem& item, QPainter& canvas, const QRect& rect,
                   bool selected, int copyrightLeft);
// The message for a card that can't be worn, empty for one that can.
QString CardRefusalMessage(const TICustomPictureItem* item);

// The address a card's web link opens: "http://" is put in front of an
// address without scheme; anything but an http or https address gives an
// empty text (nothing is opened).
QString WebLinkAddress(const QString& address);

// A theme's number from its document's path: the last path component
// without "TH" and ".xml"; empty unless what remains is a theme number.
QString ThemeNumberFromDocument(const QString& documentPath);

// Writes the theme folder `folderName` ("TH<n>") found at `sourceFolder` of
// `source` into a new package named after `themeName` + ".qrt" in
// `targetFolder` (or " (k).qrt" when taken). The name is cleaned of
// separators and control characters. The package is written under a hidden
// temporary name beside the target and renamed into place when complete, so
// a package under its final name is always whole; temporary packages that an
// export killed earlier left in the folder are removed first. Returns the
// package's file name, or an empty text with `why` saying why (to follow
// "Failed to export Theme"); nothing is left behind then.
QString ExportThemePackage(const QString& targetFolder, const QString& themeName, TIFileManager& source,
                           const QString& folderName, const QString& sourceFolder, QString* why = nullptr);

} // namespace kavro
