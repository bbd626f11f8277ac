// The help window: the topics listed in "\Help\List.xml" of the data
// container on the left, the chosen topic (an RTF document with pictures and
// web links) on the right. It has no owner window and stays open beside the
// main window; closing it deletes it. The main window's Help command reuses
// an open one (Open) rather than making a second.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <memory>

class QListWidgetItem;

namespace Ui { class TKavroHelpDialog; }

namespace kavro {

class TIFileManager;

class TKavroHelpDialog : public QDialog {
    Q_OBJECT
public:
    // Shows itself at once, centred on `centreOn` when given. `files` is the
    // data container's file layer, not owned; it must outlive the window.
    TKavroHelpDialog(QWidget* owner, TIFileManager* files, QWidget* centreOn = nullptr);
    ~TKavroHelpDialog() override;

    // The open help window, restored when minimised or else brought to the
    // front; a new one when there is none.
    static TKavroHelpDialog* Open(TIFileManager* files, QWidget* centreOn);
    static TKavroHelpDialog* Find();

    QStringList TopicFiles;  // entry i: the file of row i of the topic list
    TIFileManager* FileManager = nullptr;

    Ui::TKavroHelpDialog* Form() const { return ui_.get(); }

    void FormShow();
    void TntListBoxClick();
    QImage RichView1ImportPicture(const QString& location);
    void RichView1Jump(const QString& tag);

    // The address a link's tag opens, or "" when it must not be opened:
    // only web pages (http and https) with a host.
    static QString LinkAddress(const QString& tag);

    static const QString SelectTopicText;
    static const QString MissingTopicText;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Asks the user before a link leaves the program; true to go on.
    virtual bool ConfirmLink(const QString& address);

private:
    void ShowText(const QString& text);
    QByteArray LoadFile(const QString& path);

    std::unique_ptr<Ui::TKavroHelpDialog> ui_;
    QPointer<QWidget> mainWindow_;
};

} // namespace kavro
