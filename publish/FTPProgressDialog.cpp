#include "publish/FTPProgressDialog.h"

#include "controls/PageMessages.h"
#include "model/WebsiteLayout.h"
#include "platform/app/UserMessage.h"
#include "publish/AuthenticationErrorDialog.h"
#include "publish/ConnectionErrorDialog.h"
#include "publish/HostingDialog.h"
#include "publish/PublishDialogs.h"
#include "publish/PublishManager.h"
#include "store/DirectoryElement.h"
#include "store/IFileManager.h"

#include "ui_FTPProgressDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace kavro {

std::function<std::unique_ptr<TFtpClient>()> TFTPProgressDialog::ClientFactory = [] {
    return CreateCurlFtpClient();
};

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

void listLocal(TIFileManager& files, const QString& pattern, QStringList& list, const QString& prefix,
               bool folders)
{
    list.clear();
    TIFileSearchRec rec;
    if (files.FindFirst(pattern, folders ? faDirectory : faAnyFile, rec) == 0) {
        do {
            if (rec.Name == QLatin1String(".") || rec.Name == QLatin1String(".."))
                continue;
            if (((rec.Attr & faDirectory) != 0) == folders)
                list << prefix + rec.Name;
        } while (files.FindNext(rec) == 0);
    }
    files.FindClose(rec);
}

} // namespace

TFTPProgressDialog::TFTPProgressDialog(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TFTPProgressDialog>()), client_(ClientFactory())
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QFont bold = ui_->TntLabelStatus->font();
    bold.setBold(true);
    ui_->TntLabelStatus->setFont(bold);
    connect(ui_->TntButtonStop, &QPushButton::clicked, this, &TFTPProgressDialog::TntButtonStopClick);
    TimerOk.setInterval(5);
    TimerCancel.setInterval(5);
    connect(&TimerOk, &QTimer::timeout, this, &TFTPProgressDialog::TimerOkTimer);
    connect(&TimerCancel, &QTimer::timeout, this, &TFTPProgressDialog::TimerCancelTimer);
    // The window stays responsive while a call waits on the network.
    client_->OnIdle = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
}

TFTPProgressDialog::~TFTPProgressDialog()
{
    client_->OnIdle = nullptr;
}

QString TFTPProgressDialog::StatusText() const
{
    return ui_->TntLabelStatus->text();
}

void TFTPProgressDialog::SetStatus(const QString& text)
{
    ui_->TntLabelStatus->setText(text);
    emit statusChanged(text);
}

void TFTPProgressDialog::ShowError(const QString& text)
{
    // Plain messages go through the main window's one routine when there is
    // one.
    if (auto* messages = dynamic_cast<TIPageMessages*>(parentWidget()))
        messages->ShowMessageText(text);
    else
        ShowUserMessage(this, TMessageKind::Failure, text);
}

void TFTPProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
    CenterOnOwner(this);
    // The upload starts once the window is up, from the event loop of its
    // modal run.
    QTimer::singleShot(0, this, &TFTPProgressDialog::FormActivate);
}

void TFTPProgressDialog::FormShow()
{
    ui_->TntProgressBar1->setMaximum(100);
    ui_->TntProgressBar1->setValue(0);
}

void TFTPProgressDialog::FormActivate()
{
    if (Activated)
        return;
    Activated = true;
    if (UploadWebsite())
        TimerOk.start();
    else
        TimerCancel.start();
}

void TFTPProgressDialog::TimerOkTimer()
{
    TimerOk.stop();
    done(QDialog::Accepted);
}

void TFTPProgressDialog::TimerCancelTimer()
{
    TimerCancel.stop();
    done(QDialog::Rejected);
}

void TFTPProgressDialog::TntButtonStopClick()
{
    if (uploading_) {
        // The running call fails at once; the upload then ends and the
        // cancel timer closes the window.
        stopped_ = true;
        client_->RequestStop();
        return;
    }
    CloseConnection();
    done(QDialog::Rejected);
}

