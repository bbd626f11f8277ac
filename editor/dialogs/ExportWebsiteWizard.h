// The export wizard: asks for the folder the exported pages go to and for
// the style of their page links. It exports nothing itself: the main window
// does, into a fresh folder inside the chosen one.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

class QTimer;

namespace Ui { class TExportWebsiteWizard; }

namespace kavro {

class TExportWebsiteWizard : public QDialog {
    Q_OBJECT
public:
    explicit TExportWebsiteWizard(QWidget* owner = nullptr);
    ~TExportWebsiteWizard() override;

    // The chosen folder, with a trailing separator; the documents folder at
    // first.
    QString Folder;
    // Page links name "index.html" (the standard) rather than folders.
    bool LinkToIndexFiles = true;

    Ui::TExportWebsiteWizard* Form() const { return ui_.get(); }
    int Step() const;  // 1 to 3

protected:
    // The folder picked in the folder browser; nullopt when cancelled.
    virtual std::optional<QString> BrowseForFolder();
    virtual void ShowMessageText(const QString& text);

private:
    void TntButtonNextClick();
    void TntButtonBackClick();
    void TntButton2_aClick();
    void TntRadioButtonIndexClick();
    void TimerReloadDialogTimer();
    void GoToStep(int step);

    std::unique_ptr<Ui::TExportWebsiteWizard> ui_;
    QTimer* TimerReloadDialog = nullptr;
    bool finish_ = false;
};

} // namespace kavro
