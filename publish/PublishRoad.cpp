#include "publish/PublishRoad.h"

#include "controls/PageModel.h"
#include "editor/MainForm.h"
#include "platform/secrets/SecretStore.h"
#include "publish/FTPProgressDialog.h"
#include "publish/AuthenticationErrorDialog.h"
#include "publish/ConnectionErrorDialog.h"
#include "publish/HostingDialog.h"
#include "publish/PublishDialogs.h"
#include "publish/PublishManager.h"
#include "store/IFileManager.h"

#include <QFileInfo>

namespace kavro {

namespace {

const QString kServerSettings = QStringLiteral("\\ServerSettings.xml");
const QString kProxySettings = QStringLiteral("\\ProxySettings.xml");

bool loadBoth(TIFileManager& files, TMemoryStream& server, TMemoryStream& proxy)
{
    if (!files.FileExists(kServerSettings) || !files.FileExists(kProxySettings))
        return false;
    files.Load(server, kServerSettings, readceiling::kSettings);
    files.Load(proxy, kProxySettings, readceiling::kSettings);
    server.SetPosition(0);
    proxy.SetPosition(0);
    return server.GetSize() > 0 && proxy.GetSize() > 0;
}

} // namespace

QString PathSecretKey(TMainForm& form, const char* field)
{
    QString file = form.IFileManagerWebsite().GetWorkingSFS();
    const QFileInfo info(file);
    if (info.exists())
        file = info.canonicalFilePath();
    return file + QLatin1Char('|') + QLatin1String(field);
}

void LoadConnectionDetails(TMainForm& form, TIConnectionDetails& details)
{
    TMemoryStream server;
    TMemoryStream proxy;
    if (loadBoth(form.IFileManagerWebsite(), server, proxy))
        details.LoadFromStreams(&server, &proxy);
    TISecretStore& store = SecretStore();
    for (const TAccountPassword& p : kAccountPasswords) {
        QString& password = details.*p.Password;
        if (!password.isEmpty())
            continue;
        const QString key = SecretKey(details, p);
        password = store.Read(key);
        if (!password.isEmpty())
            continue;
        // Kept by the website file's path before: moved to the account, so
        // the website can move without asking for it again.
        const QString old = PathSecretKey(form, p.Field);
        password = store.Read(old);
        if (!password.isEmpty()) {
            store.Write(key, password);
            store.Write(old, QString());
        }
    }
}

bool SaveConnectionDetails(TMainForm& form, const TIConnectionDetails& details)
{
    TMemoryStream server;
    TMemoryStream proxy;
    if (!details.SaveToStreams(&server, &proxy))
        return false;
    for (const TAccountPassword& p : kAccountPasswords)
        SecretStore().Write(SecretKey(details, p), details.*p.Password);

    TIFileManager& files = form.IFileManagerWebsite();
    // The old documents come back when either write fails.
    struct Old {
        const QString& path;
        bool existed;
        TMemoryStream bytes;
    } old[] = {{kServerSettings, files.FileExists(kServerSettings), {}},
               {kProxySettings, files.FileExists(kProxySettings), {}}};
    for (Old& o : old) {
        if (o.existed)
            files.Load(o.bytes, o.path, readceiling::kSettings);
    }
    const bool saved = files.Save(server, kServerSettings).Status == fmsDone
        && files.Save(proxy, kProxySettings).Status == fmsDone;
    if (saved)
        return true;
    for (Old& o : old) {
        if (o.existed)
            files.Save(o.bytes, o.path);
        else
            files.DeleteFile(o.path);
    }
    return false;
}

void UpdateWebsiteAddress(TMainForm& form, const TIConnectionDetails& details)
{
    form.WebsiteAddress = WebsiteAddressOf(details);
}

void TPublishRoad::LoadWebsiteAddress(TMainForm& form)
{
    form.WebsiteAddress.clear();
    TIConnectionDetails details;
    TMemoryStream server;
    TMemoryStream proxy;
    if (loadBoth(form.IFileManagerWebsite(), server, proxy)) {
        details.LoadFromStreams(&server, &proxy);
        UpdateWebsiteAddress(form, details);
    }
}

void TPublishRoad::GButtonHostingClick(TMainForm& form)
{
    TIConnectionDetails details;
    LoadConnectionDetails(form, details);
    if (details.ServerAddress.isEmpty()) {
        THostingDialog hosting(&form);
        const QRect client(form.mapToGlobal(QPoint(0, 0)), form.size());
        hosting.CenterOnRect(client);
        if (hosting.exec() != QDialog::Accepted || hosting.HostingChoice != "HaveAccount")
            return;
    }
    ShowPublishOptions(form, details);
}

void TPublishRoad::ShowPublishOptions(TMainForm& form, const TIConnectionDetails& details)
{
    TPublishManager options(&form);
    if (options.ShowPublishOptions(details) != QDialog::Accepted)
        return;
    if (options.ServerChanged) {
        form.FTPModified = true;
        form.SetPublishEnabled(true);
    }
    SaveConnectionDetails(form, options.ConnectionDetails);
    UpdateWebsiteAddress(form, options.ConnectionDetails);
    form.ShowPageAddress(1);
}

void TPublishRoad::PublishWebsite(TMainForm& form, int regenerateAll)
{
    TIConnectionDetails details;
    LoadConnectionDetails(form, details);
    const bool all = regenerateAll != 0 || form.FTPModified;
    if (details.ServerAddress.isEmpty()) {
        form.ShowMessageText(QStringLiteral("Your hosting account details have not been specified.\r\n\r\n"
                                            "Please click the Publish Options button and enter your hosting "
                                            "account details."));
        return;
    }
    // Published pages link to folders. Whatever the run left in the
    // generated folder is uploaded, also when it stopped early.
    form.LinkToIndexFiles = false;
    form.RegenerateSite(all, true);

    TFTPProgressDialog progress(&form);
    progress.ConnectionDetails = &details;
    progress.FileManager = &form.IFileManagerWebsite();
    progress.WebsiteID = form.Page().WebsiteID;
    ProgressDialog = &progress;
    const int result = progress.exec();
    ProgressDialog = nullptr;
    if (result == QDialog::Accepted) {
        form.SetPublishEnabled(false);
        form.IFileManagerWebsite().DeleteDir(QStringLiteral("\\Website") + form.Page().WebsiteID
                                                 + QStringLiteral("\\HTML"),
                                             true);
        form.Page().WebsiteModified = false;
        form.FTPModified = false;
        form.ThemeModified = false;
    }
    // The error windows may have corrected the host, user name or password.
    SaveConnectionDetails(form, details);
}

void InstallPublishing(TMainForm& form)
{
    static TPublishRoad road;
    form.PublishRoads = &road;
}

} // namespace kavro
