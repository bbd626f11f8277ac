// Copying a theme from another store (the data container's built-in themes,
// a theme package, another website) into a website under a new theme
// number, and the files a theme folder is made of.
#pragma once

#include <QString>

#include <functional>

namespace kavro {

class TIFileManager;

// Told before each file of a theme is copied: the files copied so far of
// all the theme's files. Returning false stops the copy there.
using TThemeCopyProgress = std::function<bool(int done, int total)>;

// Imports the theme folder `folder` of `source` (a folder named TH<n>, whose
// document and banner are TH<n>.xml and TH<n>.jpg) into
// "\Website<websiteID>\Themes\TH<m>" of `website`, m being a freshly
// reserved number, and names the document and the banner after m. The
// banner pictures the document names, and their originals, keep their
// names; nothing else of the folder is taken. Each file is read within the
// limits of a theme, and the theme must keep within them. Returns m, or "-1"
// when any step fails or `progress` stops it, with `why` saying why (to
// follow "can't be used: "); nothing of the new theme is left in the
// website then.
//
// The theme is all or nothing: it is made under a scratch name no reader
// takes for a theme and takes its name by one rename once whole, so a
// program killed meanwhile leaves no half theme under a theme's name; what
// it leaves goes with RemoveUnfinishedThemes.
QString ImportTheme(TIFileManager* source, const QString& folder, TIFileManager& website,
                    const QString& websiteID, QString* why = nullptr, const TThemeCopyProgress& progress = {});

// The number of a theme of the website that is the theme `folder` of
// `source` (named TH<n>) as ImportTheme would copy it, file for file: the
// same document, banner, and each banner picture and original its document
// names (present in both, or in neither). Wearing that theme looks the same
// as wearing a fresh copy, which would only take the room of the theme
// once more. Empty when there is none, or when `stopped` says so.
QString FindSameTheme(TIFileManager& source, const QString& folder, TIFileManager& website,
                      const QString& websiteID, const std::function<bool()>& stopped = {});

// Removes from the website's themes what an import that never finished
// left: its scratch folders, and theme folders that hold nothing at all.
// Returns how many folders went.
int RemoveUnfinishedThemes(TIFileManager& website, const QString& websiteID);

// Copies the theme folder `folder` of `source` (named TH<n>) to `target` of
// `destination` as ImportTheme takes it, the document and banner named
// after `number`. Returns an empty text, or why not; whatever was copied
// stays (the caller takes it back).
QString CopyThemeFiles(TIFileManager& source, const QString& folder, TIFileManager& destination,
                       const QString& target, const QString& number, const TThemeCopyProgress& progress = {});

} // namespace kavro
