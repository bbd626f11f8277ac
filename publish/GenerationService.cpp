/*
 * Runs site generation for a window. Each call builds a fresh TSiteGenerator from Context(), which
 * takes the window's website state, page model and file manager as they stand, and most calls wrap
 * the run in the busy cursor. Only clock_ and pageStates_ outlive a run. The context points at
 * pageStates_, so every generator reads and updates the one set kept by this service.
 */
#include "publish/GenerationService.h"

#include "controls/PageModel.h"

namespace kavro {

TGenerationService::TGenerationService(TIPublishHost& window, std::function<QDateTime()> clock)
    : window_(window)
    , clock_(std::move(clock))
{
}

TGeneratorContext TGenerationService::Context()
{
    const TWebsiteState& state = window_.WebsiteState();
    TPageModel& page = window_.Page();
    TGeneratorContext c;
    // The context holds pointers into the window and this service; each generator here is a local
    // that ends with its call.
    c.Files = &window_.IFileManagerWebsite();
    c.WebsiteID = page.WebsiteID;
    c.ThemeID = page.ThemeID;
    c.HideKavroLink = state.HideKavroLink;
    c.HeadingSeparatorColor = window_.HeadingSeparatorColor();
    c.LinkToIndexFiles = state.LinkToIndexFiles;
    c.Language = state.Language;
    c.WebsiteName = state.WebsiteName;
    c.Clock = clock_;
    c.TextStyle = page.RVStyleText();
    c.HeadingStyle = page.RVStyleHeading();
    // Generator messages go through the window's own message routine.
    c.ShowMessage = [this](const QString& text) { window_.ShowMessageText(text); };
    c.PageStates = &pageStates_;
    return c;
}

bool TGenerationService::RegenerateSite(bool regenerateAll, bool markPublished)
{
    // If the save fails, the run is skipped and the result is false.
    return window_.SaveEditedPage() && RegenerateSaved(regenerateAll, markPublished);
}

bool TGenerationService::RegenerateSaved(bool regenerateAll, bool markPublished)
{
    window_.SetBusyCursor(true);
    const bool done = TSiteGenerator(Context()).RegenerateSite(regenerateAll, markPublished).Ok;
    window_.SetBusyCursor(false);
    // The publish button is refreshed after every run, whatever its outcome.
    window_.UpdatePublishButton();
    return done;
}

bool TGenerationService::ExportHtml(bool linkToIndexFiles, const QString& chosenFolder)
{
    // Without an open website there is nothing to export; the result is false, with no message.
    if (window_.Page().WebsiteID.isEmpty())
        return false;
    // Set before Context() is built, so the generator's LinkToIndexFiles carries the chosen value.
    window_.WebsiteState().LinkToIndexFiles = linkToIndexFiles;
    // Changes that could not be saved are not left out unseen.
    if (!window_.SaveEditedPage())
        return false;
    TSiteGenerator generator(Context());
    const QString folder = generator.ExportFolderFor(chosenFolder, window_.IFileManagerWebsite().GetWorkingSFS());
    window_.SetBusyCursor(true);
    const TGenerateResult result = generator.ExportHtml(true, folder);
    window_.SetBusyCursor(false);
    // A failed export has said why.
    if (result.Ok)
        window_.ShowExportDone(result.Folder, result.LeftOut);
    return result.Ok;
}

bool TGenerationService::GenerateForUpload(bool regenerateAll, TGeneratedSite& site)
{
    window_.SetBusyCursor(true);
    const bool done = TSiteGenerator(Context()).GenerateForUpload(regenerateAll, site).Ok;
    window_.SetBusyCursor(false);
    return done;
}

TUnpublished TGenerationService::Unpublished(TUnpublished known)
{
    // With no website, the known state comes back unchanged.
    if (window_.Page().WebsiteID.isEmpty())
        return known;
    return TSiteGenerator(Context()).Unpublished(known);
}

void InstallSiteGeneration(TIPublishHost& window, std::function<QDateTime()> clock)
{
    // The window takes ownership of the service.
    window.SetSiteGeneration(std::make_unique<TGenerationService>(window, std::move(clock)));
}

} // namespace kavro
