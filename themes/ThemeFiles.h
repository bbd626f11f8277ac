// Theme folders in their containers: where they live, reading one into a
// banner and writing a banner into the website.
#pragma once

#include "themes/ThemeBanner.h"

#include <QString>

namespace kavro {

class TIFileManager;

enum class TThemePlace { Website, Clipart, Package };

// "\Website<w>\Themes\TH<t>\", "\ClipartThemes\TH<t>\" or "\TH<t>\".
QString ThemeFolderIn(TThemePlace place, const QString& websiteID, const QString& themeID);

enum class TThemeLoad { Missing, Loaded, Broken };
// Reads the theme folder into `banner` (which is cleared first). A theme
// number that is not plain decimal digits reads nothing (Missing).
TThemeLoad LoadThemeFolder(TIFileManager& files, TThemePlace place, const QString& websiteID,
                           const QString& themeID, TThemeBanner& banner);

// Writes the banner into the website: the theme document, the flattened
// banner, and the shown picture and original of each picture layer. An empty
// `themeID` reserves a new theme folder and receives its number. Pictures
// without a number get one first; when any reservation fails, `error` says
// so, whatever was reserved is taken back and nothing else changes.
bool SaveThemeFolder(TIFileManager& website, const QString& websiteID, QString& themeID,
                     TThemeBanner& banner, QString& error);

} // namespace kavro
