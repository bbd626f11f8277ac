#include "publish/PublishJob.h"

#include "model/WebsiteLayout.h"
#include "publish/ServerTrust.h"
#include "publish/SiteGenerator.h"
#include "store/DirectoryElement.h"
#include "store/IFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kavro {

std::function<std::unique_ptr<TFtpClient>()> TPublishJob::ClientFactory = [] { return CreateCurlFtpClient(); };

namespace {

QString trimControl(const QString& text)
{
    int start = 0;
    int end = text.size();
    while (start < end && text.at(start).unicode() < 33)
        ++start;
    while (end > start && text.at(end - 1).unicode() < 33)
        --end;
    return text.mid(start, end - start);
}

// A server's refusal of a login in the clear: 530 ("not logged in"), 534
// ("request denied for policy reasons") or 550, in words about encryption.
bool DemandsEncryption(const EFtpReplyError& refusal)
{
    static const QRegularExpression words(QStringLiteral("TLS|SSL|encrypt|secure"),
                                          QRegularExpression::CaseInsensitiveOption);
    return (refusal.ReplyCode == 530 || refusal.ReplyCode == 534 || refusal.ReplyCode == 550)
        && words.match(refusal.Reply).hasMatch();
}

// What the user is asked about a certificate the checks did not pass.
QString CertificateQuestion(const TCertificateInfo& c)
{
    const QString opening = c.Changed
        ? QStringLiteral("This is not the certificate you chose to trust for this server before: someone may be "
                         "pretending to be the server, or the host changed its certificate.")
        : QStringLiteral("The server's certificate could not be checked: ") + c.Problem + QLatin1Char('.');
    return opening + QStringLiteral("\n\nIssued to: ") + c.Subject + QStringLiteral("\nIssued by: ") + c.Issuer
        + QStringLiteral("\nSHA-256 fingerprint: ") + c.Sha256
        + QStringLiteral("\n\nIf your host provider gave you this fingerprint, the server is the one you mean. "
                         "Trust this certificate for this server and publish?");
}

// A change on the server the list could not note: going on would leave a
// file there that no later publish knows of.
EFtpError listNotWritten()
{
    return EFtpError(QStringLiteral("The upload stopped: the list of the files put on the server could not be "
                                    "written."));
}

} // namespace

TPublishJob::TPublishJob(TIConnectionDetails& details, TIFileManager& files, QString websiteID, QObject* parent)
    : QObject(parent), details_(details), files_(files), websiteID_(std::move(websiteID)), client_(ClientFactory())
{
    // Whoever shows the publish stays responsive while a call waits on the
    // network, and its Stop reaches the call.
    client_->OnIdle = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
}

TPublishJob::~TPublishJob()
{
    client_->OnIdle = nullptr;
}

void TPublishJob::SetStatus(const QString& text)
{
    status_ = text;
    emit statusChanged(text);
}

void TPublishJob::SetProgress(int value)
{
    progress_ = value;
    emit progressChanged(value, maximum_);
}

void TPublishJob::Fail(const QString& text)
{
    failure_ = text;
    if (asker_)
        asker_->Tell(text);
}

bool TPublishJob::ask(const QString& question)
{
    return asker_ && asker_->Ask(question);
}

void TPublishJob::Stop()
{
    stopped_ = true;
    client_->RequestStop();
}

bool TPublishJob::Run()
{
    return Prepare() && Upload() && Record();
}

bool TPublishJob::Prepare()
{
    failure_.clear();
    // One save: the generator reads what it left.
    if (Save && !Save())
        return false;
    return !Generate || Generate(site_);
}

bool TPublishJob::Record()
{
    if (!RecordPublished(files_, websiteID_, site_))
        return false;
    // Left by an older version, whose pages in it the new marks now cover.
    const QString leftover = website::HtmlFolder(websiteID_);
    return !files_.DirExists(leftover) || files_.DeleteDir(leftover, true).Status != fmsFailed;
}

