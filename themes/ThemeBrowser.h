// "Choose Theme": the website's own themes, the built-in ones, and theme
// packages in a folder of the user's computer. The window only reports the
// choice; the main window takes the theme from its source.
#pragma once

#include <QDialog>
#include <QTimer>

#include <initializer_list>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
namespace Ui { class TThemeBrowser; }

namespace kavro {

class TFolderListView;
class TIFileManager;
class TIPictureGrid;

// The "Visit Website" road shared with the manage-themes window.
class TThemeLinkOpener {
public:
    virtual ~TThemeLinkOpener() = default;
    // Asks whether to open the address; then opens it when it is an http or
    // https address.
    void VisitWebsite(QWidget* owner, const QString& address);
    // The same for the web address of the grid's selected card, if any.
    void VisitSelectedWebsite(QWidget* owner, const TIPictureGrid& grid);

protected:
    virtual bool ConfirmLink(QWidget* owner, const QString& address);
    virtual void OpenLink(const QString& url);
};

class TThemeBrowser : public QDialog, public TThemeLinkOpener {
    Q_OBJECT
public:
    explicit TThemeBrowser(QWidget* owner = nullptr);
    ~TThemeBrowser() override;

    QString WebsiteID;
    QString ThemeFolder;
    QString PictureFolder;
    QString SelectedFileName;
    QString ThemeSource;

    void SetMyComputerFolder(const QString& folder);
    void SetClipartFileManager(TIFileManager* files);
    void SetWebsiteFileManager(TIFileManager* files);

    QTabWidget* Tabs() const { return tabs_; }
    TIPictureGrid* Grid(int page) const { return grids_[page]; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* VisitButton(int page) const { return visit_[page]; }
    TFolderListView* FolderList() const { return folders_; }
    QToolButton* BackButton() const { return back_; }
    QLabel* Location() const { return location_; }
    QLabel* Count() const { return count_; }

    void OkClick();

protected:
    void showEvent(QShowEvent* event) override;
    // The window's message box (tests answer it).
    virtual void ShowMessageText(const QString& text);

private:
    void pageChanged();
    void selectionChanged(int page);
    void folderChanged();
    void clipartTick();

    std::unique_ptr<Ui::TThemeBrowser> ui_;
    QTabWidget* tabs_ = nullptr;
    TIPictureGrid* grids_[3] = {};
    QPushButton* visit_[3] = {};
    QPushButton* ok_ = nullptr;
    TFolderListView* folders_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* location_ = nullptr;
    QLabel* count_ = nullptr;
    std::unique_ptr<TIFileManager> myComputerFiles_;
    TIFileManager* clipartFiles_ = nullptr;
    TIFileManager* websiteFiles_ = nullptr;
    QTimer timerClipart_;
    int clipartCount_ = 0;
};

// Gives a theme grid the settings both theme windows share; the buttons
// laid out on it in the form go into its viewport, where the cards are
// drawn.
void SetUpThemeGrid(TIPictureGrid& grid, std::initializer_list<QPushButton*> cardButtons);
// The theme windows' tabs: bold, 20 pixels high.
void SetThemeTabsFont(QTabWidget& tabs);

} // namespace kavro
