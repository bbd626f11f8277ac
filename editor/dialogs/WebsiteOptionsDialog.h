// The website menu of the main window: new website, open another file,
// publish, export, and the made-with link of the generated pages. The dialog
// does none of these itself: it answers with one result word and the main
// window acts on it.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui { class TWebsiteOptionsDialog; }

namespace kavro {

class TIFileManager;

class TWebsiteOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TWebsiteOptionsDialog(QWidget* owner = nullptr);
    ~TWebsiteOptionsDialog() override;

    // The website file shown; after "New" or "Open" the file to create or
    // open.
    QString FileName;
    // Hides the made-with link: in from the caller, out after "Ok".
    bool HideLink = false;
    // The website's name (what its banner says, for those who can't see
    // it) and the language its pages are written in, as a language tag:
    // in from the caller, out after "Ok".
    QString WebsiteTitle;
    QString Language;
    // "New", "Open", "Ok", "PublishModified", "PublishAll" or "ExportAll";
    // empty until one is chosen.
    QString ResultText;
    // The new-website wizard's answers after "New".
    QStringList SectionNames;
    QString WebsiteName;
    // The open website's file layer (kept for the caller, not read here).
    TIFileManager* FileManager = nullptr;

    // Shows the file's name without its folder and its ".qrz".
    void SetFileName(const QString& fileName);
    void SetHideLink(bool hide);
    void SetPages(const QString& websiteTitle, const QString& language);
    void CenterOnRect(const QRect& rect);

    Ui::TWebsiteOptionsDialog* Form() const { return ui_.get(); }

protected:
    // The new-website wizard: true on Finish, its answers filled in.
    virtual bool RunWizard(QStringList& sections, QString& name, QString& file);
    // The website file the user picks; empty when none.
    virtual QString AskOpenFile();

    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void TntListBox1Click();
    void TntButtonWebsite_NewClick();
    void TntButtonWebsite_OpenClick();
    void TntButtonWebsite_PublishModifiedClick();
    void TntButtonWebsite_PublishAllClick();
    void TntButtonWebsite_ExportClick();
    void TntButtonOkClick();
    void CloseWith(const char* resultText);

    std::unique_ptr<Ui::TWebsiteOptionsDialog> ui_;
};

} // namespace kavro