void TFTPProgressDialog::closeEvent(QCloseEvent* event)
{
    if (uploading_) {
        stopped_ = true;
        client_->RequestStop();
        event->ignore();
        return;
    }
    CloseConnection();
    QDialog::closeEvent(event);
}

void TFTPProgressDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        TntButtonStopClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFTPProgressDialog::CloseConnection()
{
    client_->Disconnect();
}

void TFTPProgressDialog::ListLocalFolders(TIFileManager& files, const QString& pattern, QStringList& list,
                                          const QString& prefix)
{
    listLocal(files, pattern, list, prefix, true);
}

void TFTPProgressDialog::ListLocalFiles(TIFileManager& files, const QString& pattern, QStringList& list,
                                        const QString& prefix)
{
    listLocal(files, pattern, list, prefix, false);
}

void TFTPProgressDialog::ConnectToServer()
{
    // Each "Try Again" is a full new attempt with what the user corrected.
    bool asked = false;
    for (;;) {
        SetStatus(QStringLiteral("Preparing"));
        const TIConnectionDetails& d = *ConnectionDetails;
        // No password kept for this route (it is kept by where it goes, see
        // SecretKey): the user is asked before anything is sent, once; an
        // account without a password goes on with none.
        if (d.ServerPassword.isEmpty() && !asked) {
            asked = true;
            TAuthenticationErrorDialog dialog(this);
            dialog.ConnectionDetails = ConnectionDetails;
            dialog.Problem = d.UseProxy
                ? QStringLiteral("No password has been given for this account through the proxy ") + d.ProxyAddress.left(100)
                    + QLatin1Char(':') + QString::number(PortNumber(d.ProxyPort)) + QLatin1Char('.')
                : QStringLiteral("No password has been given for this account.");
            if (dialog.exec() != QDialog::Accepted)
                return;
            continue;
        }
        TFtpSettings settings;
        settings.Host = d.ServerAddress;
        settings.Port = PortNumber(d.ServerPort);
        settings.Passive = d.ServerMode != QLatin1String("Active");
        settings.Username = d.ServerUsername;
        settings.Password = d.ServerPassword;
        RemoteFolder = d.ServerFolder;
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
            TConnectionErrorDialog dialog(this);
            dialog.ConnectionDetails = ConnectionDetails;
            if (dialog.exec() != QDialog::Accepted)
                return;
        } catch (const EFtpReplyError& e) {
            if (stopped_)
                return;
            // Only "530 not logged in" is a wrong user name or password;
            // any other refusal is the server's, and its reply says why.
            if (e.ReplyCode != 530) {
                ShowError(e.Text());
                return;
            }
            TAuthenticationErrorDialog dialog(this);
            dialog.ConnectionDetails = ConnectionDetails;
            dialog.ServerReply = e.Reply;
            asked = true;
            if (dialog.exec() != QDialog::Accepted)
                return;
        } catch (const EFtpAbort&) {
            return;
        } catch (const EFtpError& e) {
            // A server that greets and closes, is busy, or talks past the
            // client's ceilings: the publish ends, and says why.
            if (!stopped_)
                ShowError(e.Text());
            return;
        }
    }
}

bool TFTPProgressDialog::RemoteDirExists(const QString& path)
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

void TFTPProgressDialog::MakeFolder(const QString& path)
{
    // A refused MKD is harmless when the folder can be entered (it was there
    // already); a busy or full server stops the publish.
    client_->MakeDirUnlessThere(path);
}

bool TFTPProgressDialog::CreateRemotePath(const QString& path)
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

void TFTPProgressDialog::StoreFile(const QString& source, const QString& remoteName, const QString& newFolder)
{
    TMemoryStream stream;
    // A file that cannot be read (one left by a website made elsewhere may be
    // a compressed file far larger than anything generated) is not sent
    // empty: the upload stops and says why.
    const TIFileMessage read = FileManager->Load(stream, source);
    if (read.Status == fmsFailed)
        throw EFtpError(QStringLiteral("The upload stopped: ") +
                        (read.Text.isEmpty() ? QLatin1Char('"') + source + QStringLiteral("\" cannot be read.") : read.Text));
    const QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    if (newFolder.isEmpty())
        client_->Store(bytes, remoteName);
    else
        client_->MakeDirAndStore(newFolder, bytes, remoteName);
    ++filesSent_;
}

