/*
 * Builds and runs the theme editor for the main form. RunThemeEditor makes the editor through the
 * optional factory and fills it from the context. It runs the editor through the optional runner,
 * or else modally. Afterwards it always copies the two folders back and copies the theme id back
 * only when the run succeeded. InstallThemeEditing gives the form a new instance that the form
 * owns, with the form as the owner widget.
 */
#include "themes/MainFormThemes.h"

#include "editor/MainForm.h"
#include "themes/ThemeManager.h"

namespace kavro {

TMainFormThemeEditing::TMainFormThemeEditing(QWidget* owner, Factory factory, Runner runner)
    : owner_(owner)
    , factory_(std::move(factory))
    , runner_(std::move(runner))
{
}

bool TMainFormThemeEditing::RunThemeEditor(TThemeEditorContext& context)
{
    std::unique_ptr<TIThemeManager> editor =
        factory_ ? factory_(owner_) : std::make_unique<TIThemeManager>(owner_);
    editor->WebsiteID = context.WebsiteID;
    editor->ThemeID = context.ThemeID;
    editor->InitialTab = context.InitialTab;
    editor->WebsiteFileManager = context.WebsiteFileManager;
    editor->ClipartFileManager = context.ClipartFileManager;
    editor->PictureFolder = context.PictureFolder;
    editor->ThemeFolder = context.ThemeFolder;
    const bool ok = runner_ ? runner_(*editor) : editor->exec() == QDialog::Accepted;
    // The folders come back even when the editor is cancelled, so a later run starts from the
    // folders last browsed.
    context.PictureFolder = editor->PictureFolder;
    context.ThemeFolder = editor->ThemeFolder;
    if (ok)
        context.ThemeID = editor->ThemeID;
    return ok;
}

void InstallThemeEditing(TMainForm& form, TMainFormThemeEditing::Factory factory, TMainFormThemeEditing::Runner runner)
{
    form.SetThemeEditing(std::make_unique<TMainFormThemeEditing>(&form, std::move(factory), std::move(runner)));
}

} // namespace kavro
