// Theme cards, shared by the theme browser and the manage-themes window:
// reading a theme folder or a theme package into a card, drawing it, and
// theme packages themselves (a container holding one theme folder).
#pragma once

#include "controls/PictureGrid.h"
#include "editor/ThemePackage.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QPushButton;

namespace kavro {

class TIFileManager;

// Fills a grid with the theme folders of a container folder ("ClipartThemes\\"
// of the data container, "Website<n>\\Themes\\" of the website).
void ListThemeFolders(TIPictureGrid& grid, TIFileManager* files, const QString& folder);

// The grids' add-item handler for theme folders (a container's or a disk
// folder's): a card for every folder holding its theme document.
bool AddThemeFolderCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index);
// The add-item handler for theme packages on disk. A file that is no
// readable theme package gives no card.
bool AddThemePackageCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index);

// Draws a card; the copyright starts at `copyrightLeft` from the card's
// left. A card without a banner picture shows nothing.
void DrawThemeCard(TIPictureGrid& grid, TICustomPictureItem& item, QPainter& canvas, const QRect& rect,
                   bool selected, int copyrightLeft);

// The address a card's web link opens: "http://" is put in front of an
// address without scheme; anything but an http or https address gives an
// empty text (nothing is opened).
QString WebLinkAddress(const QString& address);

// A theme's number from its document's path: the last path component
// without "TH" and ".xml"; empty unless what remains is a theme number.
QString ThemeNumberFromDocument(const QString& documentPath);

// Writes the theme folder `folderName` ("TH<n>") found at `sourceFolder` of
// `source` into a new package named after `baseName` + ".qrt" (or
// " (k).qrt" when taken). The theme name part of `baseName` is cleaned of
// separators and control characters. Returns the package's file name, or an
// empty text on failure, in which case nothing is left behind.
QString ExportThemePackage(const QString& targetFolder, const QString& themeName, TIFileManager& source,
                           const QString& folderName, const QString& sourceFolder);

} // namespace kavro
