// What is being edited, by number: the website, the page shown and the
// theme worn, and whether the website has changes not yet published. The
// page model keeps it as it shows and saves the page; the website's editing
// reads and sets it as it opens websites and writes their state files.
#pragma once

#include <QString>

namespace kavro {

struct TEditingState {
    QString WebsiteID;  // "" while no website is open
    QString PageID;     // "" while no page is open
    QString ThemeID;
    bool WebsiteModified = false;
};

} // namespace kavro
