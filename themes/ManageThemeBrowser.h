// "Manage Themes": the website's and the built-in themes, each card with
// Visit Website, Edit, Delete and Export; and the wizard that asks where an
// exported theme package goes.
#pragma once

#include "themes/ThemeBrowser.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
namespace Ui {
class TExportThemeWizard;
class TManageThemeBrowser;
}

namespace kavro {

class TIFileManager;
class TIPictureGrid;
class TIThemeManager;

class TExportThemeWizard : public QDialog {
    Q_OBJECT
public:
    explicit TExportThemeWizard(QWidget* owner = nullptr);
    ~TExportThemeWizard() override;
    QString TargetFolder;  // with a trailing separator

    QStackedWidget* Pages() const { return pages_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* BackButton() const { return back_; }
    QLineEdit* LocationEdit() const { return location_; }
    void NextClick();
    void BackClick();
    void LocationClick();

protected:
    // The folder dialog; an empty text when cancelled.
    virtual QString ChooseFolder();
    virtual void ShowMessageText(const QString& text);
    QTimer timerReloadDialog_;

private:
    std::unique_ptr<Ui::TExportThemeWizard> ui_;
    QStackedWidget* pages_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* back_ = nullptr;
    QLineEdit* location_ = nullptr;
};

class TManageThemeBrowser : public QDialog, public TThemeLinkOpener {
    Q_OBJECT
public:
    explicit TManageThemeBrowser(QWidget* owner = nullptr);
    ~TManageThemeBrowser() override;

    QString WebsiteID;
    QString ThemeID;
    QString ProgramFolder;
    QString PictureFolder;
    QString ThemeFolder;

    void SetClipartFileManager(TIFileManager* files);
    void SetWebsiteFileManager(TIFileManager* files);

    enum Button { Visit, Edit, Delete, Export };
    QTabWidget* Tabs() const { return tabs_; }
    TIPictureGrid* Grid(int page) const { return grids_[page]; }
    QPushButton* CardButton(int page, Button b) const { return buttons_[page][b]; }

    void EditClick();
    void DeleteClick();
    void ExportClick();

protected:
    void showEvent(QShowEvent* event) override;
    // The windows this one opens, for tests to answer.
    virtual bool RunThemeEditor(TIThemeManager& editor);
    virtual bool RunExportWizard(QString& targetFolder);
    virtual bool ConfirmDelete();
    virtual void ShowMessageText(const QString& text);

private:
    void pageChanged();
    void placeButtons(int page, const QRect& card, bool deletable, bool hasWebsite);

    std::unique_ptr<Ui::TManageThemeBrowser> ui_;
    QTabWidget* tabs_ = nullptr;
    TIPictureGrid* grids_[2] = {};
    QPushButton* buttons_[2][4] = {};
    TIFileManager* clipartFiles_ = nullptr;
    TIFileManager* websiteFiles_ = nullptr;
};

} // namespace kavro