bool TFTPProgressDialog::SendSite(const QString& html, const QStringList& folders)
{
    SetStatus(QStringLiteral("Connecting to host (") + ConnectionDetails->ServerAddress + QLatin1Char(')'));
    client_->SetTransferType(TFtpTransferType::ASCII);
    client_->ChangeDir(QStringLiteral("/"));
    QList<TFtpListEntry> listing = client_->List(QStringLiteral("/"));

    RemoteFolder = trimControl(RemoteFolder);
    if (RemoteFolder.isEmpty())
        RemoteFolder = QStringLiteral("/");
    if (!RemoteDirExists(RemoteFolder))
        CreateRemotePath(RemoteFolder);
    client_->ChangeDir(RemoteFolder);

    listing = client_->List(client_->CurrentDir());

    SetStatus(QStringLiteral("Transferring pages"));
    QProgressBar* bar = ui_->TntProgressBar1;
    bar->setMaximum(int(folders.size()) * 1000 + 1000);

    // A session that ends without an error (nothing but Stop does that)
    // leaves the rest of the files for the next publish.
    auto requireSession = [this] {
        if (!client_->Connected())
            throw EFtpNotConnected(QStringLiteral("The connection to the server was lost before every file was sent."));
    };
    QStringList files;
    ListLocalFiles(*FileManager, html + QStringLiteral("*.*"), files, QString());
    client_->SetTransferType(TFtpTransferType::Binary);
    for (const QString& name : files) {
        requireSession();
        const int step = 900 / int(files.size());
        const QString source = html + name;
        if (FileManager->FileExists(source)) {
            StoreFile(source, name);
            bar->setValue(bar->value() + step);
        }
    }
    bar->setValue(1000);
    for (int k = 0; k < folders.size(); ++k) {
        requireSession();
        const QString& folder = folders[k];
        ListLocalFiles(*FileManager, html + folder + QStringLiteral("\\*.*"), files, QString());
        if (!files.isEmpty() && !folder.isEmpty()) {
            const int step = 900 / int(files.size());
            bool known = false;
            for (const TFtpListEntry& e : listing)
                known = known || (e.IsFolder && e.Name == folder);
            client_->SetTransferType(TFtpTransferType::Binary);
            // A new folder is made with its first file, in one request.
            for (const QString& file : files) {
                requireSession();
                const QString source = html + folder + QLatin1Char('\\') + file;
                if (FileManager->FileExists(source)) {
                    StoreFile(source, folder + QLatin1Char('/') + file, known ? QString() : folder);
                    known = true;
                    bar->setValue(bar->value() + step);
                }
            }
            if (!known)
                MakeFolder(folder);
        }
        bar->setValue(k * 1000 + 2000);
    }
    SetStatus(QStringLiteral("Done"));
    return true;
}

bool TFTPProgressDialog::UploadWebsite()
{
    uploading_ = true;
    stopped_ = false;
    filesSent_ = 0;
    client_->ClearStop();
    bool done = false;
    const QString html = website::HtmlFolder(WebsiteID) + u'\\';
    QStringList folders;
    ListLocalFolders(*FileManager, html + QLatin1Char('*'), folders, QString());
    try {
        ConnectToServer();
        if (client_->Connected())
            done = SendSite(html, folders);
    } catch (const EFtpAbort&) {
        // Stopped by the user: no message.
    } catch (const EFtpError& e) {
        if (!stopped_)
            ShowError(e.Text());
    } catch (const std::exception& e) {
        // Whatever else goes wrong, the window must still close.
        ShowError(QStringLiteral("The publish stopped: ") + QString::fromLocal8Bit(e.what()));
    }
    uploading_ = false;
    CloseConnection();
    return done && !stopped_;
}

} // namespace kavro
