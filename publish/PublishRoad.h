// The publish road of the main window: the website's FTP account (read,
// written, and the address of the published site derived from it), the
// Publish Options button, and the publish itself: generate the site into
// the website's "HTML" folder, upload it, and on success delete the folder
// and clear the website's modified flags.
#pragma once

#include "controls/PublishHost.h"
#include "publish/ConnectionDetails.h"

#include <QString>


namespace kavro {

class TFTPProgressDialog;

// Fills the details from the open website's two files (when both exist and
// hold something) and its passwords from the secret store, by account (see
// SecretKey); a password still found in clear in the file is kept and moves
// to the store at the next save, and one still kept by the website file's
// path moves to its account at once.
void LoadConnectionDetails(TIPublishHost& window, TIConnectionDetails& details);
// Puts the passwords into the secret store and writes both files, or
// neither: when either write fails, both files keep their old content.
bool SaveConnectionDetails(TIPublishHost& window, const TIConnectionDetails& details);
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

    // The progress window while it is shown.
    TFTPProgressDialog* ProgressDialog = nullptr;
};

// Hands the window the publish road (one for the process).
void InstallPublishing(TIPublishHost& window);

} // namespace kavro
