// What the main window asks of the site generator, which sits a floor above
// the editor: the program installs the generator at start-up.
#pragma once

#include <QString>

namespace kavro {

class TISiteGeneration {
public:
    virtual ~TISiteGeneration() = default;
    // Rebuilds the website's generated folder; true when the run wrote the
    // whole site. With markPublished the pages written are marked published.
    virtual bool RegenerateSite(bool regenerateAll, bool markPublished) = 0;
    // Exports the site into a new folder inside `chosenFolder`, named after
    // the website file and the time; true when the folder was written.
    virtual bool ExportHtml(bool regenerateAll, const QString& chosenFolder) = 0;
};

} // namespace kavro
