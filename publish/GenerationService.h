// The site generator as the main window uses it: each run takes the open
// website, its theme and the window's settings as they are at that moment.
#pragma once

#include "editor/SiteGeneration.h"
#include "publish/PageStates.h"
#include "publish/SiteGenerator.h"

#include <functional>

namespace kavro {

class TMainForm;

class TGenerationService : public TISiteGeneration {
public:
    explicit TGenerationService(TMainForm& form, std::function<QDateTime()> clock = {});

    // The generator's context for the window's website as it stands.
    TGeneratorContext Context();

    bool RegenerateSite(bool regenerateAll, bool markPublished) override;
    bool ExportHtml(bool regenerateAll, const QString& chosenFolder) override;

private:
    TMainForm& form_;
    std::function<QDateTime()> clock_;
    // Kept from run to run: a publish after one page changed reads that
    // page, not every page of the website.
    TPageStates pageStates_;
};

// Gives the window its generator; the program does this at start-up.
void InstallSiteGeneration(TMainForm& form, std::function<QDateTime()> clock = {});

} // namespace kavro
