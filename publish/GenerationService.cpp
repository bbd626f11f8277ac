#include "publish/GenerationService.h"

#include "controls/PageModel.h"
#include "editor/MainForm.h"

namespace kavro {

TGenerationService::TGenerationService(TMainForm& form, std::function<QDateTime()> clock)
    : form_(form)
    , clock_(std::move(clock))
{
}

TGeneratorContext TGenerationService::Context()
{
    TGeneratorContext c;
    c.Files = &form_.IFileManagerWebsite();
    c.WebsiteID = form_.Page().WebsiteID;
    c.ThemeID = form_.Page().ThemeID;
    c.HideKavroLink = form_.HideKavroLink;
    c.HeadingSeparatorColor = form_.Look.HeadingSeparatorColor;
    c.LinkToIndexFiles = form_.LinkToIndexFiles;
    c.Clock = clock_;
    c.TextStyle = form_.Page().RVStyleText();
    c.HeadingStyle = form_.Page().RVStyleHeading();
    c.ShowMessage = [this](const QString& text) { form_.ShowMessageText(text); };
    c.PageStates = &pageStates_;
    return c;
}

bool TGenerationService::RegenerateSite(bool regenerateAll, bool markPublished)
{
    return TSiteGenerator(Context()).RegenerateSite(regenerateAll, markPublished).Ok;
}

bool TGenerationService::ExportHtml(bool regenerateAll, const QString& chosenFolder)
{
    TSiteGenerator generator(Context());
    const QString folder = generator.ExportFolderFor(chosenFolder, form_.IFileManagerWebsite().GetWorkingSFS());
    return generator.ExportHtml(regenerateAll, folder).Ok;
}

void InstallSiteGeneration(TMainForm& form, std::function<QDateTime()> clock)
{
    form.SetSiteGeneration(std::make_unique<TGenerationService>(form, std::move(clock)));
}

} // namespace kavro
