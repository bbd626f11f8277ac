#include "publish/PublishRoad.h"

#include "controls/PageModel.h"
#include "platform/secrets/SecretStore.h"
#include "publish/FTPProgressDialog.h"
#include "publish/GenerationService.h"
#include "publish/AuthenticationErrorDialog.h"
#include "publish/ConnectionErrorDialog.h"
#include "publish/HostingDialog.h"
#include "publish/PublishDialogs.h"
#include "publish/PublishJob.h"
#include "publish/PublishManager.h"
#include "publish/ServerTrust.h"
#include "publish/SiteGenerator.h"
#include "store/IFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace kavro {

namespace {

const QString kServerSettings = QStringLiteral("\\ServerSettings.xml");
const QString kProxySettings = QStringLiteral("\\ProxySettings.xml");

bool loadBoth(TIFileManager& files, TMemoryStream& server, TMemoryStream& proxy)
{
    if (!files.FileExists(kServerSettings) || !files.FileExists(kProxySettings))
        return false;
    if (files.Load(server, kServerSettings, readceiling::kSettings).Status != fmsDone
        || files.Load(proxy, kProxySettings, readceiling::kSettings).Status != fmsDone)
        return false;
    server.SetPosition(0);
    proxy.SetPosition(0);
    return server.GetSize() > 0 && proxy.GetSize() > 0;
}

// Whether the documents (as the file held them) name a password in clear.
bool heldPasswordInClear(const TMemoryStream& server, const TMemoryStream& proxy)
{
    TMemoryStream serverCopy(server.Bytes()), proxyCopy(proxy.Bytes());
    TIConnectionDetails held;
    held.LoadFromStreams(&serverCopy, &proxyCopy);
    for (const TAccountPassword& p : kAccountPasswords)
        if (!(held.*p.Password).isEmpty())
            return true;
    return false;
}

// The secret store's keys the open website's passwords may be kept by.
QStringList secretKeysOf(TIPublishHost& window)
{
    TIConnectionDetails details;
    TMemoryStream server;
    TMemoryStream proxy;
    if (loadBoth(window.IFileManagerWebsite(), server, proxy))
        details.LoadFromStreams(&server, &proxy);
    ReadSshLogin(details);
    QStringList keys;
    for (const TAccountPassword& p : kAccountPasswords)
        keys << SecretKey(details, p) << PathSecretKey(window, p.Field);
    if (KeyFileLogin(details))
        keys << SecretKey(details, kKeyPassphrase);
    return keys;
}

// What the user calls the secret.
QString secretName(const TIConnectionDetails& d, const TAccountPassword& p)
{
    if (p.Password == &TIConnectionDetails::KeyPassphrase)
        return QStringLiteral("The passphrase of your SSH key for ") + d.ServerAddress.left(200);
    if (!p.ThroughProxy)
        return QStringLiteral("Your password for the proxy ") + (d.*p.Host).left(200);
    return QStringLiteral("Your password for ") + (d.*p.Host).left(200);
}

// Tells the user, should the store not keep the secret, why and what that
// means; nothing once the window is gone.
TSecretNotKept tellNotKept(TIPublishHost& window, const QString& secret)
{
    return [&window, alive = QPointer<QWidget>(&window.DialogOwner()), secret](const TSecretAnswer& answer) {
        if (!alive)
            return;
        const QString why = answer.Why.left(300);
        window.ShowMessageText(
            secret
            + (answer.Outcome == TSecretAnswer::TOutcome::Declined
                   ? QStringLiteral(" was not put in the desktop's password store: its request was declined")
                   : QStringLiteral(" could not be put in the desktop's password store, as there is none on this "
                                    "desktop"))
            + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')')
            + QStringLiteral(".\n\nKavro keeps it until it ends; after that it will be asked for again."));
    };
}

const char kWaitingForSecrets[] = "kavroWaitingForSecrets";

} // namespace

QString PathSecretKey(TIPublishHost& window, const char* field)
{
    QString file = window.IFileManagerWebsite().GetWorkingSFS();
    const QFileInfo info(file);
    if (info.exists())
        file = info.canonicalFilePath();
    return file + QLatin1Char('|') + QLatin1String(field);
}

