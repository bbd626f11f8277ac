// The publish progress window: it connects to the account's server and
// uploads the website's generated folder, showing what it is doing.
//
// Remote layout: the destination folder receives the files of the generated
// folder's root and one subfolder per other page with that page's files.
//
// The server ends up holding what the site has, and no more of what the
// program put there: a file goes only when the list of what the program put
// on the server for this route (TPublishedFiles) does not say the server
// holds those bytes already, and once everything went, what the list names
// and the site no longer has is removed, files first, then the page folders
// the program made.
//
// The upload runs once, right after the window is first shown; every
// network call blocks, but the client pumps the window's events while it
// waits, so Stop and the close box work. Both only raise the client's stop
// flag; the running call then fails, the upload winds down and the window
// closes with cancel.
#pragma once

#include "platform/ftp/FtpClient.h"
#include "publish/ConnectionDetails.h"
#include "publish/PublishedFiles.h"

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui { class TFTPProgressDialog; }

namespace kavro {

class TIFileManager;

class TFTPProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFTPProgressDialog(QWidget* owner = nullptr);
    ~TFTPProgressDialog() override;

    TIConnectionDetails* ConnectionDetails = nullptr;  // the caller's
    TIFileManager* FileManager = nullptr;
    QString WebsiteID;
    QString RemoteFolder;
    bool Activated = false;
    // Where the lists of what was put on each server are kept.
    QString PublishedListFolder = TPublishedFiles::DefaultFolder();

    void ConnectToServer();
    bool UploadWebsite();
    bool RemoteDirExists(const QString& path);
    bool CreateRemotePath(const QString& path);
    static void ListLocalFolders(TIFileManager& files, const QString& pattern, QStringList& list,
                                 const QString& prefix);
    static void ListLocalFiles(TIFileManager& files, const QString& pattern, QStringList& list,
                               const QString& prefix);
    void CloseConnection();

    // Where the client comes from; tests may put a scripted one in place.
    static std::function<std::unique_ptr<TFtpClient>()> ClientFactory;
    TFtpClient& Client() { return *client_; }
    Ui::TFTPProgressDialog* Form() const { return ui_.get(); }
    QString StatusText() const;
    // The files the last upload stored on the server, and those it removed.
    int FilesSent() const { return filesSent_; }
    int FilesRemoved() const { return filesRemoved_; }

signals:
    void statusChanged(const QString& status);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void FormActivate();
    void TntButtonStopClick();
    void TimerOkTimer();
    void TimerCancelTimer();
    void SetStatus(const QString& text);
    void ShowError(const QString& text);
    // A question of the connection (a certificate, a host key, the switch
    // to FTP with TLS); true for Yes.
    bool Ask(const QString& question);
    // MKD that is harmless when the folder turns out to exist already.
    void MakeFolder(const QString& path);
    // Sends the file unless the server holds it (`onServer`: its folder is
    // there) with the bytes the list says; into a folder not made yet when
    // newFolder names it.
    void StoreFile(const QString& source, const QString& remoteName, bool onServer,
                   const QString& newFolder = QString());
    // What the list names and the site no longer has, off the server.
    void RemoveStale();
    // The upload on a live connection: the destination folder, then the
    // root files and the page folders. True when everything was sent.
    bool SendSite(const QString& html, const QStringList& folders);

    std::unique_ptr<Ui::TFTPProgressDialog> ui_;
    std::unique_ptr<TFtpClient> client_;
    QTimer TimerOk;
    QTimer TimerCancel;
    bool uploading_ = false;
    bool stopped_ = false;
    int filesSent_ = 0;
    int filesRemoved_ = 0;
    TPublishedFiles published_;
    // The paths this run generated, as the list names them.
    QSet<QString> generated_;
};

} // namespace kavro