void TPublishJob::ConnectToServer()
{
    // Each "Try Again" is a full new attempt with what the user corrected.
    bool asked = false;
    // The fingerprint of an SFTP host key the user agreed to.
    QString acceptedHostKey;
    for (;;) {
        SetStatus(QStringLiteral("Preparing"));
        const TIConnectionDetails& d = details_;
        // No password kept for this route (it is kept by where it goes, see
        // SecretKey): the user is asked before anything is sent, once; an
        // account without a password goes on with none.
        // A login by key needs no password (a locked key file's passphrase
        // is the client's to ask after).
        const bool byKey = ProtocolOf(d) == TFtpProtocol::Sftp && d.SshLogin != TSshLogin::Password;
        if (d.ServerPassword.isEmpty() && !asked && !byKey) {
            asked = true;
            const QString problem = d.UseProxy
                ? QStringLiteral("No password has been given for this account through the proxy ") + d.ProxyAddress.left(100)
                    + QLatin1Char(':') + QString::number(PortNumber(d.ProxyPort)) + QLatin1Char('.')
                : QStringLiteral("No password has been given for this account.");
            if (!asker_) {
                Fail(problem);
                return;
            }
            if (!asker_->AskPassword(details_, problem, QString()))
                return;
            continue;
        }
        TFtpSettings settings;
        settings.Protocol = ProtocolOf(d);
        settings.TrustedCertificate = TrustedCertificate(d);
        settings.KnownHostsFile = KnownHostsFile();
        settings.AcceptedHostKey = acceptedHostKey;
        QDir().mkpath(QFileInfo(settings.KnownHostsFile).absolutePath());
        settings.Host = d.ServerAddress;
        settings.Port = PortNumber(d.ServerPort);
        settings.Passive = d.ServerMode != QLatin1String("Active");
        settings.Username = d.ServerUsername;
        settings.SshLogin = settings.Protocol == TFtpProtocol::Sftp ? d.SshLogin : TSshLogin::Password;
        settings.SshKeyFile = d.SshKeyFile;
        // A key file's passphrase stands where the password would; the
        // client keeps it on this computer.
        settings.Password = settings.SshLogin == TSshLogin::KeyFile ? d.KeyPassphrase
                          : settings.SshLogin == TSshLogin::Agent   ? QString()
                                                                    : d.ServerPassword;
        remoteFolder_ = d.ServerFolder;
        settings.UseProxy = d.UseProxy;
        if (d.UseProxy) {
            settings.ProxyHost = d.ProxyAddress;
            settings.ProxyPort = PortNumber(d.ProxyPort);
            settings.ProxyUsername = d.ProxyUsername;
            settings.ProxyPassword = d.ProxyPassword;
        }
        SetStatus(QStringLiteral("Connecting to host (") + settings.Host + QLatin1Char(')'));
        try {
            if (client_->Connected())
                client_->Disconnect();
            client_->Connect(settings);
            return;
        } catch (const EFtpConnectError&) {
            if (stopped_)
                return;
            if (!asker_ || !asker_->AskConnection(details_)) {
                if (!asker_)
                    Fail(QStringLiteral("Could not connect to ") + settings.Host.left(200) + QLatin1Char('.'));
                return;
            }
        } catch (const EFtpCertificateError& e) {
            if (stopped_ || !ask(CertificateQuestion(e.Certificate)))
                return;
            if (!TrustCertificate(d, e.Certificate.Pin)) {
                Fail(QStringLiteral("The certificate could not be kept as trusted in ")
                          + QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                          + QLatin1Char('.'));
                return;
            }
        } catch (const EFtpHostKeyError& e) {
            if (stopped_)
                return;
            // A changed key is refused, and the message says why and what
            // to do; only a key not known yet can be agreed to.
            if (e.Key.Changed) {
                Fail(e.Text());
                return;
            }
            if (!ask(QStringLiteral("Kavro has not connected to ") + e.Key.Host.left(200)
                     + (e.Key.Port == 22 ? QString() : QLatin1Char(':') + QString::number(e.Key.Port))
                     + QStringLiteral(" with SFTP before. The server's host key is\n\n") + e.Key.Type
                     + QLatin1Char(' ') + e.Key.Fingerprint
                     + QStringLiteral("\n\nIf your host provider gave you this fingerprint, the server is the "
                                      "one you mean. Trust this key and publish?")))
                return;
            acceptedHostKey = e.Key.Fingerprint;
        } catch (const EFtpReplyError& e) {
            if (stopped_)
                return;
            // A server that takes no login in the clear: offered the switch
            // to FTP with TLS, never a login without it.
            if (settings.Protocol == TFtpProtocol::Ftp && DemandsEncryption(e)) {
                if (!ask(settings.Host.left(200) + QStringLiteral(" accepts only encrypted connections (it answered \"")
                         + e.Reply + QStringLiteral("\"), so nothing was sent.\n\nSwitch this website to FTP with "
                                                     "TLS and publish?")))
                    return;
                details_.ServerProtocol = QStringLiteral("FTPS");
                continue;
            }
            // A key the server did not take is the user's to look at: no
            // password typed here would change it.
            if (settings.SshLogin != TSshLogin::Password) {
                Fail(settings.Host.left(200) + QStringLiteral(" did not accept ")
                          + (settings.SshLogin == TSshLogin::Agent
                                 ? QStringLiteral("any key the SSH agent holds")
                                 : QStringLiteral("the key in ") + QDir::toNativeSeparators(settings.SshKeyFile))
                          + QStringLiteral(" for the user ") + settings.Username.left(100)
                          + QStringLiteral(". Its public half has to be among the server's authorized keys for that "
                                           "user; or choose another way to log in in Publish Options, on the "
                                           "Advanced tab."));
                return;
            }
            // Only "530 not logged in" is a wrong user name or password;
            // any other refusal is the server's, and its reply says why.
            if (e.ReplyCode != 530) {
                Fail(e.Text());
                return;
            }
            asked = true;
            if (!asker_ || !asker_->AskPassword(details_, QString(), e.Reply)) {
                if (!asker_)
                    Fail(e.Text());
                return;
            }
        } catch (const EFtpAbort&) {
            return;
        } catch (const EFtpKeyError& e) {
            if (!stopped_)
                Fail(e.Text() + QStringLiteral(" Nothing was published.\n\nThe key file and its "
                                                    "passphrase are set in Publish Options, on the Advanced tab."));
            return;
        } catch (const EFtpError& e) {
            // A server that greets and closes, is busy, or talks past the
            // client's ceilings: the publish ends, and says why.
            if (!stopped_)
                Fail(e.Text());
            return;
        }
    }
}

