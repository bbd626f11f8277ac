// Copying a theme folder from another store (the data container's built-in
// themes, a theme package, another website) into a website under a new
// theme number.
#pragma once

#include <QString>

namespace kavro {

class TIFileManager;

// Imports the theme folder `folder` of `source` (a folder named TH<n>, whose
// document and banner are TH<n>.xml and TH<n>.jpg) into
// "\Website<websiteID>\Themes\TH<m>" of `website`, m being a freshly
// reserved number, and renames the document and the banner after m. Other
// files keep their names. The copy passes through a private temporary
// folder of its own. Returns m, or "-1" when any step fails; nothing of the
// new theme is left in the website then.
QString ImportTheme(TIFileManager* source, const QString& folder, TIFileManager& website,
                    const QString& websiteID);

} // namespace kavro
