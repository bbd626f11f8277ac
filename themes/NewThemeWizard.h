// Collects what a new theme starts from: its name, one banner picture and
// the optional comment, author, web address and copyright. Writes nothing.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
namespace Ui { class TNewThemeWizard; }

namespace kavro {

class TIFileManager;

class TNewThemeWizard : public QDialog {
    Q_OBJECT
public:
    explicit TNewThemeWizard(QWidget* owner = nullptr, TIFileManager* clipart = nullptr);
    ~TNewThemeWizard() override;

    QString PictureFolder;
    QByteArray PictureStream;  // the chosen file's bytes, unchanged
    QString PictureFormat;     // lower-case extension with its dot
    QString ThemeName, ThemeComment, ThemeAuthor, ThemeWebsite, ThemeCopyright;

    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* CommentEdit() const { return comment_; }
    QLineEdit* AuthorEdit() const { return author_; }
    QLineEdit* WebsiteEdit() const { return website_; }
    QLineEdit* CopyrightEdit() const { return copyright_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* PictureButton() const { return picture_; }
    QLabel* PictureBox() const { return box_; }
    int PageIndex() const;

    void TntButtonNextClick();
    void TntButtonBackClick();
    void TntButtonPictureClick();
    // Loads a picture file as if chosen in the picture dialog.
    void LoadPictureFile(const QString& path);

protected:
    // The file chosen in the picture dialog; empty when cancelled.
    virtual QString ChoosePictureFile();
    virtual void ShowMessageText(const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nameChanged();
    void websiteChanged();
    std::unique_ptr<Ui::TNewThemeWizard> ui_;
    QStackedWidget* pages_ = nullptr;
    QLineEdit *name_ = nullptr, *comment_ = nullptr, *author_ = nullptr, *website_ = nullptr,
              *copyright_ = nullptr;
    QPushButton *next_ = nullptr, *back_ = nullptr, *picture_ = nullptr;
    QLabel* box_ = nullptr;
    bool cleaning_ = false;
};

} // namespace kavro