bool TPublishJob::RemoteDirExists(const QString& path)
{
    // Listing a folder enters it first, so a listing that succeeds (even an
    // empty one) shows that the folder exists.
    try {
        client_->ListNames(path);
        return true;
    } catch (const EFtpReplyError&) {
        return false;
    }
}

void TPublishJob::MakeFolder(const QString& path)
{
    // A refused MKD is harmless when the folder can be entered (it was there
    // already); a busy or full server stops the publish.
    client_->MakeDirUnlessThere(path);
}

bool TPublishJob::CreateRemotePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString remembered = client_->CurrentDir();
    QString rest = path;
    QString base = client_->CurrentDir();
    if (rest.startsWith(QLatin1Char('/'))) {
        rest.remove(0, 1);
        client_->ChangeDir(QStringLiteral("/"));
        base = QStringLiteral("/");
    }
    while (!rest.isEmpty()) {
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString component = slash < 0 ? rest : rest.left(slash);
        rest = slash < 0 ? QString() : rest.mid(slash + 1);
        if (component.isEmpty())
            continue;
        const QString folder = client_->AbsolutePath(component);
        if (!RemoteDirExists(folder))
            MakeFolder(folder);
        client_->ChangeDir(folder);
    }
    client_->ChangeDir(remembered);
    return true;
}

void TPublishJob::StoreFile(const QString& source, const QString& remoteName, bool onServer,
                                   const QString& newFolder)
{
    // A file that cannot be had (one kept on disk that went) is not sent
    // empty: the upload stops and says why.
    QByteArray bytes;
    QString why;
    if (!site_.Read(source, bytes, &why))
        throw EFtpError(QStringLiteral("The upload stopped: ") + site_.PathOf(source) + QStringLiteral(" cannot be read: ")
                        + why + QLatin1Char('.'));
    generated_.insert(remoteName);
    // The content decides, not the time: bytes the server holds already
    // do not go again.
    if (onServer && published_.Holds(remoteName, bytes))
        return;
    // Ours from before its first byte goes: one stopped half-way is sent
    // again, or removed when the site no longer has it.
    if (!published_.Sending(remoteName))
        throw listNotWritten();
    if (newFolder.isEmpty())
        client_->Store(bytes, remoteName);
    else if (client_->MakeDirAndStore(newFolder, bytes, remoteName) && !published_.FolderMade(newFolder))
        throw listNotWritten();
    if (!published_.Sent(remoteName, bytes))
        throw listNotWritten();
    ++filesSent_;
}

void TPublishJob::RemoveStale()
{
    QStringList folders;
    files_.FindFolders(website::PagePrefix(websiteID_) + QLatin1Char('*'), QString(), folders);
    QSet<QString> pages;
    for (const QString& folder : folders)
        pages.insert(folder.mid(1));
    const TMirrorPlan plan = PlanMirror(published_, generated_, pages);
    if (plan.Remove.isEmpty() && plan.RemoveFolders.isEmpty())
        return;
    SetStatus(QStringLiteral("Removing files the website no longer has"));
    for (const QString& path : plan.Remove) {
        if (!client_->Connected())
            throw EFtpNotConnected(QStringLiteral("The connection to the server was lost before every file was removed."));
        bool removed = true;
        try {
            client_->Delete(client_->AbsolutePath(path));
        } catch (const EFtpReplyError& e) {
            // 550: no such file (someone removed it): not ours any more.
            if (e.ReplyCode != 550)
                throw;
            removed = false;
        }
        if (!published_.Removed(path))
            throw listNotWritten();
        filesRemoved_ += removed ? 1 : 0;
    }
    for (const QString& folder : plan.RemoveFolders) {
        try {
            client_->RemoveDir(client_->AbsolutePath(folder));
        } catch (const EFtpReplyError&) {
            // It holds something the program did not put there (or is gone):
            // it stays, and is no longer the program's to remove.
        }
        (void)published_.FolderRemoved(folder);
    }
}

