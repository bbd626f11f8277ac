// The start dialog, shown when no website can be opened at start: make a new
// website (through the new-website wizard), open a website file, or exit.
#pragma once

#include "editor/dialogs/NewWebsiteWizard.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <optional>

namespace Ui { class TFileMissingDialog; }

namespace kavro {

class TFileMissingDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFileMissingDialog(QWidget* owner = nullptr);
    ~TFileMissingDialog() override;

    QString ResultText;        // "New", "Open" or empty
    QString FileName;
    QStringList SectionNames;
    QString WebsiteName;
    // The wizard starts from these and leaves its answers here on Finish,
    // so that a website whose creation failed is not asked for again from
    // the start.
    TNewWebsiteAnswers Answers;

    // Centres the dialog on a rectangle in screen coordinates.
    void CenterOnRect(const QRect& rect);

    Ui::TFileMissingDialog* Form() const { return ui_.get(); }

protected:
    // Seams for tests: the wizard run (true on Finish, filling the three
    // results) and the open-file dialog (empty when cancelled).
    virtual bool RunWizard(QStringList& sections, QString& name, QString& file);
    virtual QString AskOpenFile();

private:
    void TntButtonNewClick();
    void TntButtonOpenClick();

    std::unique_ptr<Ui::TFileMissingDialog> ui_;
};

} // namespace kavro