void LoadConnectionDetails(TIPublishHost& window, TIConnectionDetails& details)
{
    TMemoryStream server;
    TMemoryStream proxy;
    if (loadBoth(window.IFileManagerWebsite(), server, proxy))
        details.LoadFromStreams(&server, &proxy);
    TISecretStore& store = SecretStore();
    for (const TAccountPassword& p : kAccountPasswords) {
        QString& password = details.*p.Password;
        const QString key = SecretKey(details, p);
        // What is kept for the route wins over a password the file holds in
        // clear, which is only taken (and kept for this route at the next
        // save) when nothing is.
        const QString stored = store.Read(key);
        if (!stored.isEmpty()) {
            password = stored;
            continue;
        }
        if (!password.isEmpty())
            continue;
        // Kept by the website file's path before: moved to the account, so
        // the website can move without asking for it again; never to a
        // route through a proxy, which it was not kept for.
        if (ThroughProxy(details, p))
            continue;
        const QString old = PathSecretKey(window, p.Field);
        password = store.Read(old);
        if (!password.isEmpty()) {
            store.Write(key, password);
            store.Write(old, QString());
        }
    }
    ReadSshLogin(details);
    if (KeyFileLogin(details))
        details.KeyPassphrase = store.Read(SecretKey(details, kKeyPassphrase));
}

bool SaveConnectionDetails(TIPublishHost& window, const TIConnectionDetails& details, QString* why)
{
    TMemoryStream server;
    TMemoryStream proxy;
    if (!details.SaveToStreams(&server, &proxy)) {
        if (why)
            *why = QStringLiteral("they could not be written out.");
        return false;
    }
    // An empty field removes nothing: it may be one the user never filled
    // for a route just chosen.
    for (const TAccountPassword& p : kAccountPasswords) {
        if (!(details.*p.Password).isEmpty()) {
            const QString key = SecretKey(details, p);
            // Written again only when it changed: each write may have the
            // desktop ask the user.
            if (SecretStore().Read(key) != details.*p.Password)
                SecretStore().Write(key, details.*p.Password, tellNotKept(window, secretName(details, p)));
        }
    }
    if (KeyFileLogin(details) && !details.KeyPassphrase.isEmpty()) {
        const QString key = SecretKey(details, kKeyPassphrase);
        if (SecretStore().Read(key) != details.KeyPassphrase)
            SecretStore().Write(key, details.KeyPassphrase, tellNotKept(window, secretName(details, kKeyPassphrase)));
    }

    TIFileManager& files = window.IFileManagerWebsite();
    // The old documents come back when either write fails.
    struct Old {
        const QString& path;
        bool existed;
        TMemoryStream bytes;
    } old[] = {{kServerSettings, files.FileExists(kServerSettings), {}},
               {kProxySettings, files.FileExists(kProxySettings), {}}};
    for (Old& o : old) {
        // One that can't be read back can't be put back either.
        if (o.existed)
            o.existed = files.Load(o.bytes, o.path, readceiling::kSettings).Status == fmsDone;
    }
    // What the file holds already is not written again.
    if (old[0].existed && old[1].existed && old[0].bytes.Bytes() == server.Bytes()
        && old[1].bytes.Bytes() == proxy.Bytes())
        return true;
    TIFileMessage saved = files.Save(server, kServerSettings);
    if (saved.Status == fmsDone)
        saved = files.Save(proxy, kProxySettings);
    if (saved.Status == fmsDone) {
        // The pages of the documents just replaced were wiped as they were
        // freed; a password they held in clear may also lie in pages an
        // older version freed without wiping them, which go now.
        if (heldPasswordInClear(old[0].bytes, old[1].bytes))
            (void)files.ZeroFreePages();
        return true;
    }
    if (why)
        *why = saved.Text;
    for (Old& o : old) {
        // As much as can be put back is; the failure is reported either way.
        if (o.existed)
            (void)files.Save(o.bytes, o.path);
        else
            (void)files.DeleteFile(o.path);
    }
    return false;
}

void UpdateWebsiteAddress(TIPublishHost& window, const TIConnectionDetails& details)
{
    window.WebsiteState().WebsiteAddress = WebsiteAddressOf(details);
}

void TPublishRoad::LoadWebsiteAddress(TIPublishHost& window)
{
    window.WebsiteState().WebsiteAddress.clear();
    TIConnectionDetails details;
    TMemoryStream server;
    TMemoryStream proxy;
    if (loadBoth(window.IFileManagerWebsite(), server, proxy)) {
        details.LoadFromStreams(&server, &proxy);
        UpdateWebsiteAddress(window, details);
    }
}

void TPublishRoad::WithSecrets(TIPublishHost& window, std::function<void()> then)
{
    QWidget& owner = window.DialogOwner();
    // A click while the store is being asked is the same request again.
    if (owner.property(kWaitingForSecrets).toBool())
        return;
    owner.setProperty(kWaitingForSecrets, true);
    SecretStore().Fetch(secretKeysOf(window), &owner, [&owner, then = std::move(then)] {
        owner.setProperty(kWaitingForSecrets, false);
        then();
    });
}

void TPublishRoad::GButtonHostingClick(TIPublishHost& window)
{
    WithSecrets(window, [this, &window] { ShowAccount(window); });
}

