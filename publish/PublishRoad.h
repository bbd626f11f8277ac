// The publish road of the main window: the website's FTP account (read,
// written, and the address of the published site derived from it), the
// Publish Options button, and the publish itself: generate the site, upload
// it, and on success mark what went published and clear the website's
// modified flags.
#pragma once

#include "controls/PublishHost.h"
#include "publish/ConnectionDetails.h"

#include <QString>

#include <functional>


namespace kavro {

class TFTPProgressDialog;

// Fills the details from the open website's two files (when both exist and
// hold something) and its passwords from the secret store, by the route
// they are sent over (see SecretKey). A password found in clear in the file
// is taken only when none is kept for its route, and moves to the store, for
// that route, at the next save; one still kept by the website file's path
// moves to its account at once, when the route is a direct one.
void LoadConnectionDetails(TIPublishHost& window, TIConnectionDetails& details);
// Puts the passwords that are not empty into the secret store, for their
// routes, and writes both files, or neither: when either write fails, both
// files keep their old content, and `why` says what failed.
[[nodiscard]] bool SaveConnectionDetails(TIPublishHost& window, const TIConnectionDetails& details,
                                         QString* why = nullptr);
// What the end of a successful publish tells the user: what it sent and
// removed, where, and what the run left out of the site.
QString PublishDoneText(int sent, int removed, const QString& server, const QString& address,
                        const QStringList& leftOut = {});
void UpdateWebsiteAddress(TIPublishHost& window, const TIConnectionDetails& details);
// The key a password of the open website was kept by in the secret store
// before passwords were kept by account: the website file's path and the
// field.
QString PathSecretKey(TIPublishHost& window, const char* field);

class TPublishRoad : public TIPublishRoads {
public:
    void PublishWebsite(TIPublishHost& window, int regenerateAll) override;
    void GButtonHostingClick(TIPublishHost& window) override;
    void LoadWebsiteAddress(TIPublishHost& window) override;
    void ShowPublishOptions(TIPublishHost& window, const TIConnectionDetails& details);
    // The secrets the open website's account may need are asked of the
    // secret store, which may take as long as the desktop's keyring asks
    // the user; `then` runs once it answered, while the window goes on.
    // Asked again while it waits, nothing more is done.
    void WithSecrets(TIPublishHost& window, std::function<void()> then);
    // Publish Options, and the publish, once the secrets are known.
    void ShowAccount(TIPublishHost& window);
    void Publish(TIPublishHost& window, int regenerateAll);
    // Writes the details back, telling the user when that failed.
    void KeepConnectionDetails(TIPublishHost& window, const TIConnectionDetails& details);

    // The progress window while it is shown.
    TFTPProgressDialog* ProgressDialog = nullptr;
};

// Hands the window the publish road (one for the process).
void InstallPublishing(TIPublishHost& window);

} // namespace kavro
