// The site generation a window starts: each run takes the open website, its
// theme and the window's settings as they are at that moment. This is the
// one place a generator's context is made from a window, for the editor's
// own runs (the export) and for the publish road alike.
#pragma once

#include "controls/PublishHost.h"
#include "publish/PageStates.h"
#include "publish/SiteGenerator.h"

#include <functional>

namespace kavro {

class TGenerationService : public TISiteGeneration {
public:
    explicit TGenerationService(TIPublishHost& window, std::function<QDateTime()> clock = {});

    // The generator's context for the window's website as it stands.
    TGeneratorContext Context();

    bool RegenerateSite(bool regenerateAll, bool markPublished) override;
    bool RegenerateSaved(bool regenerateAll, bool markPublished) override;
    bool ExportHtml(bool linkToIndexFiles, const QString& chosenFolder) override;
    TUnpublished Unpublished(TUnpublished known) override;
    // A publish's generation from what is saved, into the files the upload
    // sends; true when the run made the whole site.
    bool GenerateForUpload(bool regenerateAll, TGeneratedSite& site);

private:
    TIPublishHost& window_;
    std::function<QDateTime()> clock_;
    // Kept from run to run: a publish after one page changed reads that
    // page, not every page of the website.
    TPageStates pageStates_;
};

// Gives the window its generator; the program does this at start-up.
void InstallSiteGeneration(TIPublishHost& window, std::function<QDateTime()> clock = {});

} // namespace kavro