void TPublishRoad::ShowAccount(TIPublishHost& window)
{
    TIConnectionDetails details;
    LoadConnectionDetails(window, details);
    if (details.ServerAddress.isEmpty()) {
        QWidget& owner = window.DialogOwner();
        THostingDialog hosting(&owner);
        const QRect client(owner.mapToGlobal(QPoint(0, 0)), owner.size());
        hosting.CenterOnRect(client);
        if (hosting.exec() != QDialog::Accepted || hosting.HostingChoice != "HaveAccount")
            return;
    }
    ShowPublishOptions(window, details);
}

void TPublishRoad::ShowPublishOptions(TIPublishHost& window, const TIConnectionDetails& details)
{
    TPublishManager options(&window.DialogOwner());
    if (options.ShowPublishOptions(details) != QDialog::Accepted)
        return;
    if (options.ServerChanged) {
        window.WebsiteState().FTPModified = true;
        window.SetPublishEnabled(true);
    }
    KeepConnectionDetails(window, options.ConnectionDetails);
    UpdateWebsiteAddress(window, options.ConnectionDetails);
    window.ShowPageAddress(1);
}

void TPublishRoad::PublishWebsite(TIPublishHost& window, int regenerateAll)
{
    WithSecrets(window, [this, &window, regenerateAll] { Publish(window, regenerateAll); });
}

void TPublishRoad::Publish(TIPublishHost& window, int regenerateAll)
{
    TWebsiteState& state = window.WebsiteState();
    TIConnectionDetails details;
    LoadConnectionDetails(window, details);
    const bool all = regenerateAll != 0 || state.FTPModified;
    if (details.ServerAddress.isEmpty()) {
        window.ShowMessageText(QStringLiteral("Your hosting account details have not been specified.\r\n\r\n"
                                              "Please click the Publish Options button and enter your hosting "
                                              "account details."));
        return;
    }
    // Published pages link to folders.
    state.LinkToIndexFiles = false;
    TIFileManager& files = window.IFileManagerWebsite();
    TPublishJob job(details, files, window.Page().WebsiteID);
    // Changes that could not be saved would be marked published without
    // them: nothing is published until they are saved (the user is told).
    job.Save = [&window] { return window.SaveEditedPage(); };
    // A run that stopped has said why; uploading what it made would show
    // the site as published when it is not (without its theme, say).
    job.Generate = [&window, all](TGeneratedSite& site) {
        auto* generation = dynamic_cast<TGenerationService*>(window.SiteGeneration());
        return !generation || generation->GenerateForUpload(all, site);
    };
    if (!job.Prepare())
        return;

    TFTPProgressDialog progress(job, &window.DialogOwner());
    ProgressDialog = &progress;
    const int result = progress.exec();
    ProgressDialog = nullptr;
    if (result == QDialog::Accepted) {
        // Pages whose published marks could not be written go again with
        // the next publish: Publish stays enabled for them.
        window.SetPublishEnabled(!job.Record());
        window.Page().WebsiteModified = false;
        state.FTPModified = false;
        state.ThemeModified = false;
    }
    // The error windows may have corrected the host, user name or password.
    KeepConnectionDetails(window, details);
    if (result == QDialog::Accepted)
        window.ShowPublishDone(PublishDoneText(job.FilesSent(), job.FilesRemoved(), details.ServerAddress,
                                               state.WebsiteAddress, job.Site().LeftOut),
                               state.WebsiteAddress);
}

void TPublishRoad::KeepConnectionDetails(TIPublishHost& window, const TIConnectionDetails& details)
{
    QString why;
    if (!SaveConnectionDetails(window, details, &why))
        window.ShowMessageText(QStringLiteral("The hosting account details could not be saved in the website file")
                               + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why));
    if (!KeepSshLogin(details))
        window.ShowMessageText(QStringLiteral("How you log in to ") + details.ServerAddress.left(200)
                               + QStringLiteral(" (SSH agent or key file) could not be kept in ")
                               + QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                               + QStringLiteral("; the password will be used until it is chosen again in Publish Options."));
}

QString PublishDoneText(int sent, int removed, const QString& server, const QString& address,
                        const QStringList& leftOut)
{
    QString text = QStringLiteral("Published %1 %2 to %3 (%4 removed).")
                       .arg(sent)
                       .arg(sent == 1 ? QStringLiteral("file") : QStringLiteral("files"), server.left(200))
                       .arg(removed);
    if (!address.isEmpty())
        text += QStringLiteral("\n\nThe website's address is ") + address;
    return text + LeftOutOfTheSiteText(leftOut);
}

void InstallPublishing(TIPublishHost& window)
{
    static TPublishRoad road;
    window.SetPublishRoads(&road);
}

} // namespace kavro
