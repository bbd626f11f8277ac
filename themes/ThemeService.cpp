/*
 * Opens the theme editor, the theme browser and the theme management window for the main window.
 * Each window comes from a settable factory or is the plain window, and is run by a settable
 * runner or shown modally. Each method copies the context into the window and runs it. It then
 * copies the folders back whatever the outcome, and the chosen results only on acceptance.
 * InstallThemeEditing hands a new service to the main form.
 */
#include "themes/ThemeService.h"

#include "editor/MainForm.h"
#include "themes/ManageThemeBrowser.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeManager.h"

namespace kavro {

TThemeService::TThemeService(QWidget* owner, Factory factory, Runner runner)
    : owner_(owner)
    , factory_(std::move(factory))
    , runner_(std::move(runner))
{
}

bool TThemeService::RunThemeEditor(TThemeEditorContext& context)
{
    // Without a factory the plain editor is made, under the same owner the service was given.
    std::unique_ptr<TIThemeManager> editor =
        factory_ ? factory_(owner_) : std::make_unique<TIThemeManager>(owner_);
    editor->WebsiteID = context.WebsiteID;
    editor->ThemeID = context.ThemeID;
    editor->InitialTab = context.InitialTab;
    editor->WebsiteFileManager = context.WebsiteFileManager;
    editor->ClipartFileManager = context.ClipartFileManager;
    editor->PictureFolder = context.PictureFolder;
    editor->ThemeFolder = context.ThemeFolder;
    // A runner's answer stands for acceptance; the modal route counts only QDialog::Accepted, so
    // Cancel or closing the window gives false.
    const bool ok = runner_ ? runner_(*editor) : editor->exec() == QDialog::Accepted;
    // Folders come back even on cancel, so a folder the user moved to is offered again next time.
    context.PictureFolder = editor->PictureFolder;
    context.ThemeFolder = editor->ThemeFolder;
    // ThemeID changes only on OK, taking the theme the editor wrote.
    if (ok)
        context.ThemeID = editor->ThemeID;
    return ok;
}

bool TThemeService::RunThemeBrowser(TThemeEditorContext& context)
{
    std::unique_ptr<TThemeBrowser> browser =
        BrowserFactory ? BrowserFactory(owner_) : std::make_unique<TThemeBrowser>(owner_);
    browser->WebsiteID = context.WebsiteID;
    browser->SetMyComputerFolder(context.ThemeFolder);
    browser->PictureFolder = context.PictureFolder;
    browser->SetClipartFileManager(context.ClipartFileManager);
    browser->SetWebsiteFileManager(context.WebsiteFileManager);
    const bool ok = BrowserRunner ? BrowserRunner(*browser) : browser->exec() == QDialog::Accepted;
    context.ThemeFolder = browser->ThemeFolder;
    context.PictureFolder = browser->PictureFolder;
    // On cancel, SelectedFileName and ThemeSource keep whatever the context held before.
    if (ok) {
        context.SelectedFileName = browser->SelectedFileName;
        context.ThemeSource = browser->ThemeSource;
    }
    return ok;
}

void TThemeService::RunThemeManagement(TThemeEditorContext& context)
{
    std::unique_ptr<TManageThemeBrowser> manager =
        ManagerFactory ? ManagerFactory(owner_) : std::make_unique<TManageThemeBrowser>(owner_);
    manager->WebsiteID = context.WebsiteID;
    manager->ThemeID = context.ThemeID;
    manager->ProgramFolder = context.ProgramFolder;
    manager->SetClipartFileManager(context.ClipartFileManager);
    manager->SetWebsiteFileManager(context.WebsiteFileManager);
    manager->PictureFolder = context.PictureFolder;
    manager->ThemeFolder = context.ThemeFolder;
    // The management window gives no result; only its folders are copied back.
    if (ManagerRunner)
        ManagerRunner(*manager);
    else
        manager->exec();
    context.PictureFolder = manager->PictureFolder;
    context.ThemeFolder = manager->ThemeFolder;
}

TThemeService& InstallThemeEditing(TMainForm& form, TThemeService::Factory factory,
                                   TThemeService::Runner runner)
{
    auto editing = std::make_unique<TThemeService>(&form, std::move(factory), std::move(runner));
    // The reference is taken before the pointer is handed over, so the caller can still reach the
    // service the form now holds.
    TThemeService& installed = *editing;
    form.SetThemeEditing(std::move(editing));
    return installed;
}

} // namespace kavro
