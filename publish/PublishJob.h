// One publish of a website to its account, with no window: what is being
// edited is saved once, the site is generated, the generated files go
// straight to the server (never through the website file), and what was
// published is recorded: the pages are marked published only then. It tells its progress and
// its end through signals; whoever shows them (the progress window) offers
// Stop, and answers the questions a connection may raise through an asker.
//
// Remote layout: the destination folder receives the home page's files, the
// style sheet and the banner, and one subfolder per other page with that
// page's files.
//
// The server ends up holding what the site has, and no more of what the
// program put there: a file goes only when the list of what the program put
// on the server for this route (TPublishedFiles) does not say the server
// holds those bytes already, and once everything went, what the list names
// and the site no longer has is removed, files first, then the page folders
// the program made.
//
// Every network call blocks, but the client pumps the thread's events while
// it waits, so a Stop from the window is seen: it only raises the client's
// stop flag; the running call then fails and the upload winds down.
#pragma once

#include "platform/ftp/FtpClient.h"
#include "publish/ConnectionDetails.h"
#include "publish/GeneratedSite.h"
#include "publish/PublishedFiles.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace kavro {

class TIFileManager;

// What a publish asks of whoever runs it. Without one, every question is
// answered no and the failures are only kept (Failure) and signalled.
class TIPublishAsker {
public:
    virtual ~TIPublishAsker() = default;
    // The account's password is missing (`serverReply` empty) or was
    // refused with that reply: true when the user corrected `details` and
    // wants to try again.
    virtual bool AskPassword(TIConnectionDetails& details, const QString& problem, const QString& serverReply) = 0;
    // The server could not be reached: true to try again with `details`
    // as the user corrected them.
    virtual bool AskConnection(TIConnectionDetails& details) = 0;
    // A yes-or-no question of the connection (a certificate, a host key,
    // the switch to FTP with TLS); true for Yes.
    virtual bool Ask(const QString& question) = 0;
    // Why the publish ended, in the user's words.
    virtual void Tell(const QString& text) = 0;
};

class TPublishJob : public QObject {
    Q_OBJECT
public:
    // `details` are the caller's: the asker's corrections land in them.
    TPublishJob(TIConnectionDetails& details, TIFileManager& files, QString websiteID, QObject* parent = nullptr);
    ~TPublishJob() override;

    // Saves what is being edited; false when something could not be (the
    // user was told) and nothing is published. None: nothing to save.
    std::function<bool()> Save;
    // Generates the site from what is saved into the files given; false
    // when it could not (the user was told). None: the files are there.
    std::function<bool(TGeneratedSite&)> Generate;
    // Where the lists of what was put on each server are kept.
    QString PublishedListFolder = TPublishedFiles::DefaultFolder();
    void SetAsker(TIPublishAsker* asker) { asker_ = asker; }

    // The whole publish: Prepare, Upload, Record. True when the server
    // holds the site.
    [[nodiscard]] bool Run();
    // Save once, then generate.
    [[nodiscard]] bool Prepare();
    // Connects and sends what changed, then removes what the site no longer
    // has; emits finished. True when everything went.
    [[nodiscard]] bool Upload();
    // After an upload that went: the pages sent are marked published and a
    // generated folder an older version left in the website file goes.
    // False when that could not be written (the next publish sends what
    // is left).
    [[nodiscard]] bool Record();
    // Ends the running call at once; the upload then winds down.
    void Stop();
    bool Uploading() const { return uploading_; }
    bool Stopped() const { return stopped_; }

    // The files the last upload stored on the server, and those it removed.
    int FilesSent() const { return filesSent_; }
    int FilesRemoved() const { return filesRemoved_; }
    // Why the last run ended without publishing ("" when it did, or was
    // stopped).
    QString Failure() const { return failure_; }
    QString Status() const { return status_; }
    // What the upload sends: the generated files.
    TGeneratedSite& Site() { return site_; }
    TFtpClient& Client() { return *client_; }

    // Where the client comes from; tests may put a scripted one in place.
    static std::function<std::unique_ptr<TFtpClient>()> ClientFactory;

signals:
    void statusChanged(const QString& status);
    // `value` of `maximum`.
    void progressChanged(int value, int maximum);
    void finished(bool ok);

private:
    void SetStatus(const QString& text);
    void SetProgress(int value);
    void Fail(const QString& text);
    bool ask(const QString& question);
    void ConnectToServer();
    bool RemoteDirExists(const QString& path);
    bool CreateRemotePath(const QString& path);
    // MKD that is harmless when the folder turns out to exist already.
    void MakeFolder(const QString& path);
    // Sends the generated file unless the server holds it (`onServer`: its
    // folder is there) with the bytes the list says; into a folder not made
    // yet when newFolder names it.
    void StoreFile(const QString& source, const QString& remoteName, bool onServer,
                   const QString& newFolder = QString());
    // What the list names and the site no longer has, off the server.
    void RemoveStale();
    // The upload on a live connection: the destination folder, then the
    // root files and the page folders. True when everything was sent.
    bool SendSite();

    TIConnectionDetails& details_;
    TIFileManager& files_;
    QString websiteID_;
    TIPublishAsker* asker_ = nullptr;
    std::unique_ptr<TFtpClient> client_;
    QString remoteFolder_;
    QString status_;
    QString failure_;
    int progress_ = 0;
    int maximum_ = 100;
    bool uploading_ = false;
    bool stopped_ = false;
    int filesSent_ = 0;
    int filesRemoved_ = 0;
    TPublishedFiles published_;
    TGeneratedSite site_;
    // The paths this run generated, as the list names them.
    QSet<QString> generated_;
};

} // namespace kavro