bool TPublishJob::SendSite()
{
    SetStatus(QStringLiteral("Connecting to host (") + details_.ServerAddress + QLatin1Char(')'));
    client_->SetTransferType(TFtpTransferType::ASCII);
    client_->ChangeDir(QStringLiteral("/"));
    QList<TFtpListEntry> listing = client_->List(QStringLiteral("/"));

    remoteFolder_ = trimControl(remoteFolder_);
    if (remoteFolder_.isEmpty())
        remoteFolder_ = QStringLiteral("/");
    if (!RemoteDirExists(remoteFolder_))
        CreateRemotePath(remoteFolder_);
    client_->ChangeDir(remoteFolder_);

    listing = client_->List(client_->CurrentDir());
    QString why;
    if (!published_.Open(PublishedListFolder, TPublishedFiles::Route(details_, remoteFolder_), &why))
        throw EFtpError(QStringLiteral("The upload stopped. ") + why);
    // The list speaks for a file only while its folder's listing shows it:
    // files someone removed from the server go again.
    QSet<QString> listed;
    for (const TFtpListEntry& e : listing)
        listed.insert((e.IsFolder ? QStringLiteral("/") : QString()) + e.Name);

    // The generated files by the folder they go into.
    QStringList files;
    const QStringList& folders = site_.Folders();
    QHash<QString, QStringList> inFolder;
    for (const QString& file : site_.Files()) {
        const qsizetype separator = file.indexOf(QLatin1Char('\\'));
        if (separator < 0)
            files << file;
        else
            inFolder[file.left(separator)] << file.mid(separator + 1);
    }

    SetStatus(QStringLiteral("Transferring pages"));
    maximum_ = int(folders.size()) * 1000 + 1000;
    SetProgress(0);

    // A session that ends without an error (nothing but Stop does that)
    // leaves the rest of the files for the next publish.
    auto requireSession = [this] {
        if (!client_->Connected())
            throw EFtpNotConnected(QStringLiteral("The connection to the server was lost before every file was sent."));
    };
    client_->SetTransferType(TFtpTransferType::Binary);
    for (const QString& name : files) {
        requireSession();
        const int step = 900 / int(files.size());
        StoreFile(name, name, listed.contains(name));
        SetProgress(progress_ + step);
    }
    SetProgress(1000);
    for (int k = 0; k < folders.size(); ++k) {
        requireSession();
        const QString& folder = folders[k];
        files = inFolder.value(folder);
        if (!files.isEmpty() && !folder.isEmpty()) {
            const int step = 900 / int(files.size());
            bool known = listed.contains(QLatin1Char('/') + folder);
            const bool there = known;
            client_->SetTransferType(TFtpTransferType::Binary);
            // A new folder is made with its first file, in one request.
            for (const QString& file : files) {
                requireSession();
                StoreFile(folder + QLatin1Char('\\') + file, folder + QLatin1Char('/') + file, there,
                          known ? QString() : folder);
                known = true;
                SetProgress(progress_ + step);
            }
            if (!known)
                MakeFolder(folder);
        }
        SetProgress(k * 1000 + 2000);
    }
    RemoveStale();
    SetStatus(QStringLiteral("Done"));
    return true;
}

bool TPublishJob::Upload()
{
    uploading_ = true;
    stopped_ = false;
    failure_.clear();
    filesSent_ = 0;
    filesRemoved_ = 0;
    generated_.clear();
    maximum_ = 100;
    SetProgress(0);
    client_->ClearStop();
    bool done = false;
    try {
        ConnectToServer();
        if (client_->Connected())
            done = SendSite();
    } catch (const EFtpAbort&) {
        // Stopped by the user: no message.
    } catch (const EFtpError& e) {
        if (!stopped_)
            Fail(e.Text());
    } catch (const std::exception& e) {
        // Whatever else goes wrong, the publish must still end.
        Fail(QStringLiteral("The publish stopped: ") + QString::fromLocal8Bit(e.what()));
    }
    uploading_ = false;
    client_->Disconnect();
    published_.Close();
    const bool ok = done && !stopped_;
    emit finished(ok);
    return ok;
}

} // namespace kavro
