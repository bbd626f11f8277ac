// The new-website wizard: collects a website's name, its purpose with the
// sections (first pages) it proposes, and the folder to save it in, then
// proposes a free file name. It creates nothing: the caller hands the
// results to the main window's website creation.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>
#include <optional>

class QTimer;

namespace Ui { class TNewWebsiteWizard; }

namespace kavro {

// What the user answered, kept when making the website failed so that the
// next run of the wizard starts from it.
struct TNewWebsiteAnswers {
    QString Name;
    int WebsiteType = 0;
    QStringList Sections;  // the list entries after the home entry
    QString Location;
    bool Given() const { return WebsiteType != 0; }
};

class TNewWebsiteWizard : public QDialog {
    Q_OBJECT
public:
    explicit TNewWebsiteWizard(QWidget* owner = nullptr);
    ~TNewWebsiteWizard() override;

    // Characters a website name may not hold, in the order they are reported.
    QStringList InvalidChars;
    // The folder the file will be saved in, with a trailing separator.
    QString Location;
    // Purpose whose sections are in the list: 0 none yet, 1 Business,
    // 2 Personal, 3 School, 4 Unsure.
    int WebsiteType = 0;

    // Results, valid after Finish.
    QStringList SectionNames;  // "Home", then the other sections in order
    QString WebsiteName;       // as typed
    QString FileName;          // full path of a file that does not exist yet

    // The answers as they stand, and a wizard that starts from earlier
    // ones (name, purpose, edited sections, folder).
    TNewWebsiteAnswers Answers() const;
    void SetAnswers(const TNewWebsiteAnswers& answers);

    // The folder first proposed: the documents folder when it exists, else
    // the desktop when it exists, else the home folder.
    static QString DefaultLocation();
    // The website file chooser, opened in the folder of the website given
    // while that folder exists, else in the folder first proposed for new
    // websites: never in the folder the program happened to start from.
    // Empty when the user cancels.
    static QString OpenWebsiteFile(QWidget* parent, const QString& nearWebsite);
    // Whether a name can make a file name here: with trailing blanks
    // trimmed and the extension, at most 255 bytes.
    static bool NameFitsFileName(const QString& name);
    static const QString NameTooLongMessage;

    // The sections proposed for a purpose (1 to 4), after the home entry.
    static QStringList SectionsOfPurpose(int purpose);
    // How the home entry (always entry 0) is shown in the list.
    static const QString HomeEntry;

    Ui::TNewWebsiteWizard* Form() const { return ui_.get(); }
    int Step() const;  // 1 to 6

protected:
    // The user's answers, a seam for tests. BrowseForFolder gives nullopt
    // when the browser was cancelled; AskSectionName nullopt on Cancel.
    virtual std::optional<QString> BrowseForFolder();
    virtual std::optional<QString> AskSectionName(const QString& caption, const QString& name);
    virtual void ShowMessageText(const QString& text);
    virtual void Beep();

private:
    void TntButtonNextClick();
    void TntButtonBackClick();
    void TntListBox4Click();
    void TntButton4_aClick();
    void TntButton4_bClick();
    void TntButton4_cClick();
    void TntEdit2_aChange();
    void TntButton5_aClick();
    void TimerReloadDialogTimer();

    void GoToStep(int step);
    void GoToPurposeStep();
    void SetFinish(bool finish);
    void UpdateSectionButtons();
    void Finish();

    std::unique_ptr<Ui::TNewWebsiteWizard> ui_;
    QTimer* TimerReloadDialog = nullptr;
    bool finish_ = false;
};

} // namespace kavro
