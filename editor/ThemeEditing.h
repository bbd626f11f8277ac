// What the main window asks of the theme editor, which sits a floor above
// the editor: the program installs it at start-up.
#pragma once

#include <QString>

namespace kavro {

class TIFileManager;

struct TThemeEditorContext {
    QString WebsiteID;
    QString ThemeID;      // empty: create a new theme; after OK, the theme written
    QString InitialTab;   // "Banner", "Heading" or empty
    TIFileManager* WebsiteFileManager = nullptr;
    TIFileManager* ClipartFileManager = nullptr;
    QString PictureFolder;  // handed back updated
    QString ThemeFolder;    // handed back unchanged
    QString ProgramFolder;
    // What the theme browser reports after OK: "MyWebsite", "Clipart" or
    // "MyComputer", and the chosen theme document's or package's path.
    QString ThemeSource;
    QString SelectedFileName;
};

class TIThemeEditing {
public:
    virtual ~TIThemeEditing() = default;
    // Shows the theme editor modally; true when the user saved with OK.
    virtual bool RunThemeEditor(TThemeEditorContext& context) = 0;
    // Shows the theme browser modally; true when the user chose a theme.
    virtual bool RunThemeBrowser(TThemeEditorContext&) { return false; }
    // Shows the manage-themes window modally.
    virtual void RunThemeManagement(TThemeEditorContext&) {}
};

} // namespace kavro
